#pragma once

#include <QObject>

class QWidget;

namespace tillora {

// Width a window needs so that the window manager can show its whole title: the title in a bold
// face plus room for the icon and the title-bar buttons.
int TitleWidth(const QWidget *window);

// Looks after what every dialog of the program should do without each window repeating it:
// a dialog opens at least as wide as its title. Installed once on the application.
class TWindowFinish : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

void InstallWindowFinish();

} // namespace tillora
