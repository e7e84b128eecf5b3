/*
 * Carries the ticked lines of a bank account through an export, from the chosen type to files on
 * disk or rows in a package. Run settles what an interrupted run left, then Write selects the
 * lines and sends them to a batch target, to the Palladium interface or to a file writer. For
 * files the order matters: they are finished under temporary names, the marks and the run's record
 * are committed together, and only then do the files get their final names. The record lets a
 * later run tell whether the marks were kept. Run reports a TTilloraError as a failed result
 * instead of passing it on.
 */
#include "export/exportflow.h"

#include "core/broker.h"
#include "core/errors.h"
#include "export/exportformat.h"
#include "export/exportoutput.h"
#include "export/filewriters.h"
#include "export/palladocs.h"
#include "export/qbstream.h"
#include "store/fdatabase.h"
#include "store/rowwriter.h"

#include <QDir>
#include <QSqlRecord>

#include <algorithm>

namespace tillora {

namespace {

// The wait window moves every this many rows; each move lets the window repaint.
constexpr int kProgressEvery = 256;

// Hides the wait window on every way out of a scope, including an exception from a writer or a
// batch target.
struct TWaitGuard {
    ~TWaitGuard() { HideWait(); }
};

// The default covers Sage One. The two batch writers do not come through here, since PostDirect
// takes its caption from the target.
QString WriterCaption(TExportWriter writer)
{
    switch (writer) {
    case TExportWriter::Pastel:
        return PastelCaption();
    case TExportWriter::StatementCsv:
    case TExportWriter::StatementAlloc:
        return TilloraCaption();
    case TExportWriter::QuickBooks:
        return QStringLiteral("Exporting to Quickbooks Format");
    case TExportWriter::Palladium:
        return PalladCaption();
    case TExportWriter::Xero:
        return QStringLiteral("Exporting to Xero Format");
    default:
        return SageOneCaption();
    }
}

// Writes the rows with the writer, the wait window moving along.
void RunWriter(TExportWriter writer, const TWriterContext &ctx, const TExportRows &rows, TExportOutput &out)
{
    const int count = int(rows.size());
    // The count is captured by value because the callback is stored in `out`, which outlives this
    // function. With 600 rows the window moves at 256, 512 and 600.
    out.OnStep = [count](int position) {
        if (position % kProgressEvery == 0 || position == count) {
            SetWaitProgress(position);
            GuiBroker().ProcessMessages();
        }
    };
    ShowWait(count, nullptr, WriterCaption(writer));
    const TWaitGuard wait;
    switch (writer) {
    case TExportWriter::Pastel:
        WritePastel(ctx, rows, out);
        break;
    case TExportWriter::StatementCsv:
    case TExportWriter::StatementAlloc:
        WriteStatementCsv(ctx, rows, writer == TExportWriter::StatementAlloc, out);
        break;
    case TExportWriter::SageOne:
        WriteSageOne(ctx, rows, out);
        break;
    case TExportWriter::Xero:
        WriteXero(ctx, rows, out);
        break;
    case TExportWriter::Palladium:
        // This is the file form of the Palladium export; Write sends the direct form to
        // PostPalladium before it gets here.
        WritePalladFiles(ctx.Connector, ctx.Target.Folder, ctx.BankCode, rows, out);
        break;
    case TExportWriter::QuickBooks: {
        TQBStream stream;
        stream.ExportType = {tqbtcashbook};
        // The stream gets a pointer to the rows, not a copy, so they must stay in place until
        // Execute returns.
        stream.cbDataset = &rows;
        stream.QBFileName = ctx.Target.Folder + ctx.Target.BaseName;
        stream.Started = ctx.Target.Started;
        stream.Execute(out);
        break;
    }
    default:
        break;
    }
}

// Hands the documents to the package's interface; each document's accepted lines are marked
// before the next one goes, so what was posted stays marked when a later step fails.
TExportResult PostPalladium(TfdmdbBase &connector, const TExportRows &rows, const QString &bankCode)
{
    TExportResult result;
    QString why;
    const std::unique_ptr<TPalladApi> api = LoadPalladApi(why);
    if (!api) {
        result.Status = TExportResult::Failed;
        result.Message = PalladApiMissingMessage();
        return result;
    }
    ShowWait(int(rows.size()), nullptr, PalladCaption());
    const TWaitGuard wait;
    const TPalladRun run = PostPalladDirect(connector, api.get(), bankCode, rows, PalladTraceFolder());
    // A failure counts as Failed only when nothing was posted. If 40 lines went in before it, the
    // result is Done with 40 lines and the reason comes last among the rejected entries, because
    // those 40 are already marked.
    if (!run.Failure.isEmpty() && run.Posted == 0) {
        result.Status = TExportResult::Failed;
        result.Message = run.Failure;
        return result;
    }
    result.Status = TExportResult::Done;
    result.Lines = run.Posted;
    result.Rejected = run.Errors;
    if (!run.Failure.isEmpty())
        result.Rejected << run.Failure;
    return result;
}

// The temporary files and the record of a run go unless its marks were kept, or the books
// could not say whether they were (the next run asks them again).
struct TPendingFilesGuard {
    TExportOutput &Out;
    bool Settled = false;
    ~TPendingFilesGuard()
    {
        if (!Settled)
            Out.Discard();
    }
};

} // namespace

// The order matters to callers, since PreselectedExportType returns a position in this list. Key
// 15 occurs twice and both entries lead to the same writer.
QList<TExportTypeEntry> ExportTypeList(TModuleType module)
{
    QList<TExportTypeEntry> list = {
        {1, QStringLiteral("Pastel Cashbook Entry Type")},
        {2, QStringLiteral("Quickbooks Cashbook Journal")},
        {3, QStringLiteral("OsFinancials Cashbook Batch Entry")},
        {8, QStringLiteral("AccPAC Batch Entry")},
        {15, QStringLiteral("Tillora CSV Statement")},
        {12, QStringLiteral("Xml Data Packet")},
        {5, QStringLiteral("Palladium Cashbook")},
        {11, QStringLiteral("MS Excel")},
        {10, QStringLiteral("Sage One Historic CSV")},
        {14, QStringLiteral("Xero CashBook export")},
        {15, QStringLiteral("Tillora Standalone")},
    };
    // Added at the end, so the positions of the other entries are the same for every module.
    if (module == mtCorvan)
        list.append({9, QStringLiteral("Corvan Accounting")});
    return list;
}

// Returns a position, not a key, and -1 when nothing fits. For mtosf key 3 stands third, so the
// result is 2 with `direct` set.
int PreselectedExportType(TModuleType module, bool &direct)
{
    direct = false;
    const QList<TExportTypeEntry> list = ExportTypeList(module);
    // Stops at the first match, so a key that is listed twice resolves to its earlier entry.
    auto indexOf = [&](int key) {
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i).Key == key)
                return i;
        return -1;
    };
    switch (module) {
    case mtCorvan:
        return indexOf(9);
    case mtpallad:
        return indexOf(5);
    case mtSageOne:
        return indexOf(10);
    case mtPastel:
        // Fixed at 0, which relies on key 1 staying at the head of the list.
        return 0;
    case mtosf:
    case mttc:
    case mtOsfDistro1:
    case mtOsfDistro2:
        direct = true;
        return indexOf(3);
    case mtXero:
        return indexOf(14);
    default:
        return -1;
    }
}

