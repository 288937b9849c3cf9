#include "platform/credentials.h"
#include "tests/app/ui/qtapp.h"
#include "tests/updater/updater_fixture.h"
#include "updater/ui/mainupdatef.h"
#include "updater/ui/proxyf.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace rivmend;
using testsupport::FakeSteps;

namespace {

class WizardWindowTest : public testsupport::UpdaterTest {
protected:
    std::vector<std::pair<std::string, int>> helpOpened;

    void SetUp() override {
        testsupport::UpdaterTest::SetUp();
        testsupport::QtApp();
    }

    std::unique_ptr<TForm1Dlg> Window(bool withSteps = true, const std::vector<std::string>& args = {}) {
        TForm1DlgOptions o;
        o.appFolder = o.programFolder = app.path() + "/";
        o.workingFolder = work.path() + "/";
        o.prompts = &prompts;
        o.steps = withSteps ? &steps : nullptr;
        o.openHelp = [this](const std::string& f, int c) {
            helpOpened.emplace_back(f, c);
            return true;
        };
        auto w = std::make_unique<TForm1Dlg>(o, args);
        w->show();
        return w;
    }

    static std::vector<std::string> Rows(const TForm1Dlg& w) {
        std::vector<std::string> out;
        for (int i = 0; i < w.produpd->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* it = w.produpd->topLevelItem(i);
            out.push_back(it->text(0).toStdString() + (it->checkState(0) == Qt::Checked ? "+" : ""));
        }
        return out;
    }

    // Key presses as the user's, so the field reports them as edits.
    static void Type(QLineEdit* edit, const QString& text) {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    }
    // Runs act against the proxy settings dialog once it is shown modally by Configure.
    static void WhenSettingsShow(std::function<void(TSettingsDlg&)> act) {
        QTimer::singleShot(0, [act] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<TSettingsDlg*>(w); d && d->isVisible()) {
                    act(*d);
                    return;
                }
            ADD_FAILURE() << "the settings dialog is not shown";
        });
    }
};

