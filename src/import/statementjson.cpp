/*
 * Turns bank statements into indented JSON, either one reader's statement or a list of the
 * statements in a file. A small writer appends values to one shared string, and an object helper
 * adds keys, separators and indents around them. Neither checks the nesting, so calls must follow
 * the order of the text: a key, its one value, and a close at the end. When the output goes to a
 * stream, the string is emptied into it between records once it reaches 65,536 characters, and a
 * last flush sends the rest. For a whole file, the loader runs again for further accounts and the
 * parts are merged by ordinal.
 */
#include "import/statementjson.h"

#include "import/bnkstream.h"

#include "core/errors.h"
#include "import/strhelpers.h"

#include <QLocale>

#include <algorithm>
#include <memory>
#include <QTextStream>

namespace tillora {

namespace {

// The text is written straight into one buffer: a statement of 100,000 lines is some 55
// million characters, and building every field and every record as a string of its own cost
// more than reading the file.
class TJsonWriter {
public:
    explicit TJsonWriter(QString &out) : FOut(out) {}

    // Nothing is escaped here, so this is for punctuation and fixed words; statement data goes
    // through Text.
    void Raw(QLatin1StringView text) { FOut.append(text); }
    void Raw(QChar c) { FOut.append(c); }

    // A list of texts on one line: ["a", "b"].
    void TextList(const QStringList &texts)
    {
        FOut.append(u'[');
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (i > 0)
                FOut.append(QLatin1StringView(", "));
            Text(texts.at(i));
        }
        FOut.append(u']');
    }

    // Copies stretches of ordinary characters in one go and breaks only at those that need an
    // escape. `plain` marks where the stretch not yet copied begins: for a"b the quote at 1 first
    // writes a, sets plain to 2 and adds \", and b follows after the loop.
    void Text(QStringView text)
    {
        FOut.append(u'"');
        qsizetype plain = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            // JSON requires escapes for just these; letters beyond ASCII are written as they are.
            if (c >= 0x20 && c != u'"' && c != u'\\')
                continue;
            FOut.append(text.mid(plain, i - plain));
            plain = i + 1;
            switch (c) {
            case '"':
                FOut.append(QLatin1String("\\\""));
                break;
            case '\\':
                FOut.append(QLatin1String("\\\\"));
                break;
            case '\n':
                FOut.append(QLatin1String("\\n"));
                break;
            case '\r':
                FOut.append(QLatin1String("\\r"));
                break;
            case '\t':
                FOut.append(QLatin1String("\\t"));
                break;
            default: {
                static const char hex[] = "0123456789abcdef";
                const char escape[] = {'\\', 'u', '0', '0', hex[(c >> 4) & 15], hex[c & 15]};
                FOut.append(QLatin1StringView(escape, 6));
            }
            }
        }
        // Writes what follows the last escape, which is the whole text if there was none.
        FOut.append(text.mid(plain));
        FOut.append(u'"');
    }

    // The amount as the double the books would store, in its shortest exact decimal form.
    void Number(long double value)
    {
        // Narrowing first makes the shortest form possible: 12.30 is written as 12.3, without the
        // stray digits of a long double. QString::number uses a decimal point in every locale, as
        // JSON needs.
        const double d = static_cast<double>(value);
        if (d == 0)
            FOut.append(u'0'); // as Qt writes both zeros
        else
            FOut.append(QString::number(d, 'g', QLocale::FloatingPointShortest));
    }