// These are the keys for which WriterOfType yields a batch writer or Palladium; the two functions
// have to be changed together.
bool CanPostDirect(int key) { return (key >= 3 && key <= 7) || key == 9; }

// `direct` changes the writer only for keys 3, 4, 6 and 7, which have no file form. Key 9 posts to
// the batches either way, and for key 5 the choice between files and posting is made in Write.
TExportWriter WriterOfType(int key, bool direct)
{
    switch (key) {
    case 1:
        return TExportWriter::Pastel;
    case 2:
        return TExportWriter::QuickBooks;
    case 3:
    case 4:
    case 6:
    case 7:
        return direct ? TExportWriter::FirebirdBatch : TExportWriter::None;
    case 5:
        return TExportWriter::Palladium;
    case 9:
        return TExportWriter::Corvan;
    case 10:
        return TExportWriter::SageOne;
    case 11:
        return TExportWriter::StatementAlloc;
    case 14:
        return TExportWriter::Xero;
    case 15:
        return TExportWriter::StatementCsv;
    // Keys 8 and 12 are offered in the list but end here, so Run answers them with the message
    // that nothing was exported.
    default:
        return TExportWriter::None;
    }
}

bool WriterInThisBuild(TExportWriter writer) { return writer != TExportWriter::None; }

QString DefaultExportFolder(TfdmdbBase &connector, TModuleType module)
{
    QString folder = connector.ReadSetting(0, QStringLiteral("Tillora_Export_Path")).trimmed();
    // A lone slash counts as no folder. StoreExportFolder produces one from an empty text, so
    // storing an empty folder brings back the default.
    if (folder.isEmpty() || folder == QLatin1String("/") || folder == QLatin1String("\\"))
        folder = connector.GetBooksFolder() + QStringLiteral("To Import/");
    // Folders stored by the program on another system keep their backslashes.
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (IsLocalMasterFamily(module)) {
        // The search has to follow the slash conversion above, and it ignores case.
        // "C:/books/Company/To Import/" becomes "C:/books/To Import/": the text is kept up to and
        // including the slash before "company".
        const int at = folder.toLower().indexOf(QLatin1String("/company/to import/"));
        if (at >= 0)
            folder = folder.left(at + 1) + QStringLiteral("To Import/");
    }
    return folder;
}

