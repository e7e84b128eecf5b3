/*
 * Carries out the window's bulk commands: deleting statements, cleaning a bank file, filling and
 * replacing across the grid, ticking lines for export and starting the bank-feed service. Grid
 * commands change fields in the model first, then have its editor write the row, then tell the
 * views. Deletions and re-marking for export run inside one TWork that ends in Commit, which an
 * exception never reaches. The functions returning questions and result messages only build text,
 * so the caller does the asking and showing.
 */
#include "workspace/commands.h"

#include "core/broker.h"
#include "core/errors.h"
#include "core/filesync.h"
#include "core/globals.h"
#include "core/wholefile.h"
#include "store/dbquery.h"
#include "store/fdatabase.h"
#include "workspace/bankgrid.h"
#include "workspace/gridedit.h"
#include "workspace/lookups.h"

#include "core/config.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace tillora {

QString DeleteAllQuestion()
{
    return QStringLiteral("This will delete all the transactions\r\nDo you want to continue");
}
QString DeleteLastBatchQuestion()
{
    return QStringLiteral("Do you want to delete transaction from last Imported Batch?");
}
QString ClearResetQuestion()
{
    return QStringLiteral("This will delete all the transactions For all the banks\r\nDo you want to continue");
}
QString SanitizeQuestion()
{
    return QStringLiteral(
        "This process will <b>make a backup of the original</b> file then alter the selected file.<br> "
        "<b>Do you want to continue</b>");
}
QString FindReplaceNotice()
{
    return QStringLiteral("This will only <B>Find and Replace</B> in the <B>Ledger Description</B> column");
}

// Returns how many of the account's lines went, as the difference of two counts: 120 before and 85
// after give 35. Both counts and the deletion share one work, so the figure belongs to this
// deletion.
int DeleteLastBatch(TfdmdbBase &connector, const QString &account)
{
    // The table name is joined into the SQL text, since a name cannot be a bound parameter, so it
    // is checked first. The account is bound.
    CheckSqlIdentifier(connector.DnlTable);
    const QString count =
        QStringLiteral("SELECT COUNT(*) FROM ") + connector.DnlTable + QStringLiteral(" WHERE SAccountCode=?");
    TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
    const int before = connector.QueryInteger(count, {account});
    connector.DeleteBankTransactions(account, true);
    const int after = connector.QueryInteger(count, {account});
    work.Commit();
    return before - after;
}

void DeleteAllForAccount(TfdmdbBase &connector, const QString &account)
{
    TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
    connector.DeleteBankTransactions(account, false);
    work.Commit();
}

// Takes no account: the transactions and the balance rows of every bank go under a single Commit.
void ClearResetAllStatements(TfdmdbBase &connector)
{
    CheckSqlIdentifier(connector.BalanceTable);
    TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
    connector.DeleteAllTransactions();
    connector.ExecSQL(QStringLiteral("DELETE FROM ") + connector.BalanceTable);
    work.Commit();
}

namespace {

// Recognises ZIP and OLE compound-file signatures, then looks for a zero byte in the first 64 KB.
// UTF-16 text is normally refused too, since its plain letters carry zero bytes; the byte-wise
// line splitting in SanitizeBankFile could not handle it.
bool LooksBinary(const QByteArray &bytes)
{
    if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06") || bytes.startsWith("\xD0\xCF\x11\xE0"))
        return true;
    return bytes.left(65536).contains('\0');
}

// Turns a failed write into an exception. SanitizeBankFile depends on this: when the backup cannot
// be written, it stops before touching the original.
void WriteWhole(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!WriteWholeFile(path, bytes, &error))
        throw TTilloraError(QStringLiteral("Could not write %1: %2").arg(path, error));
}

} // namespace

