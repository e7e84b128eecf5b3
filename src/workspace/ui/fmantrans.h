// The small windows of the cash-book commands: a bank line typed by hand ("Manual
// Transaction") and the starting references of a renumbering ("Reset Reference Sequence").
// What they store and how references count up lives in workspace/manualtrans.
#pragma once

#include "workspace/manualtrans.h"

#include <QDate>
#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace tillora {

class TfdmdbBase;

class TfmManTrans : public QDialog {
    Q_OBJECT
public:
    TfmManTrans(TfdmdbBase &connector, const QString &bankAccount, const QDate &defaultDate, QWidget *parent = nullptr);

    QDateEdit *edtDate = nullptr;
    QLineEdit *edtDesc1 = nullptr;
    QLineEdit *edtDesc2 = nullptr;
    QLineEdit *edtRef = nullptr;
    QLineEdit *edtAmount = nullptr;
    QRadioButton *rbDeposit = nullptr;
    QRadioButton *rbWithdrawal = nullptr;
    QPushButton *btnInsert = nullptr;
    QPushButton *btnCancel = nullptr;

    // Stores the line and closes with true; a refusal is shown and the window stays.
    void btnInsertClick();

private:
    TfdmdbBase &FConnector;
    QString FBankAccount;
};

// Shows the window for the bank account; true when a line was inserted.
bool InsertManualTransaction(QWidget *owner, TfdmdbBase &connector, const QString &bankAccount,
                             const QDate &defaultDate);

class TfmResetRef : public QDialog {
    Q_OBJECT
public:
    explicit TfmResetRef(QWidget *parent = nullptr);

    QCheckBox *cbWithdrawals = nullptr; // "Reset Withdral References"
    QCheckBox *cbDeposits = nullptr;    // "Reset Deposit References"
    QCheckBox *cbEmptyNil = nullptr;
    QCheckBox *cbOneSequence = nullptr;
    QLabel *lblDeposit = nullptr;
    QLabel *lblWithdrawal = nullptr;
    QLineEdit *edtDeposit = nullptr;
    QLineEdit *edtWithdrawal = nullptr;
    QPushButton *btnApply = nullptr;
    QPushButton *btnCancel = nullptr;

    // What "Apply" hands to the renumbering.
    TResetRefOptions Options() const;

private:
    void OneSequenceChanged(bool one);
};

// Shows the window; true on "Apply", with the options filled.
bool ResetReferencesDialog(QWidget *owner, TResetRefOptions &options);

} // namespace tillora
