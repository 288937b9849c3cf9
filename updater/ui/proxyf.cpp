#include "updater/ui/proxyf.h"

#include "platform/ui/displaytext.h"
#include "updater/ui/uitext.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace rivmend {

TSettingsDlg::TSettingsDlg(plat::Prompts& prompts, THelp help, bool lastPassive, QWidget* parent)
    : QDialog(parent), settings(prompts, std::move(help), lastPassive) {
    setWindowTitle(QStringLiteral("Tidewaller - Configuration Settings"));
    setObjectName(QStringLiteral("Settings"));

    group = new QGroupBox(QStringLiteral(" Proxy Server Information "), this);
    Edit1 = new QLineEdit(group);
    Edit2 = new QLineEdit(group);
    Edit3 = new QLineEdit(group);
    Edit3->setEchoMode(QLineEdit::Password);
    auto* addressLabel = new QLabel(QStringLiteral("Proxy &Server\nAddress"), group);
    auto* userLabel = new QLabel(QStringLiteral("&User Name"), group);
    auto* passwordLabel = new QLabel(QStringLiteral("&Password"), group);
    addressLabel->setBuddy(Edit1);
    userLabel->setBuddy(Edit2);
    passwordLabel->setBuddy(Edit3);
    auto* form = new QFormLayout(group);
    form->addRow(addressLabel, Edit1);
    form->addRow(userLabel, Edit2);
    form->addRow(passwordLabel, Edit3);
    checkpassive = new QCheckBox(QStringLiteral("Use Passi&ve Connection"), this);

    BtnHelp = new QPushButton(QStringLiteral("&Help"), this);
    BtnHelp->setToolTip(QStringLiteral("Help with settings"));
    BtnAccept = new QPushButton(QStringLiteral("&Ok"), this);
    BtnAccept->setToolTip(QStringLiteral("Accept changes and close"));
    BtnAccept->setDefault(true);
    BtnStop = new QPushButton(QStringLiteral("&Cancel"), this);
    BtnStop->setToolTip(QStringLiteral("Cancel without saving changes"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnHelp);
    buttons->addStretch(1);
    buttons->addWidget(BtnAccept);
    buttons->addWidget(BtnStop);

    auto* top = new QVBoxLayout(this);
    top->addWidget(group);
    top->addWidget(checkpassive);
    top->addLayout(buttons);

    connect(BtnAccept, &QPushButton::clicked, this, [this] { BtnAcceptClick(); });
    connect(BtnStop, &QPushButton::clicked, this, [this] { BtnStopClick(); });
    connect(BtnHelp, &QPushButton::clicked, this, [this] { BtnHelpClick(); });
    // Only typing in the password field replaces the stored password.
    connect(Edit3, &QLineEdit::textEdited, this,
            [this](const QString& t) { settings.PasswordEdited(plat::TextBytes(t, shown3_)); });

    settings.FormCreate();
    shown1_ = settings.Edit1;
    shown2_ = settings.Edit2;
    shown3_ = settings.Edit3;
    Edit1->setText(ShowText(shown1_));
    Edit2->setText(ShowText(shown2_));
    Edit3->setText(ShowText(shown3_));
    checkpassive->setChecked(settings.checkpassive);

    resize(360, sizeHint().height());
    setFixedSize(size());
}

void TSettingsDlg::BtnAcceptClick() {
    settings.Edit1 = plat::TextBytes(Edit1->text(), shown1_);
    settings.Edit2 = plat::TextBytes(Edit2->text(), shown2_);
    settings.checkpassive = checkpassive->isChecked();
    if (settings.BtnAcceptClick()) accept();
}

}  // namespace rivmend
