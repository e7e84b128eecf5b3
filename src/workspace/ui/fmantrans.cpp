/*
 * Two modal windows collect input and pass it on in one piece. The manual transaction window turns
 * its fields into a TManualTransaction when Insert is pressed, hands that to the store call and
 * accepts only once the call has returned. The reset window stores nothing: Apply merely accepts,
 * and the choices are then read through Options. The two free functions put each window on the
 * stack, run it with exec and reduce the outcome to a bool.
 */
#include "workspace/ui/fmantrans.h"

#include "core/broker.h"
#include "core/globals.h"
#include "workspace/lookups.h"
#include "store/ui/guarded.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tillora {

// ---- manual transaction -------------------------------------------------------------------------

TfmManTrans::TfmManTrans(TfdmdbBase &connector, const QString &bankAccount, const QDate &defaultDate, QWidget *parent)
    : QDialog(parent), FConnector(connector), FBankAccount(bankAccount)
{
    setWindowTitle(QStringLiteral("Manual Transaction"));
    // An invalid defaultDate, such as a default-constructed QDate, falls back to Today().
    edtDate = new QDateEdit(defaultDate.isValid() ? defaultDate : Today(), this);
    edtDate->setCalendarPopup(true);
    edtDate->setDisplayFormat(ProcessFormat().ShortDateFormat());
    edtDesc1 = new QLineEdit(this);
    edtDesc2 = new QLineEdit(this);
    edtRef = new QLineEdit(this);
    edtAmount = new QLineEdit(this);
    edtAmount->setAlignment(Qt::AlignRight);
    rbDeposit = new QRadioButton(QStringLiteral("Deposit"), this);
    rbWithdrawal = new QRadioButton(QStringLiteral("Withdral"), this);
    // Radio buttons with the same parent exclude each other in Qt, so with this one preselected
    // exactly one of the two is on, and btnInsertClick needs to read only rbWithdrawal.
    rbDeposit->setChecked(true);
    btnInsert = new QPushButton(QStringLiteral("Insert"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnInsert->setDefault(true);

    auto *description = new QVBoxLayout;
    description->addWidget(edtDesc1);
    description->addWidget(edtDesc2);
    auto *kind = new QHBoxLayout;
    kind->addWidget(rbDeposit);
    kind->addWidget(rbWithdrawal);
    kind->addStretch();
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Date"), edtDate);
    form->addRow(QStringLiteral("Description"), description);
    form->addRow(QStringLiteral("Reference"), edtRef);
    form->addRow(QStringLiteral("Amount"), edtAmount);
    form->addRow(kind);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnInsert);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // accept is the last step of btnInsertClick, so a throw from the insert skips it and the
    // window stays open with the typed values.
    connect(btnInsert, &QPushButton::clicked, this, [this] { Guarded([this] { btnInsertClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmManTrans::btnInsertClick()
{
    TManualTransaction line;
    line.BankAccount = FBankAccount;
    line.Date = edtDate->date();
    line.Description1 = edtDesc1->text();
    line.Description2 = edtDesc2->text();
    line.Reference = edtRef->text();
    line.Withdrawal = rbWithdrawal->isChecked();
    // A mistyped amount would become a line of 0.00 the statement never had.
    if (!ParseTypedAmount(edtAmount->text(), line.Amount)) {
        // The typed text is escaped so that a '<' in it appears as a character and is not taken
        // for markup.
        ShowErrorMsg(QStringLiteral("'%1' is not an amount").arg(HtmlEscape(edtAmount->text())), 0);
        edtAmount->setFocus();
        return;
    }
    // This is the overload that takes a finished line, not the one below that opens this window.
    InsertManualTransaction(FConnector, line);
    accept();
}

// A blank account, including one of spaces only, is refused before a window is built. False
// therefore means either that refusal or a cancelled window.
bool InsertManualTransaction(QWidget *owner, TfdmdbBase &connector, const QString &bankAccount,
                             const QDate &defaultDate)
{
    if (bankAccount.trimmed().isEmpty()) {
        ShowErrorMsg(QStringLiteral("Choose the bank account of the transaction first"), 0);
        return false;
    }
    TfmManTrans window(connector, bankAccount, defaultDate, owner);
    return window.exec() == QDialog::Accepted;
}

// ---- reference reset ----------------------------------------------------------------------------

TfmResetRef::TfmResetRef(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Reset Reference Sequence"));
    cbWithdrawals = new QCheckBox(QStringLiteral("Reset Withdral References"), this);
    cbDeposits = new QCheckBox(QStringLiteral("Reset Deposit References"), this);
    cbWithdrawals->setChecked(true);
    cbDeposits->setChecked(true);
    cbEmptyNil = new QCheckBox(QStringLiteral("Empty Nil Transaction"), this);
    cbOneSequence = new QCheckBox(QStringLiteral("Use one sequence"), this);
    auto *starts = new QGroupBox(QStringLiteral("Start sequences with the following"), this);
    lblDeposit = new QLabel(QStringLiteral("Deposit Reference"), starts);
    lblWithdrawal = new QLabel(QStringLiteral("Withdral Reference"), starts);
    edtDeposit = new QLineEdit(starts);
    edtWithdrawal = new QLineEdit(starts);
    auto *form = new QFormLayout(starts);
    form->addRow(lblDeposit, edtDeposit);
    form->addRow(lblWithdrawal, edtWithdrawal);
    btnApply = new QPushButton(QStringLiteral("Apply"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(cbWithdrawals);
    layout->addWidget(cbDeposits);
    layout->addWidget(cbEmptyNil);
    layout->addWidget(cbOneSequence);
    layout->addWidget(starts);
    layout->addLayout(buttons);
    // toggled fires only on a change of state, so the window opens with both start fields visible,
    // matching the unticked box.
    connect(cbOneSequence, &QCheckBox::toggled, this, [this](bool one) { OneSequenceChanged(one); });
    connect(btnApply, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// With one sequence the deposit field holds the common start. The withdrawal field is emptied as
// well as hidden, so text typed there earlier cannot reach Options; unticking the box brings it
// back empty.
void TfmResetRef::OneSequenceChanged(bool one)
{
    lblWithdrawal->setVisible(!one);
    edtWithdrawal->setVisible(!one);
    if (one)
        edtWithdrawal->clear();
    lblDeposit->setText(one ? QStringLiteral("Unique Sequence") : QStringLiteral("Deposit Reference"));
}

// A kind whose box is unticked gets an empty start, whatever its field holds. With both boxes
// ticked, " D001 " and a blank withdrawal field give DepositStart "D001" and an empty
// WithdrawalStart.
TResetRefOptions TfmResetRef::Options() const
{
    TResetRefOptions options;
    options.WithdrawalStart = cbWithdrawals->isChecked() ? edtWithdrawal->text().trimmed() : QString();
    options.DepositStart = cbDeposits->isChecked() ? edtDeposit->text().trimmed() : QString();
    options.OneSequence = cbOneSequence->isChecked();
    options.EmptyNil = cbEmptyNil->isChecked();
    return options;
}

// The caller's options are overwritten only after Apply; on any other way out they keep their
// values. The widgets can still be read after exec because the window object lives until this
// function returns.
bool ResetReferencesDialog(QWidget *owner, TResetRefOptions &options)
{
    TfmResetRef window(owner);
    if (window.exec() != QDialog::Accepted)
        return false;
    options = window.Options();
    return true;
}

} // namespace tillora
