// The OFX and OFC statement reader and its tag scanner. OFX 1.x is SGML whose leaf tags are
// never closed, OFX 2.x is XML, OFC is the older SGML format; the scanner reads all three alike
// by collecting the leaves of a transaction into name/value pairs up to its closing tag.
#pragma once

#include "import/bnkstream.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace tillora {

// The leaves of one element as name/value pairs in file order. A value is the bank's text and
// nothing else: it is never searched for names, so no text inside it can stand for another leaf.
class TTagValues {
public:
    void Clear() { FItems.clear(); }
    void Append(const QString &name, const QString &value) { FItems.emplace_back(name, value); }
    // The first value of `name` (a transaction's own NAME comes before its payee's); null when
    // the element has no such leaf.
    QString Value(const QString &name) const;
    // Replaces the first value of `name`, or appends the pair.
    void Set(const QString &name, const QString &value);

private:
    std::vector<std::pair<QString, QString>> FItems;
};

// The text of a value with its character references read: the five named ones of XML and
// SGML ("&amp;", "&lt;", "&gt;", "&quot;", "&apos;") and numeric ones ("&#233;", "&#xE9;").
// Anything else that starts with "&" stays as written ("AT&T", "&nbsp;").
QString DecodeCharacterReferences(QStringView text);

// The value of a looked-up tag, with its conversions.
class TQvXmlTag {
public:
    TQvXmlTag(QString value, bool stdDateFormat, std::function<QString(const QString &)> strToDate)
        : FValue(std::move(value)), FStdDateFormat(stdDateFormat), FStrToDate(std::move(strToDate))
    {
    }
    const QString &Text() const { return FValue; }
    // The text as an OFX amount: a decimal number with a full stop, or with a comma where the
    // text has no full stop and the comma has one or two digits after it ("-530,86"), the form
    // of several banks; digits grouped in threes with a full stop for the decimals also read.
    // Empty when it reads into `value`; otherwise why it does not, for the user to read.
    QString AmountFault(long double *value) const;
    // The amount; 0 when AmountFault refuses it.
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
    // The collected pairs (after CollectElement), or the current tag's own.
    const TTagValues &Values() const;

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
    // Where the markup declaration, comment or CDATA section that starts at `at` ("<!") ends.
    qsizetype DeclarationEnd(qsizetype at) const;

    QString FSource;
    qsizetype FPos = 0;
    bool FActive = false;
    bool FEof = true;
    QString FTagName;
    QString FTagText;
    QString FTagAttributes;
    // After CollectElement, the element's leaves; before it, only the current tag is looked up.
    mutable TTagValues FValues;
    mutable bool FValuesMade = false;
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
    // One transaction as the file gives it, read once the account it belongs to is chosen.
    struct TLine {
        int Ordinal = 0; // in the file, counting every account's
        TTagValues Values;
        bool IdMade = false; // its FITID was made from the line, the file had none
        QString BankId;      // the BANKID of its statement
    };
    // The statements of one account in the file (several of one account read as one).
    struct TStatement {
        QString AcctId; // as the file writes it, trimmed; empty where it names none
        QString Number; // the account number the books know it by
        bool StartSeen = false;
        bool EndSeen = false;
        QDateTime Start;
        QDateTime End;
        bool BalanceSeen = false;
        long double Balance = 0;
        QStringList BalanceFaults; // why a ledger balance did not read
        std::vector<TLine> Lines;
    };

    enum class TScanEnd { Target, EndOfSource };
    TScanEnd ScanTo(const QString &target, bool *complete);
    TStatement &CurrentStatement();
    void SelectStatement(const QString &acctId);
    // The account a transaction names, where the file named none before it.
    void AdoptAccount(const QString &acctId);
    // Gives each account its number and lists them in StatementAccounts.
    void NumberAccounts();
    // The statement WantedAccount names (by ACCTID or number), the first when it is empty; -1
    // for a file without statements. A wanted account the file does not hold is an error.
    int ChosenStatement() const;
    TQvXmlTag LineTag(const TLine &line, const QString &name) const;
    // "Transaction 3 (FITID 0003, 2021-03-15, ACME)": the transaction as a warning names it.
    QString TransactionName(const TLine &line) const;

    TQvSaxParser FParser;
    QString FTransactionTag = QStringLiteral("STMTTRN");
    QIODevice *FStream = nullptr;
    std::vector<TStatement> FStatements;
    int FCurrent = -1;         // the statement being read
    bool FAccountSeen = false; // an ACCTID was met
    bool FInAvailableBalance = false;
    bool FClosingTagSeen = false;
    bool FIdMade = false; // the transaction's FITID was made from the line, the file had none
};

} // namespace tillora
