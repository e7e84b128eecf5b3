// The logic behind the main window's commands: deleting batches and statements, sanitising a
// downloaded bank file, filling blank accounts with the defaults, find and replace in the
// ledger descriptions, toggling a row's export mark, and the display settings of the books.
#pragma once

#include <QString>

#include <vector>

namespace tillora {

class TfdmdbBase;
class TBankGridModel;

// The questions the destructive commands ask first.
QString DeleteAllQuestion();
QString DeleteLastBatchQuestion();
QString ClearResetQuestion();
QString SanitizeQuestion();
QString FindReplaceNotice();

// Deletes the bank account's last imported batch (or all its lines) with their balance rows.
// Answers how many lines went.
int DeleteLastBatch(TfdmdbBase &connector, const QString &account);
void DeleteAllForAccount(TfdmdbBase &connector, const QString &account);
// Deletes every transaction and every balance row of the books, in one transaction.
void ClearResetAllStatements(TfdmdbBase &connector);

struct TSanitizeResult {
    QString BackupPath;
    int RemovedLines = 0;
};
// Keeps the file as it was in a backup beside it (file.org, then file.1.org, file.2.org, ...;
// an earlier backup is never overwritten) and rewrites it without its empty lines, keeping its
// line ends. Binary files (spreadsheets, archives) are refused with a TTilloraError.
TSanitizeResult SanitizeBankFile(const QString &path);

// "Fill blank accounts with Defaults": ticked rows without an account get the deposit or
// withdrawal default account, its type and description, the default tax code and its tax
// amount. Answers how many rows were filled; none when no default account is set.
int FillBlankAccounts(TBankGridModel &model);

// Whether a deposit or withdrawal default account is set for filling blanks.
bool DefaultAccountsSet(TfdmdbBase &connector);

// What the commands say when they are done, so that no command ends without a word.
QString FillBlanksMessage(bool defaultsSet, int filled);
QString ReplaceAllMessage(int changed);
QString SanitizeMessage(const TSanitizeResult &result);

// Replaces `find` (any case) by `replace` in every row's ledger description; answers how many
// rows changed (each written once). A row whose description would outgrow its column is
// refused with the message and keeps what it had.
int ReplaceInLedgerDescriptions(TBankGridModel &model, const QString &find, const QString &replace);

// Flips the "Export" box of a row and writes the row.
void ToggleExport(TBankGridModel &model, int row);

// Ticks "Export" again on the rows given and on every other row of their splits (a split goes
// to the package whole or not at all), in one unit of work; answers how many rows it ticked.
int MarkForExportAgain(TBankGridModel &model, const std::vector<int> &rows);

// The bank-feed service: whether the selected company runs a feed on this workstation
// ("emailbankfeed" or "yodleebankfeed" of the company in bostand.cfg), and the command that
// starts the service: the "bankfeedservice" attribute of the defaults (program and arguments,
// run without a shell), "systemctl start tillora-service" when none is set.
bool BankFeedEnabled();
QStringList BankFeedServiceCommand();
// Runs the command and waits for it; false, with the reason, when it could not start, did not
// finish in time or reported a failure.
bool StartBankFeedService(QString &error, int timeoutMs = 30000);

// Reads "Date_Fmt", "Date_Sep", "NumDecPoint", "NumGroupSep" and "NegDeposit" of the books into
// the program-wide formats.
void ApplyDisplaySettings(TfdmdbBase &connector);

} // namespace tillora
