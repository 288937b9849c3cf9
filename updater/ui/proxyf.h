// The proxy settings dialog "Tidewaller - Configuration Settings": binds its fields to TSettings.
#pragma once
#include <QDialog>

#include "updater/proxy.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace rivmend {

class TSettingsDlg : public QDialog {
    Q_OBJECT
public:
    TSettingsDlg(plat::Prompts& prompts, THelp help, bool lastPassive, QWidget* parent = nullptr);

    TSettings settings;
    QGroupBox* group = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr;
    QCheckBox* checkpassive = nullptr;
    QPushButton *BtnHelp = nullptr, *BtnAccept = nullptr, *BtnStop = nullptr;

    void BtnAcceptClick();
    void BtnStopClick() { reject(); }
    void BtnHelpClick() { settings.BtnHelpClick(); }

private:
    std::string shown1_, shown2_, shown3_;  // the bytes the fields were filled from
};

}  // namespace rivmend
