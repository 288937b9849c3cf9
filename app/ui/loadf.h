// The busy notice shown while a long command runs: a borderless stay-on-top panel.
#pragma once
#include <QWidget>

#include <string>

class QLabel;

namespace prowl {

class Tloadform : public QWidget {
    Q_OBJECT
public:
    explicit Tloadform(QWidget* parent = nullptr);
    QLabel* Panel1 = nullptr;
    // Sets the panel's caption and hint and repaints it at once.
    void SetMessage(const std::string& text);
};

}  // namespace prowl
