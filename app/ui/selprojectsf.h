// The project picker "Select Project": the stored projects of one kind in a list (name and
// start), Select, Cancel, Help and Delete. Bound to the rules of app/selprojects.h.
#pragma once
#include <functional>
#include <string>

#include <QDialog>

#include "app/selprojects.h"

class QPushButton;
class QTreeWidget;

namespace plat {
class Prompts;
}

namespace prowl {

class Tselprojects : public QDialog {
    Q_OBJECT
public:
    // Creation loads the link-check projects; prompts asks before a deletion and tells errors.
    Tselprojects(std::string appFolder, plat::Prompts& prompts, QWidget* parent = nullptr);

    // Columns: the name (the row's caption), the start, the folder and the entry's text; the
    // last two are kept, not shown.
    QTreeWidget* RzListView1 = nullptr;
    QPushButton *Button3 = nullptr, *Button2 = nullptr, *Button1 = nullptr, *DelProjectButton = nullptr;

    // Opens the help page at a context; empty: nothing.
    std::function<void(int context)> OnHelp;

    void SetProjectKind(int kind);
    // The name of the selected row, or "" when none is selected.
    void GetSelectedProject(std::string& name) const;
    std::string GetSelectedProject() const;
    void LoadProjects();
    void LoadOFAProjects();
    int DeleteProject(const std::string& name);

    void FormCreate();
    void FormShow();
    void Button3Click();
    void RzListView1SelectItem();
    void DelProjectButtonClick();
    void Button1Click();

    TSelProjects projects;

protected:
    void showEvent(QShowEvent* event) override;

private:
    plat::Prompts& prompts_;
};

}  // namespace prowl
