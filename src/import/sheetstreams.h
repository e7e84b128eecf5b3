// The readers that address statements cell by cell: the program's CSV helper and the row walk
// built on it (Investec's CSV exports), and the workbook readers (FNB's and Discovery Bank's
// sheets, the Zambian CSV read as a sheet).
#pragma once

#include "import/bnkstream.h"

#include <functional>
#include <memory>

namespace tillora {

class TCorvanCSVHelper;
class TSpreadsheet;

// The one field cursor of a CSV helper; each field access overwrites it.
class TCorvanCsvField {
public:
    explicit TCorvanCsvField(TCorvanCSVHelper *owner) : Owner(owner) {}
    QString AsText() const { return Value.trimmed(); }
    // The trimmed value as a decimal number; 0 when it is not one.
    long double AsNumber() const;

    TCorvanCSVHelper *Owner;
    QString Value;
    int Index = 0;
};

// A small CSV reader over a whole file held in memory: blank lines are dropped, a quoted field
// may hold the separator and doubled quotes, and a trailing separator adds no empty field.
class TCorvanCSVHelper {
public:
    TCorvanCSVHelper() : FCursor(this) {}
    // Reads the file, or `stream` when it is not null; false when the file does not exist.
    bool Open(const QString &fileName = QString(), QIODevice *stream = nullptr);
    // Moves to the next row; false at the last row. Either way the current row is split again.
    bool Next();
    // Field `index` (from 0) of the current row; empty text when the row has no such field.
    const TCorvanCsvField &Field(int index);
    // Splits the current row again at another separator (a TAB-separated export).
    void Resplit(QChar separator);
    QString CurrentLine() const { return FLines.value(CurrentRow); }
    // The encoding the file was read in; see TBankStreamBase::Encoding.
    QString Encoding;

    QChar Separator = QLatin1Char(',');
    QString FileName;
    int CurrentRow = -1;
    QStringList Fields;
    QString DateFormat = QStringLiteral("YYYY-MM-DD");
    QString TrueText = QStringLiteral("1");
    QString FalseText = QStringLiteral("0");

private:
    void SplitRow();

    QStringList FLines;
    TCorvanCsvField FCursor;
};

enum class TExcelTypes { expAuto, expCsv };

// Walks the rows of a CSV statement through the helper and hands each to the layout's routine.
class TExcelStream : public TBankStreamBase {
public:
    TExcelStream();
    ~TExcelStream() override;
    bool LoadFromFile(const QString &fileName, QIODevice *stream) override;

    virtual bool OpenSource();
    virtual long double CellNumber(int index);
    virtual void SelectRoutine() = 0;

protected:
    TExcelTypes Kind = TExcelTypes::expAuto;
    std::function<void()> Routine;
    std::unique_ptr<TCorvanCSVHelper> Csv;
    TDaySequence Sequence;
    bool HeaderFound = false;
    TBnkStrRecord *CurrentRecord = nullptr;
    bool Stop = false;

private:
    QIODevice *FStream = nullptr;
};

// Investec's CSV exports: 42 and 43 (posted and transaction date columns), 44 (one date).
class TInvestecXlsStream : public TExcelStream {
public:
    void SelectRoutine() override;

private:
    void RoutineA();
    void RoutineB();
    void ReadAccountLine(const QString &firstField);
    void AddRow(const QString &dateText, const QString &description, const QString &debit, const QString &credit,
                int balanceColumn);

    int FDateColumn = 0;
    bool FFirstRow = true;
};

// FNB's and Discovery Bank's workbooks: 32, 33, 46, 47, 56, 58 and 59 (59 is CSV).
class TFnbXlsxStream : public TBankStreamBase {
public:
    TFnbXlsxStream();
    ~TFnbXlsxStream() override;
    bool LoadFromFile(const QString &fileName, QIODevice *stream) override;

private:
    void ReadList32();
    void ReadTransactions33();
    void ReadEnquiry46(int32_t code);
    void ReadCollections56();
    void ReadDiscovery58();
    // The record step every layout shares; null under HeaderOnly.
    // The record of sheet row `row` (from 0), unless only the header is read.
    TBnkStrRecord *AddRecord(int row, const QDateTime &date, const QString &description, long double amount,
                             bool widenPeriod);

    int FLastRow = -1;
    int FLastColumn = -1;
    std::unique_ptr<TSpreadsheet> FWorkbook;
    const TSpreadsheet *FWorksheet = nullptr;
    TDaySequence FSequence;
};

// The Zambian bank's CSV statement (57), read as a worksheet.
class TZambiaXlsStream : public TBankStreamBase {
public:
    TZambiaXlsStream();
    ~TZambiaXlsStream() override;
    bool LoadFromFile(const QString &fileName, QIODevice *stream) override;

private:
    int FLastRow = -1;
    std::unique_ptr<TSpreadsheet> FWorkbook;
    const TSpreadsheet *FWorksheet = nullptr;
};

} // namespace tillora
