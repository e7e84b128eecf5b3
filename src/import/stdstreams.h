// The readers of the statement formats banks share across borders: SWIFT MT940 and MT942,
// ISO 20022 camt.052, camt.053 and camt.054, and QIF. Each reads every statement of its file
// first, then hands out the lines of one account (the first, or WantedAccount) as records, the
// way the OFX reader does; balances stay as the file states them.
#pragma once

#include "import/bnkstream.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>
#include <vector>

namespace tillora {

// A line of a standard-format statement as its reader found it, in cents.
struct TStdLine {
    QDate Date;          // invalid when it did not read (Problem says why)
    QDate EffectiveDate; // the value date; the date itself where the file has no other
    int64_t Cents = 0;
    QString BankId; // the bank's own id of the line; empty where the file has none
    QString Description;
    int SourceLine = 0;
    QString SourceText;
    QString Problem;
};

// One statement of the file: an MT940 message, a camt Stmt/Rpt/Ntfctn, a QIF money section.
struct TStdStatement {
    QString Name;
    QString Account; // as the file writes it
    QString Currency;
    bool HasOpening = false, HasClosing = false;
    int64_t Opening = 0, Closing = 0;
    std::vector<TStdLine> Lines;
};

class TStandardStream : public TBankStreamBase {
public:
    bool IsRecognised() const override { return Valid; }

protected:
    // Hands out the statements of the wanted account (the first account when none is named) as
    // records, lists the file's accounts in StatementAccounts and each statement read in
    // StatementSpans. A wanted account the file does not hold is an error. Account numbers
    // are compared without their blanks; names (`accountNumbers` false) as written.
    void Publish(const std::vector<TStdStatement> &statements, bool accountNumbers = true);
    // The file's text: in WantedEncoding when the user named one, else UTF-8 when the bytes
    // are UTF-8 (a byte-order mark dropped), else `fallback` (ISO-8859-1 or Windows-1252).
    QString DecodeText(const QByteArray &bytes, QLatin1StringView fallback);
};

class TSwiftMtStream : public TStandardStream {
public:
    bool LoadFromFile(const QString &fileName, QIODevice *stream) override;
};

class TCamtStream : public TStandardStream {
public:
    bool LoadFromFile(const QString &fileName, QIODevice *stream) override;
};

class TQifStream : public TStandardStream {
public:
    bool LoadFromFile(const QString &fileName, QIODevice *stream) override;
};

// The standard layout the bytes of a file are written in (MT940, MT942, camt.052/053/054,
// QIF); LayoutUnknown when they are none of them. Only the head of the file is looked at.
int32_t StandardContentScan(const QByteArray &bytes);

// `bytes` in the encoding called `name` (any name the system's converters know, "CP852",
// "ISO-8859-2", "Windows-1252"...); an unknown name is a TImportError.
QString DecodeNamedEncoding(const QByteArray &bytes, const QString &name);

// Decimal text ("1234,5", "0001,50", "9,", "500") as cents: the digits with at most one
// `decimalMark`; a third decimal is refused unless it is 0. False with `fault` set when the text is
// not such a number.
bool DecimalTextCents(QStringView text, QChar decimalMark, int64_t *cents, QString *fault);

} // namespace tillora