    void Integer(int32_t value)
    {
        // Enough for the ten digits of the largest magnitude; the sign is appended separately.
        char digits[12];
        int n = 0;
        // Negated as unsigned because -2147483648 has no positive int32_t counterpart; here it
        // gives 2147483648.
        uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
        // The body runs at least once, so that 0 yields a digit. Digits come out lowest first and
        // are written in reverse below.
        do {
            digits[n++] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (value < 0)
            FOut.append(u'-');
        while (n > 0)
            FOut.append(QLatin1Char(digits[--n]));
    }

    void Bool(bool value) { Raw(value ? QLatin1StringView("true") : QLatin1StringView("false")); }

    // YYYY-MM-DD, with THH:MM:SS when the time is not midnight.
    void Date(const QDateTime &value)
    {
        const QDate date = value.date();
        const QTime time = value.time();
        // The quick path below writes four-digit years and needs valid parts, so everything else
        // is left to Qt.
        if (!date.isValid() || date.year() < 1 || date.year() > 9999 || !time.isValid()) {
            // What Qt writes for the dates no statement holds.
            QString text = date.toString(Qt::ISODate);
            if (time != QTime(0, 0))
                text += u'T' + time.toString(QStringLiteral("HH:mm:ss"));
            Text(text);
            return;
        }
        // Exactly fits the longest form, 19 characters of date and time plus two quotes. There is
        // no terminator, so the length is passed along.
        char text[21] = {'"'};
        int n = 1;
        const auto two = [&](int v) {
            text[n++] = char('0' + v / 10);
            text[n++] = char('0' + v % 10);
        };
        // The year goes out as two pairs: 2024 becomes 20 and 24, and year 7 becomes 00 and 07.
        two(date.year() / 100);
        two(date.year() % 100);
        text[n++] = '-';
        two(date.month());
        text[n++] = '-';
        two(date.day());
        if (time != QTime(0, 0)) {
            text[n++] = 'T';
            two(time.hour());
            text[n++] = ':';
            two(time.minute());
            text[n++] = ':';
            two(time.second());
        }
        text[n++] = '"';
        FOut.append(QLatin1StringView(text, n));
    }

private:
    // Held by reference, with no position remembered, so a flush may empty the string between two
    // calls. The string must outlive the writer.
    QString &FOut;
};

// One object's members, each on its own line under the object's indent.
class TJsonObject {
public:
    TJsonObject(TJsonWriter &w, QLatin1StringView indent) : W(w), FIndent(indent) {}
    // Writes the separator before the key, so no comma trails after the last member. The caller
    // must write one value to the returned writer before asking for the next key.
    TJsonWriter &Key(QLatin1StringView key)
    {
        // The opening brace comes with the first key, so an object needs at least one key before
        // Close.
        W.Raw(FFirst ? QLatin1StringView("{\n") : QLatin1StringView(",\n"));
        FFirst = false;
        W.Raw(FIndent);
        W.Raw(QLatin1StringView("  \""));
        // Written without escaping; keys must hold no quotes, backslashes or control characters.
        W.Raw(key);
        W.Raw(QLatin1StringView("\": "));
        return W;
    }
    // Has to be called explicitly, as no destructor does it. No line break follows the brace, so
    // the caller can add a comma or a bracket.
    void Close()
    {
        W.Raw(u'\n');
        W.Raw(FIndent);
        W.Raw(u'}');
    }

