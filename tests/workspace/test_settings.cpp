// The settings of a company on personal books: every page's values through the books and
// bostand.cfg and back, the checks that keep amounts readable, the statement-account links
// and when one may go, the bank-account register, and the feed password that only the secret
// store may hold.
#include "workspace/settings.h"

#include "core/config.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/secrets.h"
#include "store/fsql3database.h"
#include "support/fakebroker.h"
#include "support/personalbooks.h"
#include "support/testenv.h"
#include "workspace/commands.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Sets up personal books together with a configuration that has one selected company, since the
// settings are spread over both. Tests write through the settings functions, then read back
// through them or directly from the tables.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The document has to be loaded before the company can be added to it.
        LoadConfig();
        GlobalVars.ModuleType = mtnone;
        // The company the settings belong to, selected in bostand.cfg.
        QDomElement books = GetBooksNode(mtnone);
        QDomElement company = GlobalVars.ConfigDocument.createElement(QStringLiteral("company"));
        company.setAttribute(QStringLiteral("name"), QStringLiteral("Demo"));
        books.appendChild(company);
        // Points at the company just added; GetSelectedCompany later returns it with the feed
        // attributes.
        books.setAttribute(QStringLiteral("selected"), QStringLiteral("0"));
        // Written to disk here because ReloadConfig reads the file again; a company held only in
        // memory would be lost.
        SaveConfig();
    }
    // bostand.cfg as the next start of the program reads it.
    static void ReloadConfig()
    {
        // Dropping the document first means that a value which was changed but never saved is gone
        // after the reload.
        UnloadConfig();
        LoadConfig();
    }
    static QByteArray ConfigFileText()
    {
        QFile f(GlobalVars.ConfigFileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Adds an account that LinkBankAccount accepts as a bank account of the books. As soon as the
    // chart holds one, other codes are refused; a test that adds none has its codes taken as
    // given.
    void AddBankLedger(const QString &code, const QString &description)
    {
        Books.Exec(QStringLiteral("INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID,BSubAccounts,WFinCat) "
                                  "VALUES (?,?,0,0,960)"),
                   {code, description});
    }
    // The counter gives each line its own transaction id: T1, T2 and so on.
    void AddLine(const QString &account)
    {
        Books.Exec(QStringLiteral("INSERT INTO DnlBanks (STransID,SAccountCode,DTransDate,DPostedDate,FAmount,WAmtSgn,"
                                  "FOriginAmt,SMemo,BDeposits) VALUES (?,?,'2021-03-01','2021-03-01',10,1,10,'X',1)"),
                   {QStringLiteral("T%1").arg(++FLines), account});
    }
    // The stored links as rows of statement account, ledger code, ledger description, withdrawal
    // kind and deposit kind, sorted by statement account. They are read from the table, so a
    // mistake shared by saving and loading cannot hide.
    QStringList Mappings()
    {
        return Books.Rows(
            QStringLiteral("SELECT SSEARCH,SAPPLY,SWORDS,SDefWCGS,SDefDCGS FROM ObkParams WHERE WTypeID=3 "
                           "AND WValue=19 ORDER BY SSEARCH"));
    }

    TScopedDataDir DataDir;
    TPersonalBooks Books;
    // Refers to the connector that Books owns, so Books must be declared first.
    TdmSQL3 &C = *Books.Connector;
    TScopedFakeBroker Broker;
    int FLines = 0;
};

} // namespace

// ---- Global page ----------------------------------------------------------------------------

