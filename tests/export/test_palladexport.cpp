// Palladium cash-book documents on personal books standing in for the company's tables: the
// three documents (golden), numbers kept on the lines before anything leaves, the reply read
// item by item, and direct posting through the recording integration library: accepted,
// failed, duplicate and refused documents, the result lines, and reruns that never post a
// document twice.
#include "export/exportbooks.h"

#include "core/globals.h"
#include "export/exportflow.h"
#include "export/palladocs.h"
#include "support/fakebroker.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

class Palladium : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetNowProvider([this] { return FNow; });
        qputenv("TILLORA_PALLADIUM_API", QByteArray(TILLORA_PALLAD_REC));
        qputenv("TILLORA_PALLAD_RECORD", FRecordDir.filePath(QStringLiteral("record.log")).toUtf8());
        qunsetenv("TILLORA_PALLAD_NOAPI");
        B.Connector->CompanyCode = QStringLiteral("ACME");
        B.SelectAccount(QStringLiteral("111"), QStringLiteral("8400"));
    }
    void TearDown() override
    {
        SetNowProvider(nullptr);
        qunsetenv("TILLORA_PALLADIUM_API");
        qunsetenv("TILLORA_PALLAD_RECORD");
        qunsetenv("TILLORA_PALLAD_NOAPI");
    }
    void Add(qint64 no, const char *amount, const char *acc, const char *allocate, const QString &description,
             const char *tax = "", const char *taxAmount = "0")
    {
        TLine l;
        l.RecordNo = no;
        l.Date = QStringLiteral("2024-03-0%1").arg(no % 9 + 1);
        l.Amount = QString::fromLatin1(amount);
        l.Acc = QString::fromLatin1(acc);
        l.Allocate = QString::fromLatin1(allocate);
        l.Description = description;
        l.Reference = QStringLiteral("R%1").arg(no);
        l.Tax = QString::fromLatin1(tax);
        l.TaxAmount = QString::fromLatin1(taxAmount);
        B.Add(l);
    }
    TExportResult Run(bool direct)
    {
        TExportFlow flow(*B.Connector);
        flow.TypeKey = 5;
        flow.Direct = direct;
        flow.Folder = B.Out.path();
        flow.BankCode = QStringLiteral("8400");
        return flow.Run();
    }
    QString Record() const
    {
        QFile f(FRecordDir.filePath(QStringLiteral("record.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QStringList Posted() const
    {
        QFile f(FRecordDir.filePath(QStringLiteral("record.log.posted")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                           : QStringList();
    }
    QString DocNumber(qint64 recordNo)
    {
        const QStringList v =
            B.Books.Rows(QStringLiteral("SELECT WTCTRANSID FROM DnlBanks WHERE WRecordNo=%1").arg(recordNo));
        return v.isEmpty() ? QString() : v.first();
    }
    QDateTime FNow{QDate(2024, 3, 20), QTime(9, 30, 5)};
    TScopedFakeBroker Broker;
    TScopedDataDir Data;
    QTemporaryDir FRecordDir;
    TExportBooks B;
};

QString ReadText(const QString &path) { return QString::fromUtf8(ReadAll(path)); }

// In update mode the text is written and nothing is compared. This asks for the value "1" exactly,
// unlike the golden suites that only look whether their variable is set. A failed ASSERT leaves
// just this helper, and the calling test goes on.
void ExpectGolden(const QString &actual, const QString &name)
{
    const QString path = TestDataPath(QStringLiteral("export/pallad/") + name);
    if (qEnvironmentVariable("TILLORA_UPDATE_EXPECTED") == QLatin1String("1")) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(actual.toUtf8());
        return;
    }
    EXPECT_EQ(actual, ReadText(path)) << name.toStdString();
}

} // namespace

TEST_F(Palladium, FileModeWritesTheThreeDocuments)
{
    Add(1, "115.00", "G", "1000", QStringLiteral("Fees & charges <March>"), "1", "15.00");
    // The comment is cut to 50 characters before escaping: the ampersand at 50 stays whole.
    Add(2, "-250.00", "G", "2000", QStringLiteral("A").repeated(49) + QStringLiteral("&B tail that is cut off"));
    Add(3, "-80.00", "S", "V01", QStringLiteral("Supplier paid"));
    Add(4, "50.00", "S", "V01", QStringLiteral("Supplier refund"));
    Add(5, "300.00", "C", "C01", QStringLiteral("Customer \"paid\""));
    Add(6, "-7.50", "T", "8500", QStringLiteral("Transfer"));
    Add(7, "12.00", "G", "", QStringLiteral("no account: passed over"));
    Add(8, "0.00", "G", "1000", QStringLiteral("nothing to post"));
    B.Books.Exec(QStringLiteral("UPDATE DnlBanks SET WTCTRANSID=42 WHERE WRecordNo=5"));
    B.Books.Exec(
        QStringLiteral("INSERT INTO ObkOpenItem (WRecordNo,SAcc,SCustCode,SDocNo,FLinkedAmt,WTransType) "
                       "VALUES (5,'C','C01','INV7',250.50,0),(5,'C','C01','JNL1',49.50,1),(4,'S','V01','CRN2',50,0)"));

    const TExportResult r = Run(false);
    ASSERT_EQ(r.Status, TExportResult::Done) << r.Message.toStdString();
    EXPECT_EQ(r.Lines, 6);
    EXPECT_EQ(B.Marked(), QList<qint64>()) << "files mark nothing";
    const QString stamp = QStringLiteral(" 20-03-2024 09-30-05.xml");
    EXPECT_EQ(B.OutputFiles(),
              (QStringList{QStringLiteral("bankfiles_8400_ProcessPayments") + stamp,
                           QStringLiteral("bankfiles_8400_ProcessReceipts") + stamp,
                           QStringLiteral("bankfiles_8400_ReceiptAndPayment") + stamp}));
    ExpectGolden(ReadText(B.Out.filePath(QStringLiteral("bankfiles_8400_ReceiptAndPayment") + stamp)),
                 QStringLiteral("journals.xml"));
    ExpectGolden(ReadText(B.Out.filePath(QStringLiteral("bankfiles_8400_ProcessPayments") + stamp)),
                 QStringLiteral("payments.xml"));
    ExpectGolden(ReadText(B.Out.filePath(QStringLiteral("bankfiles_8400_ProcessReceipts") + stamp)),
                 QStringLiteral("receipts.xml"));

    // Numbers were given in order to the lines without one and kept; the line that had one keeps it.
    EXPECT_EQ(
        (QStringList{DocNumber(1), DocNumber(2), DocNumber(3), DocNumber(4), DocNumber(5), DocNumber(6), DocNumber(7)}),
        (QStringList{"1", "2", "3", "4", "42", "5", ""}));
    // A second file run sends the same numbers.
    FNow = FNow.addSecs(60);
    ASSERT_EQ(Run(false).Status, TExportResult::Done);
    EXPECT_EQ(DocNumber(6), QStringLiteral("5"));
    EXPECT_EQ(B.Connector->NextDocNumber, 6);
}

TEST(PalladiumForms, AmountsTextsAndNumbers)
{
    const struct {
        TCents Cents;
        const char *Journal, *Plain;
    } amounts[] = {
        {11500, "115.000", "115.00"}, {5, "00.050", "0.05"}, {0, "00.000", "0.00"}, {-5000, "-50.000", "-50.00"}};
    for (const auto &a : amounts) {
        EXPECT_EQ(PalladJournalAmount(a.Cents), QString::fromLatin1(a.Journal)) << a.Cents;
        EXPECT_EQ(PalladAmount(a.Cents), QString::fromLatin1(a.Plain)) << a.Cents;
    }
    EXPECT_EQ(PalladDocNo(7), QStringLiteral("TILLORAJE-00000007"));
    EXPECT_EQ(PalladDocNo(123456789), QStringLiteral("TILLORAJE-123456789"));
    EXPECT_EQ(PalladText(QStringLiteral("a&b<'\">"), 0), QStringLiteral("a&amp;b&lt;&apos;&quot;&gt;"));
    EXPECT_EQ(PalladText(QStringLiteral("abc&def"), 4), QStringLiteral("abc&amp;"));
}

TEST(PalladiumReply, EachItemEndsAsItsStatusSays)
{
    const QStringList sent{QStringLiteral("TILLORAJE-00000001"), QStringLiteral("TILLORAJE-00000002"),
                           QStringLiteral("TILLORAJE-00000003")};
    auto item = [](const char *status, const char *message, const char *key, const char *keyName = "docNo") {
        return QStringLiteral("<payment><status>%1</status><errorMessage>%2</errorMessage><%4>%3</%4></payment>")
            .arg(QLatin1String(status), QLatin1String(message), QLatin1String(key), QLatin1String(keyName));
    };
    const struct {
        const char *Name;
        QString Reply;
        bool Accepted;
        QStringList Numbers;
        QStringList Errors;
    } cases[] = {
        {"empty", QStringLiteral("  \r\n"), true, {}, {}},
        {"success in any case",
         QStringLiteral("<payments>") + item("success", "", "TILLORAJE-00000001")
             + item("SUCCESS", "", "TILLORAJE-00000002") + QStringLiteral("</payments>"),
         true,
         {sent.at(0), sent.at(1)},
         {}},
        {"duplicate counts as taken",
         QStringLiteral("<payments>")
             + item("failed", "x CANNOT INSERT DUPLICATE KEY IN OBJECT 'dbo.t'", "TILLORAJE-00000003")
             + QStringLiteral("</payments>"),
         true,
         {sent.at(2)},
         {}},
        {"failure",
         QStringLiteral("<payments>") + item("FAILED", "No vendor", "TILLORAJE-00000001")
             + item("SUCCESS", "", "TILLORAJE-00000002") + QStringLiteral("</payments>"),
         false,
         {sent.at(1)},
         {QStringLiteral("TILLORAJE-00000001:FAILED,No vendor")}},
        {"invalid stops reading",
         QStringLiteral("<payments>") + item("Invalid XML", "bad", "TILLORAJE-00000001")
             + item("SUCCESS", "", "TILLORAJE-00000002") + QStringLiteral("</payments>"),
         false,
         {},
         {QStringLiteral("TILLORAJE-00000001:Invalid XML,bad")}},
        {"vendor number is no document number",
         QStringLiteral("<payments>") + item("SUCCESS", "", "V01", "vendNumber") + QStringLiteral("</payments>"),
         true,
         {},
         {QStringLiteral("V01:SUCCESS,no document number of this export in the reply")}},
        {"number not sent",
         QStringLiteral("<payments>") + item("SUCCESS", "", "TILLORAJE-00000009") + item("SUCCESS", "", "1 OR 1=1")
             + QStringLiteral("</payments>"),
         true,
         {},
         {QStringLiteral("TILLORAJE-00000009:SUCCESS,no document number of this export in the reply"),
          QStringLiteral("1 OR 1=1:SUCCESS,no document number of this export in the reply")}},
        {"incompatible",
         QStringLiteral("<incompatible>") + QStringLiteral("x").repeated(200) + QStringLiteral("</incompatible>"),
         false,
         {},
         {QStringLiteral("x").repeated(140)}},
        {"not xml", QStringLiteral("<payments><payment>"), false, {}, {}},
    };
    for (const auto &c : cases) {
        const TPalladReply r = ReadPalladReply(c.Reply, TPalladDocKind::Payments, sent);
        EXPECT_EQ(r.Accepted, c.Accepted) << c.Name;
        EXPECT_EQ(r.AcceptedDocNos, c.Numbers) << c.Name;
        if (QByteArray(c.Name) == "not xml") {
            ASSERT_EQ(r.Errors.size(), 1);
            EXPECT_TRUE(r.Errors.first().startsWith(QLatin1String("Unable to real Palladium result XML:")));
        } else {
            EXPECT_EQ(r.Errors, c.Errors) << c.Name;
        }
    }
}

TEST_F(Palladium, DirectMarksOnlyAcceptedLinesAndStopsAtARefusedDocument)
{
    Add(1, "115.00", "G", "1000", QStringLiteral("Bank fees"), "1", "15.00");
    Add(2, "-20.00", "G", "2000", QStringLiteral("Wrong account [FAIL]"));
    Add(3, "-30.00", "G", "2000", QStringLiteral("Posted before [DUP]"));
    Add(4, "-80.00", "S", "V01", QStringLiteral("Supplier paid"));
    const TExportResult r = Run(true);
    ASSERT_EQ(r.Status, TExportResult::Done) << r.Message.toStdString();
    EXPECT_EQ(r.Lines, 2);
    EXPECT_EQ(B.Marked(), (QList<qint64>{1, 3}));
    EXPECT_EQ(r.Rejected,
              QStringList{QStringLiteral("TILLORAJE-00000002:FAILED,Account TILLORAJE-00000002 not found")});
    // The journals were refused in part: the payments did not go.
    EXPECT_TRUE(Record().contains(QLatin1String("== ProcessReceiptAndPaymentJournals ACME")));
    EXPECT_FALSE(Record().contains(QLatin1String("ProcessPayments")));
    // Traces went to the user's own folder.
    const QDir traces(Data.Path() + QStringLiteral("palladium-trace"));
    EXPECT_EQ(traces.entryList(QDir::Files).size(), 2);
    EXPECT_EQ(QFileInfo(traces.path()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());

    // Mended and run again: the line keeps its number, the payment goes now, nothing goes twice.
    B.Books.Exec(QStringLiteral("UPDATE DnlBanks SET SDescription='Right account' WHERE WRecordNo=2"));
    FNow = FNow.addSecs(60);
    const TExportResult again = Run(true);
    ASSERT_EQ(again.Status, TExportResult::Done) << again.Message.toStdString();
    EXPECT_TRUE(again.Rejected.isEmpty()) << again.Rejected.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(again.Lines, 2);
    EXPECT_EQ(B.Marked(), (QList<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(DocNumber(2), QStringLiteral("2"));
    EXPECT_EQ(Posted(),
              (QStringList{QStringLiteral("TILLORAJE-00000001"), QStringLiteral("TILLORAJE-00000002"),
                           QStringLiteral("TILLORAJE-00000004")}));
    FNow = FNow.addSecs(60);
    const TExportResult third = Run(true);
    EXPECT_EQ(third.Lines, 0);
    EXPECT_EQ(Record().count(QLatin1String("== ")), 3);
}

// Covers a run that ends between the posting and the marking. The document number kept on the line
// is what prevents a double posting: the same number goes out again and the package knows it.
TEST_F(Palladium, ALineLeftUnmarkedAfterPostingIsTakenAsADuplicate)
{
    Add(1, "-80.00", "S", "V01", QStringLiteral("Supplier paid"));
    Add(2, "40.00", "C", "C01", QStringLiteral("Customer paid"));
    ASSERT_EQ(Run(true).Lines, 2);
    // As if the marks of the first run had been lost after the package took the documents.
    B.Books.Exec(QStringLiteral("UPDATE DnlBanks SET BCanExport=1,BExported=0,BUSEFORBATCH=0"));
    FNow = FNow.addSecs(60);
    // The reset above left the stored document numbers alone. The rerun therefore sends 1 and 2
    // again, gets two duplicate answers and marks both lines without reporting an error.
    const TExportResult r = Run(true);
    EXPECT_EQ(r.Lines, 2);
    EXPECT_TRUE(r.Rejected.isEmpty());
    EXPECT_EQ(B.Marked(), (QList<qint64>{1, 2}));
    EXPECT_EQ(Posted().size(), 2) << "the package holds each document once";
}

// Three runs on the same books, each getting further than the one before. The first two must leave
// no number, mark or log entry, or the checks after them would fail.
TEST_F(Palladium, RefusalsBeforeAnythingIsSent)
{
    Add(1, "-80.00", "S", "V01", QStringLiteral("Supplier paid"));
    Add(2, "40.00", "C", "C01", QStringLiteral("Customer [INCOMPATIBLE]"));

    qputenv("TILLORA_PALLAD_NOAPI", "1");
    const TExportResult noApi = Run(true);
    EXPECT_EQ(noApi.Status, TExportResult::Failed);
    EXPECT_EQ(noApi.Message, PalladApiMissingMessage());
    EXPECT_EQ(DocNumber(1), QString()) << "nothing is built without the interface";
    qunsetenv("TILLORA_PALLAD_NOAPI");

    // A next number of 0 means that there is none to give. The run has to stop before its first
    // document, because a document sent without a kept number could not be recognised as a
    // duplicate later.
    B.Connector->NextDocNumber = 0;
    const TExportResult noNumber = Run(true);
    EXPECT_EQ(noNumber.Status, TExportResult::Failed);
    EXPECT_TRUE(noNumber.Message.contains(QLatin1String("No document number"))) << noNumber.Message.toStdString();
    EXPECT_EQ(Record(), QString()) << "nothing was sent";
    EXPECT_EQ(B.Marked(), QList<qint64>());

    // With a number to start from, both lines can be sent. The refusal of the receipts is reported
    // in Rejected while the status stays Done, so a caller has to look at both.
    B.Connector->NextDocNumber = 10;
    const TExportResult refused = Run(true);
    ASSERT_EQ(refused.Status, TExportResult::Done);
    // The payments went; the receipts were refused as a whole.
    EXPECT_EQ(B.Marked(), QList<qint64>{1});
    // A document refused as a whole gives one entry, not one for each line in it.
    ASSERT_EQ(refused.Rejected.size(), 1);
    EXPECT_TRUE(refused.Rejected.first().startsWith(QLatin1String("The company Tillora is not set up")));
}
