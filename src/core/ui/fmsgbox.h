// The program's own modal message box: errors, notices and Yes/No questions, with the kind's
// picture beside a small HTML message and an optional countdown on the button.
#pragma once

#include "core/broker.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTextBrowser;
class QTimer;

namespace tillora {

class TfmMsgBox : public QDialog {
    Q_OBJECT
public:
    TfmMsgBox(const QString &text, int kind, int mode, int seconds, QWidget *parent = nullptr);

    int Result() const { return FState.Result(); }
    QPushButton *btnYes = nullptr;
    QPushButton *btnok = nullptr;
    QTextBrowser *lblMsg = nullptr;
    QTimer *Timer1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Timer1Timer();
    TMsgBoxState FState;
};

// Shows the box modally and returns 6 (Yes), 7 (No) or 1 (Ok); a box closed by its window
// button returns its mode.
int ExecMsgBox(const QString &text, int kind, int mode, int seconds);

} // namespace tillora
