// The "Scan Complete" summary dialog: the scan's statistics and buttons for the link report
// and the site map, which run with the dialog still open. Made for each summary, then freed.
#pragma once
#include <functional>

#include <QDialog>

#include "app/scancommand.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace prowl {

class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel *pcrawled = nullptr, *lfound = nullptr, *efound = nullptr, *ttime = nullptr, *atime = nullptr;
    QPushButton* Button1 = nullptr;   // Close
    QPushButton* Button2 = nullptr;   // Report...
    QPushButton* Button3 = nullptr;   // Site Map...

    void SetTexts(const TScanSummaryTexts& texts);
    // What Report... and Site Map... run; a button whose command is empty stays disabled.
    void SetCommands(std::function<void()> report, std::function<void()> siteMap);

private:
    std::function<void()> report_, siteMap_;
};

}  // namespace prowl
