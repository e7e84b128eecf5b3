// Drives a modal window that a command opens with exec(): the action runs once the window
// shows, and the window is closed afterwards if the action left it open, so a failed check
// never leaves a test waiting on a window nobody closes.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace tillora::test {

template <typename T>
void WhenModalShown(std::function<void(T *)> action)
{
    QTimer::singleShot(0, [action] {
        QWidget *active = QApplication::activeModalWidget();
        auto *window = qobject_cast<T *>(active);
        if (!window) {
            ADD_FAILURE() << "the expected window did not show";
            if (auto *other = qobject_cast<QDialog *>(active))
                other->reject();
            return;
        }
        action(window);
        if (window->isVisible())
            window->reject();
    });
}

} // namespace tillora::test