// Removes blank lines and rewrites the file in place, after the backup is written. For
// "a\r\n\r\nb\r\n" the result is "a\r\nb\r\n" with RemovedLines 1.
TSanitizeResult SanitizeBankFile(const QString &path)
{
    // No statement is larger than the cap; past it the file is left as it was.
    const TFileRead in = ReadWholeFile(path);
    if (!in.Ok)
        throw TTilloraError(QStringLiteral("Could not read %1: %2").arg(path, in.Error));
    const QByteArray &bytes = in.Bytes;
    if (LooksBinary(bytes))
        throw TTilloraError(QStringLiteral("%1 is not a text file (a spreadsheet or an archive); it was left as it was")
                                .arg(QFileInfo(path).fileName()));
    // The backup: the file's name with ".org" for its extension, numbered when one exists.
    const QFileInfo info(path);
    // Only the last extension is dropped: "bank.may.csv" is backed up as "bank.may.org", and as
    // "bank.may.1.org" when that exists. A source itself named ".org" exists already, so it gets a
    // numbered backup and is not its own.
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    TSanitizeResult result;
    result.BackupPath = stem + QStringLiteral(".org");
    for (int n = 1; QFile::exists(result.BackupPath); ++n)
        result.BackupPath = stem + QStringLiteral(".%1.org").arg(n);
    WriteWhole(result.BackupPath, bytes);

    // A single CRLF anywhere makes every line end in CRLF, so mixed line ends come out uniform.
    const QByteArray newline = bytes.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    const bool endsWithNewline = bytes.endsWith('\n');
    QList<QByteArray> lines = bytes.split('\n');
    // Splitting "a\n" gives "a" and an empty piece after the last newline. That piece is no line
    // and must not count as a removed one.
    if (endsWithNewline)
        lines.removeLast();
    QByteArray out;
    out.reserve(bytes.size());
    bool first = true;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Lines holding only white space count as empty. Lines that stay keep their own leading
        // and trailing spaces, as the trimmed copy is used only for this test.
        if (line.trimmed().isEmpty()) {
            ++result.RemovedLines;
            continue;
        }
        // The line end goes before each kept line except the first, so blank lines dropped at the
        // end leave no stray one behind.
        if (!first)
            out += newline;
        out += line;
        first = false;
    }
    if (endsWithNewline && !out.isEmpty())
        out += newline;
    WriteWhole(path, out);
    return result;
}

// One default of the two is enough, the same condition under which FillBlankAccounts goes on to
// its rows. It lets FillBlanksMessage tell "no defaults" from "nothing to fill", which both come
// back as 0.
bool DefaultAccountsSet(TfdmdbBase &connector)
{
    return !connector.ReadSetting(1, QStringLiteral("deposdefault")).trimmed().isEmpty()
        || !connector.ReadSetting(1, QStringLiteral("withdrawdefault")).trimmed().isEmpty();
}

QString FillBlanksMessage(bool defaultsSet, int filled)
{
    if (!defaultsSet)
        return QStringLiteral("No default deposit or withdrawal account is set, so no line was filled.<br>"
                              "Set the default accounts in the Settings first.");
    if (filled == 0)
        return QStringLiteral("No line ticked for export is without an account: nothing was filled.");
    if (filled == 1)
        return QStringLiteral("1 blank line was filled with the default account.");
    return QStringLiteral("%1 blank lines were filled with the default accounts.").arg(filled);
}

QString ReplaceAllMessage(int changed)
{
    if (changed == 0)
        return QStringLiteral("No ledger description contains the text: nothing was changed.");
    if (changed == 1)
        return QStringLiteral("1 line was changed.");
    return QStringLiteral("%1 lines were changed.").arg(changed);
}

QString SanitizeMessage(const TSanitizeResult &result)
{
    const QString removed = result.RemovedLines == 1
        ? QStringLiteral("1 empty line was removed.")
        : QStringLiteral("%1 empty lines were removed.").arg(result.RemovedLines);
    // The message contains markup, so the path is escaped: a file name with "&" or "<" would
    // otherwise be read as part of it.
    return QStringLiteral("Completed: ") + removed + QStringLiteral("<br>The original file is kept as ")
        + HtmlEscape(QDir::toNativeSeparators(result.BackupPath));
}