TEST_F(Settings, GlobalValuesComeBackAfterARestartAndBecomeTheDisplayFormats)
{
    // The formats belong to the whole process and not to this fixture. They are put back at the
    // end, as the tests that follow in the same run would otherwise use the last symbols set here.
    const TProcessFormat saved = ProcessFormat();
    // Each round overwrites the values of the one before. The second uses a point both between
    // date parts and as the decimal symbol, which is allowed: only grouping and decimal must
    // differ.
    for (const TGlobalSettings &typed :
         {TGlobalSettings{true, 1, QStringLiteral("-"), QStringLiteral("."), QStringLiteral(","), false},
          TGlobalSettings{false, 0, QStringLiteral("."), QStringLiteral("'"), QStringLiteral("."), true},
          TGlobalSettings{true, 0, QStringLiteral("/"), QStringLiteral(" "), QStringLiteral("."), true}}) {
        WriteGlobalSettings(C, typed);
        ReloadConfig();
        EXPECT_EQ(ReadGlobalSettings(C), typed) << typed.DateSeparator.toStdString() << typed.GroupSymbol.toStdString();
        // Storing the settings and using them for display are two steps; the formats are checked
        // only after this call.
        ApplyDisplaySettings(C);
        // Date format 1 is the one with the year first.
        EXPECT_EQ(ProcessFormat().DateYmd, typed.DateFormat == 1);
        EXPECT_EQ(QString(ProcessFormat().DateSeparator), typed.DateSeparator);
        EXPECT_EQ(QString(ProcessFormat().DecimalSeparator), typed.DecimalSymbol);
        EXPECT_EQ(QString(ProcessFormat().ThousandSeparator), typed.GroupSymbol);
        EXPECT_EQ(GlobalVars.NegDeposit, typed.NegDeposit);
    }
    ProcessFormat() = saved;
}

// One row describes either outcome. A null StoredSeparator marks a refusal, and Refusal must then
// be given; otherwise all three Stored values are needed and Refusal is not used.
struct TFormatRow {
    const char *Name;
    const char *Separator, *Group, *Decimal;
    const char *StoredSeparator, *StoredGroup, *StoredDecimal; // null: refused
    const char *Refusal;                                       // part of the message
};

// Settings is already a gtest Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class SymbolChecks : public Settings, public ::testing::WithParamInterface<TFormatRow> {};

TEST_P(SymbolChecks, StoreWhatStaysReadableAndRefuseTheRest)
{
    const TFormatRow &r = GetParam();
    // Kept to prove that a refusal is complete: the valid symbols typed beside the bad one must
    // not be stored either.
    const TGlobalSettings before = ReadGlobalSettings(C);
    TGlobalSettings typed;
    typed.DateSeparator = QString::fromUtf8(r.Separator);
    typed.GroupSymbol = QString::fromUtf8(r.Group);
    typed.DecimalSymbol = QString::fromUtf8(r.Decimal);
    if (!r.StoredSeparator) {
        try {
            WriteGlobalSettings(C, typed);
            ADD_FAILURE() << "stored although amounts or dates would be unreadable";
        } catch (const TConfigError &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(r.Refusal))) << e.Message().toStdString();
        }
        EXPECT_EQ(ReadGlobalSettings(C), before) << "a refusal stores nothing";
        return;
    }
    WriteGlobalSettings(C, typed);
    // Read by name and not through ReadGlobalSettings, which replaces odd values with defaults and
    // would hide what was really stored.
    EXPECT_EQ(C.ReadSetting(0, QStringLiteral("Date_Sep")), QString::fromUtf8(r.StoredSeparator));
    EXPECT_EQ(C.ReadSetting(0, QStringLiteral("NumGroupSep")), QString::fromUtf8(r.StoredGroup));
    EXPECT_EQ(C.ReadSetting(0, QStringLiteral("NumDecPoint")), QString::fromUtf8(r.StoredDecimal));
}

