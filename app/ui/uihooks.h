// Message boxes and the desktop's "open" for the program's windows. Each window takes them as
// hooks so a test can record the texts instead of showing modal boxes or starting programs.
#pragma once
#include <functional>
#include <string>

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

    void Show(QWidget* parent, MsgKind kind, const std::string& text) const;
    bool Open(const std::string& url) const;
    bool Ask(QWidget* parent, const std::string& caption, const std::string& prompt, std::string& value) const;
};

// The window caption text with its registered sign, as the windows show it.
const char* BrandedTitleUtf8();

}  // namespace prowl
