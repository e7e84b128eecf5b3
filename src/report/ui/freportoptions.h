// The option dialogs of the Reports menu: the statement options (transaction listing, split
// report, expenses analysis), the balance options with their report type, and the cash flow's
// year and starting month. Each offers the options it stored last time.
#pragma once

#include "report/reportdata.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace tillora {

class TfdmdbBase;

class TfmStatementOptions : public QDialog {
    Q_OBJECT
public:
    TfmStatementOptions(TReportKind kind, TfdmdbBase &connector, const QString &account, QWidget *parent = nullptr);

    // The data of the report for the options as they stand, after they were stored; valid
    // once the dialog was accepted.
    const TReportData &Data() const { return FData; }
    TStatementOptions Options() const;

    QDateEdit *edtFrom = nullptr;
    QDateEdit *edtTo = nullptr;
    QCheckBox *cbBankMemo = nullptr;
    QCheckBox *cbWithdraws = nullptr;
    QCheckBox *cbDeposits = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    // The balance reports store their dates under their own type as well.
    virtual int BalanceType() const { return 0; }
    void OkClick();

    TReportKind FKind;
    TfdmdbBase &FConnector;
    QString FAccount;
    TReportData FData;
};

// "Account Balance Options" (type 1) and "Balance Per Day Options" (type 2).
class TfmAccBal : public TfmStatementOptions {
    Q_OBJECT
public:
    TfmAccBal(int reportType, TfdmdbBase &connector, const QString &account, QWidget *parent = nullptr);

protected:
    int BalanceType() const override { return FType; }

private:
    int FType;
};

// The expenses analysis: the statement options over every bank account.
class TfmExpAna : public TfmStatementOptions {
    Q_OBJECT
public:
    TfmExpAna(TfdmdbBase &connector, QWidget *parent = nullptr);
};

// "CashFLow Report Options".
class TfmBudOptions : public QDialog {
    Q_OBJECT
public:
    TfmBudOptions(TfdmdbBase &connector, QWidget *parent = nullptr);
    ~TfmBudOptions() override;

    const TReportData &Data() const { return FData; }

    QLineEdit *edtYear = nullptr;
    QPushButton *btnPrevYear = nullptr;
    QPushButton *btnNextYear = nullptr;
    QComboBox *cbMonth = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void Store();

    TfdmdbBase &FConnector;
    TReportData FData;
};

// The Reports menu's command: the report's dialog, then its preview. False when cancelled.
bool RunReport(TReportKind kind, TfdmdbBase &connector, const QString &account, QWidget *parent = nullptr);

// Printing after an import: the transaction listing of the account over the main window's
// period, both kinds of line, without the dialog.
void PrintStatementListing(TfdmdbBase &connector, const QString &account, const QDate &from, const QDate &to,
                           QWidget *parent = nullptr);

} // namespace tillora
