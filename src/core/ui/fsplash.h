// The splash window shown at start-up: the program name and version for about three seconds.
#pragma once

#include <QDialog>

class QLabel;
class QTimer;

namespace tillora {

class TfmSplash : public QDialog {
    Q_OBJECT
public:
    // The window closes itself at the second tick of its timer.
    explicit TfmSplash(QWidget *parent = nullptr, int tickMs = 1500);

    QLabel *lblVersion = nullptr;
    QTimer *Timer1 = nullptr;
    int Ticks() const { return FTicks; }

protected:
    void mousePressEvent(QMouseEvent *) override {}
    void keyPressEvent(QKeyEvent *) override {}

private:
    int FTicks = 0;
};

// Shows the splash modally, centred on the screen.
void ShowSplash();

} // namespace tillora
