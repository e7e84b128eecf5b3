/*
 * Parses report template text into a tree of nodes and writes that tree out again with a report's
 * values filled in. TReportTemplate::Parse cuts the text at its section marks and passes each
 * section except the style to ParseNodes, which builds the nodes and has TExprParser read the
 * tags. ExpandSection later walks the nodes: Write copies plain text, Evaluate and Lookup find
 * values, Format shapes them, and WriteRows repeats a block for each data row. TEvalState carries
 * the scope, the current row and the current group through that walk. Syntax errors throw
 * TTilloraError while parsing, but an unknown function throws only when it is evaluated.
 */
#include "report/reporttemplate.h"

#include "core/errors.h"
#include "core/globals.h"
#include "core/programfolders.h"
#include "store/dbquery.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <array>

namespace tillora {

// ---- expressions ----

struct TExprNode {
    // The kind decides which fields count: a literal uses Value, a name uses Name, and a call uses
    // Name with Args. Literal is the default, so ParsePrimary sets just Value for quotes and
    // numbers.
    enum TKind { ELiteral, EName, ECall };
    TKind Kind = ELiteral;
    QString Name;
    QVariant Value;
    std::vector<TExprNode> Args;
    QString Format; // "money", "date", "int" or empty
};

// A node owns its children, so dropping the top-level list frees the whole tree. Text is the
// default kind, which lets ParseNodes make a text node by filling in Text alone.
struct TTemplateNode {
    enum TKind { NText, NExpr, NBlock };
    TKind Kind = NText;
    QString Text; // the text, or the block's name
    QString Arg;  // a block's argument (the group field)
    TExprNode Expression;
    std::vector<std::unique_ptr<TTemplateNode>> Children;
};

namespace {

// Recursive descent over the inside of one tag. There are no operators: an expression is a quote,
// a number, a name or a call, whose arguments are expressions again, as in ABS(ROUND(-1.5)).
class TExprParser {
public:
    explicit TExprParser(const QString &text) : FText(text) {}

    // Reads one expression and at most one format after a bar: "Amount | money" gives the name
    // Amount with the format money. The format is set on the outermost node alone, so arguments
    // have none. Whatever follows fails, so "a b" or a second bar is an error instead of being
    // dropped silently.
    TExprNode ParseWhole()
    {
        TExprNode node = ParsePrimary();
        SkipBlanks();
        if (Peek() == QLatin1Char('|')) {
            ++FPos;
            node.Format = ParseName().toLower();
        }
        SkipBlanks();
        if (FPos != FText.size())
            Fail(QStringLiteral("unexpected text"));
        return node;
    }

private:
    // Returns a null character at the end of the text, which matches none of the characters tested
    // for, so callers need no bounds check of their own.
    QChar Peek() const { return FPos < FText.size() ? FText.at(FPos) : QChar(); }
    void SkipBlanks()
    {
        while (FPos < FText.size() && FText.at(FPos).isSpace())
            ++FPos;
    }
    [[noreturn]] void Fail(const QString &why) const
    {
        throw TTilloraError(QStringLiteral("Report template: %1 in {{%2}}").arg(why, FText));
    }
    QString ParseName()
    {
        SkipBlanks();
        const int start = FPos;
        while (FPos < FText.size() && (FText.at(FPos).isLetterOrNumber() || FText.at(FPos) == QLatin1Char('_')))
            ++FPos;
        if (start == FPos)
            Fail(QStringLiteral("a name is missing"));
        return FText.mid(start, FPos - start);
    }
    // Each path either moves FPos past what it read or throws, and on return FPos stands just
    // behind the expression. The callers continue from there.
    TExprNode ParsePrimary()
    {
        SkipBlanks();
        TExprNode node;
        const QChar c = Peek();
        // The text runs to the next quote of the same sort and there is no escape character, so
        // text holding one sort of quote has to be written between the other sort.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = FText.indexOf(c, FPos + 1);
            if (end < 0)
                Fail(QStringLiteral("a quote is not closed"));
            node.Value = FText.mid(FPos + 1, end - FPos - 1);
            FPos = end + 1;
            return node;
        }
        if (c.isDigit() || c == QLatin1Char('-')) {
            const int start = FPos++;
            while (FPos < FText.size() && (FText.at(FPos).isDigit() || FText.at(FPos) == QLatin1Char('.')))
                ++FPos;
            const QString number = FText.mid(start, FPos - start);
            // The point decides the type, and the type matters later: with the money format a
            // whole number is read as cents, so 12 prints as 0.12 while 12.5 prints as 12.50.
            if (number.contains(QLatin1Char('.')))
                node.Value = number.toDouble();
            else
                node.Value = number.toLongLong();
            return node;
        }
        node.Name = ParseName();
        SkipBlanks();
        if (Peek() != QLatin1Char('(')) {
            node.Kind = TExprNode::EName;
            return node;
        }
        node.Kind = TExprNode::ECall;
        // Call compares names in capitals, so function names work in any case. Plain names keep
        // their spelling because Lookup tries the exact one first.
        node.Name = node.Name.toUpper();
        ++FPos;
        SkipBlanks();
        // Empty brackets are dealt with before the loop, which expects an argument on every turn.
        // After a comma one must follow too, so "F(a,)" fails with a missing name.
        if (Peek() == QLatin1Char(')')) {
            ++FPos;
            return node;
        }
        for (;;) {
            node.Args.push_back(ParsePrimary());
            SkipBlanks();
            if (Peek() == QLatin1Char(',')) {
                ++FPos;
                continue;
            }
            if (Peek() == QLatin1Char(')')) {
                ++FPos;
                return node;
            }
            Fail(QStringLiteral("a \")\" is missing"));
        }
    }