void StoreExportFolder(TfdmdbBase &connector, const QString &folderIn)
{
    QString folder = folderIn.trimmed();
    // The final slash is required because a file path is made by putting the base name straight
    // after the folder. A backslash is accepted here and converted when the setting is read.
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    connector.WriteSetting(0, QStringLiteral("Tillora_Export_Path"), folder, QString());
}

QString DefaultExportFileName(const QString &bankCode) { return QStringLiteral("BankFiles ") + bankCode; }

QString CurrentBankCode()
{
    const QString code = GlobalVars.CurrentBank.Account.Code.trimmed();
    return code.isEmpty() ? GlobalVars.CurrentBank.StatementAccount.trimmed() : code;
}

QString NoWriterReason(int key, bool direct)
{
    // An empty text means that the type can be exported.
    return WriterInThisBuild(WriterOfType(key, direct)) ? QString() : TExportFlow::NoWriterMessage();
}

TExportFlow::TExportFlow(TfdmdbBase &connector) : FConnector(connector) {}

QString TExportFlow::LongDescriptionQuestion()
{
    return QStringLiteral(
        "You still have Description longer than 40 Characters\r\nIt is best to edit before export into "
        "Pastel format to avoid\r\nlosing critical description\r\nClick \"YES\" to Cancel or \"NO\" to "
        "Export the batch anyway");
}

QString TExportFlow::CompletedMessage(int lines)
{
    return QStringLiteral("Export Completed<br>%1 lines exported").arg(lines);
}

QString TExportFlow::FailedMessage(const QString &reason)
{
    // The messages are markup, with <br> as line break, so a reason coming from elsewhere is
    // escaped before it is joined in.
    return QStringLiteral("The export failed: no file was kept and no line was marked exported.<br>")
        + HtmlEscape(reason);
}

QString TExportFlow::NoWriterMessage()
{
    return QStringLiteral("This export type writes nothing: nothing was exported.");
}

QString TExportFlow::UnfinishedMessage(const QString &reason)
{
    return QStringLiteral("The lines are marked exported, but not every file is in place yet: it waits under its "
                          "temporary name, and the next export puts it in place.<br>")
        + HtmlEscape(reason);
}

