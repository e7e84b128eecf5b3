/*
 * Keeps one row per export file in ObkExportFiles and uses those rows to finish or undo runs that
 * stopped part way. A live run adds rows with AddFile, turns them to rsKept with Keep, and deletes
 * them with Forget once it is over. FinishInterruptedExports groups the rows left behind by run id
 * and, by their state, places the files or removes them. Keep relies on its caller's unit of work;
 * the other writes each commit their own.
 */
#include "export/exportrun.h"

#include "core/errors.h"
#include "core/filesync.h"
#include "core/globals.h"
#include "export/exportoutput.h"
#include "store/dbquery.h"
#include "store/fdatabase.h"
#include "store/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QSet>

#include <map>
#include <vector>

namespace tillora {

namespace {

// Names longer than the record's column are refused before anything is written.
constexpr qsizetype kMaxPathLength = 2000;

// Stored as numbers in WState, so changed values would misread rows that earlier runs left in the
// books.
enum TRunState { rsWriting = 0, rsKept = 1 };

QString Native(const QString &path) { return QDir::toNativeSeparators(path); }

// Commits nothing itself: the statement belongs to the unit of work the caller has open, which
// lets Keep share one with the marks.
void Exec(TfdmdbBase &connector, const QString &sql, const QVariantList &params)
{
    TDbQuery query(connector.Connection, sql, params);
    query.Exec();
}

int Count(TfdmdbBase &connector, const QString &sql, const QVariantList &params)
{
    TDbQuery query(connector.Connection, sql, params);
    query.Open();
    return query.First() ? query.Value(0).toInt() : 0;
}

// The record's table, made the first time these books run a file export.
void EnsureTable(TfdmdbBase &connector)
{
    if (connector.TableExists(schema::ExportFilesTable()))
        return;
    try {
        // Leaving the try block destroys `work` before the handler runs, so the second TableExists
        // is asked after the failed unit has ended. Only a table that exists by then excuses the
        // error.
        TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
        Exec(connector, schema::ExportFilesCreate(), {});
        work.Commit();
    } catch (const TDatabaseError &) {
        // Another program made it at the same moment.
        if (!connector.TableExists(schema::ExportFilesTable()))
            throw;
    }
}

// The fields follow the order of the columns FinishInterruptedExports selects after SRunID; its
// brace initialisation fills them by position, so both must change together.
struct TRecordedFile {
    int FileNo = 0;
    int State = rsWriting;
    int Lines = 0;
    QString Started;
    QString Path;
    QString PartPath;
};

void ForgetRun(TfdmdbBase &connector, const QString &runId)
{
    TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
    Exec(connector, QStringLiteral("DELETE FROM ObkExportFiles WHERE SRunID=?"), {runId});
    work.Commit();
}

// A kept run: every file to its name. The record goes only when all of them are there.
void FinishKeptRun(TfdmdbBase &connector, const QString &runId, std::vector<TRecordedFile> &files,
                   TInterruptedExports &result)
{
    // One missing or refused file, or one unsynced folder, clears this, and the whole run's rows
    // stay for the next pass. Files placed by then come back as AlreadyPlaced, so Placed does not
    // report them twice.
    bool complete = true;
    QSet<QString> folders;
    for (TRecordedFile &file : files) {
        QString error;
        const TPlaceOutcome outcome = PlaceExportFile(
            file.PartPath, file.Path,
            [&](const QString &next) {
                // The new name is committed before the rename is tried. Were it recorded
                // afterwards, a crash in between would leave the old name in the record, and the
                // other file holding that name would pass for this one.
                TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
                Exec(connector, QStringLiteral("UPDATE ObkExportFiles SET SFileName=? WHERE SRunID=? AND WFileNo=?"),
                     {next, runId, file.FileNo});
                work.Commit();
            },
            error);
        switch (outcome) {
        case TPlaceOutcome::Placed:
            result.Placed << file.Path;
            folders.insert(QFileInfo(file.Path).absolutePath());
            break;
        case TPlaceOutcome::AlreadyPlaced:
            // An earlier pass may have died between the rename and the folder sync, so the folder
            // is synced here too.
            folders.insert(QFileInfo(file.Path).absolutePath());
            break;
        case TPlaceOutcome::Missing:
            complete = false;
            result.Problems << QStringLiteral("The export of %1 (%2 lines marked exported) has neither its file %3 "
                                              "nor its temporary file %4 here")
                                   .arg(file.Started)
                                   .arg(file.Lines)
                                   .arg(Native(file.Path), Native(file.PartPath));
            break;
        case TPlaceOutcome::Failed:
            complete = false;
            result.Problems << QStringLiteral("The export of %1 (%2 lines marked exported) could not put its file %3 "
                                              "in place: %4")
                                   .arg(file.Started)
                                   .arg(file.Lines)
                                   .arg(Native(file.Path), error);
            break;
        }
    }
    for (const QString &folder : std::as_const(folders)) {
        QString error;
        if (!SyncFolder(folder, error)) {
            complete = false;
            result.Problems << QStringLiteral("The folder %1 could not be written: %2").arg(Native(folder), error);
        }
    }
    if (complete)
        ForgetRun(connector, runId);
}

} // namespace

QString ExportStageName(TExportStage stage)
{
    switch (stage) {
    case TExportStage::FilesWritten:
        return QStringLiteral("files-written");
    case TExportStage::MarksWritten:
        return QStringLiteral("marks-written");
    case TExportStage::MarksCommitted:
        return QStringLiteral("marks-committed");
    case TExportStage::FilePlaced:
        return QStringLiteral("file-placed");
    case TExportStage::FilesPlaced:
        return QStringLiteral("files-placed");
    }
    return QString();
}

// The id is 64 random bits as 16 hexadecimal digits padded with zeros: 0xab gives
// 00000000000000ab. CreateFile also builds the temporary names from it.
TExportRunLog::TExportRunLog(TfdmdbBase &connector)
    : FConnector(connector),
      FRunId(QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))),
      FStarted(QLocale::c().toString(Now(), QStringLiteral("yyyy-MM-dd HH:mm:ss")))
{
    EnsureTable(connector);
}

