// The main window's project commands: the picker, and the window's side of the project rules
// of app/projects.h.
#include "app/projects.h"
#include "app/ui/mainf.h"
#include "app/ui/selprojectsf.h"
#include "crawl/webdm.h"
#include "platform/registry.h"
#include "platform/thread.h"
#include "platform/ui/displaytext.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTreeWidget>

namespace prowl {

// What the project rules read from and change in the window.
class TmainProjectWindow : public IProjectWindow {
public:
    explicit TmainProjectWindow(Tmain& w) : w_(w) {}

    std::string ProjectName() const override { return w_.projectName; }
    std::string FormDataFile() const override { return w_.formDataFile; }
    void SwitchProject(const std::string& name, const std::string& folder, const std::string& formData) override {
        w_.projectName = name;
        w_.projectFolder = folder;
        w_.formDataFile = formData;
        QString caption = QString::fromUtf8(BrandedTitleUtf8());
        if (!name.empty()) caption += " - " + plat::DisplayText(name);
        w_.setWindowTitle(caption);
    }
    TWindowSettings WindowValues() const override { return w_.CurrentWindowSettings(); }
    void ApplyProjectValues(const TWindowSettings& v) override {
        w_.buildFolderTreeFlag = v.BuildFolderTree;
        w_.Results.BuildTree->setVisible(!v.BuildFolderTree);
        w_.defaultReportNamesFlag = v.DefaultRN;
        w_.loggingFlag = v.EnableLogging;
        w_.lastUrlBytes_ = v.lasturl;
        w_.cmbUrl->setEditText(plat::DisplayText(v.lasturl));
        w_.levelsSpinEdit->setValue(v.LevelsInRange());
        w_.threadsSpinEdit->setValue(v.ThreadsInRange());
        w_.cbAuthForm->setChecked(v.UseAuthForm);
    }
    ScanSettings& CrawlSettings() override { return w_.settings; }
    void LoadCrawlSettings() override { w_.LoadCrawlSettings(); }
    void SaveResults(const std::string& file) override { w_.SaveResultsFile(file); }
    std::string LoadResults(const std::string& file) override {
        const TResultsLoadReport report = w_.LoadResultsFile(file, true);
        return report.Complete() ? std::string() : report.Text(file);
    }
    void EmptyResults() override { w_.ResultList().Clear(); }
    void ClearForClose() override {
        w_.ResultList().Clear();
        w_.ClearFolderTree();
        w_.Memo1->clear();
        w_.StatusBar1Panels[1]->clear();
        w_.StatusBar1Panels[2]->clear();
        w_.currentResultsFile.clear();
        w_.currentLogFile.clear();
        w_.ShowScanStatus(0, 0);
    }
    void SetBusy(bool busy) override {
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QApplication::restoreOverrideCursor();
        }
    }
    void ProcessMessages() override { plat::Application::ProcessMessages(); }

private:
    Tmain& w_;
};

namespace {

// Runs one project command with the window's side of it.
template <class F>
void WithProjects(Tmain& w, const std::string& appFolder, Tdb& db, plat::Prompts& prompts, F&& command) {
    TmainProjectWindow window(w);
    TProjects projects(appFolder, db, prompts, window);
    command(projects);
}

}  // namespace

void Tmain::GetProjectNames(plat::TStringList& names) {
    plat::TRegistry reg;
    prowl::GetProjectNames(reg, names);
}

void Tmain::OpenProject1Click() {
    std::string name;
    {
        Tselprojects picker(appFolder, DialogPrompts(), this);
        picker.OnHelp = [this](int context) { OpenHelp(context); };
        if (picker.exec() == QDialog::Accepted) picker.GetSelectedProject(name);
    }
    // Cancel leaves the window as it is, the open project included.
    if (name.empty()) return;
    plat::Application::ProcessMessages();
    OpenProject(name);
}

void Tmain::OpenProject(const std::string& name) {
    if (!db_) db_ = std::make_unique<Tdb>(appFolder);
    WithProjects(*this, appFolder, *db_, DialogPrompts(), [&](TProjects& p) { p.OpenProject(name); });
}

void Tmain::CloseProject1Click() {
    if (!db_) db_ = std::make_unique<Tdb>(appFolder);
    WithProjects(*this, appFolder, *db_, DialogPrompts(), [](TProjects& p) { p.CloseProject(); });
}

void Tmain::SaveAsProject1Click() {
    if (!db_) db_ = std::make_unique<Tdb>(appFolder);
    WithProjects(*this, appFolder, *db_, DialogPrompts(), [](TProjects& p) { p.SaveAsProject(); });
}

}  // namespace prowl