    // A reference, not a copy: the string given to the constructor must outlive the parser.
    const QString &FText;
    int FPos = 0;
};

// ---- sections ----

using TNodes = std::vector<std::unique_ptr<TTemplateNode>>;

// Parses `text` from `pos` up to the close of block `closing` (none at top level).
void ParseNodes(const QString &text, int &pos, const QString &closing, TNodes &out)
{
    // The position is shared with the nested calls, so a block's parent goes on right after its
    // close tag. In "A{{#rows}}B{{/rows}}C" the outer call stores A and moves to 10, the inner
    // call stores B and returns at 20, and the outer call then stores C as the tail.
    while (pos < text.size()) {
        const int open = text.indexOf(QLatin1String("{{"), pos);
        if (open < 0)
            break;
        if (open > pos) {
            auto node = std::make_unique<TTemplateNode>();
            node->Text = text.mid(pos, open - pos);
            out.push_back(std::move(node));
        }
        const int close = text.indexOf(QLatin1String("}}"), open + 2);
        if (close < 0)
            throw TTilloraError(QStringLiteral("Report template: \"{{\" without \"}}\""));
        const QString tag = text.mid(open + 2, close - open - 2).trimmed();
        pos = close + 2;
        // A close tag must name the innermost open block, in any case, so blocks cannot overlap.
        // This return is the normal end of a nested call.
        if (tag.startsWith(QLatin1Char('/'))) {
            if (tag.mid(1).trimmed().compare(closing, Qt::CaseInsensitive) != 0)
                throw TTilloraError(QStringLiteral("Report template: {{%1}} closes no open block").arg(tag));
            return;
        }
        auto node = std::make_unique<TTemplateNode>();
        if (tag.startsWith(QLatin1Char('#'))) {
            node->Kind = TTemplateNode::NBlock;
            const QStringList words = tag.mid(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            node->Text = words.value(0).toLower();
            node->Arg = words.value(1);
            ParseNodes(text, pos, node->Text, node->Children);
        } else {
            node->Kind = TTemplateNode::NExpr;
            node->Expression = TExprParser(tag).ParseWhole();
        }
        out.push_back(std::move(node));
    }
    // A closed block has already returned from inside the loop, so coming here with a block name
    // means the text ran out first.
    if (!closing.isEmpty())
        throw TTilloraError(QStringLiteral("Report template: {{#%1}} is not closed").arg(closing));
    if (pos < text.size()) {
        auto node = std::make_unique<TTemplateNode>();
        node->Text = text.mid(pos);
        out.push_back(std::move(node));
        pos = text.size();
    }
}

// ---- evaluation ----

struct TEvalState {
    // References and pointers into the caller's objects: a state lives on the stack for one walk
    // and must not be kept.
    const TTemplateScope &Scope;
    // Null outside a rows block; Lookup then sees just the report's variables and the page
    // numbers.
    const QVariantMap *Row = nullptr;
    // Set for a group footer alone, so GROUPSUM and GROUPCOUNT give 0 in headers and lines.
    const QList<QVariantMap> *Group = nullptr;
    // Names a template writes in another case than the rows' columns, with the column each
    // was found as: the rows of a report share their columns, so a name is searched for once.
    QHash<QString, QString> *RowNames = nullptr;
};

// The order settles clashes: an exact column of the row, an exact variable, the page numbers, then
// a column and last a variable in any case. A variable spelled exactly like the name therefore
// wins over a column that differs in case. A name found nowhere gives an invalid value, which
// prints as nothing, not an error.
QVariant Lookup(const TEvalState &st, const QString &name)
{
    if (st.Row) {
        const auto it = st.Row->constFind(name);
        if (it != st.Row->constEnd())
            return *it;
    }
    const TReportData &d = *st.Scope.Data;
    const auto it = d.Variables.constFind(name);
    if (it != d.Variables.constEnd())
        return *it;
    if (name == QLatin1String("PAGE"))
        return st.Scope.Page;
    if (name == QLatin1String("PAGES"))
        return st.Scope.Pages;
    // Column names are compared as the books give them, in any case.
    if (st.Row) {
        // The remembered spelling is checked against this row as well; if the row lacks that
        // column, the search below runs as if nothing were known.
        if (st.RowNames) {
            if (const auto known = st.RowNames->constFind(name); known != st.RowNames->constEnd())
                if (const auto it = st.Row->constFind(*known); it != st.Row->constEnd())
                    return *it;
        }
        for (auto i = st.Row->constBegin(); i != st.Row->constEnd(); ++i)
            if (i.key().compare(name, Qt::CaseInsensitive) == 0) {
                if (st.RowNames)
                    st.RowNames->insert(name, i.key());
                return i.value();
            }
    }
    for (auto i = d.Variables.constBegin(); i != d.Variables.constEnd(); ++i)
        if (i.key().compare(name, Qt::CaseInsensitive) == 0)
            return i.value();
    return {};
}

// Tells amounts held as whole cents from fractional values, which Format multiplies by 100 for
// money and Call rounds.
bool IsWhole(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::ULongLong || t == QMetaType::UInt;
}

QVariant Evaluate(const TExprNode &e, const TEvalState &st);

// Adds in whole numbers, so cents gather no rounding error. A row without the field adds 0.
qint64 SumOf(const QList<QVariantMap> &rows, const QString &field)
{
    qint64 sum = 0;
    for (const QVariantMap &row : rows)
        sum += row.value(field).toLongLong();
    return sum;
}

QVariant Call(const TExprNode &e, const TEvalState &st)
{
    // Arguments are evaluated on demand, and a missing one counts as an invalid value, so ABS
    // without an argument gives 0.
    auto arg = [&](size_t i) { return i < e.Args.size() ? Evaluate(e.Args[i], st) : QVariant(); };
    const QString &f = e.Name;
    if (f == QLatin1String("ABS")) {
        const QVariant v = arg(0);
        if (IsWhole(v))
            return qint64(std::llabs(v.toLongLong()));
        return std::fabs(v.toDouble());
    }
    if (f == QLatin1String("ROUND")) {
        const QVariant v = arg(0);
        if (IsWhole(v))
            return v;
        // Half away from zero to two decimals, through whole hundredths.
        const double x = v.toDouble() * 100.0;
        // For example 2.125 becomes 212.5, then 213, then 2.13, and -2.125 becomes -2.13.
        return double(std::llround(x)) / 100.0;
    }
    if (f == QLatin1String("GETDAYDATE")) {
        const QVariant v = arg(0);
        QDate d = v.toDate();
        // Values may arrive as text with a time behind the date; the first ten characters are then
        // read as an ISO date, so "2024-03-05 10:20" gives "05".
        if (!d.isValid())
            d = QDate::fromString(v.toString().left(10), Qt::ISODate);
        return d.isValid() ? QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0')) : QString();
    }
    if (f == QLatin1String("GETBANKNAME"))
        return Lookup(st, QStringLiteral("BankName"));
    if (f == QLatin1String("GETCASHBOOK"))
        return Lookup(st, QStringLiteral("CashBook"));
    // The argument is taken as a column name and not evaluated; evaluating it would give the value
    // in the current row instead of the field to add up.
    if (f == QLatin1String("SUM"))
        return SumOf(st.Scope.Data->Rows, e.Args.empty() ? QString() : e.Args[0].Name);
    if (f == QLatin1String("GROUPSUM"))
        return st.Group ? SumOf(*st.Group, e.Args.empty() ? QString() : e.Args[0].Name) : qint64(0);
    if (f == QLatin1String("GROUPCOUNT"))
        return qint64(st.Group ? st.Group->size() : 0);
    if (f == QLatin1String("COUNT"))
        return qint64(st.Scope.Data->Rows.size());
    // Reached during expansion, not parsing: a misspelled function in a rows block goes unnoticed
    // until the report has a row. CHART has no branch above because Write handles it.
    throw TTilloraError(QStringLiteral("Report template: unknown function %1").arg(f));
}

QVariant Evaluate(const TExprNode &e, const TEvalState &st)
{
    switch (e.Kind) {
    case TExprNode::ELiteral:
        return e.Value;
    case TExprNode::EName:
        // The functions without arguments may be written without their brackets.
        if (e.Name.compare(QLatin1String("GETBANKNAME"), Qt::CaseInsensitive) == 0)
            return Lookup(st, QStringLiteral("BankName"));
        if (e.Name.compare(QLatin1String("GETCASHBOOK"), Qt::CaseInsensitive) == 0)
            return Lookup(st, QStringLiteral("CashBook"));
        return Lookup(st, e.Name);
    case TExprNode::ECall:
        return Call(e, st);
    }
    return {};
}

QString DateDisplay(const QDate &d)
{
    if (!d.isValid())
        return QString();
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day);
    const TProcessFormat &format = ProcessFormat();
    // The code below writes exactly four year digits, so other years go through Qt's own
    // formatting.
    if (year < 1000 || year > 9999)
        return d.toString(format.ShortDateFormat());
    // The books' short date format written out by hand: a listing prints a date on every line.
    const char16_t sep = format.DateSeparator.unicode();
    // Each digit is cut out by division: 5 March 2024 with "-" as separator becomes "2024-03-05"
    // when DateYmd is set and "05-03-2024" otherwise.
    const char16_t dd[2] = {char16_t(u'0' + day / 10), char16_t(u'0' + day % 10)};
    const char16_t mm[2] = {char16_t(u'0' + month / 10), char16_t(u'0' + month % 10)};
    const char16_t yyyy[4] = {char16_t(u'0' + year / 1000), char16_t(u'0' + year / 100 % 10),
                              char16_t(u'0' + year / 10 % 10), char16_t(u'0' + year % 10)};
    const std::array<char16_t, 10> text = format.DateYmd
        ? std::array<char16_t, 10>{yyyy[0], yyyy[1], yyyy[2], yyyy[3], sep, mm[0], mm[1], sep, dd[0], dd[1]}
        : std::array<char16_t, 10>{dd[0], dd[1], sep, mm[0], mm[1], sep, yyyy[0], yyyy[1], yyyy[2], yyyy[3]};
    return QString(reinterpret_cast<const QChar *>(text.data()), 10);
}

// Appends `text` with the characters that HTML reads as markup escaped.
void AppendEscaped(QString &out, const QString &text)
{
    // Looks for a character to escape first, so ordinary text is appended without a temporary
    // copy. The first hit escapes the whole text at once and has to return, or the text would be
    // added twice.
    for (const QChar c : text)
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('&') || c == QLatin1Char('"')) {
            out += text.toHtmlEscaped();
            return;
        }
    out += text;
}