    TJsonWriter &W;

private:
    QLatin1StringView FIndent;
    bool FFirst = true;
};

// The record as GetRecord hands it out: `accountNo` is the reader's account number as every
// record carries it.
void RecordJson(TJsonWriter &w, const TBnkStrRecord &r, const QString &accountNo,
                QLatin1StringView indent = QLatin1StringView("    "))
{
    // Members appear in the output in the order of these calls. The account number is passed in
    // because it comes from the reader, not from the record.
    TJsonObject o(w, indent);
    o.Key(QLatin1StringView("AccountNo")).Text(accountNo);
    o.Key(QLatin1StringView("TransId")).Text(r.TransId.Text());
    o.Key(QLatin1StringView("BankId")).Bool(r.BankId);
    o.Key(QLatin1StringView("DupOrdinal")).Integer(r.DupOrdinal);
    o.Key(QLatin1StringView("Amount")).Number(r.Amount);
    o.Key(QLatin1StringView("Charges")).Number(r.Charges);
    o.Key(QLatin1StringView("Balance")).Number(r.Balance);
    o.Key(QLatin1StringView("TransDate")).Date(r.TransDate);
    o.Key(QLatin1StringView("EffectiveDate")).Date(r.EffectiveDate);
    o.Key(QLatin1StringView("Description")).Text(r.Description.Text());
    o.Key(QLatin1StringView("ExtraText")).Text(r.ExtraText.Text());
    o.Key(QLatin1StringView("TypeCode")).Integer(r.TypeCode);
    o.Key(QLatin1StringView("TransType")).Integer(r.TransType);
    o.Key(QLatin1StringView("AllocAccount")).Text(r.AllocAccount.Text());
    o.Key(QLatin1StringView("AllocGcs")).Text(r.AllocGcs.Text());
    o.Key(QLatin1StringView("AllocTax")).Text(r.AllocTax.Text());
    o.Key(QLatin1StringView("Reference")).Text(r.Reference.Text());
    o.Key(QLatin1StringView("DiscountAmount")).Number(r.DiscountAmount);
    o.Key(QLatin1StringView("DiscountTax")).Text(r.DiscountTax.Text());
    o.Key(QLatin1StringView("CostCode")).Text(r.CostCode.Text());
    o.Close();
}

// Writes the statement into `out`, handing it to `flush` whenever it has grown past a chunk
// (when a flush is given), so that a large statement need not be held as text all at once.
template <typename TFlush>
void WriteJson(int32_t layout, const TBankStreamBase &reader, QString &out, const TFlush &flush)
{
    // Counted in characters. The size is tested after whole records, so the buffer may exceed this
    // by part of a record.
    constexpr qsizetype chunk = 1 << 16;
    TJsonWriter w(out);
    // Whether a comma is due is remembered in the object and not read from the text, so emptying
    // `out` midway does no harm.
    TJsonObject o(w, QLatin1StringView(""));
    o.Key(QLatin1StringView("layout")).Integer(layout);
    o.Key(QLatin1StringView("account")).Text(reader.AccountNumber());
    o.Key(QLatin1StringView("recognised")).Bool(reader.IsRecognised());
    o.Key(QLatin1StringView("openingBalance")).Number(reader.OpeningBalance);
    o.Key(QLatin1StringView("closingBalance")).Number(reader.ClosingBalance);
    o.Key(QLatin1StringView("startDate")).Date(reader.StartDate);
    o.Key(QLatin1StringView("endDate")).Date(reader.EndDate);
    // Only a file of several accounts lists them: its other accounts can be read by number.
    if (reader.StatementAccounts.size() > 1)
        o.Key(QLatin1StringView("statementAccounts")).TextList(reader.StatementAccounts);
    if (!reader.Warnings.isEmpty())
        o.Key(QLatin1StringView("warnings")).TextList(reader.Warnings);
    const int count = reader.GetCount();
    o.Key(QLatin1StringView("records"));
    if (count == 0) {
        w.Raw(QLatin1StringView("[]"));
    } else {
        // What GetRecord puts into every record's AccountNo.
        const TCappedText<20> accountNo(TrimControl(reader.AccountNumber()));
        w.Raw(u'[');
        for (int i = 0; i < count; ++i) {
            w.Raw(i == 0 ? QLatin1StringView("\n    ") : QLatin1StringView(",\n    "));
            RecordJson(w, reader.Records.Item(i), accountNo.Text());
            // By now the record is complete, and the next one starts with its own separator.
            if (out.size() >= chunk)
                flush();
        }
        // Two spaces bring the bracket in line with the "records" key.
        w.Raw(QLatin1StringView("\n  ]"));
    }
    o.Close();
    w.Raw(u'\n');
}

// One statement of a file: the reader's whole statement (`span` -1), or the one span of it.
struct TStatementPart {
    // The sort key that places this part among those of all readers.
    int Ordinal = 0;
    // Not owned; the reader must outlive the part.
    const TBankStreamBase *Reader = nullptr;
    // Both an index into the reader's StatementSpans and the value its records carry in Statement.
    int Span = -1;
};

// Writes null for a balance that was not stated, which keeps it distinct from a stated balance of
// 0. The key must already be written: callers pass the writer that Key returns.
void WriteBalance(TJsonWriter &w, bool stated, long double value)
{
    if (stated)
        w.Number(value);
    else
        w.Raw(QLatin1StringView("null"));
}

// Writes one element of the "statements" list. A span supplies its own account, currency and
// balances, while its records are picked out of the reader's full list.
template <typename TFlush>
void WriteStatementPart(TJsonWriter &w, const TStatementPart &part, QString &out, const TFlush &flush)
{
    constexpr qsizetype chunk = 1 << 16;
    const TBankStreamBase &reader = *part.Reader;
    TJsonObject o(w, QLatin1StringView("    "));
    if (part.Span >= 0) {
        const TStatementSpan &span = reader.StatementSpans[size_t(part.Span)];
        o.Key(QLatin1StringView("account")).Text(span.Account);
        o.Key(QLatin1StringView("currency")).Text(span.Currency);
        WriteBalance(o.Key(QLatin1StringView("openingBalance")), span.HasOpening, span.Opening);
        WriteBalance(o.Key(QLatin1StringView("closingBalance")), span.HasClosing, span.Closing);
    } else {
        // The national layouts have no word for "no balance": a file without a balance column
        // and without stated balances has none.
        bool stated = reader.HasOpeningBalance || reader.HasClosingBalance || reader.OpeningBalance != 0
            || reader.ClosingBalance != 0;
        // Looks through the records only while nothing has settled the question. One record with a
        // balance is enough for both figures to be written as numbers, even if they are 0.
        for (int i = 0; i < reader.GetCount() && !stated; ++i)
            stated = reader.Records.Item(i).HasBalance;
        o.Key(QLatin1StringView("account")).Text(reader.AccountNumber());
        o.Key(QLatin1StringView("currency")).Text(reader.Currency);
        WriteBalance(o.Key(QLatin1StringView("openingBalance")), stated, reader.OpeningBalance);
        WriteBalance(o.Key(QLatin1StringView("closingBalance")), stated, reader.ClosingBalance);
    }
    o.Key(QLatin1StringView("records")).Raw(u'[');
    // Built once before the loop, as it is the same for every record of the reader, whatever
    // account the span names.
    const TCappedText<20> accountNo(TrimControl(reader.AccountNumber()));
    // The index cannot decide about the comma: if records 0 and 1 belong to another span, the
    // first one written here is record 2.
    bool first = true;
    for (int i = 0; i < reader.GetCount(); ++i) {
        const TBnkStrRecord &r = reader.Records.Item(i);
        // Each span goes through all records of its reader, so they need not be grouped by
        // statement.
        if (part.Span >= 0 && r.Statement != part.Span)
            continue;
        w.Raw(first ? QLatin1StringView("\n      ") : QLatin1StringView(",\n      "));
        first = false;
        RecordJson(w, r, accountNo.Text(), QLatin1StringView("      "));
        if (out.size() >= chunk)
            flush();
    }
    // If no record was written, the bracket closes at once and the list reads [].
    w.Raw(first ? QLatin1StringView("]") : QLatin1StringView("\n    ]"));
    o.Close();
}

} // namespace