// Gives each line that is ticked for export and has no account the default for its kind, deposit
// or withdrawal. The defaults and their descriptions are read once, before the loop. Going through
// every row makes the model load the whole view.
int FillBlankAccounts(TBankGridModel &model)
{
    TfdmdbBase &c = model.Connector();
    // Maps the stored type number to the ledger letter: 1 is C, 2 is S, anything else, including a
    // missing setting, is G.
    auto letter = [](int type) {
        return type == 1 ? QStringLiteral("C") : type == 2 ? QStringLiteral("S") : QStringLiteral("G");
    };
    struct TDefault {
        QString Account, Gcs, Description, Tax;
    } deposit, withdrawal;
    deposit.Account = c.ReadSetting(1, QStringLiteral("deposdefault")).trimmed();
    withdrawal.Account = c.ReadSetting(1, QStringLiteral("withdrawdefault")).trimmed();
    if (deposit.Account.isEmpty() && withdrawal.Account.isEmpty())
        return 0;
    deposit.Gcs = letter(c.ReadIntSetting(1, QStringLiteral("depdefaultfgcs"), 0));
    withdrawal.Gcs = letter(c.ReadIntSetting(1, QStringLiteral("withdefaultfgcs"), 0));
    deposit.Tax = c.ReadSetting(1, QStringLiteral("deptaxdefault")).trimmed();
    withdrawal.Tax = c.ReadSetting(1, QStringLiteral("withtaxdefault")).trimmed();
    deposit.Description = c.GetAccountDescription(deposit.Gcs, deposit.Account);
    withdrawal.Description = c.GetAccountDescription(withdrawal.Gcs, withdrawal.Account);

    int filled = 0;
    ShowWait(model.rowCount(), nullptr, QStringLiteral("Filling Blanks..."));
    // Closes the wait window however the loop ends, also when reading or writing a row throws.
    const auto hide = qScopeGuard([] { HideWait(); });
    for (int row = 0; row < model.rowCount(); ++row) {
        SetWaitProgress(row);
        const TBankRow *r = model.Row(row);
        if (!r || model.FieldText(row, QStringLiteral("BCanExport")) != QLatin1String("1")
            || !model.FieldText(row, QStringLiteral("SAllocate")).trimmed().isEmpty())
            continue;
        const TDefault &d = r->Rec.BDeposits == 1 ? deposit : withdrawal;
        if (d.Account.isEmpty())
            continue; // only the other kind has a default
        model.SetFieldText(row, QStringLiteral("SAcc"), d.Gcs);
        model.SetFieldText(row, QStringLiteral("SAllocate"), d.Account);
        model.SetFieldText(row, QStringLiteral("SAccountDesc"), d.Description);
        model.SetFieldText(row, QStringLiteral("STaxAccount"), d.Tax);
        // The tax is worked out from the record's original amount in cents, not from display text.
        // Without a default tax code it is set to 0, so no earlier tax amount stays beside an
        // empty code.
        model.SetFieldCents(row, QStringLiteral("FTaxAmount"),
                            d.Tax.isEmpty() ? 0 : c.GetTaxAmount(d.Tax, r->Rec.FOriginAmt));
        model.Editor().WriteRow(row, true);
        model.RowChanged(row);
        ++filled;
    }
    return filled;
}

// Matches without regard to case but leaves the rest of the text as it was: finding "shop" and
// putting "Store" turns "Coffee SHOP 12" into "Coffee Store 12". The result counts only rows whose
// write the editor reported as done.
int ReplaceInLedgerDescriptions(TBankGridModel &model, const QString &find, const QString &replace)
{
    const QString upper = find.toUpper();
    // An empty text is contained in every string, so without this return every description would
    // match.
    if (upper.isEmpty())
        return 0;
    int changed = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        QString text = model.FieldText(row, QStringLiteral("SDescription"));
        if (!text.toUpper().contains(upper))
            continue;
        text.replace(upper, replace, Qt::CaseInsensitive);
        model.SetFieldText(row, QStringLiteral("SDescription"), text);
        if (model.Editor().WriteRow(row, true))
            ++changed;
        model.RowChanged(row);
    }
    return changed;
}

// Any value other than "1" counts as not ticked and becomes "1". A row outside the view is
// ignored.
void ToggleExport(TBankGridModel &model, int row)
{
    if (!model.Row(row))
        return;
    const bool ticked = model.FieldText(row, QStringLiteral("BCanExport")) == QLatin1String("1");
    model.SetFieldText(row, QStringLiteral("BCanExport"), ticked ? QStringLiteral("0") : QStringLiteral("1"));
    model.Editor().WriteRow(row, false);
    model.RowChanged(row);
}

// Ticks the chosen rows and completes every split they touch: choosing one line of a split with a
// parent and two lines ticks all three. Rows already ticked are left out, so they are neither
// written nor counted.
int MarkForExportAgain(TBankGridModel &model, const std::vector<int> &rows)
{
    // A split is its rows of one transaction id: the parent and its split lines.
    QSet<QString> splits;
    // The ids are gathered in a pass of their own because other rows of a split may stand above
    // the chosen one.
    for (const int row : rows)
        if (const TBankRow *r = model.Row(row); r && (r->Rec.WSplited == 1 || r->Rec.BSubTransact == 1))
            splits.insert(r->Rec.STransID);
    std::vector<int> targets;
    for (int row = 0; row < model.rowCount(); ++row) {
        const TBankRow *r = model.Row(row);
        if (!r)
            continue;
        const bool chosen = std::find(rows.begin(), rows.end(), row) != rows.end();
        const bool inSplit = (r->Rec.WSplited == 1 || r->Rec.BSubTransact == 1) && splits.contains(r->Rec.STransID);
        if ((chosen || inSplit) && model.FieldText(row, QStringLiteral("BCanExport")) != QLatin1String("1"))
            targets.push_back(row);
    }
    // All the ticks are written under one Commit, so a split is not committed with only some of
    // its rows when a write throws.
    TfdmdbBase::TWork work(model.Connector(), TfdmdbBase::TWork::Strict);
    int ticked = 0;
    for (const int row : targets) {
        model.SetFieldText(row, QStringLiteral("BCanExport"), QStringLiteral("1"));
        if (model.Editor().WriteRow(row, false))
            ++ticked;
    }
    work.Commit();
    // The views hear of the changes only after the commit.
    for (const int row : targets)
        model.RowChanged(row);
    return ticked;
}

