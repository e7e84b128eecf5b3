#include "workspace/evalstack.h"

#include <array>

namespace tillora {

namespace {

// A part of a description taken from a position to its end is at most this long.
constexpr int kMaxPart = 300;

const std::array<const char *, 10> FunctionNames = {"COPY",  "ONLY",    "DELETE",   "LOOK",           "AFTER",
                                                    "BEFORE", "DEFAULT", "LOOKPLUS", "LOOKPLUSBEFORE", "BEFORELOOK"};

QString From(const QString &text, qsizetype at)
{
    return text.mid(at, kMaxPart).trimmed();
}

QString Before(const QString &text, qsizetype at)
{
    return text.left(at).trimmed();
}

} // namespace

// ---- TFunct ---------------------------------------------------------------------------------

QString TFunct::Apply(const QString &text, const TExpr &rule) const
{
    const qsizetype arg = text.indexOf(Argument, 0, Qt::CaseInsensitive);
    const qsizetype cond = text.indexOf(rule.Condition, 0, Qt::CaseInsensitive);
    switch (Index) {
    case fnCopy:
        return text;
    case fnOnly:
        return rule.Condition;
    case fnDelete:
        return QString(text).remove(rule.Condition, Qt::CaseInsensitive).trimmed();
    case fnLook:
        return arg < 0 ? text : From(text, arg);
    case fnAfter:
        return cond < 0 ? text : From(text, cond + rule.Condition.size());
    case fnBefore:
        return cond < 0 ? text : Before(text, cond);
    case fnDefault:
        return rule.ApplyText;
    case fnLookPlus:
        return arg < 0 ? rule.ApplyText : rule.ApplyText + u' ' + From(text, arg);
    case fnLookPlusBefore:
        return arg < 0 ? rule.ApplyText : From(text, arg) + u' ' + rule.ApplyText;
    case fnBeforeLook:
        return arg < 0 ? rule.ApplyText : rule.ApplyText + u' ' + Before(text, arg);
    default:
        return QString();
    }
}

// ---- TExpr ----------------------------------------------------------------------------------

bool TExpr::Holds(const QString &upperText) const
{
    if (Condition.isEmpty())
        return false;
    static const QString andMark = QStringLiteral(" AND()");
    static const QString orMark = QStringLiteral(" OR()");
    // Terms left to right: a term after " AND()" must occur as well, after " OR()" may instead.
    bool result = false;
    bool isAnd = false;
    bool first = true;
    qsizetype at = 0;
    for (;;) {
        const qsizetype nextAnd = Condition.indexOf(andMark, at);
        const qsizetype nextOr = Condition.indexOf(orMark, at);
        qsizetype end = Condition.size();
        if (nextAnd >= 0 && (nextOr < 0 || nextAnd < nextOr))
            end = nextAnd;
        else if (nextOr >= 0)
            end = nextOr;
        const bool occurs = upperText.contains(QStringView(Condition).mid(at, end - at));
        result = first ? occurs : (isAnd ? result && occurs : result || occurs);
        first = false;
        if (end == Condition.size())
            return result;
        isAnd = end == nextAnd;
        at = end + (isAnd ? andMark.size() : orMark.size());
    }
}

QString TExpr::LedgerDescription(const QString &text) const
{
    QString description;
    for (const TFunct &funct : Functs)
        description += funct.Apply(text, *this);
    return description;
}

// ---- TEvalstack -----------------------------------------------------------------------------

void TEvalstack::Clear()
{
    FRules.clear();
    FLastMatched = nullptr;
}

TExpr &TEvalstack::AddRule(const QString &ruleText, int32_t kind)
{
    auto rule = std::make_unique<TExpr>();
    rule->Kind = kind;
    rule->Text = ruleText;
    QString rest = ruleText.toUpper();
    for (;;) {
        const qsizetype at = rest.indexOf(u'@');
        if (at < 0) {
            if (rule->Functs.empty()) {
                rule->Functs.emplace_back(TFunct::fnDefault, QString());
                rule->Condition = rest;
            }
            break;
        }
        rest = rest.mid(at + 1).trimmed().left(kMaxPart);
        int index = 0;
        qsizetype nameLength = 0;
        for (size_t i = 0; i < FunctionNames.size() && index == 0; ++i) {
            const QLatin1StringView name(FunctionNames[i]);
            if (rest.startsWith(name + u'(') || rest.startsWith(name + QLatin1String("@ "))) {
                index = static_cast<int>(i) + 1;
                nameLength = name.size();
            }
        }
        // An unknown function: the rule keeps an empty condition and never matches.
        if (index == 0)
            break;
        rest = rest.mid(nameLength + 1);
        int depth = 1;
        qsizetype close = 0;
        for (; close < rest.size(); ++close) {
            if (rest.at(close) == u'(')
                ++depth;
            else if (rest.at(close) == u')' && --depth == 0)
                break;
        }
        rule->Functs.emplace_back(index, rest.left(close));
        rest = rest.mid(close + 1);
        rule->Condition = rest;
    }
    TExpr &added = *rule;
    if (kind == RuleKindSplitTemplate)
        FRules.push_front(std::move(rule));
    else
        FRules.push_back(std::move(rule));
    return added;
}

bool TEvalstack::Match(const QString &text, QString *ledgerDescription)
{
    const QString upper = text.toUpper();
    for (const auto &rule : FRules) {
        if (!rule->Holds(upper))
            continue;
        FLastMatched = rule.get();
        if (rule->Kind == RuleKindSplitTemplate) {
            if (OnMatch)
                OnMatch(*rule);
        } else if (ledgerDescription) {
            *ledgerDescription = rule->LedgerDescription(text);
        }
        return true;
    }
    return false;
}

} // namespace tillora
