// What each printed report shows: the rows read from the books and the named values a
// template prints beside them. Amount columns and totals are whole cents (qint64), dates are
// QDate; a template formats them.
#pragma once

#include "core/records.h"
#include "store/dbquery.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tillora {

class TfdmdbBase;

enum class TReportKind {
    TransactionListing,
    SplitTransactions,
    BalancePerAccount,
    BalancePerDay,
    ExpensesAnalysis,
    CashFlow,
    StatementContinuity
};

// The reports in menu order, with the template each prints through.
struct TReportInfo {
    TReportKind Kind;
    const char *Name;     // the command line's name
    const char *Title;    // the menu's text
    const char *Template; // the ".lrf" file
};
const QList<TReportInfo> &ReportInfos();
const TReportInfo *FindReport(const QString &name);
const TReportInfo &ReportInfo(TReportKind kind);

struct TReportData {
    QString Template;
    QString Title;
    QList<QVariantMap> Rows;
    QVariantMap Variables;
    // The names of the row fields holding cents, for templates and charts.
    QStringList MoneyFields;
};

// A row's field by name in any case: drivers differ in the case they give column names.
QVariant ReportField(const QVariantMap &row, const QString &name);

// The options of the statement and balance dialogs.
struct TStatementOptions {
    QDate From;
    QDate To;
    bool ShowWithdraws = true;
    bool ShowDeposits = true;
    QString Account; // the bank account; empty: every account
};

// The transaction listing, the split report and the two balance reports.
TReportData ReadTransactionReport(TfdmdbBase &connector, TReportKind kind, TStatementOptions options);
// The filter of the statement and balance dialogs (both boxes unticked print both kinds).
TSqlText StatementFilter(TfdmdbBase &connector, TReportKind kind, TStatementOptions options);
// The order an index name chooses when the caller gives none.
QString IndexOrder(const QString &indexName);

// Expenses per ledger description and account over every bank account of the period.
TReportData ReadExpensesAnalysis(TfdmdbBase &connector, const QDate &from, const QDate &to);

// The statements the books keep for the bank account (every account when empty), in period
// order with the breaks between them: one row per statement ("Kind" statement) or break
// ("Kind" break or gap).
TReportData ReadContinuityReport(TfdmdbBase &connector, const QString &account);

// Six months of actuals and budgets per account, from month `month` (0 January) of `year`,
// running on into the next year when the six months pass December.
TReportData ReadCashFlow(TfdmdbBase &connector, int year, int month);
// The English month names, January first.
const QStringList &MonthNames();

// The options the dialogs offer again next time (company settings). The balance reports
// (type 1 per account, 2 per day) keep their own dates beside the shared ones.
TStatementOptions LoadStatementOptions(TfdmdbBase &connector);
void SaveStatementOptions(TfdmdbBase &connector, const TStatementOptions &options, int balanceType = 0);

struct TCashFlowOptions {
    QString Year = QStringLiteral("2011");
    int Month = 0; // 0 January
};
TCashFlowOptions LoadCashFlowOptions(TfdmdbBase &connector);
void SaveCashFlowOptions(TfdmdbBase &connector, const TCashFlowOptions &options);
// The year the ">" and "<" buttons step to; a year that is not a number counts as 2016.
QString StepCashFlowYear(const QString &year, int step);

// Reads the report `kind` with the options the dialogs keep for it.
TReportData ReadReport(TfdmdbBase &connector, TReportKind kind, const TStatementOptions &options, int cashFlowYear,
                       int cashFlowMonth);

} // namespace tillora