// Either of the two company flags is enough; with no company selected the feed counts as off.
bool BankFeedEnabled()
{
    const QDomElement company = GetSelectedCompany(GlobalVars);
    if (company.isNull())
        return false;
    return ReadFlag(company.attribute(QStringLiteral("emailbankfeed")))
        || ReadFlag(company.attribute(QStringLiteral("yodleebankfeed")));
}

QStringList BankFeedServiceCommand()
{
    const QString configured = GlobalVars.ConfigDefaults.isNull()
        ? QString()
        : GlobalVars.ConfigDefaults.attribute(QStringLiteral("bankfeedservice")).trimmed();
    if (configured.isEmpty())
        return {QStringLiteral("systemctl"), QStringLiteral("start"), QStringLiteral("tillora-service")};
    // Splits the configured text into program and arguments; double quotes keep a part with spaces
    // together. No shell is involved, so pipes or variables in the text have no effect.
    return QProcess::splitCommand(configured);
}

// Blocks the caller until the command ends. The timeout applies to starting and to finishing
// separately, so 5000 can take about 11 seconds with the wait after a kill. The command has to
// return by itself: one that stays in the foreground is killed as too slow. `error` is set only
// when the result is false.
bool StartBankFeedService(QString &error, int timeoutMs)
{
    const QStringList command = BankFeedServiceCommand();
    if (command.isEmpty()) {
        error = QStringLiteral("No bank-feed service command is set");
        return false;
    }
    QProcess process;
    process.setProgram(command.first());
    process.setArguments(command.mid(1));
    process.start();
    if (!process.waitForStarted(timeoutMs)) {
        error = QStringLiteral("The bank-feed service could not be started (%1): %2")
                    .arg(command.first(), process.errorString());
        return false;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Gives the killed process a moment to end, so that the QProcess is not destroyed while it
        // still runs.
        process.waitForFinished(1000);
        error = QStringLiteral("The bank-feed service command did not finish in time (%1)")
                    .arg(command.join(QLatin1Char(' ')));
        return false;
    }
    // Both tests are needed, as the exit code means nothing after a crash.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = QStringLiteral("Starting the bank-feed service failed (%1, exit status %2): %3")
                    .arg(command.join(QLatin1Char(' ')))
                    .arg(process.exitCode())
                    .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

// Changes the format object and flag shared by the whole process, so text formatted afterwards
// follows the new settings.
void ApplyDisplaySettings(TfdmdbBase &connector)
{
    TProcessFormat &format = ProcessFormat();
    format.DateYmd = connector.ReadIntSetting(0, QStringLiteral("Date_Fmt"), 0) != 0;
    const QString separator = connector.ReadSetting(0, QStringLiteral("Date_Sep"));
    // Only "-" and "." are taken over; any other stored text, or none, gives "/".
    format.DateSeparator =
        separator == QLatin1String("-") || separator == QLatin1String(".") ? separator.at(0) : QLatin1Char('/');
    const QString decimal = connector.ReadSetting(0, QStringLiteral("NumDecPoint"));
    format.DecimalSeparator = decimal.isEmpty() ? QLatin1Char('.') : decimal.at(0);
    const QString group = connector.ReadSetting(0, QStringLiteral("NumGroupSep"));
    // An empty setting or a control character becomes a space. Emptiness is tested first, since
    // at(0) needs a character.
    format.ThousandSeparator = group.isEmpty() || group.at(0).unicode() < 32 ? QLatin1Char(' ') : group.at(0);
    // Only a comma or a point may separate decimals. With "x" stored for decimals and "." for
    // groups, the decimal sign falls back to "." and the group sign moves to a space; otherwise
    // both would be the same character.
    if (format.DecimalSeparator != QLatin1Char(',') && format.DecimalSeparator != QLatin1Char('.')) {
        format.DecimalSeparator = QLatin1Char('.');
        if (format.ThousandSeparator == QLatin1Char('.'))
            format.ThousandSeparator = QLatin1Char(' ');
    }
    GlobalVars.NegDeposit = connector.ReadIntSetting(0, QStringLiteral("NegDeposit"), 1) == 1;
}

} // namespace tillora
