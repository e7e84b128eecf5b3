// The OFX and OFC statement reader and its tag scanner. OFX 1.x is SGML whose leaf tags are
// never closed, OFX 2.x is XML, OFC is the older SGML format; the scanner reads all three alike
// by collecting the leaves of a transaction into name/value pairs up to its closing tag.
#pragma once

#include "import/bnkstream.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace tillora {

// The value of a looked-up tag, with its conversions.
class TQvXmlTag {
public:
    TQvXmlTag(QString value, bool stdDateFormat, std::function<QString(const QString &)> strToDate)
        : FValue(std::move(value)), FStdDateFormat(stdDateFormat), FStrToDate(std::move(strToDate))
    {
    }
    const QString &Text() const { return FValue; }
    // The trimmed text as a decimal number with a full stop; 0 when it is not one.
    long double Amount() const;
    // OFX date-time text: the first 8 characters are year, month and day; 30 December 1899 when
    // they are not a date. With the day/month/year form: today when it is not a date.
    QDateTime Date() const;

private:
    QString FValue;
    bool FStdDateFormat;
    std::function<QString(const QString &)> FStrToDate;
};

class TQvSaxParser {
public:
    // The source: the text of the file (the reader decodes it first).
    void SetSource(QString text);
    // Activating reads up to and including the first tag.
    void SetActive(bool active);
    bool Active() const { return FActive; }

    void StartDocument();
    void Close();
    void First();
    // Reads the next tag; false at the end of the source.
    bool Next();
    void Prior() {}
    void Last();
    void ExcuteScripts();

    // Collects the leaves after the current tag as name/value pairs, up to the current tag's
    // closing tag (or, with IncompleteTag, up to and including the tag `name`). False when the
    // source ended before either was met.
    bool CollectElement(const QString &name);
    // The value of tag `name` among the collected pairs; the current tag when `name` is empty.
    TQvXmlTag Tag(const QString &name = QString()) const;
    // Sets (or adds) the pair of tag `name`.
    void SetTagValue(const QString &name, const QString &value);

    bool Eof() const { return FEof; }
    const QString &TagName() const { return FTagName; }
    const QString &TagText() const { return FTagText; }
    const QString &TagAttributes() const { return FTagAttributes; }

    bool IncompleteTag = false;
    QString ScriptTag;
    bool ClearLfCr = true;
    bool MachCase = true;
    bool StdDateFomat = false;
    std::function<void(const QString &name)> OnStartTag;
    std::function<QString(const QString &text)> OnStrToDate;
    std::function<void(const QString &text)> OnScript;
    std::function<void(const QString &text)> OnProcInstr;

private:
    bool ReadChar(QChar *c);
    void PutBack() { --FPos; }

    QString FSource;
    qsizetype FPos = 0;
    bool FActive = false;
    bool FEof = true;
    QString FTagName;
    QString FTagText;
    QString FTagAttributes;
    QString FPairs;
};

class TOfcStream : public TBankStreamBase {
public:
    TOfcStream();
    bool LoadFromFile(const QString &fileName, QIODevice *stream) override;
    void WriteOfcHeader() override;
    void WriteOfcFooter() override;

    // The id a record keeps: the bank's FITID as it is when it fits the 32 characters the books
    // store, a longer one folded to 32 (first 16, last 8, CRC-32 of the whole); empty when the
    // line has none, which asks for a generated id.
    static QString FoldedBankId(const QString &fitId);

private:
    enum class TScanEnd { Target, EndOfSource };
    TScanEnd ScanTo(const QString &target, bool *complete);
    void ReadAccountId(const QString &text);

    TQvSaxParser FParser;
    QString FTransactionTag = QStringLiteral("STMTTRN");
    QIODevice *FStream = nullptr;
    // The account of the statement being read; the reader's account is the first one met.
    QString FStatementAccount;
    bool FInAvailableBalance = false;
    bool FStartSeen = false;
    bool FEndSeen = false;
    bool FClosingTagSeen = false;
    bool FIdMade = false; // the transaction's FITID was made from the line, the file had none
};

} // namespace tillora