QString Format(const QVariant &v, const QString &format)
{
    if (format == QLatin1String("money")) {
        // A missing amount stays blank instead of reading 0.00.
        if (v.isNull())
            return QString();
        if (IsWhole(v))
            return FormatCents(v.toLongLong());
        return FormatCents(std::llround(v.toDouble() * 100.0));
    }
    if (format == QLatin1String("date")) {
        QDate d = v.toDate();
        if (!d.isValid())
            d = QDate::fromString(v.toString().left(10), Qt::ISODate);
        return DateDisplay(d);
    }
    // With no format, or one not handled above, the value's own type decides: dates in the books'
    // format, fractions with two decimals, everything else as its plain text.
    if (v.typeId() == QMetaType::QDate)
        return DateDisplay(v.toDate());
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'f', 2);
    return v.toString();
}

void Write(const TNodes &nodes, const TEvalState &st, QString &out);

// A row without the field gives an invalid value, and two of those compare equal, so such
// neighbours fall into one group.
QVariant GroupValue(const QVariantMap &row, const QString &field)
{
    const auto it = row.constFind(field);
    if (it != row.constEnd())
        return *it;
    for (auto i = row.constBegin(); i != row.constEnd(); ++i)
        if (i.key().compare(field, Qt::CaseInsensitive) == 0)
            return i.value();
    return {};
}