void WriteStatementsJson(int32_t layout, const std::vector<const TBankStreamBase *> &readers, QTextStream &stream)
{
    std::vector<TStatementPart> parts;
    for (size_t k = 0; k < readers.size(); ++k) {
        const TBankStreamBase *reader = readers[k];
        // A reader without spans counts as one statement, with its place among the readers as the
        // ordinal. Otherwise each span becomes a part with its own ordinal.
        if (reader->StatementSpans.empty())
            parts.push_back(TStatementPart{int(k), reader, -1});
        for (size_t s = 0; s < reader->StatementSpans.size(); ++s)
            parts.push_back(TStatementPart{reader->StatementSpans[s].Ordinal, reader, int(s)});
    }
    // Spans of different readers can interleave: ordinals 0 and 2 from one reader and 1 from
    // another come out as 0, 1, 2. The sort is stable, so equal ordinals keep the order of the
    // readers and their spans.
    std::stable_sort(parts.begin(), parts.end(), [](const auto &a, const auto &b) { return a.Ordinal < b.Ordinal; });

    QString out;
    out.reserve((1 << 16) + 1024);
    // The writer refers to the same string, so it carries on in the emptied buffer.
    const auto flush = [&] {
        stream << out;
        out.clear();
    };
    TJsonWriter w(out);
    TJsonObject o(w, QLatin1StringView(""));
    o.Key(QLatin1StringView("layout")).Integer(layout);
    o.Key(QLatin1StringView("statements")).Raw(u'[');
    for (size_t i = 0; i < parts.size(); ++i) {
        w.Raw(i == 0 ? QLatin1StringView("\n    ") : QLatin1StringView(",\n    "));
        WriteStatementPart(w, parts[i], out, flush);
    }
    w.Raw(parts.empty() ? QLatin1StringView("]") : QLatin1StringView("\n  ]"));
    o.Close();
    w.Raw(u'\n');
    // Sends what is left since the last full chunk; for short output that is the entire text.
    flush();
}