QString TExportFlow::InterruptedMessage(const QStringList &finished, const QStringList &problems)
{
    // With neither files nor problems the result is empty, which the check on opening the books
    // uses to stay silent.
    QStringList parts;
    if (!finished.isEmpty()) {
        QStringList files;
        for (const QString &file : finished)
            files << HtmlEscape(QDir::toNativeSeparators(file));
        parts << QStringLiteral("An interrupted export had marked its lines exported; its files are in place now:<br>")
                + files.join(QStringLiteral("<br>"));
    }
    if (!problems.isEmpty()) {
        QStringList texts;
        for (const QString &problem : problems)
            texts << HtmlEscape(problem);
        parts << QStringLiteral("An interrupted export could not be finished:<br>")
                + texts.join(QStringLiteral("<br>"));
    }
    return parts.join(QStringLiteral("<br><br>"));
}

void FinishInterruptedExportsOnOpen(TfdmdbBase &connector)
{
    // Errors of this check become a warning, so a TTilloraError here does not travel on into the
    // opening of the books.
    try {
        const TInterruptedExports found = FinishInterruptedExports(connector);
        // A run cleared before its marks changed nothing the user sees: its lines are still
        // ticked for the next export.
        if (const QString text = TExportFlow::InterruptedMessage(found.Placed, found.Problems); !text.isEmpty())
            ShowMsg(text, found.Problems.isEmpty() ? mkInformation : mkWarning);
    } catch (const TTilloraError &e) {
        ShowMsg(QStringLiteral("What an interrupted export left could not be looked at: ") + HtmlEscape(e.Message()),
                mkWarning);
    }
}

TExportResult TExportFlow::Run()
{
    const TExportWriter writer = WriterOfType(TypeKey, Direct);
    TExportResult result;
    // Refused before the books are touched, so a type without a writer does not even settle an
    // earlier run.
    if (!WriterInThisBuild(writer)) {
        result.Status = TExportResult::NoWriter;
        result.Message = NoWriterReason(TypeKey, Direct);
        return result;
    }
    TInterruptedExports earlier;
    try {
        // What a run that died left is settled before this one selects its lines: a kept run's
        // files go in place, and the lines of a run that never got its marks are selected again.
        earlier = FinishInterruptedExports(FConnector);
        result = Write(writer);
    } catch (const TTilloraError &e) {
        result.Status = TExportResult::Failed;
        result.Message = e.Message();
    }
    // Set after the try block because Write replaces the whole result. What was finished from an
    // earlier run is therefore reported even when this export fails.
    result.Finished = earlier.Placed;
    result.Interrupted = earlier.Problems;
    return result;
}

TExportFlow::TToGo TExportFlow::LinesToGo()
{
    CheckSqlIdentifier(FConnector.DnlTable);
    // The condition and the period filter match those of SelectRows. They must stay alike, or the
    // count and total shown would describe other lines than the ones selected.
    TSqlText where{QStringLiteral("(BCanExport<>0 and WLineTypeID<>200)"), {}};
    where.Join(QStringLiteral(" AND "), FConnector.BuildPeriodFilter());
    TToGo toGo;
    toGo.Lines = FConnector.QueryInteger(QStringLiteral("SELECT COUNT(*) FROM ") + FConnector.DnlTable
                                             + QStringLiteral(" WHERE ") + where.Text,
                                         where.Params);
    toGo.Total = FConnector.QueryAmount(QStringLiteral("SELECT SUM(FOriginAmt) FROM ") + FConnector.DnlTable
                                            + QStringLiteral(" WHERE ") + where.Text,
                                        where.Params);
    return toGo;
}