// Header and footer blocks are set apart from the line nodes first, then the rows are walked once
// in their given order. Groups come from comparing neighbours, so the data must arrive sorted by
// the group field: values A, A, B, A make three groups, not two.
void WriteRows(const TTemplateNode &block, const TEvalState &outer, QString &out)
{
    const TTemplateNode *header = nullptr;
    const TTemplateNode *footer = nullptr;
    std::vector<const TTemplateNode *> lineNodes;
    for (const auto &child : block.Children) {
        if (child->Kind == TTemplateNode::NBlock && child->Text == QLatin1String("groupheader"))
            header = child.get();
        else if (child->Kind == TTemplateNode::NBlock && child->Text == QLatin1String("groupfooter"))
            footer = child.get();
        else
            lineNodes.push_back(child.get());
    }
    // The header's field wins and the footer's serves when there is no header. Without a field
    // nothing is grouped, and neither block is written.
    const QString groupField = header ? header->Arg : footer ? footer->Arg : QString();
    const QList<QVariantMap> &rows = outer.Scope.Data->Rows;
    const qsizetype n = rows.size();
    qsizetype groupStart = 0;
    QList<QVariantMap> group;
    for (qsizetype i = 0; i < n; ++i) {
        const QVariantMap &row = rows.at(i);
        // The mark comes before the group header, so a header stays in the same piece as the first
        // row of its group and a footer in that of the last. A reader splitting the output at the
        // marks relies on this order.
        out += outer.Scope.RowMark;
        const bool grouped = !groupField.isEmpty();
        if (grouped && (i == 0 || GroupValue(rows.at(i - 1), groupField) != GroupValue(row, groupField))) {
            groupStart = i;
            if (header) {
                const TEvalState st{outer.Scope, &row, nullptr, outer.RowNames};
                Write(header->Children, st, out);
            }
        }
        const TEvalState st{outer.Scope, &row, nullptr, outer.RowNames};
        for (const TTemplateNode *node : lineNodes) {
            if (node->Kind == TTemplateNode::NText)
                out += node->Text;
            else if (node->Kind == TTemplateNode::NExpr)
                AppendEscaped(out, Format(Evaluate(node->Expression, st), node->Expression.Format));
            else // a nested block is written with the row in scope
                Write(node->Children, st, out);
        }
        if (grouped && footer
            && (i + 1 == n || GroupValue(rows.at(i + 1), groupField) != GroupValue(row, groupField))) {
            // For values A, A, B the footer of A comes at i = 1 with mid(0, 2), and that of B at i
            // = 2 with mid(2, 1). Plain columns in a footer are read from the last row of the
            // group.
            group = rows.mid(groupStart, i - groupStart + 1);
            const TEvalState fst{outer.Scope, &row, &group, outer.RowNames};
            Write(footer->Children, fst, out);
        }
    }
    // One more mark closes the last row, so n rows give n + 1 marks and the text after the block
    // stays out of the last row's piece.
    out += outer.Scope.RowMark;
}