TEST_F(WizardWindowTest, WalksThePages) {
    AddInstalled("Alpha", "1.0");
    AddInstalled("Beta", "1.0");
    AddInstalled("Gamma", "1.0");
    AddProduct("Old", {{"f", "old"}});
    steps.check = FakeSteps::Marks({"Alpha", "Gamma"});
    steps.download = FakeSteps::Downloads();
    auto w = Window();

    EXPECT_EQ(w->windowTitle(), "Quenbrook Tidewaller");
    EXPECT_EQ(w->LabelWelcome->text(), "Welcome to Quenbrook Tidewaller");
    EXPECT_EQ(w->PageControl->currentIndex(), 0);
    EXPECT_EQ(Rows(*w), (std::vector<std::string>{"Alpha+", "Beta+", "Gamma+"}));
    EXPECT_FALSE(w->btnBack->isEnabled());
    EXPECT_FALSE(w->btnCancel->isEnabled());
    EXPECT_FALSE(w->btnStop1->isEnabled());
    EXPECT_EQ(w->btnNext->text(), "&Next >>");
    EXPECT_EQ(w->btnNext->toolTip(), "Proceed to the next screen");
    EXPECT_TRUE(w->label9->isVisible());

    w->btnSelectNone->click();
    EXPECT_EQ(Rows(*w), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    w->btnNext->click();
    EXPECT_EQ(prompts.LastText(), "You must check at least one product in the list.");
    w->btnSelectAll->click();
    w->produpd->topLevelItem(1)->setCheckState(0, Qt::Unchecked);  // the user unticks Beta
    EXPECT_FALSE(w->wizard().produpd[1].Checked);

    w->btnNext->click();  // check
    EXPECT_EQ(w->PageControl->currentIndex(), 1);
    EXPECT_EQ(w->LabelWelcome->text(), "Download your updates.");
    EXPECT_EQ(Rows(*w), (std::vector<std::string>{"Alpha+", "Gamma+"}));
    EXPECT_EQ(w->LabelUpdates->text(),
              "Updates are available. Select the products you wish to download.\nSelect the Next button to start downloading.");
    EXPECT_TRUE(w->btnBack->isEnabled() && w->btnCancel->isEnabled() && w->btnNext->isEnabled());
    EXPECT_FALSE(w->btnStop2->isEnabled());

    w->produpd->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    w->btnNext->click();  // download Gamma
    EXPECT_EQ(w->PageControl->currentIndex(), 2);
    EXPECT_EQ(w->LabelWelcome->text(), "Install your updates.");
    EXPECT_EQ(Rows(*w), (std::vector<std::string>{"Gamma"}));

    w->Button2->click();  // shares Select All
    w->btnNext->click();  // install
    EXPECT_EQ(steps.installs, 1);
    EXPECT_EQ(w->btnCancel->text(), "&Finish");
    EXPECT_EQ(w->btnCancel->toolTip(), "Select this button to close Tidewaller.");

    w->btnBack->click();
    EXPECT_EQ(w->PageControl->currentIndex(), 1);
    EXPECT_EQ(Rows(*w), (std::vector<std::string>{"Alpha", "Gamma"}));
    EXPECT_EQ(w->btnCancel->text(), "&Cancel");
    w->btnBack->click();
    EXPECT_EQ(w->PageControl->currentIndex(), 0);
    EXPECT_EQ(w->LabelWelcome->text(), "Welcome to Quenbrook Tidewaller.");
    EXPECT_EQ(Rows(*w), (std::vector<std::string>{"Alpha+", "Beta+", "Gamma+"}));
    EXPECT_FALSE(w->btnBack->isEnabled());

    w->btnCancel->click();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(WizardWindowTest, StopWhileTheCheckRuns) {
    AddInstalled("Alpha", "1.0");
    auto w = Window();
    bool stopEnabled = false;
    steps.check = [&](TForm1& wz) {
        wz.ProcessMessages();  // as a transfer would, so the click below reaches the window
        stopEnabled = w->btnStop1->isEnabled() && !w->btnNext->isEnabled();
        w->btnStop1->click();
    };
    w->btnNext->click();
    EXPECT_TRUE(stopEnabled);
    EXPECT_EQ(w->PageControl->currentIndex(), 0);
    EXPECT_TRUE(w->btnNext->isEnabled());
    EXPECT_TRUE(w->btnCancel->isEnabled());
    EXPECT_FALSE(w->btnStop1->isEnabled());
    EXPECT_EQ(steps.checkIdles, 1);
}

TEST_F(WizardWindowTest, DownloadShowsItsProgressInKB) {
    AddInstalled("Alpha", "1.0");
    steps.check = FakeSteps::Marks({});
    auto w = Window();
    w->btnNext->click();
    bool shown = false;
    steps.download = [&](TForm1& wz) {
        TWizardDisplay& d = wz.Display;
        d.RzProgressBar1 = TProgressState{true, 150, 600};
        d.bytesnum = TControlState{true, true, "150 KB Downloaded", ""};
        d.totalnum = TControlState{true, true, "600 KB Total", ""};
        d.Title = "Getting update for Alpha.";
        wz.ProcessMessages();
        shown = w->RzProgressBar1->isVisible() && w->RzProgressBar1->value() == 150 &&
                w->RzProgressBar1->maximum() == 600 && w->bytesnum->text() == "150 KB Downloaded" &&
                w->totalnum->text() == "600 KB Total" && w->windowTitle() == "Getting update for Alpha.";
        w->btnStop2->click();
    };
    w->btnNext->click();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(w->RzProgressBar1->isVisible() || w->bytesnum->isVisible() || w->totalnum->isVisible());
    EXPECT_EQ(w->windowTitle(), "Quenbrook Tidewaller");
}

TEST_F(WizardWindowTest, ClosingDuringTheCheckWaitsForTheStep) {
    AddInstalled("Alpha", "1.0");
    auto w = Window();
    std::vector<bool> visible;
    steps.check = [&](TForm1& wz) {
        w->close();  // the title bar's button
        wz.ProcessMessages();
        visible.push_back(w->isVisible());
        w->btnCancel->click();
        visible.push_back(w->isVisible());
    };
    w->btnNext->click();
    EXPECT_EQ(visible, (std::vector<bool>{true, true}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->PageControl->currentIndex(), 0);
}

TEST_F(WizardWindowTest, WithoutTheCheckStepNextSaysItIsNotAvailable) {
    AddInstalled("Alpha", "1.0");
    auto w = Window(/*withSteps=*/false);
    w->btnNext->click();
    EXPECT_EQ(prompts.LastText(), kCheckNotAvailable);
    EXPECT_EQ(w->PageControl->currentIndex(), 0);
}

TEST_F(WizardWindowTest, SilentStartShowsTheDownloadPage) {
    AddInstalled("Alpha", "1.0");
    AddInstalled("Beta", "1.0");
    steps.check = FakeSteps::Marks({"Beta"});
    auto w = Window(true, {"/s"});
    EXPECT_EQ(steps.checks, 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->PageControl->currentIndex(), 1);
    EXPECT_EQ(Rows(*w), (std::vector<std::string>{"Beta+"}));
}

TEST_F(WizardWindowTest, ConfigureStoresTheProxySettings) {
    Store({{"pxp", plat::ScramblePassword("old")}});
    auto w = Window();
    EXPECT_EQ(w->wizard().Proxy().pxp, "old");

    // OK without touching the password keeps it.
    WhenSettingsShow([](TSettingsDlg& d) {
        EXPECT_EQ(d.Edit3->text(), "old");
        EXPECT_EQ(d.Edit3->echoMode(), QLineEdit::Password);
        d.Edit1->setText("proxy.local:3128");
        d.checkpassive->setChecked(true);
        d.BtnAccept->click();
    });
    w->BtnSettings->click();
    EXPECT_EQ(Stored("pxp"), plat::ScramblePassword("old"));
    EXPECT_EQ(Stored("pxa"), "proxy.local:3128");
    EXPECT_TRUE(w->wizard().Proxy().Passive);

    // A typed password is stored protected.
    WhenSettingsShow([](TSettingsDlg& d) {
        d.Edit3->clear();
        Type(d.Edit3, "n3w");
        d.BtnAccept->click();
    });
    w->BtnSettings->click();
    EXPECT_TRUE(plat::IsProtectedPassword(Stored("pxp")));
    EXPECT_EQ(w->wizard().Proxy().pxp, "n3w");

    // Cancel stores nothing.
    WhenSettingsShow([](TSettingsDlg& d) {
        d.Edit1->setText("changed");
        d.checkpassive->setChecked(false);
        d.BtnStop->click();
    });
    w->BtnSettings->click();
    EXPECT_EQ(Stored("pxa"), "proxy.local:3128");
    EXPECT_EQ(Stored("Passive"), "1");
    EXPECT_TRUE(prompts.Texts().empty());
}

TEST_F(WizardWindowTest, SettingsDialogWritesBackTheBytesItWasGiven) {
    Store({{"pxa", "h\xF6st"}, {"pxu", "M\xC3\xBCller"}});  // Latin-1, and UTF-8
    TSettingsDlg d(prompts, THelp{}, false);
    EXPECT_EQ(d.Edit1->text(), QString::fromUtf8("h\u00F6st"));
    EXPECT_EQ(d.Edit2->text(), QString::fromUtf8("M\u00FCller"));
    d.BtnAccept->click();
    EXPECT_EQ(Stored("pxa"), "h\xF6st");
    EXPECT_EQ(Stored("pxu"), "M\xC3\xBCller");
    // An edited text keeps the form of the bytes it was shown from, as in every window.
    d.Edit1->setText(QString::fromUtf8("n\u00E9w"));
    d.Edit2->setText(QString::fromUtf8("M\u00FCller-L\u00FCdenscheid"));
    d.BtnAccept->click();
    EXPECT_EQ(Stored("pxa"), "n\xE9w");
    EXPECT_EQ(Stored("pxu"), "M\xC3\xBCller-L\xC3\xBC" "denscheid");
}

TEST_F(WizardWindowTest, SettingsDialogTexts) {
    TSettingsDlg d(prompts, THelp{app.file("rivmend-help.html"), nullptr}, true);
    EXPECT_EQ(d.windowTitle(), "Tidewaller - Configuration Settings");
    EXPECT_EQ(d.group->title(), " Proxy Server Information ");
    EXPECT_EQ(d.checkpassive->text(), "Use Passi&ve Connection");
    EXPECT_FALSE(d.checkpassive->isChecked());  // the key opened: its value, not the last one
    EXPECT_EQ(d.BtnAccept->text(), "&Ok");
    EXPECT_EQ(d.BtnAccept->toolTip(), "Accept changes and close");
    EXPECT_EQ(d.BtnStop->toolTip(), "Cancel without saving changes");
    EXPECT_EQ(d.BtnHelp->toolTip(), "Help with settings");
}

TEST_F(WizardWindowTest, HelpAndTexts) {
    AddProduct("Caf\xE9", {{"version1", "1.0"}});  // not UTF-8: shown as Latin-1
    AddProduct("Na\xC3\xAFve", {{"version1", "1.0"}});
    app.write("rivmend-help.html", "<html></html>");
    auto w = Window();
    EXPECT_EQ(w->produpd->topLevelItem(0)->text(0), QString::fromUtf8("Caf\u00E9"));
    EXPECT_EQ(w->produpd->topLevelItem(1)->text(0), QString::fromUtf8("Na\u00EFve"));
    w->btnHelp->click();
    ASSERT_EQ(helpOpened.size(), 1u);
    EXPECT_EQ(helpOpened[0], std::make_pair(app.file("rivmend-help.html"), 1));
}

}  // namespace
