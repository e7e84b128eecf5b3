// The ledger library of Corvan books and its loader: the records the library fills, byte by
// byte at their offsets; the connection record; the counted loading with its refusals; and
// adding a listed company to the Corvan books list.
#include "store/corvanledger.h"
#include "store/corvanpq.h"
#include "store/fcorvandatabase.h"

#include "core/config.h"
#include "support/corvanfolder.h"
#include "support/testenv.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace tillora;
using tillora::test::TCorvanFolder;

namespace {

// The values are picked so that each lookup has a hit and a miss. Company1 names repository 4,
// which exists, while Company2 names repository 2, which matches neither Id=4 nor Id=9. Number=300
// does not fit in one byte, so a record that stored it too narrowly would show. WSubAccSize has a
// plain value and one for branch JHB.
const QString kIni =
    QStringLiteral("[Settings]\nDateFormat=YYYY-MM-DD\n"
                   "[Repository1]\nId=4\nServer=ledger-a.local\n"
                   "[Repository2]\nId=9\nServer=ledger-b.local\n"
                   "[Company1]\nDatabase=acme_db\nName=Acme Trading\nNumber=7\nDescription=Head office\nRepository=4\n"
                   "[Company2]\nDatabase=bolt_db\nName=Bolt Hardware\nNumber=300\nDescription=Branch\nRepository=2\n"
                   "[SystemVars]\nWSubAccSize=5\nWSubAccSize@JHB=6\n");

// A loaded library for one test, released at the end whatever happened.
struct TLoaded {
    // If Load throws, the constructor has not finished and the destructor does not run, so a
    // failed load releases nothing.
    explicit TLoaded(const QString &folder) { TCorvanLedger::Load(folder); }
    ~TLoaded()
    {
        // The load count is static state shared by the tests. A test may have loaded more than
        // once, or left early through an ASSERT with the count above one, so a single Release
        // could leave the library loaded for the next test.
        while (TCorvanLedger::Loaded())
            TCorvanLedger::Release();
    }
};

// mid() cuts off at the end of the record, so an offset that is too large gives a shorter array
// and a failed comparison, not a read outside the buffer.
QByteArray Bytes(const QByteArray &record, int offset, int count) { return record.mid(offset, count); }

// A length byte and the text.
QByteArray Counted(const char *text) { return char(qstrlen(text)) + QByteArray(text); }

// Built with PutRecordInt, so expected numbers have the same byte layout as those the record
// builders write.
QByteArray Le(int32_t v)
{
    QByteArray b(4, '\0');
    PutRecordInt(b, 0, v);
    return b;
}

// Every byte outside the given [offset, offset+length) spans is zero.
void ExpectZeroOutside(const QByteArray &record, const QList<QPair<int, int>> &spans)
{
    // The spans are half-open: {4, 8} covers bytes 4 to 11, two integers side by side. Together
    // with the exact checks this catches text that runs on past its length and values written at a
    // neighbouring offset.
    for (int i = 0; i < record.size(); ++i) {
        bool inside = false;
        for (const auto &s : spans)
            inside = inside || (i >= s.first && i < s.first + s.second);
        if (!inside) {
            EXPECT_EQ(record.at(i), '\0') << "byte " << i;
        }
    }
}

// The ini file is written in SetUp, before a test body can load the library from the folder. A
// TLoaded inside the body is destroyed before these members, so the library is released while
// FFolder still exists.
class CorvanLedger : public ::testing::Test {
protected:
    tillora::test::TScopedDataDir FData;
    TCorvanFolder FFolder;
    void SetUp() override { FFolder.WriteIni(kIni); }
};

} // namespace

// Indexes count from zero, so record 1 asks for Company2. The library receives a bare pointer
// without a length, which is why the size is asserted before the call: a shorter buffer would be
// overrun. Texts are a length byte and the characters, so "Bolt Hardware" with 13 letters takes 14
// bytes at 101.
TEST_F(CorvanLedger, CompanyListRecordIsFilledAtItsOffsets)
{
    TLoaded loaded(FFolder.Path());
    QByteArray r = CompanyListRecord(1);
    ASSERT_EQ(r.size(), 272);
    ASSERT_EQ(TCorvanLedger::Api().GetCompanyList(reinterpret_cast<uint8_t *>(r.data())), 0);
    EXPECT_EQ(Bytes(r, 4, 4), Le(2));
    EXPECT_EQ(Bytes(r, 8, 4), Le(1));
    EXPECT_EQ(Bytes(r, 20, 8), Counted("bolt_db"));
    EXPECT_EQ(Bytes(r, 101, 14), Counted("Bolt Hardware"));
    EXPECT_EQ(Bytes(r, 182, 4), Le(300));
    EXPECT_EQ(Bytes(r, 186, 7), Counted("Branch"));
    // The repository number is passed on as the ini file gives it, although no repository has Id
    // 2.
    EXPECT_EQ(Bytes(r, 267, 4), Le(2));
    ExpectZeroOutside(r, {{4, 8}, {20, 8}, {101, 14}, {182, 4}, {186, 7}, {267, 4}});

    // Past the last company the library says so and still reports the count.
    QByteArray past = CompanyListRecord(2);
    // With two companies the valid indexes are 0 and 1, so index 2 is the first one refused. A
    // caller can read the count from a refused record too.
    EXPECT_NE(TCorvanLedger::Api().GetCompanyList(reinterpret_cast<uint8_t *>(past.data())), 0);
    EXPECT_EQ(RecordInt(past, 4), 2);
}

