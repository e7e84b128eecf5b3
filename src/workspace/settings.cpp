/*
 * Keeps a set of books' settings in three places: named values in the books, feed and start-up
 * flags in the configuration document, and the mailbox password in the secret store. The writers
 * check their input, put the values into the books in a strict unit of work that ends with Commit,
 * and then update the configuration or the secret store where the setting needs it. Links between
 * statement accounts and ledger accounts are ObkParams rows of kind 3 with value 19, and the same
 * code lists, links and deletes them. Access to one setting by name, at the end, goes through the
 * same reading and checking functions as the whole pages, so both ways obey the same rules.
 */
#include "workspace/settings.h"

#include "core/config.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/secrets.h"
#include "store/dbquery.h"
#include "store/fdatabase.h"
#include "workspace/lookups.h"

#include <QHostInfo>
#include <QUuid>

namespace tillora {

namespace {

// ObkParams keeps SSEARCH and SAPPLY in 50 characters, SWORDS in 254; Firebird refuses more
// and SQLite would keep what the other books cannot.
constexpr int kParamTextWidth = 50;
// A ledger description longer than this is cut, whereas a value over kParamTextWidth is refused: a
// shortened account number or code would no longer match the account it names.
constexpr int kParamWordsWidth = 254;

// These names are both the keys of the stored values and the names accepted by ReadBookSetting and
// WriteBookSetting. Changing one would leave the values already stored under the old name unread.
const QString kDateFmt = QStringLiteral("Date_Fmt");
const QString kDateSep = QStringLiteral("Date_Sep");
const QString kNegDeposit = QStringLiteral("NegDeposit");
const QString kGroupSep = QStringLiteral("NumGroupSep");
const QString kDecPoint = QStringLiteral("NumDecPoint");
const QString kStation = QStringLiteral("Bankfeed_Station");
const QString kEmailEnabled = QStringLiteral("Email_Feed_Enabled");
const QString kYodleeEnabled = QStringLiteral("Yodlee_Feed_Enabled");
const QString kEmailHost = QStringLiteral("Email_Feed_Host");
const QString kEmailUser = QStringLiteral("Email_Feed_User");
const QString kEmailPassword = QStringLiteral("Email_Feed_Password");
const QString kEmailAddress = QStringLiteral("Email_Feed_Address");
// The books keep only where the password is in the secret store.
const QString kEmailPasswordRef = QStringLiteral("Email_Feed_Password_Ref");

// The books and the "selectbooks" attribute take 1 or 0, the company's feed attributes true or
// false. Both spellings are read back through ReadFlag.
QString Flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }
QString TrueFalse(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

// The leading 0 must stay the same as in the ReadSetting and ReadIntSetting calls below, or a
// value would be written under one key and looked for under another.
void Write(TfdmdbBase &c, const QString &name, const QString &value) { c.WriteSetting(0, name, value, QString()); }

// Throws instead of cutting, and a value of exactly the width passes: 50 characters are accepted,
// 51 refused. QString counts UTF-16 units, so a character outside the basic plane counts as two.
void CheckWidth(const QString &caption, const QString &value, int width = kParamTextWidth)
{
    if (value.size() > width)
        throw TConfigError(QStringLiteral("%1 takes at most %2 characters").arg(caption).arg(width));
}

// Compares the whole text, so "/ " with a space is not accepted. NormaliseGlobalSettings therefore
// trims typed input before it asks.
bool IsReadableSeparator(const QString &text)
{
    return text == QLatin1String("/") || text == QLatin1String("-") || text == QLatin1String(".");
}

// A null column and a blank one both come out empty, so callers need only one test. For a kind,
// NormaliseKind then turns the empty text into G.
QString TrimmedText(const QVariant &v) { return v.isNull() ? QString() : v.toString().trimmed(); }

} // namespace

// ---- Global page ----------------------------------------------------------------------------

TGlobalSettings ReadGlobalSettings(TfdmdbBase &connector)
{
    // Must come before the attribute is read: SelectBooks belongs to the configuration, while the
    // other fields come from the books.
    LoadConfig();
    TGlobalSettings s;
    s.SelectBooks = ReadFlag(GlobalVars.ConfigDefaults.attribute(QStringLiteral("selectbooks")));
    const QString separator = connector.ReadSetting(0, kDateSep);
    // Reading never fails on a bad stored value but falls back: an unknown separator becomes "/",
    // and an order other than 1 becomes 0.
    s.DateSeparator = IsReadableSeparator(separator) ? separator : QStringLiteral("/");
    const int order = connector.ReadIntSetting(0, kDateFmt, 0);
    s.DateFormat = order == 1 ? 1 : 0;
    // On when nothing is stored, because the default passed is 1. A stored number other than 1
    // switches it off.
    s.NegDeposit = connector.ReadIntSetting(0, kNegDeposit, 1) == 1;
    // The added space guarantees one character to take: "," gives ",", and an empty setting gives
    // " ". For the decimal symbol that space is then replaced by "."; for the grouping symbol it
    // stays, as a space may group digits.
    s.DecimalSymbol = (connector.ReadSetting(0, kDecPoint) + QLatin1Char(' ')).left(1);
    s.GroupSymbol = (connector.ReadSetting(0, kGroupSep) + QLatin1Char(' ')).left(1);
    if (s.DecimalSymbol != QLatin1String(",") && s.DecimalSymbol != QLatin1String("."))
        s.DecimalSymbol = QStringLiteral(".");
    return s;
}

// Corrects the settings in place and answers the refusal to show, empty when they can be used. A
// bad date order or decimal symbol is silently replaced; a bad separator or grouping symbol is
// refused. After a refusal the fields handled before it have already been changed.
QString NormaliseGlobalSettings(TGlobalSettings &s)
{
    s.DateSeparator = s.DateSeparator.trimmed();
    if (!IsReadableSeparator(s.DateSeparator))
        return QStringLiteral("The date separator must be \"/\", \"-\" or \".\"");
    if (s.DateFormat != 0 && s.DateFormat != 1)
        s.DateFormat = 0;
    // An empty grouping symbol becomes a space, which also makes sure that at(0) below has a
    // character to read.
    s.GroupSymbol = s.GroupSymbol.isEmpty() ? QStringLiteral(" ") : s.GroupSymbol.left(1);
    s.DecimalSymbol = s.DecimalSymbol.left(1);
    if (s.DecimalSymbol != QLatin1String(",") && s.DecimalSymbol != QLatin1String("."))
        s.DecimalSymbol = QStringLiteral(".");
    // A grouping symbol that a reader takes for the decimal symbol, a digit or a sign turns
    // every amount on the screen into another number.
    const QChar group = s.GroupSymbol.at(0);
    // The decimal symbol has been corrected by now, so the comparison uses what would be stored:
    // decimal ";" becomes ".", and a grouping symbol "." is then refused.
    if (s.GroupSymbol == s.DecimalSymbol)
        return QStringLiteral("The grouping symbol and the decimal symbol must differ: amounts would be unreadable");
    // Codes below 32 are control characters, so a tab (9) is refused while a space (32) passes.
    if (group.isDigit() || group == QLatin1Char('-') || group == QLatin1Char('+') || group.unicode() < 32)
        return QStringLiteral("\"%1\" cannot group digits: amounts would be unreadable").arg(s.GroupSymbol);
    return QString();
}

// Takes the settings by value: the corrections made by NormaliseGlobalSettings are what gets
// written, and the caller's copy stays as it was.
void WriteGlobalSettings(TfdmdbBase &connector, TGlobalSettings s)
{
    if (const QString refusal = NormaliseGlobalSettings(s); !refusal.isEmpty())
        throw TConfigError(refusal);
    {
        TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
        Write(connector, kDateFmt, QString::number(s.DateFormat));
        Write(connector, kDateSep, s.DateSeparator);
        Write(connector, kNegDeposit, Flag(s.NegDeposit));
        Write(connector, kGroupSep, s.GroupSymbol);
        Write(connector, kDecPoint, s.DecimalSymbol);
        work.Commit();
    }
    // Comes before setAttribute, because loading afterwards could replace the flag just set. The
    // books are already committed here, so a refused or failed write to them leaves the
    // configuration untouched.
    LoadConfig();
    GlobalVars.ConfigDefaults.setAttribute(QStringLiteral("selectbooks"), Flag(s.SelectBooks));
    SaveConfig();
}

// ---- Bank Accounts page -----------------------------------------------------------------------

QList<TBankMapping> LoadBankMappings(TfdmdbBase &connector)
{
    QList<TBankMapping> list;
    TQueryPtr q = connector.OpenQuery(QStringLiteral(
        "Select SSearch,SApply,SDefWCGS,SDefDCGS from obkparams where WTypeid=3 AND WValue = 19 Order by SApply"));
    // The rows are collected and the query closed before the ledger lookups start, so no lookup
    // runs while this query is still open. SApply only sorts the list, which is why column 1 is
    // not read.
    while (q->Next()) {
        TBankMapping m;
        m.StatementAccount = TrimmedText(q->Value(0));
        m.WithdrawalKind = NormaliseKind(TrimmedText(q->Value(2)));
        m.DepositKind = NormaliseKind(TrimmedText(q->Value(3)));
        list << m;
    }
    connector.CloseQuery(q.get());
    for (TBankMapping &m : list) {
        TBankRecord bank;
        bank.StatementAccount = m.StatementAccount;
        // A statement account whose ledger account is not found stays in the list, with its ledger
        // code and description left empty.
        if (connector.LookupBankLedger(bank)) {
            m.LedgerCode = bank.Account.Code.trimmed();
            m.LedgerDescription = bank.Account.Description.trimmed();
        }
    }
    return list;
}

// Turns typed or stored text into one of the letters C, G, V, S or T. The added G covers empty
// input: "" gives "G", " s" gives "S", and "x" is not in the set and gives "G". It also keeps the
// letter from being empty, which contains() would accept.
QString NormaliseKind(const QString &typed)
{
    const QString letter = (typed.trimmed() + QLatin1Char('G')).left(1).toUpper();
    return QStringLiteral("CGVST").contains(letter) ? letter : QStringLiteral("G");
}

// Updates only the two kinds, for rows that already exist; a mapping whose row has gone is not
// added again. The ledger code and description in the list are ignored.
void SaveMappingKinds(TfdmdbBase &connector, const QList<TBankMapping> &mappings)
{
    TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
    for (const TBankMapping &m : mappings)
        connector.ExecSQL(
            QStringLiteral("UPDATE obkparams SET SDefWCGS=?,SDefDCGS=? where WTypeid=3 AND WValue = 19 AND SSearch=?"),
            {NormaliseKind(m.WithdrawalKind), NormaliseKind(m.DepositKind), m.StatementAccount});
    work.Commit();
}

// Checks the input and resolves the ledger code against the books' bank accounts, then leaves the
// writing to LinkBankAccountAs. An empty kind is passed on as it is, since there it means "keep
// what is stored".
TBankMapping LinkBankAccount(TfdmdbBase &connector, const QString &statementAccountIn, const QString &ledgerCodeIn,
                             const QString &withdrawalKind, const QString &depositKind)
{
    const QString statementAccount = statementAccountIn.trimmed();
    const QString ledgerCode = ledgerCodeIn.trimmed();
    if (statementAccount.isEmpty())
        throw TConfigError(QStringLiteral("A statement account number is needed"));
    if (ledgerCode.isEmpty())
        throw TConfigError(QStringLiteral("A cash-book account is needed"));
    CheckWidth(QStringLiteral("A statement account number"), statementAccount);
    CheckWidth(QStringLiteral("A cash-book account code"), ledgerCode);

    // The books' own list of bank ledger accounts, as the lookup shows it.
    TLookupList banks(connector, akBankTransfer);
    banks.Open();
    QString description;
    // Only a list with rows can refuse a code. When the books list no bank accounts, the typed
    // code is linked as it stands, with an empty description.
    if (banks.RowCount() > 0) {
        int row = banks.FindCode(ledgerCode);
        // Runs only when FindCode gave no row, and stops at the first key that is equal apart from
        // letter case and surrounding spaces.
        for (int r = 0; row < 0 && r < banks.RowCount(); ++r)
            if (banks.Key(r).trimmed().compare(ledgerCode, Qt::CaseInsensitive) == 0)
                row = r;
        if (row < 0)
            throw TConfigError(QStringLiteral("%1 is not a bank account of these books").arg(ledgerCode));
        TBankRecord picked;
        banks.Pick(row, picked);
        description = picked.Account.Description.trimmed().left(kParamWordsWidth);
        // Passes the code as the list spells it, not as it was typed: "ab1" typed for a listed
        // "AB1" is stored as "AB1".
        return LinkBankAccountAs(connector, statementAccount, picked.Account.Code.trimmed(), description,
                                 withdrawalKind, depositKind);
    }
    return LinkBankAccountAs(connector, statementAccount, ledgerCode, description, withdrawalKind, depositKind);
}

// Links without asking the bank account list, so the caller answers for the code. The widths are
// checked here too, because this can be called without LinkBankAccount.
TBankMapping LinkBankAccountAs(TfdmdbBase &connector, const QString &statementAccount, const QString &ledgerCode,
                               const QString &description, const QString &withdrawalKind, const QString &depositKind)
{
    CheckWidth(QStringLiteral("A statement account number"), statementAccount.trimmed());
    CheckWidth(QStringLiteral("A cash-book account code"), ledgerCode.trimmed());
    {
        TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
        // Written first, so that for a new link there is a row for the SELECT and the UPDATE below
        // to find.
        connector.WriteBankLedger(statementAccount.trimmed(), ledgerCode.trimmed(), description.left(kParamWordsWidth));
        // A kind not given keeps what is stored; a new mapping starts with G as the import reads it.
        QString withdrawals = NormaliseKind(withdrawalKind), deposits = NormaliseKind(depositKind);
        TQueryPtr q = connector.OpenQuery(
            QStringLiteral("SELECT SDefWCGS,SDefDCGS from obkparams where WTypeid=3 AND WValue = 19 AND SSearch=?"),
            {statementAccount.trimmed()});
        // With S stored for withdrawals, an empty withdrawal kind and a deposit kind "c" store S
        // and C. The test is on the text as given, because after NormaliseKind an empty kind looks
        // the same as a typed G.
        if (q->First()) {
            if (withdrawalKind.trimmed().isEmpty())
                withdrawals = NormaliseKind(TrimmedText(q->Value(0)));
            if (depositKind.trimmed().isEmpty())
                deposits = NormaliseKind(TrimmedText(q->Value(1)));
        }
        connector.CloseQuery(q.get());
        connector.ExecSQL(
            QStringLiteral("UPDATE obkparams SET SDefWCGS=?,SDefDCGS=? where WTypeid=3 AND WValue = 19 AND SSearch=?"),
            {withdrawals, deposits, statementAccount.trimmed()});
        work.Commit();
    }
    // Reads the link back from the books, so the caller gets the stored kinds and the ledger
    // description the lookup finds, rather than an echo of the input.
    for (const TBankMapping &m : LoadBankMappings(connector))
        if (m.StatementAccount == statementAccount.trimmed())
            return m;
    throw TConfigError(QStringLiteral("The link of %1 was not kept by the books").arg(statementAccount.trimmed()));
}

QString RemoveMappingQuestion(const QString &statementAccount)
{
    return QStringLiteral("Do you want to remove \"") + statementAccount + QStringLiteral("\" from the list");
}

QString MappingHasTransactionsText()
{
    return QStringLiteral("Please Delete all transactions attached to this Bank Statement First");
}

// Reports the expected refusals through the outcome instead of an exception. Those paths return
// before Commit and before the DELETE, so the mapping stays.
TMappingDeleteResult DeleteBankMapping(TfdmdbBase &connector, const QString &statementAccountIn)
{
    const QString statementAccount = statementAccountIn.trimmed();
    TMappingDeleteResult result;
    // Table names cannot be bound as query parameters and are joined into the SQL text below, so
    // they are checked before the first statement is built.
    CheckSqlIdentifier(connector.DnlTable);
    CheckSqlIdentifier(connector.ParamTable);
    TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
    // Counted with a query that reports its failure: a count the books refused must never
    // read as "no transactions" and take the link of stored lines away.
    try {
        TQueryPtr count = connector.OpenQuery(QStringLiteral("SELECT Count(*) FROM ") + connector.DnlTable
                                                  + QStringLiteral(" WHERE SAccountCode=?"),
                                              {statementAccount});
        if (!count->First())
            throw TDatabaseError(QStringLiteral("The count gave no answer"));
        // toInt gives 0 for something that is not a number, which would look like an account
        // without transactions; the flag tells the two apart. The exceptions thrown in this block
        // are caught just below and become CountFailed.
        bool ok = false;
        result.Transactions = count->Value(0).toInt(&ok);
        if (!ok)
            throw TDatabaseError(QStringLiteral("The count gave no number"));
    } catch (const TDatabaseError &e) {
        result.Outcome = TMappingDelete::CountFailed;
        result.Message = QStringLiteral("The transactions of %1 could not be counted, so it stays in the list: %2")
                             .arg(statementAccount, e.Message());
        return result;
    }
    // Tested before the mapping itself, so an account that has transactions but is not in the list
    // answers HasTransactions, not NotFound.
    if (result.Transactions > 0) {
        result.Outcome = TMappingDelete::HasTransactions;
        result.Message = MappingHasTransactionsText();
        return result;
    }
    // A count of 0 here leads only to NotFound and deletes nothing.
    const int mappings = connector.QueryInteger(QStringLiteral("SELECT Count(*) FROM ") + connector.ParamTable
                                                    + QStringLiteral(" WHERE WTypeid=3 AND WValue=19 AND SSEARCH=?"),
                                                {statementAccount});
    if (mappings < 1) {
        result.Outcome = TMappingDelete::NotFound;
        result.Message = QStringLiteral("%1 is not in the list").arg(statementAccount);
        return result;
    }
    connector.ExecSQL(QStringLiteral("DELETE FROM ") + connector.ParamTable
                          + QStringLiteral(" WHERE WTypeid=3 AND WValue=19 AND SSEARCH=?"),
                      {statementAccount});
    work.Commit();
    result.Outcome = TMappingDelete::Deleted;
    return result;
}

// ---- Users page ---------------------------------------------------------------------------------

TNamedId AddRegisterEntry(TfdmdbBase &connector, int listedEntries)
{
    // The name is numbered from the caller's count of listed entries: with 3 listed, the new one
    // is USER4. The id is the one the connector gives when it adds the entry.
    TNamedId entry;
    entry.Name = QStringLiteral("USER") + QString::number(listedEntries + 1);
    TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
    entry.Id = connector.AddBankAccount(entry.Name);
    work.Commit();
    return entry;
}

QString SelectUserText() { return QStringLiteral("Please Select a user in the list"); }
QString UserLoginSavedText() { return QStringLiteral("User Login Saved"); }

// ---- Bank Feed page -----------------------------------------------------------------------------

QString ThisStationName() { return QHostInfo::localHostName(); }

namespace {

// Where the books say the mailbox password is kept; a clear text older books hold moves there.
QString PasswordReference(TfdmdbBase &connector, bool create)
{
    QString ref = connector.ReadSetting(0, kEmailPasswordRef).trimmed();
    const QString clear = connector.ReadSetting(0, kEmailPassword);
    // A reference is made when the caller is about to store a password, or when a clear text has
    // to be moved. Otherwise an empty reference is returned, which callers take as no password
    // kept. The UUID keeps the references of different books apart in the secret store.
    if (ref.isEmpty() && (create || !clear.isEmpty())) {
        ref = QStringLiteral("bankfeed-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        Write(connector, kEmailPasswordRef, ref);
    }
    if (!clear.isEmpty()) {
        SecretStore().Put(ref, clear);
        Write(connector, kEmailPassword, QString());
    }
    return ref;
}

} // namespace

TBankFeedSettings ReadBankFeedSettings(TfdmdbBase &connector)
{
    TBankFeedSettings s;
    const QDomElement company = GetSelectedCompany(GlobalVars);
    // Without a selected company both flags are false, and the station name in the books is not
    // looked at.
    const bool email = !company.isNull() && ReadFlag(company.attribute(QStringLiteral("emailbankfeed")));
    const bool yodlee = !company.isNull() && ReadFlag(company.attribute(QStringLiteral("yodleebankfeed")));
    // This workstation runs the feed only if two places agree: the company's flag in the
    // configuration here, and the station name in the books, compared without regard to letter
    // case.
    if (email || yodlee)
        s.RunOnThisStation =
            connector.ReadSetting(0, kStation).trimmed().compare(ThisStationName(), Qt::CaseInsensitive) == 0;
    const bool emailOn = ReadFlag(connector.ReadSetting(0, kEmailEnabled));
    const bool yodleeOn = ReadFlag(connector.ReadSetting(0, kYodleeEnabled));
    s.Enabled = emailOn || yodleeOn;
    // The direct feed shows when this workstation runs it, or when it is the one switched on.
    s.FeedType = yodlee || (yodleeOn && !emailOn) ? 1 : 0;
    s.EmailHost = connector.ReadSetting(0, kEmailHost);
    s.EmailUser = connector.ReadSetting(0, kEmailUser);
    s.EmailAddress = connector.ReadSetting(0, kEmailAddress);
    // Only whether a password exists is handed out, not the password itself.
    s.EmailPasswordStored = !ReadBankFeedPassword(connector).isEmpty();
    return s;
}

// Saves the page in three steps: the books, the secret store, then the company's flags in the
// configuration. The widths are checked before the first write, so a text that is too long changes
// nothing.
void WriteBankFeedSettings(TfdmdbBase &connector, TBankFeedSettings s)
{
    if (s.FeedType < 0 || s.FeedType > 1)
        s.FeedType = 0;
    CheckWidth(QStringLiteral("\"Email Server\""), s.EmailHost);
    CheckWidth(QStringLiteral("\"User name\""), s.EmailUser);
    CheckWidth(QStringLiteral("\"Email Address\""), s.EmailAddress);
    // At most one feed is on. Enabled with type 1 writes 0 for the mail feed and 1 for the direct
    // one; when not enabled, both are written as 0.
    const bool email = s.Enabled && s.FeedType == 0;
    const bool yodlee = s.Enabled && s.FeedType == 1;
    {
        TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
        Write(connector, kStation, s.RunOnThisStation ? ThisStationName() : QString());
        Write(connector, kEmailEnabled, Flag(email));
        Write(connector, kYodleeEnabled, Flag(yodlee));
        Write(connector, kEmailHost, s.EmailHost);
        Write(connector, kEmailUser, s.EmailUser);
        Write(connector, kEmailAddress, s.EmailAddress);
        // A new reference is asked for only when there is a new password to put under it. This
        // stays inside the unit of work because it may write settings to the books.
        const QString ref = PasswordReference(connector, !s.NewEmailPassword.isEmpty());
        work.Commit();
        // Comes after the commit, so the books already hold the reference when the store is
        // changed. Clearing wins over a new password if both are given and a reference exists;
        // with neither, the kept password stays.
        if (s.ClearEmailPassword && !ref.isEmpty())
            SecretStore().Remove(ref);
        else if (!s.NewEmailPassword.isEmpty() && !SecretStore().Put(ref, s.NewEmailPassword))
            throw TConfigError(QStringLiteral("The mailbox password could not be kept in the secret store"));
    }
    // A QDomElement is a handle to a shared node, so setting attributes on this copy changes the
    // element it refers to, and SaveConfig needs no write-back.
    QDomElement company = GetSelectedCompany(GlobalVars);
    if (!company.isNull()) {
        // The books say which feed is on, these attributes whether it runs here. A mail feed
        // enabled for another workstation stores 1 in the books but "false" in this configuration.
        const bool here = s.RunOnThisStation && s.Enabled;
        company.setAttribute(QStringLiteral("emailbankfeed"), TrueFalse(here && email));
        company.setAttribute(QStringLiteral("yodleebankfeed"), TrueFalse(here && yodlee));
    }
    SaveConfig();
}

// Can also write: PasswordReference moves a clear text still held by the books before the password
// is fetched. Empty when there is no reference.
QString ReadBankFeedPassword(TfdmdbBase &connector)
{
    const QString ref = PasswordReference(connector, false);
    return ref.isEmpty() ? QString() : SecretStore().Get(ref);
}

// ---- one setting by name ------------------------------------------------------------------------

QStringList BookSettingNames()
{
    // The password reference is left out on purpose of the list, so RequireName refuses it and it
    // cannot be read or set by name.
    return {kDateFmt,      kDateSep,       kNegDeposit, kGroupSep,  kDecPoint,      kStation,
            kEmailEnabled, kYodleeEnabled, kEmailHost,  kEmailUser, kEmailPassword, kEmailAddress};
}

namespace {

// Answers the name in the spelling of the constants, so "date_fmt" gives "Date_Fmt", and an
// unknown name gives an empty text. The plain == comparisons and the stored keys rely on this
// spelling.
QString CanonicalName(const QString &name)
{
    for (const QString &known : BookSettingNames())
        if (known.compare(name, Qt::CaseInsensitive) == 0)
            return known;
    return QString();
}

QString RequireName(const QString &name)
{
    const QString known = CanonicalName(name);
    if (known.isEmpty())
        throw TConfigError(QStringLiteral("%1 is not a setting of the settings window; the settings are: %2")
                               .arg(name, BookSettingNames().join(QStringLiteral(", "))));
    return known;
}

// Expects a name already passed through RequireName, as the comparison is case-sensitive.
bool IsFlagName(const QString &name) { return name == kNegDeposit || name == kEmailEnabled || name == kYodleeEnabled; }

} // namespace

bool IsBookSetting(const QString &name) { return !CanonicalName(name).isEmpty(); }
// An unknown name becomes empty and so answers false, without an exception.
bool IsSecretBookSetting(const QString &name) { return CanonicalName(name) == kEmailPassword; }

QString ReadBookSetting(TfdmdbBase &connector, const QString &nameIn)
{
    const QString name = RequireName(nameIn);
    // Answers a fixed marker instead of the password, so a caller can show that one is kept
    // without learning it.
    if (name == kEmailPassword)
        return ReadBankFeedPassword(connector).isEmpty() ? QString() : QStringLiteral("(stored)");
    // Read through ReadGlobalSettings, so the answer is the value in effect with its fallbacks: a
    // missing date separator reads as "/", not as empty.
    if (name == kDateFmt || name == kDateSep || name == kNegDeposit || name == kGroupSep || name == kDecPoint) {
        const TGlobalSettings g = ReadGlobalSettings(connector);
        if (name == kDateFmt)
            return QString::number(g.DateFormat);
        if (name == kDateSep)
            return g.DateSeparator;
        if (name == kNegDeposit)
            return Flag(g.NegDeposit);
        return name == kGroupSep ? g.GroupSymbol : g.DecimalSymbol;
    }
    if (IsFlagName(name))
        return Flag(ReadFlag(connector.ReadSetting(0, name)));
    return connector.ReadSetting(0, name);
}

// Checks by kind of setting: the password goes to the secret store, flags and the date order take
// exactly 0 or 1, the symbols are checked together, and the remaining texts only for width.
void WriteBookSetting(TfdmdbBase &connector, const QString &nameIn, const QString &value)
{
    const QString name = RequireName(nameIn);
    if (name == kEmailPassword) {
        TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
        // An empty value means removal, so no new reference is made for it.
        const QString ref = PasswordReference(connector, !value.isEmpty());
        work.Commit();
        if (value.isEmpty()) {
            if (!ref.isEmpty())
                SecretStore().Remove(ref);
        } else if (!SecretStore().Put(ref, value)) {
            throw TConfigError(QStringLiteral("The mailbox password could not be kept in the secret store"));
        }
        return;
    }
    if (IsFlagName(name)) {
        if (value != QLatin1String("0") && value != QLatin1String("1"))
            throw TConfigError(QStringLiteral("%1 takes 1 or 0").arg(name));
    } else if (name == kDateFmt) {
        if (value != QLatin1String("0") && value != QLatin1String("1"))
            throw TConfigError(QStringLiteral("%1 takes 0 (day, month, year) or 1 (year, month, day)").arg(name));
    } else if (name == kDateSep || name == kGroupSep || name == kDecPoint) {
        // The other stored symbols are loaded because the rules compare them. With "," grouping
        // and "." as decimal symbol, setting the decimal symbol to "," is refused; the grouping
        // symbol has to be changed first.
        TGlobalSettings g = ReadGlobalSettings(connector);
        if (name == kDateSep)
            g.DateSeparator = value;
        else if (name == kGroupSep)
            g.GroupSymbol = value;
        else if (value != QLatin1String(",") && value != QLatin1String("."))
            throw TConfigError(QStringLiteral("%1 takes \",\" or \".\"").arg(name));
        else
            g.DecimalSymbol = value;
        if (const QString refusal = NormaliseGlobalSettings(g); !refusal.isEmpty())
            throw TConfigError(refusal);
        // Stores the corrected value, not the typed one: " - " is kept as "-", and an empty
        // grouping symbol as a space. The return below keeps the common write at the end from
        // replacing it with the raw text.
        const QString stored = name == kDateSep ? g.DateSeparator : name == kGroupSep ? g.GroupSymbol : g.DecimalSymbol;
        TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
        Write(connector, name, stored);
        work.Commit();
        return;
    } else {
        CheckWidth(name, value);
    }
    TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
    Write(connector, name, value);
    work.Commit();
}

} // namespace tillora
