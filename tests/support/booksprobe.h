// Reading and filling the books in a test without going through the code under test: a
// query's rows as texts (columns joined by "|", so a difference reads as text; a query that
// fails is a test failure, never an empty list), and bank lines written straight into
// DnlBanks with the defaults most tests share.
#pragma once

#include "core/records.h"

#include <QDate>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace tillora::test {

// Firebird's CHAR columns come back padded with blanks; Trim takes the padding off.
enum class TPadding { Keep, Trim };

QStringList SqlRows(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {},
                    TPadding padding = TPadding::Keep);
// The first column of the first row; invalid when there is none.
QVariant SqlValue(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {});
// Runs a statement; a refusal fails the test.
void SqlExec(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {});

// One bank line as a test writes it. Unset columns are left to the table's defaults.
struct TBankLine {
    std::optional<int> RecordNo;
    QString TransId; // empty: "ID" + the record number, else "ID" + the day of the date
    QString Account = QStringLiteral("111");
    QDate Date{2021, 3, 1};
    TCents Cents = 0; // signed: positive is money received
    QString Memo;
    std::optional<QString> Description, Reference, Acc = QStringLiteral("G"), Allocate;
    std::optional<int> Deposits; // unset: 1 for money received
    std::optional<int> LineId, Batch, DayLine = 1, CanExport = 1, Exported, Closed, Splited, Sub;
};
void InsertBankLine(const QSqlDatabase &db, const TBankLine &line);

} // namespace tillora::test