// These records share no common layout: here the count is at 0 and the index at 4, four bytes
// earlier than in the company record.
TEST_F(CorvanLedger, RepositorySystemVariableAndDateFormatRecords)
{
    TLoaded loaded(FFolder.Path());
    const TCorvanLedgerApi &api = TCorvanLedger::Api();

    QByteArray repo = RepositoryListRecord(1);
    ASSERT_EQ(repo.size(), 316);
    ASSERT_EQ(api.GetDataRepoList(reinterpret_cast<uint8_t *>(repo.data())), 0);
    EXPECT_EQ(Bytes(repo, 0, 4), Le(2));
    EXPECT_EQ(Bytes(repo, 4, 4), Le(1));
    EXPECT_EQ(Bytes(repo, 97, 15), Counted("ledger-b.local"));
    // The repository id is one byte; the cast keeps a char from being compared as a signed value.
    EXPECT_EQ(uint8_t(repo.at(310)), 9);
    ExpectZeroOutside(repo, {{0, 8}, {97, 15}, {310, 1}});

    // The branch's own value wins; a branch without one gets the company's value.
    struct Row {
        const char *Branch;
        const char *Value;
    };
    // JHB finds WSubAccSize@JHB=6. CPT has no entry of its own and falls back to WSubAccSize=5.
    // The name and branch are checked before the call because the builder fills them in; only the
    // value at 37 comes from the library.
    for (const Row &row : {Row{"JHB", "6"}, Row{"CPT", "5"}}) {
        QByteArray var = SystemVarRecord(QStringLiteral("WSubAccSize"), QString::fromLatin1(row.Branch));
        ASSERT_EQ(var.size(), 90);
        EXPECT_EQ(Bytes(var, 4, 12), Counted("WSubAccSize"));
        EXPECT_EQ(Bytes(var, 80, 4), Counted(row.Branch));
        EXPECT_EQ(api.GetSystemVar(0, reinterpret_cast<uint8_t *>(var.data())), 0);
        EXPECT_EQ(Bytes(var, 37, 2), Counted(row.Value)) << row.Branch;
        ExpectZeroOutside(var, {{4, 12}, {37, 2}, {80, 4}});
    }
    // A variable missing from the ini file gives an empty string, not an error.
    EXPECT_EQ(TCorvanLedger::SystemVar(0, QStringLiteral("WMainAccSize"), QString()), QString());

    // Ten characters and the length byte take 11 of the 16 bytes.
    QByteArray format(16, '\0');
    api.getDateFormatStr(reinterpret_cast<uint8_t *>(format.data()));
    EXPECT_EQ(Bytes(format, 0, 11), Counted("YYYY-MM-DD"));
    EXPECT_EQ(TCorvanLedger::DateFormat(), QStringLiteral("YYYY-MM-DD"));

    // Only the builder is tested here, without a library call. Bytes 8 to 11, between the batch
    // number and the branch, must stay zero.
    const QByteArray batch = UserBatchRecord(3, 12, QStringLiteral("JHB"));
    ASSERT_EQ(batch.size(), 40);
    EXPECT_EQ(Bytes(batch, 0, 4), Le(3));
    EXPECT_EQ(Bytes(batch, 4, 4), Le(12));
    EXPECT_EQ(Bytes(batch, 12, 4), Counted("JHB"));
    ExpectZeroOutside(batch, {{0, 8}, {12, 4}});
}

// The record is built from the connection's own fields, so no library is loaded. From 65 on the
// text fields lie 51 bytes apart (65, 116, 167, 218, 269): one length byte and room for 50
// characters.
TEST_F(CorvanLedger, ConnectionRecordCarriesTheLoginAndRefusesOverlongValues)
{
    TCorvanPQConnection con(FFolder.Path());
    con.HostName = QStringLiteral("db1");
    con.UserName = QStringLiteral("postgres");
    con.CorvanUser = QStringLiteral("thandi");
    con.CorvanPass = QStringLiteral("s3cret");
    const QByteArray r = con.ConnectionInfoRecord(QStringLiteral("acme"));
    ASSERT_EQ(r.size(), 408);
    EXPECT_EQ(Bytes(r, 6, 4), Counted("db1"));
    EXPECT_EQ(Bytes(r, 65, 9), Counted("postgres"));
    EXPECT_EQ(r.at(116), '\0'); // an empty password: length 0
    EXPECT_EQ(Bytes(r, 167, 5), Counted("acme"));
    EXPECT_EQ(Bytes(r, 218, 7), Counted("s3cret"));
    EXPECT_EQ(Bytes(r, 269, 7), Counted("thandi"));
    ExpectZeroOutside(r, {{6, 4}, {65, 9}, {167, 5}, {218, 7}, {269, 7}});

    // 50 characters fit the field; 51 would run into the next one.
    con.Password = QString(50, QLatin1Char('p'));
    // The length byte is read as unsigned and must hold the full 50, so the longest password that
    // fits is not cut.
    EXPECT_EQ(uint8_t(con.ConnectionInfoRecord(QStringLiteral("acme")).at(116)), 50);
    con.Password += QLatin1Char('p');
    EXPECT_THROW(con.ConnectionInfoRecord(QStringLiteral("acme")), TDatabaseError);
    // The branch has a limit of its own: three letters pass elsewhere, these seven are refused.
    EXPECT_THROW(SystemVarRecord(QStringLiteral("WMainAccSize"), QStringLiteral("TOOLONG")), TDatabaseError);
}

