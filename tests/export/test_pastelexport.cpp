// The Pastel cash-book export from real Pastel books: the period of each line comes from the
// company's financial periods through the Pastel connector. Each case in
// tests/data/export/pastel-books is a <case>.json with the folder <case>.expected/ beside it
// holding exactly the files the run must leave. The clock is pinned to 14:05:09 on 2 March 2024.
// Set TILLORA_WRITE_GOLDEN=1 to write what a run produced into the expected folders.
#include "export/exportbooks.h"

#include "core/globals.h"
#include "export/exportflow.h"
#include "support/fakebroker.h"
#include "support/pastelbooks.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

QString CaseFolder() { return TestDataPath(QStringLiteral("export/pastel-books")); }

// Sorted by name and cut by the five characters of ".json". It runs before any test does, so it
// can rely on nothing that a fixture sets up.
std::vector<std::string> PastelCases()
{
    std::vector<std::string> names;
    for (const QString &file : QDir(CaseFolder()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        names.push_back(file.chopped(5).toStdString());
    return names;
}

class PastelExport : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        SetNowProvider([] { return QDateTime(QDate(2024, 3, 2), QTime(14, 5, 9)); });
    }
    void TearDown() override
    {
        SetNowProvider(nullptr);
        GlobalVars.CurrentBank = {};
    }
};

} // namespace

TEST_P(PastelExport, WritesTheCashBookFilesWithThePeriods)
{
    const QString name = QString::fromStdString(GetParam());
    QFile file(CaseFolder() + QLatin1Char('/') + name + QStringLiteral(".json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject c = QJsonDocument::fromJson(file.readAll()).object();
    ASSERT_FALSE(c.isEmpty());

    TScopedFakeBroker broker;
    TPastelBooks books;
    TdmPastel &connector = *books.Connector;
    // Only the packages that read the payee column have it; the line writer fills it.
    QSqlQuery(books.Db).exec(QStringLiteral("ALTER TABLE DnlBanks ADD SPayee Varchar(50)"));
    const QString account = QStringLiteral("111");
    qint64 record = 0;
    for (const QJsonValue &l : c.value(QStringLiteral("lines")).toArray())
        InsertLine(books.Db, TLine::FromJson(l.toObject(), ++record));
    connector.BankAccount = account;
    connector.UserFilter = {QStringLiteral("SAccountCode=?"), {account}};
    connector.RefreshTransactions(QStringLiteral("DPostedDate"), 0, true);
    GlobalVars.CurrentBank = {};
    GlobalVars.CurrentBank.StatementAccount = account;
    GlobalVars.CurrentBank.Account.Code = c.value(QStringLiteral("ledger")).toString();

    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    TExportFlow flow(connector);
    flow.TypeKey = 1;
    flow.Folder = out.path();
    flow.FileName = DefaultExportFileName(CurrentBankCode());
    flow.OnLongDescriptions = [] { return true; };
    const TExportResult result = flow.Run();

    EXPECT_EQ(ExportStatusName(result.Status).toStdString(), c.value(QStringLiteral("status")).toString().toStdString())
        << result.Message.toStdString();
    if (c.contains(QStringLiteral("message"))) {
        EXPECT_EQ(result.Message.toStdString(), c.value(QStringLiteral("message")).toString().toStdString());
    }
    QList<qint64> wantedMarks;
    for (const QJsonValue &v : c.value(QStringLiteral("marked")).toArray())
        wantedMarks << v.toInteger();
    QList<qint64> marked;
    for (const QString &row :
         books.Rows(QStringLiteral("SELECT WRecordNo FROM DnlBanks WHERE BExported=1 AND BCanExport=0 "
                                   "AND BUSEFORBATCH=-1 ORDER BY WRecordNo")))
        marked << row.toLongLong();
    EXPECT_EQ(marked, wantedMarks);
    if (c.contains(QStringLiteral("lines_exported"))) {
        EXPECT_EQ(result.Lines, c.value(QStringLiteral("lines_exported")).toInt());
    }

    const QDir expected(CaseFolder() + QLatin1Char('/') + name + QStringLiteral(".expected"));
    const QStringList produced = QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    if (qEnvironmentVariableIsSet("TILLORA_WRITE_GOLDEN") && !produced.isEmpty()) {
        QDir().mkpath(expected.path());
        for (const QString &f : produced) {
            QFile copy(expected.filePath(f));
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write(ReadAll(QDir(out.path()).filePath(f)));
        }
    }
    const QStringList wanted = expected.exists() ? expected.entryList(QDir::Files, QDir::Name) : QStringList();
    ASSERT_EQ(produced, wanted);
    for (const QString &f : wanted)
        EXPECT_EQ(ReadAll(QDir(out.path()).filePath(f)), ReadAll(expected.filePath(f))) << f.toStdString();
}

// Characters that GoogleTest does not take in a name become underscores, so case files must differ
// in more than punctuation.
INSTANTIATE_TEST_SUITE_P(PastelBooks, PastelExport, ::testing::ValuesIn(PastelCases()), [](const auto &info) {
    std::string n = info.param;
    for (char &ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});
