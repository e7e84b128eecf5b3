/*
 * Asks for one line of text in a modal box; InputText builds the box, runs it and copies the text
 * out only when it was accepted.
 */
#include "core/ui/finput.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tillora {

TfrmInput::TfrmInput(const QString &caption, const QString &prompt, bool hidden, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(caption);
    lblPrompt = new QLabel(prompt, this);
    edtValue = new QLineEdit(this);
    if (hidden)
        edtValue->setEchoMode(QLineEdit::Password);
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Enter in the edit line therefore presses "Ok".
    btnOk->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt);
    layout->addWidget(edtValue);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool InputText(const QString &caption, const QString &prompt, const QString &defaultValue, QString &value, bool hidden,
               QWidget *owner)
{
    // On cancel the caller is left with the default, whatever was typed. The default is not put
    // into the edit line, so "Ok" on an untouched box returns true with an empty text.
    value = defaultValue;
    TfrmInput box(caption, prompt, hidden, owner);
    if (box.exec() != QDialog::Accepted)
        return false;
    value = box.edtValue->text();
    return true;
}

} // namespace tillora
