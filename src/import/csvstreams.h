// The readers of the banks' CSV and text statements. One class per bank family; the layout code
// chooses the parse routine. All of them share one frame (TCsvParse): the lines of the file, the
// walk from header lines to body lines, and the step that turns a body line into a record.
#pragma once

#include "import/bnkstream.h"
#include "import/csvfields.h"

#include <functional>

namespace tillora {

class TCsvStreamBase;

// The working state of one parse routine.
class TCsvParse {
public:
    TCsvParse(TCsvStreamBase &reader, QStringList lines) : Reader(reader), Lines(std::move(lines)) {}

    enum class TStep { Next, Stop };
    using TLineStep = std::function<TStep(const QString &line)>;

    // Walks the lines from the first: before the body each goes to `header` (which sets Body on
    // the column header line), after it each non-blank line goes to `row`.
    void Walk(const TLineStep &header, const TLineStep &row);
    // The line after the current one, which the walk then skips; empty at the end of the file.
    QString TakeNextLine();

    // Adds the record of one statement line, unless the reader loads only the header (then
    // null). The record is registered by Register, after the layout has set its balances.
    TBnkStrRecord *Emit(const QDateTime &date, const QString &description, long double amount, long double charges = 0,
                        long double balance = 0);
    // As Emit, with another text than the description for the transaction id.
    TBnkStrRecord *EmitWithIdText(const QDateTime &date, const QString &description, const QString &idText,
                                  long double amount, long double charges, long double balance);
    void Register(TBnkStrRecord *record);
    // The balance rules of the layouts; each then registers the record (none under HeaderOnly).
    // The lines move the balance: closing += amount.
    void RegisterMoving(TBnkStrRecord *record);
    // The file's balance column: closing := `balance`.
    void RegisterClosing(TBnkStrRecord *record, long double balance);
    // As RegisterClosing; the first line's balance less its amount and charges is the opening.
    void RegisterOpeningClosing(TBnkStrRecord *record, long double balance);
    // The file's balance after the line, from its balance column: the statement's balances are
    // worked out of these once the file is read. A blank or unreadable cell keeps none.
    void KeepBalance(TBnkStrRecord *record, const QString &text);
    void KeepBalance(TBnkStrRecord *record, long double balance, bool readable);
    // The column header line: the body begins, and a reader that loads only the header stops.
    TStep BeginBody();

    TCsvStreamBase &Reader;
    QStringList Lines;
    int LineIndex = 0;
    bool Body = false;
    bool FirstRow = true;
    TDaySequence Sequence;
};

class TCsvStreamBase : public TBankStreamBase {
public:
    TCsvStreamBase();
    bool IsRecognised() const override;
    bool LoadFromFile(const QString &fileName, QIODevice *stream) override;

protected:
    // Runs the parse routine of `code`; false when the reader has none for it.
    virtual bool Parse(int32_t code, const QStringList &lines) = 0;
    // The start of every parse routine: sets the valid flag (unless `setValid` is false) and
    // the empty statement period; false when the reader does not recognise the file.
    bool Begin(bool setValid = true);
};

class TFnbZaCsvStream : public TCsvStreamBase {
protected:
    bool Parse(int32_t code, const QStringList &lines) override;

private:
    void Parse24(TCsvParse &p);
    void Parse25(TCsvParse &p);
    void Parse26(TCsvParse &p);
    void Parse27(TCsvParse &p);
    void Parse28(TCsvParse &p);
    void Parse29(TCsvParse &p);
    void Parse30(TCsvParse &p);
    void Parse41(TCsvParse &p);
    void Parse54(TCsvParse &p);
};

class TSdtZaCsvStream : public TCsvStreamBase {
public:
    QDateTime ParseDate(const QString &text) override;

protected:
    bool Parse(int32_t code, const QStringList &lines) override;

private:
    void Parse10(TCsvParse &p);
    void Parse11(TCsvParse &p, bool closeEndsFile);
    void Parse13(TCsvParse &p);
    void Parse15(TCsvParse &p);
    void Parse17(TCsvParse &p);
};

class TNedBankZACsvStream : public TCsvStreamBase {
public:
    QDateTime ParseDate(const QString &text) override;

protected:
    bool Parse(int32_t code, const QStringList &lines) override;

private:
    void ParseEnquiry(TCsvParse &p, int32_t code);
};

class TAbsaZaCsvStream : public TCsvStreamBase {
public:
    QDateTime ParseDate(const QString &text) override;

protected:
    bool Parse(int32_t code, const QStringList &lines) override;

private:
    void Parse34(TCsvParse &p);
    void Parse35(TCsvParse &p);
    void Parse37(TCsvParse &p);
    void Parse39(TCsvParse &p);
};

class TNedNamCsvStream : public TCsvStreamBase {
public:
    QDateTime ParseDate(const QString &text) override;

protected:
    bool Parse(int32_t code, const QStringList &lines) override;
};

class TQvCapitecCsvStream : public TCsvStreamBase {
public:
    QDateTime ParseDate(const QString &text) override;

protected:
    bool Parse(int32_t code, const QStringList &lines) override;

private:
    void Parse49(TCsvParse &p);
    void Parse50(TCsvParse &p);
};

class TBidVestStream : public TCsvStreamBase {
public:
    QDateTime ParseDate(const QString &text) override;

protected:
    bool Parse(int32_t code, const QStringList &lines) override;
};

} // namespace tillora
