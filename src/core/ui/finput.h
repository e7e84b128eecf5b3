// The program's own input box: a prompt, one line to type in (shown as "*" for a password) and
// "Ok" / "Cancel". Used where the program needs one text from the user, such as the password
// of a statement archive.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tillora {

class TfrmInput : public QDialog {
    Q_OBJECT
public:
    TfrmInput(const QString &caption, const QString &prompt, bool hidden, QWidget *parent = nullptr);

    QLabel *lblPrompt = nullptr;
    QLineEdit *edtValue = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};

// Shows the box with an empty line; `value` starts as `defaultValue` and takes the typed text
// on "Ok". True on "Ok".
bool InputText(const QString &caption, const QString &prompt, const QString &defaultValue, QString &value, bool hidden,
               QWidget *owner = nullptr);

} // namespace tillora