TExportRows TExportFlow::SelectRows()
{
    // Only the columns the writers read, and the ones these books have: a whole row of a
    // package table is several times the work for 100,000 lines.
    CheckSqlIdentifier(FConnector.DnlTable);
    QStringList columns;
    {
        // The condition 1=0 returns no rows but still describes the columns, so the select list
        // below names only columns that exist in these books.
        const TQueryPtr probe =
            FConnector.OpenQuery(QStringLiteral("SELECT * FROM ") + FConnector.DnlTable + QStringLiteral(" WHERE 1=0"));
        const QSqlRecord record = probe->Record();
        for (const QString &column : ExportRowColumns())
            if (record.indexOf(column) >= 0)
                columns << column;
    }
    // The lines ticked for export in the view, never a line of type 200, in statement order
    // so a running balance follows the statement.
    TSqlText sql{QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM ")
                     + FConnector.DnlTable + QStringLiteral(" WHERE (BCanExport<>0 and WLineTypeID<>200)"),
                 {}};
    sql.Join(QStringLiteral(" AND "), FConnector.BuildPeriodFilter());
    // The record number comes last to settle ties, giving lines of the same day and day-line id a
    // fixed order.
    sql.Text += QStringLiteral(" ORDER BY DPostedDate, WDaylineID, WRecordNo");
    TExportRows rows;
    TQueryPtr query = FConnector.CreateQuery(sql.Text, sql.Params);
    // Qt wants forward-only set before the query is executed, which is why the query is created
    // first and opened afterwards. It spares keeping rows already read, which matters for large
    // statements.
    query->Query().setForwardOnly(true);
    query->Open();
    const TExportRowReader reader(*query);
    while (query->Next())
        rows.push_back(reader.Read(*query));
    return rows;
}

// Yes and Unknown are returned, while a certain No is raised again so that the caller discards the
// files. `why` is filled whenever the commit raised and the answer was not No.
TExportRunLog::TKept TExportFlow::Keep(TExportOutput &out, TExportRunLog &log, QString &why)
{
    // One unit for every mark and the run's record: the files take their names only once it
    // has committed, so a line is never marked in the books without its file on disk.
    TfdmdbBase::TWork work(FConnector, TfdmdbBase::TWork::Strict);
    CheckSqlIdentifier(FConnector.DnlTable);
    // One prepared statement for every line: on personal books it runs through SQLite's own
    // interface, a fraction of a statement per line through the driver.
    TRowWriter mark(FConnector.Connection,
                    QStringLiteral("UPDATE ") + FConnector.DnlTable
                        + QStringLiteral(" SET BUSEFORBATCH=-1,BExported=1,BCanExport=0 WHERE WRecordNo=?"));
    for (const qint64 recordNo : out.Marks()) {
        mark.BindInt(0, recordNo);
        mark.Exec();
    }
    // The record is written in the same unit as the marks, so both are kept or neither is. That is
    // what allows WasKept to answer for the marks.
    log.Keep(out.FileCount(), int(out.Marks().size()));
    Stage(TExportStage::MarksWritten);
    try {
        // Only the commit is inside the try. An error while marking or writing the record happens
        // before anything can have been kept and goes straight up.
        work.Commit();
    } catch (const TDatabaseError &e) {
        // A server may have kept the unit and lost only its answer: the record says which.
        const TExportRunLog::TKept kept = log.WasKept();
        if (kept == TExportRunLog::TKept::No)
            throw;
        why = e.Message();
        return kept;
    }
    return TExportRunLog::TKept::Yes;
}

TExportResult TExportFlow::WriteFiles(TExportWriter writer, const TWriterContext &ctx, const TExportRows &rows)
{
    TExportResult result;
    // The order of these three declarations matters: they are destroyed in reverse, so the guard
    // can still call Discard on `out` while `out` and the log it refers to exist.
    TExportRunLog log(FConnector);
    TExportOutput out(log);
    TPendingFilesGuard pending{out};
    RunWriter(writer, ctx, rows, out);

    // A run that wrote no line leaves no file: a second run over exported lines must not
    // hand the package an empty batch.
    if (out.Lines() == 0) {
        // `pending` is still unsettled here, so leaving removes whatever the writer had started.
        result.Status = TExportResult::Done;
        return result;
    }

    // A disk that refuses the bytes is found here, before a single line is marked.
    out.FinishFiles();
    Stage(TExportStage::FilesWritten);
    QString why;
    const TExportRunLog::TKept kept = Keep(out, log, why);
    // Reached for Yes and for Unknown. In both cases the marks may be in the books, so the files
    // must survive; if Keep raises, this line is skipped and the guard discards them.
    pending.Settled = true;
    result.Files = out.Paths();
    result.Lines = out.Lines();
    if (kept == TExportRunLog::TKept::Unknown) {
        result.Status = TExportResult::Unfinished;
        result.Message = QStringLiteral("The books did not say whether they kept the marks (%1); the next export "
                                        "finds out and puts the files in place or removes them")
                             .arg(why);
        return result;
    }
    Stage(TExportStage::MarksCommitted);
    try {
        out.PlaceFiles([this] { Stage(TExportStage::FilePlaced); });
    } catch (const TExportError &e) {
        // The marks are committed by now, so this is Unfinished and not Failed. Leaving here also
        // skips Forget, and the run's record stays for the next export to finish the placing.
        result.Status = TExportResult::Unfinished;
        result.Message = e.Message();
        result.Files = out.Paths();
        return result;
    }
    Stage(TExportStage::FilesPlaced);
    // Dropped only after every file has its final name; dropped earlier, an interruption during
    // the placing would leave nothing to continue from.
    log.Forget();
    result.Status = TExportResult::Done;
    result.Files = out.Paths();
    return result;
}

