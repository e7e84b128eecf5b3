// The CSV helper that walks a statement export row by row, and the row walk built on it that the
// spreadsheet-exported statements share.
#include "import/sheetstreams.h"

#include "import/csvfields.h"
#include "import/strhelpers.h"
#include "import/textdecode.h"

#include <QFileInfo>

namespace tillora {

// ---- TCorvanCSVHelper -----------------------------------------------------------------------

long double TCorvanCsvField::AsNumber() const { return PlainNumber(Value); }

// An empty `fileName` keeps the name set before. The result is false only when there is no stream
// and the file does not exist; a statement without a single filled line still opens, and the first
// Next() then returns false.
bool TCorvanCSVHelper::Open(const QString &fileName, QIODevice *stream)
{
    if (!fileName.isEmpty())
        FileName = fileName;
    CurrentRow = -1;
    if (!stream && !QFileInfo::exists(FileName))
        return false;
    FLines.clear();
    for (const QString &line : ReadStatementLines(FileName, stream, &Encoding))
        if (!line.trimmed().isEmpty())
            FLines.append(line);
    if (!FLines.isEmpty()) {
        CurrentRow = 0;
        SplitRow();
    }
    // Back to before the first row, so that the first Next() lands on row 0 instead of skipping
    // it.
    CurrentRow = -1;
    return true;
}

// On the last row it returns false without moving and splits that row again, so Fields still hold
// it after the walk.
bool TCorvanCSVHelper::Next()
{
    const bool moved = CurrentRow < FLines.size() - 1;
    if (moved)
        ++CurrentRow;
    SplitRow();
    return moved;
}

// The reference is to the one shared cursor, which the next call overwrites: copy the text before
// asking for another field. An index outside the row reads as empty text.
const TCorvanCsvField &TCorvanCSVHelper::Field(int index)
{
    FCursor.Index = index;
    FCursor.Value = index >= 0 && index < Fields.size() ? Fields.at(index) : QString();
    return FCursor;
}

// The new separator stays for the rows that follow, so a row routine needs to call this just once,
// at the caption row.
void TCorvanCSVHelper::Resplit(QChar separator)
{
    Separator = separator;
    SplitRow();
}

// Quotes protect separators: `a,"b,c",` gives `a` and `b,c`. The separator at the end adds no
// empty third field, which Field() makes up for.
void TCorvanCSVHelper::SplitRow()
{
    Fields.clear();
    if (FLines.isEmpty() || CurrentRow < 0 || CurrentRow >= FLines.size())
        return;
    QStringView rest(FLines.at(CurrentRow));
    while (!rest.isEmpty()) {
        qsizetype at = -1;
        bool quoted = false;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (rest.at(i) == u'"')
                quoted = !quoted;
            else if (rest.at(i) == Separator && !quoted) {
                at = i;
                break;
            }
        }
        QString field = (at < 0 ? rest : rest.left(at)).toString();
        rest = at < 0 ? QStringView() : rest.mid(at + 1);
        if (field.startsWith(u'"')) {
            if (field == QLatin1String("\"\""))
                field.clear();
            else {
                field.remove(0, 1);
                if (field.endsWith(u'"'))
                    field.chop(1);
                field.replace(QLatin1String("\"\""), QLatin1String("\""));
            }
        }
        Fields.append(field);
    }
}

// ---- TExcelStream ---------------------------------------------------------------------------

TExcelStream::TExcelStream() : Csv(std::make_unique<TCorvanCSVHelper>()) {}

TExcelStream::~TExcelStream() = default;

bool TExcelStream::OpenSource() { return Csv->Open(FileName, FStream); }

long double TExcelStream::CellNumber(int index) { return Csv->Field(index).AsNumber(); }

bool TExcelStream::LoadFromFile(const QString &fileName, QIODevice *stream)
{
    HeaderFound = false;
    // Start lies far ahead and end far back, so an ordinary statement date falls before the one
    // and after the other.
    StartDate = DateAt(9999, 1, 1);
    EndDate = DateAt(1800, 1, 1);
    Csv->CurrentRow = -1;
    Sequence = TDaySequence();
    ClosingBalance = 0;
    OpeningBalance = 0;
    SetAccountNumber(QString());
    Stop = false;
    FileName = fileName;
    // The statement may come as a stream (from an archive); read it rather than the file.
    FStream = stream;
    // Cleared so that a format for which SelectRoutine() sets nothing fails below instead of
    // running the previous load's routine.
    Routine = nullptr;

    SelectRoutine();
    if (!OpenSource())
        return false;
    Encoding = Csv->Encoding;
    if (!Routine)
        return false;
    while (Csv->Next()) {
        Routine();
        // A row routine ends the walk early by setting Stop, as for a header-only read; the load
        // still counts as successful.
        if (Stop)
            break;
    }
    return true;
}

} // namespace tillora
