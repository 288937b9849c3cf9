// The modal "URL Properties" dialog: one row's fields, the parts of its URL, download times at
// seven line speeds, and the pages linking to it and linked from it. What it shows is worked
// out in app/urlprops; the dialog only displays it and opens URLs.
#pragma once
#include "app/ui/uihooks.h"

#include <QDialog>

#include <array>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace prowl {

struct TUrlPropsData;

class Turlprops : public QDialog {
    Q_OBJECT
public:
    // helpFile: the help page beside the program (opened at the page's context).
    Turlprops(UiHooks hooks, std::string helpFile, QWidget* parent = nullptr);
    ~Turlprops() override;   // runs FormDestroy

    QTabWidget* PageControl1 = nullptr;
    QLineEdit *URLEdit = nullptr, *AnnotEdit = nullptr, *ContentTypeEdit = nullptr, *SizeEdit = nullptr,
              *LastModEdit = nullptr, *StatusEdit = nullptr;
    QLineEdit *ProtocolEdit = nullptr, *HostEdit = nullptr, *PathEdit = nullptr, *FileNameEdit = nullptr;
    QLabel *PathLabel = nullptr, *FileNameLabel = nullptr;
    // dt144edit, dt288Edit, dt336Edit, dt566Edit, dt64Edit, dt128Edit, dt1544Edit
    std::array<QLineEdit*, 7> DownloadTimeEdits{};
    QTreeWidget *lvIncoming = nullptr, *lvOutGoing = nullptr;
    QLineEdit *NumInLinkEdit = nullptr, *NumOutLinkEdit = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;
    QLabel* openurl = nullptr;

    std::vector<std::string> incomingUrls, outgoingUrls;

    // Each takes one text, trims it and shows it in its field.
    void SetUrl(const std::string& text);
    void SetDescription(const std::string& text);
    void SetStatus(const std::string& text);
    void SetContentType(const std::string& text);
    void SetSize(const std::string& text);   // also fills the download times
    void SetLastModified(const std::string& text);
    void SetIncomingCount(const std::string& text);
    void SetOutgoingCount(const std::string& text);
    void SetProtocol(const std::string& text);
    void SetHostName(const std::string& text);
    void SetPath(const std::string& text);
    void SetFileName(const std::string& text);
    // A mail link shows "Address:" in place of "Path:" and no file name.
    void SetLinkType(const std::string& kind);
    // Every setter and both link lists from the collected data.
    void Fill(const TUrlPropsData& data);

    void FormCreate();
    void FormDestroy();
    void FormShow();
    void Button1Click();
    void Button3Click();
    void lvIncomingKeyPress();
    void lvOutGoingKeyPress();
    void PageControl1Change();

    // The URL bytes of the field (the widget holds their display form).
    const std::string& Url() const { return url_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenCrawledUrl(const std::string& url);
    void FillList(QTreeWidget* list, const std::vector<std::string>& urls);
    UiHooks hooks_;
    std::string helpFile_;
    std::string url_;
    bool destroyed_ = false;
};

}  // namespace prowl