// Symbols are cleaned before they are compared: " . " becomes "." and ",y" becomes ",", while an
// unknown decimal such as "x" becomes ".". That is why grouping with "." is refused beside a
// decimal "x" too. Digits and the minus cannot group: with "0" as the symbol, 1000 would print as
// 10000.
INSTANTIATE_TEST_SUITE_P(
    Typed, SymbolChecks,
    ::testing::Values(TFormatRow{"DecimalNotACommaOrPointBecomesPoint", "/", " ", "x", "/", " ", ".", nullptr},
                      TFormatRow{"EmptyGroupingBecomesBlank", "-", "", ",", "-", " ", ",", nullptr},
                      TFormatRow{"OnlyTheFirstCharacterCounts", " . ", "'x", ",y", ".", "'", ",", nullptr},
                      TFormatRow{"SameSymbolTwice", "/", ".", ".", nullptr, nullptr, nullptr, "must differ"},
                      TFormatRow{"SameSymbolAfterTheDecimalFallsBack", "/", ".", "x", nullptr, nullptr, nullptr,
                                 "must differ"},
                      TFormatRow{"DigitGroups", "/", "0", ".", nullptr, nullptr, nullptr, "cannot group digits"},
                      TFormatRow{"MinusGroups", "/", "-", ".", nullptr, nullptr, nullptr, "cannot group digits"},
                      TFormatRow{"UnknownDateSeparator", "|", " ", ".", nullptr, nullptr, nullptr, "date separator"}),
    [](const ::testing::TestParamInfo<TFormatRow> &info) { return std::string(info.param.Name); });

// WriteSetting goes around the checks of WriteGlobalSettings, so the books can hold values the
// page would never store. Reading has to cope with them, one field at a time.
TEST_F(Settings, OddStoredValuesShowAsTheDefaults)
{
    C.WriteSetting(0, QStringLiteral("Date_Sep"), QStringLiteral("|"), QString());
    C.WriteSetting(0, QStringLiteral("Date_Fmt"), QStringLiteral("7"), QString());
    C.WriteSetting(0, QStringLiteral("NumDecPoint"), QStringLiteral(";"), QString());
    C.WriteSetting(0, QStringLiteral("NumGroupSep"), QString(), QString());
    // This value comes from the configuration and not from the books.
    GlobalVars.ConfigDefaults.setAttribute(QStringLiteral("selectbooks"), QStringLiteral("No"));
    const TGlobalSettings shown = ReadGlobalSettings(C);
    EXPECT_EQ(shown.DateSeparator, QStringLiteral("/"));
    EXPECT_EQ(shown.DateFormat, 0);
    EXPECT_EQ(shown.DecimalSymbol, QStringLiteral("."));
    EXPECT_EQ(shown.GroupSymbol, QStringLiteral(" "));
    EXPECT_TRUE(shown.NegDeposit) << "refunds are negative deposits unless the books say otherwise";
    EXPECT_FALSE(shown.SelectBooks);
}

// ---- Bank Accounts page -----------------------------------------------------------------------

struct TKindRow {
    const char *Name;
    const char *Typed;
    const char *Stored;
};

class KindCells : public ::testing::TestWithParam<TKindRow> {};

// The first letter after leading blanks decides, in capitals: "Cust" gives C and " s" gives S. An
// empty text, or a letter that is no known kind such as the "a" of "abc", falls back to G.
TEST_P(KindCells, KeepOnlyTheKindsAllocationsKnow)
{
    EXPECT_EQ(NormaliseKind(QString::fromUtf8(GetParam().Typed)), QString::fromUtf8(GetParam().Stored));
}

INSTANTIATE_TEST_SUITE_P(Typed, KindCells,
                         ::testing::Values(TKindRow{"WordOfAnUnknownLetter", "abc", "G"},
                                           TKindRow{"LowerCase", "s", "S"}, TKindRow{"Empty", "", "G"},
                                           TKindRow{"Customer", "Cust", "C"}, TKindRow{"Transfer", "t", "T"},
                                           TKindRow{"Tax", "V", "V"}, TKindRow{"LeadingBlank", " s", "S"}),
                         [](const ::testing::TestParamInfo<TKindRow> &info) { return std::string(info.param.Name); });

