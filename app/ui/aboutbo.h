// The about box: shown modally on demand and kept for the program's life.
#pragma once
#include "app/ui/uihooks.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace prowl {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(UiHooks hooks = {}, QWidget* parent = nullptr);

    QLabel* Image3 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Button1 = nullptr;

    void Image3Click();
    void Label3Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UiHooks hooks_;
};

// Created by the program block.
extern TAboutBox* AboutBox;

}  // namespace prowl