TExportResult TExportFlow::Write(TExportWriter writer)
{
    TExportResult result;
    const QString account = FConnector.BankAccount;
    const QDate viewStart =
        FConnector.ReadDateSetting(1, QStringLiteral("saveAsFROM_") + account, FConnector.GetMinPostedDate());

    TExportRows rows = SelectRows();
    // Nothing to export is a normal outcome: Done with zero lines, before any question is asked or
    // any batch is prepared.
    if (rows.empty()) {
        result.Status = TExportResult::Done;
        return result;
    }

    // A description of exactly 40 characters passes; 41 triggers the question, and only for the
    // Pastel writer.
    if (writer == TExportWriter::Pastel
        && std::any_of(rows.begin(), rows.end(), [](const TExportRow &r) { return r.Description.size() > 40; })) {
        // The question is worded so that Yes cancels, hence the comparison with mrNo. A handler in
        // OnLongDescriptions answers the other way round: true means go on.
        const bool anyway =
            OnLongDescriptions ? OnLongDescriptions() : AskYesNo(LongDescriptionQuestion(), mkConfirmation) == mrNo;
        if (!anyway) {
            result.Status = TExportResult::Cancelled;
            return result;
        }
    }

    // A bank code set on the flow takes precedence over the bank currently open, and the same code
    // serves the batches, the file names and the writers.
    const QString bankCode = BankCode.isEmpty() ? CurrentBankCode() : BankCode;
    if (writer == TExportWriter::FirebirdBatch) {
        TOsfBatchTarget target(FConnector, User, bankCode);
        return PostDirect(target, rows);
    }
    if (writer == TExportWriter::Corvan) {
        TCorvanBatchTarget target(FConnector, User, bankCode);
        return PostDirect(target, rows);
    }
    const TWriterContext ctx{FConnector, MakeExportTarget(Folder, FileName, bankCode, Now()), bankCode,
                             StatementAccount.isEmpty() ? account : StatementAccount, viewStart};

    if (writer == TExportWriter::Palladium && Direct)
        return PostPalladium(FConnector, rows, bankCode);

    return WriteFiles(writer, ctx, rows);
}

// An exception from PostToBatches passes through here, hiding the wait window on its way, and Run
// reports it if it is a TTilloraError.
TExportResult TExportFlow::PostDirect(TBatchTarget &target, const TExportRows &rows)
{
    const int count = int(rows.size());
    ShowWait(count, nullptr, target.Caption());
    const TWaitGuard wait;
    const TPostResult posted = PostToBatches(FConnector, target, rows, [count](int position) {
        if (position % kProgressEvery == 0 || position == count) {
            SetWaitProgress(position);
            GuiBroker().ProcessMessages();
        }
    });
    TExportResult result;
    result.Status = TExportResult::Done;
    result.Lines = posted.Posted;
    result.AlreadyPosted = posted.Skipped;
    for (const TPostedBatch &batch : posted.Batches)
        result.Batches << QStringLiteral("%1: %2 lines").arg(batch.Name).arg(batch.Lines);
    return result;
}

} // namespace tillora
