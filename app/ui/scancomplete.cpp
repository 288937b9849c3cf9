/*
 * Builds the summary dialog as three columns: icon, statistics and buttons. The constructor leaves
 * the two report buttons disabled; SetTexts then fills the labels and SetCommands supplies what
 * the buttons run. The click handlers look the commands up when pressed, so these can be set or
 * replaced after construction.
 */
#include "app/ui/scancomplete.h"

#include "app/ui/appicon.h"
#include "platform/ui/displaytext.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>

namespace prowl {

// With CustomizeWindowHint the title bar gets just the parts named here, a title and a minimize
// button; no close button is asked for.
TForm1::TForm1(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint) {
    setObjectName("Form1");
    setWindowTitle("Scan Complete");
    setModal(true);
    auto* outer = new QHBoxLayout(this);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(QPixmap::fromImage(ProwlscanIconImage(64)));
    Image1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    outer->addWidget(Image1);

    GroupBox1 = new QGroupBox(" Statistics ", this);
    GroupBox1->setObjectName("GroupBox1");
    auto* stats = new QVBoxLayout(GroupBox1);
    // Pairs the address of each label field with its object name, so the loop both creates the
    // label and stores it in the field.
    for (auto [label, name] : {std::pair{&pcrawled, "pcrawled"}, std::pair{&lfound, "lfound"},
                               std::pair{&efound, "efound"}, std::pair{&ttime, "ttime"}, std::pair{&atime, "atime"}}) {
        *label = new QLabel(GroupBox1);
        (*label)->setObjectName(name);
        (*label)->setMinimumWidth(260);
        stats->addWidget(*label);
    }
    outer->addWidget(GroupBox1, 1);

    auto* buttons = new QVBoxLayout;
    Button1 = new QPushButton("&Close", this);
    Button1->setObjectName("Button1");
    Button1->setToolTip("Close this form");
    Button1->setDefault(true);
    Button2 = new QPushButton("Report...", this);
    Button2->setObjectName("Button2");
    Button2->setToolTip("Generate HTML Report");
    Button3 = new QPushButton("Site Map...", this);
    Button3->setObjectName("Button3");
    Button3->setToolTip("Generate HTML Site Map");
    for (QPushButton* b : {Button1, Button2, Button3}) buttons->addWidget(b);
    buttons->addStretch(1);
    outer->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    // An error escaping a report is dropped; the dialog stays open.
    auto run = [](const std::function<void()>& command) {
        // Calling an empty std::function would throw, so it is passed over.
        if (!command) return;
        try {
            command();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "prowlscan: %s\n", e.what());
        } catch (...) {
        }
    };
    connect(Button2, &QPushButton::clicked, this, [this, run] { run(report_); });
    connect(Button3, &QPushButton::clicked, this, [this, run] { run(siteMap_); });
    // Empty commands put both buttons in their disabled starting state.
    SetCommands({}, {});
}

void TForm1::SetTexts(const TScanSummaryTexts& t) {
    pcrawled->setText(plat::DisplayText(t.pcrawled));
    lfound->setText(plat::DisplayText(t.lfound));
    efound->setText(plat::DisplayText(t.efound));
    ttime->setText(plat::DisplayText(t.ttime));
    atime->setText(plat::DisplayText(t.atime));
}

void TForm1::SetCommands(std::function<void()> report, std::function<void()> siteMap) {
    report_ = std::move(report);
    siteMap_ = std::move(siteMap);
    // Tests the fields, not the parameters, which have been moved from by now.
    Button2->setEnabled(static_cast<bool>(report_));
    Button3->setEnabled(static_cast<bool>(siteMap_));
}

}  // namespace prowl