void WriteFileStatementsJson(const QString &fileName, int32_t layout, const QString &encoding, TDateOrder order,
                             QTextStream &stream, QStringList *warnings, QString *encodingUsed)
{
    std::vector<std::unique_ptr<TBnkImport>> loads;
    // Starts with a single entry that names no account; the first load then tells which others
    // there are.
    QStringList accounts{QString()};
    // The size is read again on every turn because the first turn may lengthen the list. An index
    // also stays valid when the list grows, which an iterator might not.
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        auto import = std::make_unique<TBnkImport>();
        import->WantedAccount = accounts.at(i);
        import->WantedEncoding = encoding;
        import->WantedDateOrder = order;
        import->LoadFromFile(fileName, layout);
        if (!import->Reader())
            throw TImportError(QStringLiteral("No reader reads statement layout %1").arg(layout), fileName);
        // Further accounts come from the first load alone. With A, B and C listed, A is left out
        // as covered by that load, so B and C are added and three loads are made.
        if (i == 0 && import->Reader()->StatementAccounts.size() > 1)
            accounts += import->Reader()->StatementAccounts.mid(1);
        // The loads own the readers, so they are kept until the output has been written.
        loads.push_back(std::move(import));
    }
    std::vector<const TBankStreamBase *> readers;
    for (const auto &import : loads) {
        readers.push_back(import->Reader());
        // Each load may repeat the same warning, so a text already in the list is not added again.
        for (const QString &warning : import->Reader()->Warnings)
            // Every statement is written: the warning that others were left out is not true here.
            if (warnings && !warnings->contains(warning)
                && (loads.size() == 1 || !warning.startsWith(QLatin1String("The file also holds statements"))))
                warnings->append(warning);
    }
    // At least one load has succeeded by now, so front exists; the first one speaks for the file.
    if (encodingUsed)
        *encodingUsed = readers.front()->Encoding;
    WriteStatementsJson(layout, readers, stream);
}

QString StatementToJson(int32_t layout, const TBankStreamBase &reader)
{
    // Keeps the whole text in memory: the flush passed on does nothing, so the string is never
    // emptied. The reservation is an estimate, 6,600 characters for ten records, and the string
    // grows if it falls short.
    QString out;
    // Some 560 characters a record.
    out.reserve(600 + qsizetype(reader.GetCount()) * 600);
    WriteJson(layout, reader, out, [] {});
    return out;
}

void WriteStatementJson(int32_t layout, const TBankStreamBase &reader, QTextStream &stream)
{
    QString out;
    out.reserve((1 << 16) + 1024);
    const auto flush = [&] {
        stream << out;
        out.clear();
    };
    WriteJson(layout, reader, out, flush);
    // WriteJson flushes only after records that fill a chunk, so the end of the text is still in
    // `out` and would be lost without this call.
    flush();
}

} // namespace tillora