void TExportRunLog::AddFile(int fileNo, const QString &path, const QString &partPath)
{
    if (path.size() > kMaxPathLength || partPath.size() > kMaxPathLength)
        throw TExportError(QStringLiteral("The file name %1 is too long").arg(Native(path)), path);
    TfdmdbBase::TWork work(FConnector, TfdmdbBase::TWork::Strict);
    Exec(FConnector,
         QStringLiteral("INSERT INTO ObkExportFiles (SRunID,WFileNo,WState,WLines,SStarted,SFileName,SPartName) "
                        "VALUES (?,?,?,0,?,?,?)"),
         {FRunId, fileNo, int(rsWriting), FStarted, path, partPath});
    work.Commit();
}

void TExportRunLog::Keep(int files, int lines)
{
    // Only rows still in rsWriting turn. If a run of 2 files was cleared meanwhile, nothing is
    // updated, the count below gives 0 against 2, and the error must make the caller abandon the
    // unit. Every row gets the same `lines`, so the figure shown in Problems is not a count for
    // one file.
    Exec(FConnector, QStringLiteral("UPDATE ObkExportFiles SET WState=?,WLines=? WHERE SRunID=? AND WState=?"),
         {int(rsKept), lines, FRunId, int(rsWriting)});
    const int kept =
        Count(FConnector, QStringLiteral("SELECT COUNT(*) FROM ObkExportFiles WHERE SRunID=? AND WState=?"),
              {FRunId, int(rsKept)});
    if (kept != files)
        throw TExportError(QStringLiteral("Another export cleared this one as interrupted before its lines were "
                                          "marked"));
}

TExportRunLog::TKept TExportRunLog::WasKept()
{
    try {
        return Count(FConnector, QStringLiteral("SELECT COUNT(*) FROM ObkExportFiles WHERE SRunID=? AND WState=?"),
                     {FRunId, int(rsKept)})
                > 0
            ? TKept::Yes
            : TKept::No;
    } catch (const TDatabaseError &) {
        // Kept apart from No: a caller that took an unanswered question for No could discard files
        // whose lines are already marked.
        return TKept::Unknown;
    }
}

void TExportRunLog::Rename(int fileNo, const QString &path)
{
    TfdmdbBase::TWork work(FConnector, TfdmdbBase::TWork::Strict);
    Exec(FConnector, QStringLiteral("UPDATE ObkExportFiles SET SFileName=? WHERE SRunID=? AND WFileNo=?"),
         {path, FRunId, fileNo});
    work.Commit();
}

bool TExportRunLog::Forget()
{
    try {
        // Deletes the rows whatever their state. Done to a kept run before its files are placed,
        // it would leave marked lines with no record of their temporary files.
        ForgetRun(FConnector, FRunId);
        return true;
    } catch (const TTilloraError &) {
        return false;
    }
}

TInterruptedExports FinishInterruptedExports(TfdmdbBase &connector)
{
    TInterruptedExports result;
    if (!connector.TableExists(schema::ExportFilesTable()))
        return result;
    std::map<QString, std::vector<TRecordedFile>> runs;
    {
        // The rows are copied and the query destroyed at the end of this block, before the units
        // of work below change the same table. Paths are not trimmed, because a blank can be part
        // of a name.
        TDbQuery query(connector.Connection,
                       QStringLiteral("SELECT SRunID,WFileNo,WState,WLines,SStarted,SFileName,SPartName FROM "
                                      "ObkExportFiles ORDER BY SRunID,WFileNo"));
        query.Open();
        while (query.Next())
            runs[query.Value(0).toString().trimmed()].push_back(
                {query.Value(1).toInt(), query.Value(2).toInt(), query.Value(3).toInt(),
                 query.Value(4).toString().trimmed(), query.Value(5).toString(), query.Value(6).toString()});
    }
    for (auto &[runId, files] : runs) {
        // The unit that keeps a run turns all its files at once, so one file tells for all.
        if (files.front().State == rsKept) {
            FinishKeptRun(connector, runId, files, result);
            continue;
        }
        // Files first, record second: after a crash in between, the rows still name the files and
        // the next pass repeats the removal.
        for (const TRecordedFile &file : files)
            QFile::remove(file.PartPath);
        ForgetRun(connector, runId);
        ++result.Cleared;
    }
    return result;
}

} // namespace tillora
