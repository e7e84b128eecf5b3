// The importer on Firebird books of the OSF package: lines get their record numbers from the
// books' generator, a second import adds nothing, the file's allocations are checked against
// the package's accounts, and a refused line leaves the books as they were.
#include "osffixture.h"

#include "import/uimporter.h"
#include "workspace/continuity.h"
#include "support/booksprobe.h"
#include "support/recognitioncases.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Each test of this fixture runs on both routes, embedded and server, with new books each time. A
// test writes a statement file, loads it through Importer, calls Save itself and then compares
// rows read straight from the database.
class OsfImport : public ::testing::TestWithParam<TFbRoute> {
protected:
    void SetUp() override
    {
        Books = std::make_unique<TFirebirdBooks>(GetParam());
        Books->AddPackageTables();
        C = Books->Connector();
        C->UpgradeDatabase();
    }
    void TearDown() override
    {
        // The connector was made by the books and is released before them.
        C.reset();
        Books.reset();
    }
    // Writes the heading lines and then one CSV line per entry, whose twelve fields must follow
    // the heading's order. The last field, Transaction Number, is what ends up in STRANSID. The
    // counter gives each call its own file, and the QFile closes on return, so the text is on disk
    // before an importer opens the path.
    QString WriteStatement(const QStringList &lines)
    {
        const QString path = FDir.filePath(QStringLiteral("statement-%1.csv").arg(++FFiles));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Tillora Statement\nDate format,\"yyyy-mm-dd\"\nBank Account Number,\"62500012345\"\n"
                "Date,Description,Amount,Balance,Alloc Type,Alloc Account,Alloc Tax,Reference,Discount,Disc Tax,"
                "Cost Code,Transaction Number\n");
        for (const QString &line : lines)
            f.write(line.toUtf8() + "\n");
        return path;
    }
    // Answers an importer that has loaded the file but stored nothing; the test calls Save, so it
    // can check a failure as well as a success.
    std::unique_ptr<TTilloraImporter> Importer(const QString &file)
    {
        auto importer = std::make_unique<TTilloraImporter>(*C);
        importer->FileName = file;
        importer->LayoutCode = 41;
        EXPECT_TRUE(importer->LoadFile());
        return importer;
    }
    QStringList Rows(const QString &sql) { return SqlRows(Books->Db(), sql, {}, TPadding::Trim); }

    QTemporaryDir FDir;
    int FFiles = 0;
    std::unique_ptr<TFirebirdBooks> Books;
    std::unique_ptr<TdmOSf> C;
};

// One line per allocation case: a customer with a tax account, a ledger account without tax, and a
// supplier code the package does not have. The balances run on from 10000.00: +5750.00 gives
// 15750.00, -8000.00 gives 7750.00, -120.00 gives 7630.00.
const QStringList kLines = {
    QStringLiteral("2021-05-03,PAYMENT O'BRIEN,5750.00,15750.00,C,CUST01,9500000,INV-0517,0,,,ID-1"),
    QStringLiteral("2021-05-04,RENT MAY,-8000.00,7750.00,G,2000000,,,0,,,ID-2"),
    QStringLiteral("2021-05-04,STATIONERY,-120.00,7630.00,S,NOSUCH,,,0,,,ID-3"),
};

} // namespace

