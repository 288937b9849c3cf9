// Message boxes and the desktop's "open" for the program's windows. Each window takes them as
// hooks so a test can record the texts instead of showing modal boxes or starting programs.
#pragma once
#include <functional>
#include <string>

#include "platform/prompts.h"
#include "platform/ui/guipump.h"

#include <QList>
#include <QRect>

class QWidget;

namespace prowl {

enum class MsgKind { Information, Warning, Error };

struct UiHooks {
    // Shows a message box; empty: a QMessageBox.
    std::function<void(MsgKind, const std::string& text)> message;
    // Opens a URL ("file://..." included) with the desktop's default program by argument
    // vector; false when nothing could be started. Empty: QDesktopServices.
    std::function<bool(const std::string& url)> openUrl;
    // The input box: true on OK with value holding the text. Empty: a QInputDialog.
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)> inputQuery;
    // The save dialog: true when a file was chosen, dialog.FileName then holding it. Empty: a
    // QFileDialog.
    std::function<bool(plat::TFileDialog& dialog)> saveFile;
    // The open dialog, the same way.
    std::function<bool(plat::TFileDialog& dialog)> openFile;

    void Show(QWidget* parent, MsgKind kind, const std::string& text) const;
    bool Open(const std::string& url) const;
    bool Ask(QWidget* parent, const std::string& caption, const std::string& prompt, std::string& value) const;
    bool SaveFile(QWidget* parent, plat::TFileDialog& dialog) const;
    bool OpenFile(QWidget* parent, plat::TFileDialog& dialog) const;
};

// The event pump of the program's windows (platform/ui/guipump.h).
using plat::InstallGuiPump;
using plat::RemoveGuiPump;
using plat::TGuiPump;

// Stored window bounds brought onto a screen, so a window never opens out of reach: onto the
// available area (of those given) that holds most of it, else the first one; no larger than
// that area and moved inside it. Any int is taken (a stored value may be anything). No areas:
// the bounds as they are, as far as a rectangle can hold them.
QRect BoundsOnScreen(int left, int top, int width, int height, const QList<QRect>& availableAreas);
// The same on the screens there are now.
QRect BoundsOnScreen(int left, int top, int width, int height);

// The window caption text with its registered sign, as the windows show it.
const char* BrandedTitleUtf8();

}  // namespace prowl