// LinkBankAccount both creates a link and changes an existing one. Kinds that are left out become
// G on a new link and stay as they were on an existing one.
TEST_F(Settings, LinkingTakesTheBooksOwnBankAccountAndItsDescription)
{
    AddBankLedger(QStringLiteral("8400"), QStringLiteral("Cheque Account"));
    AddBankLedger(QStringLiteral("8410"), QStringLiteral("Savings"));

    TBankMapping linked =
        LinkBankAccount(C, QStringLiteral("62512345678"), QStringLiteral("8400"), QStringLiteral("s"));
    // The description comes from the chart, not from the caller, and the typed "s" is stored as
    // "S".
    EXPECT_EQ(linked,
              (TBankMapping{QStringLiteral("62512345678"), QStringLiteral("8400"), QStringLiteral("Cheque Account"),
                            QStringLiteral("S"), QStringLiteral("G")}));
    // A ledger account that is not one of the books' bank accounts is refused and changes nothing.
    EXPECT_THROW(LinkBankAccount(C, QStringLiteral("62512345678"), QStringLiteral("4000")), TConfigError);
    EXPECT_THROW(LinkBankAccount(C, QStringLiteral("  "), QStringLiteral("8400")), TConfigError);
    // After both refusals the list still holds exactly the first link, unchanged.
    EXPECT_EQ(LoadBankMappings(C), QList<TBankMapping>{linked});

    // Linking again moves the account to another cash book and keeps the kinds not given.
    linked = LinkBankAccount(C, QStringLiteral("62512345678"), QStringLiteral("8410"), QString(), QStringLiteral("c"));
    EXPECT_EQ(linked.LedgerCode, QStringLiteral("8410"));
    EXPECT_EQ(linked.LedgerDescription, QStringLiteral("Savings"));
    EXPECT_EQ(linked.WithdrawalKind, QStringLiteral("S"));
    EXPECT_EQ(linked.DepositKind, QStringLiteral("C"));
    // One row, so the link was moved and not doubled. The withdrawal kind S survived because an
    // empty text was passed for it.
    EXPECT_EQ(Mappings(), QStringList{QStringLiteral("62512345678|8410|Savings|S|C")});

    // What the main window shows the account with.
    TBankRecord bank;
    bank.StatementAccount = QStringLiteral("62512345678");
    // The lookup goes by the statement account alone and must find the new cash book.
    ASSERT_TRUE(C.LookupBankLedger(bank));
    EXPECT_EQ(bank.Account.Code, QStringLiteral("8410"));
}

// With no bank account in the chart there is nothing to check the code against, so it is accepted
// and the description stays empty.
TEST_F(Settings, BooksWithoutAChartTakeTheCodeAsGiven)
{
    const TBankMapping linked = LinkBankAccount(C, QStringLiteral("4012345678"), QStringLiteral("BANK1"));
    EXPECT_EQ(linked.LedgerCode, QStringLiteral("BANK1"));
    EXPECT_EQ(linked.LedgerDescription, QString());
}

// The whole list is saved at once. Kinds are put in order on saving, not while editing: "s" is
// stored as S and "abc" as G.
TEST_F(Settings, DefaultKindsOfEveryMappingRoundTrip)
{
    LinkBankAccount(C, QStringLiteral("111"), QStringLiteral("8400"));
    LinkBankAccount(C, QStringLiteral("222"), QStringLiteral("8500"));
    QList<TBankMapping> edited = LoadBankMappings(C);
    ASSERT_EQ(edited.size(), 2);
    edited[0].WithdrawalKind = QStringLiteral("s");
    edited[0].DepositKind = QStringLiteral("abc");
    edited[1].WithdrawalKind = QStringLiteral("C");
    edited[1].DepositKind = QStringLiteral("S");
    SaveMappingKinds(C, edited);
    EXPECT_EQ(Mappings(), (QStringList{QStringLiteral("111|8400||S|G"), QStringLiteral("222|8500||C|S")}));
    const QList<TBankMapping> again = LoadBankMappings(C);
    EXPECT_EQ(again[0].WithdrawalKind, QStringLiteral("S"));
    EXPECT_EQ(again[1].DepositKind, QStringLiteral("S"));
}