TEST_P(OsfImport, LinesAreStoredOnceWithGeneratorNumbersAndCheckedAllocations)
{
    const QString file = WriteStatement(kLines);
    auto first = Importer(file);
    ASSERT_TRUE(first->Save()) << first->LastError.toStdString();
    EXPECT_EQ(first->NewLines, 3);
    EXPECT_EQ(first->BatchId, 100);
    // Amounts are compared as whole cents. The tax on ID-1 is the 15% contained in its amount:
    // 575000 * 15 / 115 = 75000. The quote in the memo and in the customer's name must come
    // through unchanged.
    EXPECT_EQ(Rows(QStringLiteral(
                  "SELECT STRANSID, SACC, SALLOCATE, STAXACCOUNT, SACCOUNTDESC, CAST(FORIGINAMT*100 AS "
                  "INTEGER), CAST(FTAXAMOUNT*100 AS INTEGER), WBATCHID, SMEMO FROM DNLBANKS ORDER BY STRANSID")),
              (QStringList{QStringLiteral("ID-1|C|CUST01|9500000|O'Brien Traders|575000|75000|100|PAYMENT O'BRIEN"),
                           QStringLiteral("ID-2|G|2000000||Rent|-800000|0|100|RENT MAY"),
                           // NOSUCH is not an account of the package: the default type instead.
                           QStringLiteral("ID-3|G||||-12000|0|100|STATIONERY")}));
    // Every line has its own record number from the generator.
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(DISTINCT WRECORDNO) FROM DNLBANKS WHERE WRECORDNO > 0")),
              QStringList{QStringLiteral("3")});
    EXPECT_EQ(Rows(QStringLiteral("SELECT SBANKACCOUNT, WBATCH FROM BALANCES")),
              QStringList{QStringLiteral("62500012345|100")});

    // A new importer reads the same file again, so it can know the lines only from what the books
    // hold.
    auto second = Importer(file);
    ASSERT_TRUE(second->Save()) << second->LastError.toStdString();
    EXPECT_EQ(second->NewLines, 0);
    EXPECT_EQ(second->StoredLines, 3);
    EXPECT_FALSE(second->RowsAdded);
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM DNLBANKS")), QStringList{QStringLiteral("3")});
    // The first import took batch 100. The next number is still 101, so an import that adds
    // nothing uses none up.
    EXPECT_EQ(C->NextBatchNumber(), 101);
}

TEST_P(OsfImport, ARefusedLineLeavesTheBooksAsTheyWere)
{
    // One good line goes in first, so that the comparison below has stored rows to lose and not
    // just empty tables.
    auto first = Importer(WriteStatement({kLines.at(1)}));
    ASSERT_TRUE(first->Save()) << first->LastError.toStdString();
    // The database itself refuses the memo BOOM, which makes the failure come from the insert and
    // not from the importer's own checks. The line already stored has another memo, so the
    // constraint can be added.
    Books->Exec(QStringLiteral("ALTER TABLE DNLBANKS ADD CONSTRAINT CK_TEST_NO_BOOM CHECK (SMEMO <> 'BOOM')"));
    // The picture covers lines, settings and balances, since a partly undone import could leave a
    // trace in any of them. The sort orders keep the lists comparable from one reading to the
    // next.
    const QStringList before = Rows(QStringLiteral("SELECT * FROM DNLBANKS ORDER BY WRECORDNO"))
        + Rows(QStringLiteral("SELECT SSEARCH, SAPPLY FROM OBKPARAMS ORDER BY SSEARCH"))
        + Rows(QStringLiteral("SELECT * FROM BALANCES"));
    // The refused line stands between two good ones, so neither a line before it nor one after it
    // may stay behind.
    auto failing = Importer(WriteStatement({QStringLiteral("2021-06-01,FIRST,-1.00,0,,,,,0,,,ID-10"),
                                            QStringLiteral("2021-06-02,BOOM,-2.00,0,,,,,0,,,ID-11"),
                                            QStringLiteral("2021-06-03,LAST,-3.00,0,,,,,0,,,ID-12")}));
    EXPECT_FALSE(failing->Save());
    EXPECT_FALSE(failing->LastError.isEmpty());
    // Rows are compared and not the generator's value: Firebird does not roll generators back, so
    // a failed import may leave a gap in the record numbers.
    EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM DNLBANKS ORDER BY WRECORDNO"))
                  + Rows(QStringLiteral("SELECT SSEARCH, SAPPLY FROM OBKPARAMS ORDER BY SSEARCH"))
                  + Rows(QStringLiteral("SELECT * FROM BALANCES")),
              before);
}

// GoogleTest allows only letters and digits here, and the suffix tells which route failed.
INSTANTIATE_TEST_SUITE_P(Routes, OsfImport, ::testing::Values(TFbRoute::Embedded, TFbRoute::Server),
                         [](const auto &info) { return info.param == TFbRoute::Embedded ? "Embedded" : "Server"; });

