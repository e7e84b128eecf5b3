/*
 * Each call is logged first and only then checked against FailOn, so a refused statement still
 * appears in Log but changes nothing in the model. Exec keeps ParamsTable and Version in step with
 * what was written, and Value answers reads from them unless a fixed answer applies. Writes and
 * ExpectGoldenLines then turn the log into something a test can compare.
 */
#include "sqlrecorder.h"

#include "support/testenv.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tillora::test {

namespace {

// Parameters follow the statement, as in "...  <- 5, NULL"; a null is spelled out so that it
// differs from an empty text.
QString Line(const QString &sql, const QVariantList &params)
{
    QStringList values;
    for (const QVariant &v : params)
        values << (v.isNull() ? QStringLiteral("NULL") : v.toString());
    return params.isEmpty() ? sql : sql + QStringLiteral("  <- ") + values.join(QStringLiteral(", "));
}

} // namespace

void TSqlRecorder::Exec(const QString &sql, const QVariantList &params)
{
    Log << Line(sql, params);
    for (const QString &bad : FailOn)
        if (sql.contains(bad))
            throw TDatabaseError(QStringLiteral("refused by the test server"), sql);
    if (sql.startsWith(QLatin1String("CREATE TABLE obkParams")))
        ParamsTable = true;
    if (sql.contains(QLatin1String("DROP TABLE dbo.ObkParams")))
        ParamsTable = false;
    // The version is taken from the first parameter. Version keeps the latest one, StoredVersions
    // all of them in order.
    if (sql.contains(QLatin1String("'dbversion'")) && !params.isEmpty()) {
        Version = params.first().toInt();
        StoredVersions << Version;
    }
}

QVariant TSqlRecorder::Value(const QString &sql, const QVariantList &params)
{
    Log << Line(sql, params);
    for (const QString &bad : FailOn)
        if (sql.contains(bad))
            throw TDatabaseError(QStringLiteral("refused by the test server"), sql);
    // Fixed answers come before the model, so a test can override it.
    for (const auto &answer : Answers)
        if (sql.contains(answer.first))
            return answer.second;
    // A stored version implies the table, so a test may set Version alone.
    if (sql.contains(QLatin1String("OBJECT_ID('dbo.ObkParams'")))
        return ParamsTable || Version >= 0 ? QVariant(1234) : QVariant();
    if (sql.contains(QLatin1String("Count(*) FROM ObkParams WHERE WTypeID=1")))
        return Version >= 0 ? 1 : 0;
    if (sql.contains(QLatin1String("Select WVALUE from ObkParams")))
        return Version >= 0 ? QVariant(Version) : QVariant();
    return QVariant();
}

QStringList TSqlRecorder::Writes() const
{
    QStringList writes;
    for (const QString &line : Log) {
        // Only the first word decides, whichever method logged the line.
        const QString head = line.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
        if (head != QLatin1String("SELECT"))
            writes << line;
    }
    return writes;
}

// A failed ASSERT leaves only this function; the calling test goes on.
void ExpectGoldenLines(const QStringList &lines, const QString &relative)
{
    const QString path = TestDataPath(relative);
    const QString text = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (qEnvironmentVariable("TILLORA_UPDATE_EXPECTED") == QLatin1String("1")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        out.write(text.toUtf8());
        return;
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "missing golden file " << path.toStdString();
    const QStringList expected = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList actual = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Runs to the longer list, so missing and surplus lines both fail.
    for (int i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        const QString e = i < expected.size() ? expected.at(i) : QStringLiteral("<none>");
        const QString a = i < actual.size() ? actual.at(i) : QStringLiteral("<none>");
        ASSERT_EQ(a.toStdString(), e.toStdString()) << "statement " << i + 1 << " of " << path.toStdString();
    }
}

} // namespace tillora::test