void Write(const TNodes &nodes, const TEvalState &st, QString &out)
{
    for (const auto &node : nodes) {
        switch (node->Kind) {
        case TTemplateNode::NText:
            out += node->Text;
            break;
        case TTemplateNode::NExpr:
            // Handled before Call, because the chart callback returns markup that must go out
            // unescaped. With no callback set, the tag writes nothing.
            if (node->Expression.Kind == TExprNode::ECall && node->Expression.Name == QLatin1String("CHART")) {
                if (st.Scope.Chart && !node->Expression.Args.empty())
                    out += st.Scope.Chart(Format(Evaluate(node->Expression.Args[0], st), QString()));
                break;
            }
            AppendEscaped(out, Format(Evaluate(node->Expression, st), node->Expression.Format));
            break;
        case TTemplateNode::NBlock:
            // Only the name "rows" repeats; here any other block simply writes its children once
            // with the same state.
            if (node->Text == QLatin1String("rows"))
                WriteRows(*node, st, out);
            else
                Write(node->Children, st, out);
            break;
        }
    }
}

// Compiled once, on first use. Section names consist of small letters and hyphens; a comment that
// does not fit the pattern stays in the text as ordinary HTML.
const QRegularExpression &SectionMark()
{
    static const QRegularExpression mark(QStringLiteral("<!--\\s*lrf\\s+([a-z-]+)\\s*-->"));
    return mark;
}

} // namespace

