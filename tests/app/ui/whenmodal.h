// Runs a check on a modal dialog once it is shown, from inside its event loop (bounded wait).
#pragma once
#include <functional>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace testsupport {

// Runs check on the modal dialog of type D once it is shown (bounded wait).
template <class D>
void WhenModal(std::function<void(D&)> check) {
    auto* timer = new QTimer;
    auto* started = new QElapsedTimer;
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, started, check] {
        D* d = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!d && started->elapsed() < 5000) return;
        timer->stop();
        timer->deleteLater();
        delete started;
        if (!d) {
            ADD_FAILURE() << "no modal dialog appeared";
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
            return;
        }
        check(*d);
    });
    timer->start(10);
}

}  // namespace testsupport