// Covers the four outcomes of a delete: HasTransactions, CountFailed, Deleted and NotFound. Only
// an account with a line counts as in use, so 111 gets one and 222 none.
TEST_F(Settings, AMappingGoesOnlyWhenACountFoundNoTransactions)
{
    LinkBankAccount(C, QStringLiteral("111"), QStringLiteral("8400"));
    LinkBankAccount(C, QStringLiteral("222"), QStringLiteral("8500"));
    AddLine(QStringLiteral("111"));

    TMappingDeleteResult r = DeleteBankMapping(C, QStringLiteral("111"));
    EXPECT_EQ(r.Outcome, TMappingDelete::HasTransactions);
    EXPECT_EQ(r.Message, QStringLiteral("Please Delete all transactions attached to this Bank Statement First"));

    // A count the books refuse never reads as "none".
    const QString table = C.DnlTable;
    // A table that does not exist makes the counting query fail. Account 222 has no lines, so if
    // the error were read as zero the link would be deleted here. The name is put back before the
    // checks.
    C.DnlTable = QStringLiteral("NoSuchTable");
    r = DeleteBankMapping(C, QStringLiteral("222"));
    C.DnlTable = table;
    EXPECT_EQ(r.Outcome, TMappingDelete::CountFailed);
    EXPECT_TRUE(r.Message.contains(QStringLiteral("could not be counted"))) << r.Message.toStdString();
    // Neither the refusal nor the failed count has removed a link.
    EXPECT_EQ(Mappings().size(), 2);

    // The same call as before, now with a count that works, which shows that only the failed count
    // had held it back.
    r = DeleteBankMapping(C, QStringLiteral("222"));
    EXPECT_EQ(r.Outcome, TMappingDelete::Deleted);
    EXPECT_EQ(Mappings(), QStringList{QStringLiteral("111|8400||G|G")});
    EXPECT_EQ(DeleteBankMapping(C, QStringLiteral("222")).Outcome, TMappingDelete::NotFound);
    EXPECT_EQ(RemoveMappingQuestion(QStringLiteral("111")),
              QStringLiteral("Do you want to remove \"111\" from the list"));
}

// ---- Users page ---------------------------------------------------------------------------------

TEST_F(Settings, RegisterEntriesAreNumberedFromTheListAndKeepTheirLogin)
{
    QList<TNamedId> listed;
    C.LoadBankAccounts(listed);
    ASSERT_TRUE(listed.isEmpty());
    const TNamedId first = AddRegisterEntry(C, int(listed.size()));
    const TNamedId second = AddRegisterEntry(C, 1);
    EXPECT_EQ(first.Name, QStringLiteral("USER1"));
    EXPECT_EQ(second.Name, QStringLiteral("USER2"));
    EXPECT_NE(first.Id, second.Id);

    C.UpdateBankAccount(QStringLiteral("Anna"), QStringLiteral("8400"), second.Id);
    C.LoadBankAccounts(listed);
    // Name and ledger are changed by id, so the first entry keeps its name and still has no
    // ledger.
    EXPECT_EQ(listed, (QList<TNamedId>{first, TNamedId{QStringLiteral("Anna"), second.Id}}));
    EXPECT_EQ(C.GetBankAccountLedger(second.Id), QStringLiteral("8400"));
    EXPECT_EQ(C.GetBankAccountLedger(first.Id), QString());
}

// ---- Bank Feed page -----------------------------------------------------------------------------