QString FormatCents(qint64 cents)
{
    const bool negative = cents < 0;
    // Adding 1 before the sign is turned keeps the lowest qint64 from overflowing: -5 becomes 4,
    // then 5. That lowest value needs 26 characters with its sign, point and spaces, so the buffer
    // of 40 is enough.
    quint64 magnitude = negative ? quint64(-(cents + 1)) + 1 : quint64(cents);
    // Written from the right: two decimals, the point, then the whole part in groups of three.
    char16_t text[40];
    int at = 40;
    text[--at] = char16_t(u'0' + magnitude % 10);
    magnitude /= 10;
    text[--at] = char16_t(u'0' + magnitude % 10);
    magnitude /= 10;
    text[--at] = u'.';
    int digits = 0;
    do {
        // The space is put in before every fourth whole digit counted from the right, so 1234567
        // cents read "12 345.67". The loop runs at least once, which gives 5 cents their leading
        // zero: "0.05".
        if (digits > 0 && digits % 3 == 0)
            text[--at] = u' ';
        text[--at] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
    } while (magnitude > 0);
    if (negative)
        text[--at] = u'-';
    return QString(reinterpret_cast<const QChar *>(text + at), 40 - at);
}

// These are defaulted here because TTemplateNode is complete at this point, and destroying the
// owned nodes needs the full type.
TTemplateSection::TTemplateSection() = default;
TTemplateSection::~TTemplateSection() = default;
TTemplateSection::TTemplateSection(TTemplateSection &&) noexcept = default;
TTemplateSection &TTemplateSection::operator=(TTemplateSection &&) noexcept = default;