namespace {

class OsfRecognition : public ::testing::TestWithParam<TRecognitionRun> {};

} // namespace

// The statements of the personal-books cases, on Firebird books of the package.
TEST_P(OsfRecognition, EveryLineOfTheBankIsStoredOnce)
{
    const TRecognitionRun &run = GetParam();
    QTemporaryDir dir;
    TFirebirdBooks books(TFbRoute::Embedded);
    books.AddPackageTables();
    std::unique_ptr<TdmOSf> connector = books.Connector();
    connector->UpgradeDatabase();
    ImportInTurn(*connector, dir.path(), run.Case, run.Times);
    const QStringList stored = RecognitionStoredLines(*connector);
    // The expected lines belong to the case and do not depend on Times, so importing its files
    // more often must end with the same stored lines. The joined text shows the whole list when
    // they differ.
    EXPECT_EQ(stored, run.Case.Expected) << stored.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(RecognitionRepeatedDayLines(*connector), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Statements, OsfRecognition, ::testing::ValuesIn(RecognitionRuns()), RecognitionRunName);

// Statement continuity on Firebird books: a month left out is named at the next import and by
// the books' check, and the break closes when the month comes.
TEST_P(OsfImport, AStatementLeftOutIsNamedUntilItComes)
{
    // Writes a plain four-column statement, imports it completely and answers the continuity
    // warnings. Each call makes a new importer, so a break can be found only against what the
    // books already hold.
    const auto import = [&](const QStringList &lines) {
        const QString path = FDir.filePath(QStringLiteral("absa-%1.csv").arg(++FFiles));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("Date,Description,Amount,Balance\r\n" + lines.join(QStringLiteral("\r\n")) + "\r\n").toLatin1());
        // The importer opens the file by name, so the buffered text must be written out first.
        f.close();
        TTilloraImporter importer(*C);
        importer.FileName = path;
        importer.LayoutCode = 34;
        // These files carry no account number, so the importer gets it from this callback. The
        // same answer each time puts the three months on one account.
        importer.OnMissingAccount = [] { return QStringLiteral("4012345678"); };
        EXPECT_TRUE(importer.LoadFile());
        EXPECT_TRUE(importer.Save()) << importer.LastError.toStdString();
        return importer.ContinuityWarnings;
    };
    // Counts the breaks the books' own check finds for the account; an account without an entry
    // counts as none.
    const auto breaks = [&] {
        const std::vector<TAccountContinuity> books = ReadContinuity(*C, QStringLiteral("4012345678"));
        return books.empty() ? size_t(0) : books.front().Breaks.size();
    };
    // January opens at 5000.00, the first balance of 6000.00 less its 1000.00, and closes at
    // 5800.00. With nothing stored before it there is nothing to warn about.
    EXPECT_EQ(import({QStringLiteral("20210104,CLIENT PAYMENT,1000.00,6000.00"),
                      QStringLiteral("20210129,RENT,-200.00,5800.00")}),
              QStringList());
    // The opening balance is worked out from the first line: 6100.00 with the 100.00 fee put back
    // is 6200.00. Against January's 5800.00 that leaves the 400.00 named in the warning.
    const QStringList march = import(
        {QStringLiteral("20210301,BANK FEES,-100.00,6100.00"), QStringLiteral("20210331,INTEREST,-50.00,6050.00")});
    ASSERT_FALSE(march.isEmpty());
    EXPECT_EQ(march.first(),
              QStringLiteral("The books close at 5 800.00 on 28/02/2021; this statement opens at 6 200.00 "
                             "on 01/03/2021 (400.00 apart). A statement may be missing between them."));
    EXPECT_EQ(breaks(), 2u);
    // February fits on both sides: 5500.00 plus 300.00 opens at January's 5800.00, and it closes
    // at 6200.00, where March opens. Its import therefore warns of nothing, although it comes
    // after March.
    EXPECT_EQ(import({QStringLiteral("20210201,DEBIT ORDER,-300.00,5500.00"),
                      QStringLiteral("20210226,CLIENT PAYMENT,700.00,6200.00")}),
              QStringList());
    EXPECT_EQ(breaks(), 0u);
}
