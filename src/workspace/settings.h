// The settings a company is set up with once: how dates and amounts show, refunds, which
// statement account belongs to which cash-book account (with the default kinds of its lines),
// the bank-account register and the bank feed. Per-books values are ObkParams settings read
// and written through the connector; "selectbooks" and the feed flags of the company live in
// bostand.cfg; the feed's mailbox password lives only in the secret store.
#pragma once

#include "core/records.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tillora {

class TfdmdbBase;

// ---- Global page ----------------------------------------------------------------------------

struct TGlobalSettings {
    bool SelectBooks = false; // "selectbooks" of the defaults in bostand.cfg
    int DateFormat = 0;       // "Date_Fmt": 0 day-month-year, 1 year-month-day
    QString DateSeparator = QStringLiteral("/");
    QString GroupSymbol = QStringLiteral(" ");
    QString DecimalSymbol = QStringLiteral(".");
    bool NegDeposit = true; // refunds as negative deposits
    bool operator==(const TGlobalSettings &) const = default;
};

// What the window shows: a stored separator other than "/", "-" or "." shows as "/", a date
// order other than 0 or 1 as 0, an empty grouping symbol as a blank, a decimal symbol other
// than "," or "." as ".".
TGlobalSettings ReadGlobalSettings(TfdmdbBase &connector);
// Brings typed values to what is stored (the first character of each symbol, an empty
// grouping symbol a blank, a decimal symbol other than "," or "." a "."), then checks that
// amounts stay readable. Answers the refusal to show, empty when the values can be stored.
QString NormaliseGlobalSettings(TGlobalSettings &settings);
// Normalises, checks and stores; a refusal raises TConfigError and stores nothing.
void WriteGlobalSettings(TfdmdbBase &connector, TGlobalSettings settings);

// ---- Bank Accounts page: statement-account mappings -----------------------------------------

struct TBankMapping {
    QString StatementAccount; // the number statements carry
    QString LedgerCode;       // the cash-book account it is linked to (empty: none)
    QString LedgerDescription;
    QString WithdrawalKind = QStringLiteral("G"); // default GCS of its withdrawals
    QString DepositKind = QStringLiteral("G");    // and of its deposits
    bool operator==(const TBankMapping &) const = default;
};

// The mappings in the order the window lists them (by cash-book account).
QList<TBankMapping> LoadBankMappings(TfdmdbBase &connector);
// A typed kind as stored: the upper-cased first character; anything but C, G, V, S or T is G.
QString NormaliseKind(const QString &typed);
// Stores the default kinds of every mapping, normalised, in one unit.
void SaveMappingKinds(TfdmdbBase &connector, const QList<TBankMapping> &mappings);

// Links a statement account to a cash-book account of the books (creating the mapping when
// there is none). The code must be one of the books' bank ledger accounts, whose description
// is stored with it; books that list no bank ledger account at all (personal books without a
// chart) take the code as given. Empty kinds leave the stored ones. A refusal raises
// TConfigError; the stored mapping is then unchanged.
TBankMapping LinkBankAccount(TfdmdbBase &connector, const QString &statementAccount, const QString &ledgerCode,
                             const QString &withdrawalKind = QString(), const QString &depositKind = QString());
// The same with the account already picked from the books' list (the lookup window).
TBankMapping LinkBankAccountAs(TfdmdbBase &connector, const QString &statementAccount, const QString &ledgerCode,
                               const QString &description, const QString &withdrawalKind = QString(),
                               const QString &depositKind = QString());

enum class TMappingDelete { Deleted, HasTransactions, CountFailed, NotFound };
struct TMappingDeleteResult {
    TMappingDelete Outcome = TMappingDelete::NotFound;
    int Transactions = 0;
    QString Message; // what to tell the user when it was not deleted
};
// The question asked before a mapping is removed.
QString RemoveMappingQuestion(const QString &statementAccount);
QString MappingHasTransactionsText();
// Removes the mapping only when counting the statement account's transactions succeeded and
// found none; a count that fails keeps it.
TMappingDeleteResult DeleteBankMapping(TfdmdbBase &connector, const QString &statementAccount);

// ---- Users page: the bank-account register --------------------------------------------------

// "USER" + (entries listed + 1), stored at once; answers the new entry.
TNamedId AddRegisterEntry(TfdmdbBase &connector, int listedEntries);
QString SelectUserText();
QString UserLoginSavedText();

// ---- Bank Feed page ---------------------------------------------------------------------------

struct TBankFeedSettings {
    int FeedType = 0; // 0 "Email Bank Feed", 1 "Yodlee Bank Feed"
    bool Enabled = false;
    bool RunOnThisStation = false;
    QString EmailHost;
    QString EmailUser;
    QString EmailAddress;
    // Reading tells whether a mailbox password is stored; it is never read back into the
    // window. Writing: a non-empty NewEmailPassword replaces the stored one, an empty one
    // keeps it, ClearEmailPassword removes it.
    bool EmailPasswordStored = false;
    QString NewEmailPassword;
    bool ClearEmailPassword = false;
};

// This workstation's name as the feed settings keep it.
QString ThisStationName();
TBankFeedSettings ReadBankFeedSettings(TfdmdbBase &connector);
// Stores the page (books settings, the selected company's feed flags, the password in the
// secret store) and saves bostand.cfg. Starting the service is the caller's next step.
void WriteBankFeedSettings(TfdmdbBase &connector, TBankFeedSettings settings);
// The mailbox password for the feed service; empty when none is stored. A password that
// older books kept in the clear is moved to the secret store on the way.
QString ReadBankFeedPassword(TfdmdbBase &connector);

// ---- one setting by the name the books keep it under (tillora-cli settings) ----------------

// The per-books settings the window edits, by their stored names.
QStringList BookSettingNames();
bool IsBookSetting(const QString &name);
bool IsSecretBookSetting(const QString &name);
// The value as the window shows it; a password reads as "(stored)" or "" and is never shown.
QString ReadBookSetting(TfdmdbBase &connector, const QString &name);
// Checks the value as the window would and stores it alone; a refusal raises TConfigError.
void WriteBookSetting(TfdmdbBase &connector, const QString &name, const QString &value);

} // namespace tillora