TEST_F(Settings, BankFeedValuesRoundTripAndThePasswordStaysInTheSecretStore)
{
    const QString secret = QStringLiteral("s3cret-mailbox-pw");
    TBankFeedSettings typed;
    typed.FeedType = 0;
    typed.Enabled = true;
    typed.RunOnThisStation = true;
    typed.EmailHost = QStringLiteral("mail.example.test");
    typed.EmailUser = QStringLiteral("feed");
    typed.EmailAddress = QStringLiteral("feed@example.test");
    // Carries a password in one direction only, from the page to the store. Reading reports just
    // EmailPasswordStored.
    typed.NewEmailPassword = secret;
    WriteBankFeedSettings(C, typed);
    ReloadConfig();
    ResetSecretStore(); // a new run: only what reached lasting storage

    TBankFeedSettings shown = ReadBankFeedSettings(C);
    EXPECT_EQ(shown.FeedType, 0);
    EXPECT_TRUE(shown.Enabled);
    EXPECT_TRUE(shown.RunOnThisStation);
    EXPECT_EQ(shown.EmailHost, typed.EmailHost);
    EXPECT_EQ(shown.EmailUser, typed.EmailUser);
    EXPECT_EQ(shown.EmailAddress, typed.EmailAddress);
    EXPECT_TRUE(shown.EmailPasswordStored);
    EXPECT_EQ(shown.NewEmailPassword, QString()) << "the window is never given the password";
    EXPECT_EQ(ReadBankFeedPassword(C), secret);
    // The station is kept by name, so books shared by several workstations can tell which of them
    // runs the feed.
    EXPECT_EQ(C.ReadSetting(0, QStringLiteral("Bankfeed_Station")), ThisStationName());
    const QDomElement company = GetSelectedCompany(GlobalVars);
    // FeedType 0 turns on the e-mail feed for this workstation and 1 the direct one; the other is
    // written as false.
    EXPECT_EQ(company.attribute(QStringLiteral("emailbankfeed")), QStringLiteral("true"));
    EXPECT_EQ(company.attribute(QStringLiteral("yodleebankfeed")), QStringLiteral("false"));
    // Neither the books nor bostand.cfg hold it.
    EXPECT_EQ(Books.Rows(QStringLiteral(
                  "SELECT COUNT(*) FROM ObkParams WHERE SAPPLY LIKE '%s3cret%' OR SWORDS LIKE '%s3cret%'")),
              QStringList{QStringLiteral("0")});
    EXPECT_FALSE(ConfigFileText().contains("s3cret"));

    // Applying the page again without typing a password keeps it; the direct feed switched on
    // shows as the chosen type.
    shown.FeedType = 1;
    // The settings read back carry an empty password, and empty means unchanged. Without that
    // rule, applying the page for any other reason would wipe the password.
    WriteBankFeedSettings(C, shown);
    shown = ReadBankFeedSettings(C);
    EXPECT_EQ(shown.FeedType, 1);
    EXPECT_EQ(C.ReadSetting(0, QStringLiteral("Yodlee_Feed_Enabled")), QStringLiteral("1"));
    // Choosing one feed type switches the other off in the books, so the two are not enabled
    // together.
    EXPECT_EQ(C.ReadSetting(0, QStringLiteral("Email_Feed_Enabled")), QStringLiteral("0"));
    EXPECT_EQ(ReadBankFeedPassword(C), secret);
    // Removing the password takes this flag, as an empty field already means that it stays.
    shown.ClearEmailPassword = true;
    WriteBankFeedSettings(C, shown);
    EXPECT_EQ(ReadBankFeedPassword(C), QString());
    EXPECT_FALSE(ReadBankFeedSettings(C).EmailPasswordStored);
}

// Enabled is a fact of the books and is stored there, while bostand.cfg says whether this
// workstation takes part. The two must be able to differ, as they do here.
TEST_F(Settings, AFeedEnabledForAnotherWorkstationLeavesThisOneOut)
{
    TBankFeedSettings typed;
    typed.Enabled = true;
    typed.RunOnThisStation = false;
    WriteBankFeedSettings(C, typed);
    const QDomElement company = GetSelectedCompany(GlobalVars);
    EXPECT_EQ(company.attribute(QStringLiteral("emailbankfeed")), QStringLiteral("false"));
    EXPECT_EQ(company.attribute(QStringLiteral("yodleebankfeed")), QStringLiteral("false"));
    EXPECT_EQ(C.ReadSetting(0, QStringLiteral("Bankfeed_Station")), QString());
    EXPECT_EQ(C.ReadSetting(0, QStringLiteral("Email_Feed_Enabled")), QStringLiteral("1"));
    EXPECT_FALSE(BankFeedEnabled()) << "this workstation starts no feed when the books open";
}