// The count goes 0, 1, 2, stays at 2 through the refused load, drops to 1 and reaches 0 when the
// inner block ends.
TEST_F(CorvanLedger, LoadingIsCountedAndRefusesAMissingOrSecondLibrary)
{
    const QString missing = FData.Path() + QStringLiteral("nowhere");
    try {
        TCorvanLedger::Load(missing);
        FAIL() << "a folder without the library loaded";
    } catch (const TDatabaseError &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Can not load Corvan Ledger library \"%1/%2\". Check your installation.")
                      .arg(missing, CorvanLedgerFileName()));
    }
    // A failed load must not count, or a later Release would be out of step. Api() throws when
    // nothing is loaded, so callers get no empty function table.
    EXPECT_EQ(TCorvanLedger::LoadCount(), 0);
    EXPECT_THROW(TCorvanLedger::Api(), TDatabaseError);

    // Declared outside the block because it is used twice: refused while the first library is
    // loaded, accepted after its release.
    TCorvanFolder other;
    {
        TLoaded loaded(FFolder.Path());
        TCorvanLedger::Load(FFolder.Path());
        EXPECT_EQ(TCorvanLedger::LoadCount(), 2);
        try {
            TCorvanLedger::Load(other.Path());
            FAIL() << "a second library was accepted";
        } catch (const TDatabaseError &e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Corvan interface already initialized from library %1.")
                          .arg(FFolder.Path() + CorvanLedgerFileName()));
        }
        EXPECT_EQ(TCorvanLedger::LoadCount(), 2);
        TCorvanLedger::Release();
        EXPECT_EQ(TCorvanLedger::LoadCount(), 1);
        // One load is still held after the Release, so the library must go on answering.
        EXPECT_EQ(TCorvanLedger::CompanyList().size(), 2);
    }
    EXPECT_FALSE(TCorvanLedger::Loaded());
    // Once the first is let go, another installation may be used.
    TLoaded again(other.Path());
    EXPECT_EQ(TCorvanLedger::FileName(), other.Path() + CorvanLedgerFileName());
}

// The server is found through the company's repository id: 4 leads to ledger-a.local, while 2
// matches nothing and leaves the attribute empty.
TEST_F(CorvanLedger, AddingACompanyStoresItsRepositoryServerAndProtectedLogin)
{
    TLoaded loaded(FFolder.Path());
    const QList<TCorvanCompany> companies = TCorvanLedger::CompanyList();
    ASSERT_EQ(companies.size(), 2);
    EXPECT_EQ(companies.at(0).Name, QStringLiteral("Acme Trading"));
    EXPECT_EQ(companies.at(0).Text, QStringLiteral("Head office"));
    EXPECT_EQ(companies.at(0).Number, 7);

    struct Row {
        int Index;
        const char *Server; // repository 2 is not in the library's list
    };
    for (const Row &row : {Row{0, "ledger-a.local"}, Row{1, ""}}) {
        const TCorvanCompany &c = companies.at(row.Index);
        const QDomElement e = AddCorvanCompany(c, QStringLiteral("thandi"), QStringLiteral("s3cret"));
        EXPECT_EQ(e.attribute(QStringLiteral("server")), QString::fromLatin1(row.Server)) << row.Index;
        EXPECT_EQ(e.attribute(QStringLiteral("name")), c.Name);
        EXPECT_EQ(e.attribute(QStringLiteral("realname")), c.Name);
        EXPECT_EQ(e.attribute(QStringLiteral("database")), c.DatabaseName);
        // The repository id is kept even where no server was found for it.
        EXPECT_EQ(e.attribute(QStringLiteral("dbrep")).toInt(), c.RepositoryId);
        EXPECT_EQ(e.attribute(QStringLiteral("user")), QStringLiteral("thandi"));
        // The stored attribute must differ from the password as typed, and ReadSecretAttribute
        // must turn it back into the same text.
        EXPECT_NE(e.attribute(QStringLiteral("pwd")), QStringLiteral("s3cret"));
        EXPECT_EQ(ReadSecretAttribute(e, QStringLiteral("pwd")), QStringLiteral("s3cret"));
    }
    // The same company again gets a name of its own.
    EXPECT_EQ(AddCorvanCompany(companies.at(0), QString(), QString()).attribute(QStringLiteral("name")),
              QStringLiteral("Acme Trading1"));
}
