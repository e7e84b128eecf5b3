#include "support/booksprobe.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tillora::test {

namespace {

bool Run(QSqlQuery &q, const QString &sql, const QVariantList &params)
{
    if (!q.prepare(sql)) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return false;
    }
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return false;
    }
    return true;
}

} // namespace

QStringList SqlRows(const QSqlDatabase &db, const QString &sql, const QVariantList &params, TPadding padding)
{
    QStringList out;
    QSqlQuery q(db);
    if (!Run(q, sql, params))
        return out;
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i)
            cols << (padding == TPadding::Trim ? q.value(i).toString().trimmed() : q.value(i).toString());
        out << cols.join(QLatin1Char('|'));
    }
    return out;
}

QVariant SqlValue(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    QSqlQuery q(db);
    if (!Run(q, sql, params) || !q.next())
        return QVariant();
    return q.value(0);
}

void SqlExec(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    QSqlQuery q(db);
    Run(q, sql, params);
}

void InsertBankLine(const QSqlDatabase &db, const TBankLine &line)
{
    QStringList columns;
    QVariantList values;
    auto set = [&](const char *column, const QVariant &value) {
        columns << QLatin1String(column);
        values << value;
    };
    const QString date = line.Date.toString(Qt::ISODate);
    if (line.RecordNo)
        set("WRecordNo", *line.RecordNo);
    set("STransID",
        !line.TransId.isEmpty() ? line.TransId
            : line.RecordNo     ? QStringLiteral("ID%1").arg(*line.RecordNo)
                                : QStringLiteral("ID%1").arg(line.Date.day()));
    set("SAccountCode", line.Account);
    set("DTransDate", date);
    set("DPostedDate", date);
    set("FAmount", double(std::llabs(line.Cents)) / 100);
    set("WAmtSgn", line.Cents < 0 ? -1 : 1);
    set("FOriginAmt", double(line.Cents) / 100);
    set("SMemo", line.Memo);
    set("BDeposits", line.Deposits ? *line.Deposits : line.Cents > 0 ? 1 : 0);
    const std::pair<const char *, const std::optional<QString> *> texts[] = {{"SDescription", &line.Description},
                                                                             {"SReference", &line.Reference},
                                                                             {"SACC", &line.Acc},
                                                                             {"SAllocate", &line.Allocate}};
    for (const auto &[column, value] : texts)
        if (*value)
            set(column, **value);
    const std::pair<const char *, const std::optional<int> *> numbers[] = {
        {"WLineID", &line.LineId},       {"WBatchID", &line.Batch},     {"WDaylineID", &line.DayLine},
        {"BCanExport", &line.CanExport}, {"BExported", &line.Exported}, {"BClosed", &line.Closed},
        {"WSplited", &line.Splited},     {"BSubTransact", &line.Sub}};
    for (const auto &[column, value] : numbers)
        if (*value)
            set(column, **value);
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    SqlExec(db,
            QStringLiteral("INSERT INTO DnlBanks (") + columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES (")
                + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
            values);
}

} // namespace tillora::test