// Reading the settings is what moves the password, so this read also writes: the text goes to the
// secret store and the setting in the books is emptied.
TEST_F(Settings, APasswordOlderBooksKeptInTheClearMovesToTheSecretStore)
{
    C.WriteSetting(0, QStringLiteral("Email_Feed_Password"), QStringLiteral("old-clear"), QString());
    EXPECT_TRUE(ReadBankFeedSettings(C).EmailPasswordStored);
    EXPECT_EQ(C.ReadSetting(0, QStringLiteral("Email_Feed_Password")), QString());
    // Drops what the store holds in memory, so the password found next must have reached lasting
    // storage.
    ResetSecretStore();
    EXPECT_EQ(ReadBankFeedPassword(C), QStringLiteral("old-clear"));
}

// ---- one setting by name ------------------------------------------------------------------------

struct TNamedRow {
    const char *Name;
    const char *Setting;
    const char *Value;
    const char *Shown; // null: refused
};

class NamedSettings : public Settings, public ::testing::WithParamInterface<TNamedRow> {};

// There are three paths: a name that is no setting of the window is refused for reading and
// writing alike, a bad value is refused and leaves the old one, and a good value is stored and
// read back.
TEST_P(NamedSettings, AreCheckedAsTheWindowChecksThem)
{
    const TNamedRow &r = GetParam();
    const QString name = QString::fromUtf8(r.Setting);
    // The name is checked before the value, so other entries the books keep in the same way, such
    // as a batch number, can be neither seen nor changed by this route.
    if (!IsBookSetting(name)) {
        EXPECT_THROW(ReadBookSetting(C, name), TConfigError);
        EXPECT_THROW(WriteBookSetting(C, name, QString::fromUtf8(r.Value)), TConfigError);
        return;
    }
    const QString before = ReadBookSetting(C, name);
    if (!r.Shown) {
        EXPECT_THROW(WriteBookSetting(C, name, QString::fromUtf8(r.Value)), TConfigError);
        EXPECT_EQ(ReadBookSetting(C, name), before);
        return;
    }
    WriteBookSetting(C, name, QString::fromUtf8(r.Value));
    EXPECT_EQ(ReadBookSetting(C, name), QString::fromUtf8(r.Shown));
}

// A single value is also checked against what is already stored: "." cannot group because it is
// the default decimal symbol. A decimal "x" is refused here, though the Global page turns it into
// a point. The long host name has 72 characters, more than the column takes. A stored password
// reads as "(stored)", and writing an empty one removes it.
INSTANTIATE_TEST_SUITE_P(
    Typed, NamedSettings,
    ::testing::Values(
        TNamedRow{"DateOrder", "Date_Fmt", "1", "1"}, TNamedRow{"DateOrderOutOfRange", "Date_Fmt", "2", nullptr},
        TNamedRow{"NameInAnyCase", "date_sep", "-", "-"}, TNamedRow{"BadSeparator", "Date_Sep", "|", nullptr},
        TNamedRow{"GroupLikeTheDecimal", "NumGroupSep", ".", nullptr},
        TNamedRow{"GroupApostrophe", "NumGroupSep", "'", "'"}, TNamedRow{"DecimalComma", "NumDecPoint", ",", ","},
        TNamedRow{"DecimalLetter", "NumDecPoint", "x", nullptr}, TNamedRow{"RefundsOff", "NegDeposit", "0", "0"},
        TNamedRow{"FlagWord", "NegDeposit", "yes", nullptr},
        TNamedRow{"Mailbox", "Email_Feed_Host", "mail.example.test", "mail.example.test"},
        TNamedRow{"MailboxTooLong", "Email_Feed_Host",
                  "a-very-long-host-name-that-does-not-fit-the-settings-column.example.test", nullptr},
        TNamedRow{"PasswordIsNeverShown", "Email_Feed_Password", "pw", "(stored)"},
        TNamedRow{"PasswordRemoved", "Email_Feed_Password", "", ""},
        TNamedRow{"NotASettingOfTheWindow", "GEN_NextBat_NBR", "5", nullptr}),
    [](const ::testing::TestParamInfo<TNamedRow> &info) { return std::string(info.param.Name); });
