// The non-modal wait window shown during long work: a text line, a progress bar with its
// "position/maximum" line and an animated "Please Wait...". One exists at a time.
#pragma once

#include "core/broker.h"

#include <QWidget>

#include <memory>

class QLabel;
class QProgressBar;
class QTimer;

namespace tillora {

class TfmWait : public QWidget {
    Q_OBJECT
public:
    TfmWait(int maximum, const QString &text, bool autoAdvance, QWidget *owner);

    QLabel *lblm = nullptr;   // "Please Wait" and its dots
    QLabel *lbl = nullptr;    // the text line
    QLabel *label1 = nullptr; // position/maximum
    QProgressBar *pg = nullptr;
    QTimer *trw = nullptr;

    void SetText(const QString &text);
    void SetProgress(int position);
    void TimerTick();

private:
    void Refresh();
    TWaitState FState;
    bool FBusy = false;
};

// The one wait window, or null.
TfmWait *WaitWindow();
void ShowWaitWindow(int maximum, QWidget *owner, const QString &text, bool autoAdvance);
void HideWaitWindow();
void SetWaitWindowText(const QString &text);
void SetWaitWindowProgress(int position);

} // namespace tillora