TTemplateSection TTemplateSection::Parse(const QString &text)
{
    TTemplateSection section;
    int pos = 0;
    ParseNodes(text, pos, QString(), section.FNodes);
    return section;
}

// Blank text alone counts as empty. A single tag makes the section non-empty, even if it would
// write nothing for the data at hand.
bool TTemplateSection::IsEmpty() const
{
    for (const auto &node : FNodes)
        if (node->Kind != TTemplateNode::NText || !node->Text.trimmed().isEmpty())
            return false;
    return true;
}

TReportTemplate TReportTemplate::Parse(const QString &name, const QString &text)
{
    TReportTemplate t;
    t.Name = name;
    // Sections run from their mark to the next one; text before the first mark is the body.
    QString current = QStringLiteral("body");
    qsizetype from = 0;
    QMap<QString, QString> sections;
    QRegularExpressionMatchIterator it = SectionMark().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Appending joins the pieces when the same mark occurs twice, and a body mark adds to the
        // text that stood before the first mark.
        sections[current] += text.mid(from, m.capturedStart() - from);
        current = m.captured(1);
        from = m.capturedEnd();
    }
    sections[current] += text.mid(from);
    for (auto i = sections.constBegin(); i != sections.constEnd(); ++i) {
        const QString &key = i.key();
        // The style is kept as plain text, so braces in the CSS are not read as tags. The other
        // sections are each parsed on their own, so a block must close in the section that opened
        // it.
        if (key == QLatin1String("style"))
            t.Style = i.value().trimmed();
        else if (key == QLatin1String("page-header"))
            t.PageHeader = TTemplateSection::Parse(i.value());
        else if (key == QLatin1String("page-footer"))
            t.PageFooter = TTemplateSection::Parse(i.value());
        else if (key == QLatin1String("body"))
            t.Body = TTemplateSection::Parse(i.value());
        else if (key == QLatin1String("empty"))
            t.Empty = TTemplateSection::Parse(i.value());
        else
            throw TTilloraError(QStringLiteral("Report template %1: unknown section \"%2\"").arg(name, key));
    }
    return t;
}

// The scope's Data must be set, since Lookup and WriteRows use it without a check. The cache of
// column spellings lasts for this one expansion, so it cannot carry over to a report with other
// columns.
QString ExpandSection(const TTemplateSection &section, const TTemplateScope &scope)
{
    QString out;
    QHash<QString, QString> rowNames;
    const TEvalState st{scope, nullptr, nullptr, &rowNames};
    Write(section.Nodes(), st, out);
    return out;
}

// An empty result means there is no share folder, and TemplateSource then goes straight to the
// built-in template.
QString DefaultReportsFolder()
{
    const QString share = ProgramShareFolder();
    return share.isEmpty() ? QString() : share + QStringLiteral("/reports");
}

// A file in the folder takes precedence over the resource of the same name. The test for an empty
// folder keeps the path from pointing at the root of the file system.
QString TemplateSource(const QString &name, const QString &reportsFolder)
{
    const QString file = reportsFolder + QLatin1Char('/') + name + QStringLiteral(".lrf");
    if (!reportsFolder.isEmpty() && QFile::exists(file))
        return file;
    return QStringLiteral(":/reports/") + name + QStringLiteral(".lrf");
}

QString LoadTemplateText(const QString &name, const QString &reportsFolder)
{
    const QString source = TemplateSource(name, reportsFolder);
    QFile f(source);
    if (!f.open(QIODevice::ReadOnly))
        throw TTilloraError(QStringLiteral("The report template %1.lrf was not found").arg(name));
    return QString::fromUtf8(f.readAll());
}

} // namespace tillora
