// Every writer against the files it must produce, byte for byte: each case in
// tests/data/export is a <case>.json (books, view, export type, expected outcome) with the
// folder <case>.expected/ beside it holding exactly the files the run must leave, under the
// names it must give them. The clock is pinned to 14:05:09 on 2 March 2024.
// Set TILLORA_WRITE_GOLDEN=1 to write what a run produced into the expected folders.
#include "export/exportbooks.h"

#include "core/globals.h"
#include "export/exportflow.h"
#include "support/fakebroker.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

std::vector<std::string> GoldenCases()
{
    std::vector<std::string> names;
    for (const QString &file :
         QDir(TestDataPath(QStringLiteral("export"))).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        names.push_back(file.chopped(5).toStdString());
    return names;
}

// A file that cannot be opened and text that is not a JSON object both come back as an empty
// object, which the first assertion of the test turns into a failure naming the case.
QJsonObject ReadCase(const QString &name)
{
    QFile f(TestDataPath(QStringLiteral("export/") + name + QStringLiteral(".json")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

class ExportGolden : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        SetNowProvider([] { return QDateTime(QDate(2024, 3, 2), QTime(14, 5, 9)); });
    }
    void TearDown() override { SetNowProvider(nullptr); }
};

} // namespace

TEST_P(ExportGolden, WritesTheExpectedFiles)
{
    const QString name = QString::fromStdString(GetParam());
    const QJsonObject c = ReadCase(name);
    ASSERT_FALSE(c.isEmpty()) << "unreadable case " << GetParam();
    TScopedFakeBroker broker;
    TExportBooks books;
    for (const QJsonValue &p : c.value(QStringLiteral("periods")).toArray())
        books.Connector->Periods.append({QDate::fromString(p[QStringLiteral("from")].toString(), Qt::ISODate),
                                         QDate::fromString(p[QStringLiteral("to")].toString(), Qt::ISODate),
                                         p[QStringLiteral("period")].toInt()});
    const QJsonObject taxNames = c.value(QStringLiteral("taxNames")).toObject();
    for (auto it = taxNames.begin(); it != taxNames.end(); ++it)
        books.Connector->TaxNames.insert(it.key(), it.value().toString());
    const QString account = c.value(QStringLiteral("account")).toString(QStringLiteral("111"));
    for (const QJsonValue &b : c.value(QStringLiteral("balances")).toArray())
        books.AddBalance(account, b[QStringLiteral("from")].toString(), b[QStringLiteral("to")].toString(),
                         b[QStringLiteral("open")].toString());
    qint64 record = 0;
    for (const QJsonValue &l : c.value(QStringLiteral("lines")).toArray())
        books.Add(TLine::FromJson(l.toObject(), ++record));
    books.SelectAccount(account, c.value(QStringLiteral("ledger")).toString());

    TExportFlow flow(*books.Connector);
    flow.TypeKey = c.value(QStringLiteral("type")).toInt();
    flow.Folder = books.Out.path();
    flow.FileName = c.contains(QStringLiteral("name")) ? c.value(QStringLiteral("name")).toString()
                                                       : DefaultExportFileName(CurrentBankCode());
    flow.OnLongDescriptions = [] { return true; };
    const TExportResult result = flow.Run();

    EXPECT_EQ(ExportStatusName(result.Status).toStdString(),
              c.value(QStringLiteral("status")).toString(QStringLiteral("done")).toStdString())
        << result.Message.toStdString();
    if (c.contains(QStringLiteral("message"))) {
        EXPECT_EQ(result.Message.toStdString(), c.value(QStringLiteral("message")).toString().toStdString());
    }
    QList<qint64> marked;
    for (const QJsonValue &v : c.value(QStringLiteral("marked")).toArray())
        marked << v.toInteger();
    EXPECT_EQ(books.Marked(), marked);
    if (c.contains(QStringLiteral("lines_exported"))) {
        EXPECT_EQ(result.Lines, c.value(QStringLiteral("lines_exported")).toInt());
    }

    const QDir expected(TestDataPath(QStringLiteral("export/") + name + QStringLiteral(".expected")));
    const QStringList produced = books.OutputFiles();
    if (qEnvironmentVariableIsSet("TILLORA_WRITE_GOLDEN")) {
        QDir().mkpath(expected.path());
        for (const QString &file : produced) {
            QFile out(expected.filePath(file));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(ReadAll(books.Out.filePath(file)));
        }
    }
    const QStringList wanted = expected.exists() ? expected.entryList(QDir::Files, QDir::Name) : QStringList();
    ASSERT_EQ(produced, wanted);
    QStringList resultFiles;
    for (const QString &path : result.Files)
        resultFiles << QFileInfo(path).fileName();
    resultFiles.sort();
    EXPECT_EQ(resultFiles, produced) << "the run names the files it left";
    for (const QString &file : wanted)
        EXPECT_EQ(ReadAll(books.Out.filePath(file)), ReadAll(expected.filePath(file))) << file.toStdString();
}

// GoogleTest takes only letters, digits and underscores in these names, so "a-b" becomes "a_b".
// Two cases that differ only in such characters would collide. The cast is needed because isalnum
// is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Writers, ExportGolden, ::testing::ValuesIn(GoldenCases()), [](const auto &info) {
    std::string n = info.param;
    for (char &ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});
