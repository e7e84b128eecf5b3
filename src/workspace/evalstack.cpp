/*
 * Finds the first rule whose condition holds for a bank line's description and builds the ledger
 * description from that rule's functions. AddRule parses a rule's text into functions and an
 * upper-case condition, and Prepare numbers the distinct terms of all rules and builds the matcher
 * from them. FirstHolding then scans a text once, gathers the rules whose trigger terms were found
 * and tests those in rule order; Report hands on the result. Adding or clearing rules drops the
 * prepared state, which the next Match rebuilds. Matching writes scan marks into the object, so
 * calls on one object must not overlap.
 */
#include "workspace/evalstack.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <limits>
#include <queue>

namespace tillora {

namespace {

// A part of a description taken from a position to its end is at most this long.
constexpr int kMaxPart = 300;

// A name's place plus one is the index that TFunct::Apply switches on, so the order must stay that
// of the fn constants.
const std::array<const char *, 10> FunctionNames = {"COPY",   "ONLY",    "DELETE",   "LOOK",           "AFTER",
                                                    "BEFORE", "DEFAULT", "LOOKPLUS", "LOOKPLUSBEFORE", "BEFORELOOK"};

QString From(const QString &text, qsizetype at) { return text.mid(at, kMaxPart).trimmed(); }

QString Before(const QString &text, qsizetype at) { return text.left(at).trimmed(); }

} // namespace

// ---- TFunct ---------------------------------------------------------------------------------

QString TFunct::Apply(const QString &text, const TExpr &rule) const
{
    // Both searches ignore case, as the rule is stored in upper case and the text comes as the
    // bank wrote it. An empty argument is found at position 0, not missed.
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
        // With the argument "INV", "Payment inv 123" gives "inv 123". Without a find the whole
        // text is kept, as for AFTER and BEFORE.
        return arg < 0 ? text : From(text, arg);
    case fnAfter:
        // The condition itself is skipped: "CARD" on "Card 55 shop" leaves "55 shop".
        return cond < 0 ? text : From(text, cond + rule.Condition.size());
    case fnBefore:
        return cond < 0 ? text : Before(text, cond);
    case fnDefault:
        return rule.ApplyText;
    case fnLookPlus:
        // Unlike LOOK, the three functions that add ApplyText fall back on it alone when the
        // argument is not found. AddRule leaves ApplyText unset; it can be filled through the
        // reference AddRule returns.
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
    // An empty term would be contained in every text; it never occurs.
    bool result = false;
    bool isAnd = false;
    bool first = true;
    qsizetype at = 0;
    for (;;) {
        const qsizetype nextAnd = Condition.indexOf(andMark, at);
        const qsizetype nextOr = Condition.indexOf(orMark, at);
        qsizetype end = Condition.size();
        // The nearer of the two marks ends the term; with neither left the term runs to the end of
        // the condition.
        if (nextAnd >= 0 && (nextOr < 0 || nextAnd < nextOr))
            end = nextAnd;
        else if (nextOr >= 0)
            end = nextOr;
        const QStringView term = QStringView(Condition).mid(at, end - at);
        // A condition ending in " AND()" therefore never holds, while one ending in " OR()" keeps
        // the result of the terms before it.
        const bool occurs = !term.isEmpty() && upperText.contains(term);
        result = first ? occurs : (isAnd ? result && occurs : result || occurs);
        first = false;
        if (end == Condition.size())
            return result;
        isAnd = end == nextAnd;
        at = end + (isAnd ? andMark.size() : orMark.size());
    }
}

// Cuts the condition just as Holds does, and the two must stay in step: FirstHolding works on
// these lists and MatchPlain on the text. AndBefore runs parallel to Terms and tells whether "
// AND()" stood before the term; its first entry is false.
void TExpr::SplitCondition()
{
    Terms.clear();
    AndBefore.clear();
    if (Condition.isEmpty())
        return;
    static const QString andMark = QStringLiteral(" AND()");
    static const QString orMark = QStringLiteral(" OR()");
    qsizetype at = 0;
    bool isAnd = false;
    for (;;) {
        const qsizetype nextAnd = Condition.indexOf(andMark, at);
        const qsizetype nextOr = Condition.indexOf(orMark, at);
        qsizetype end = Condition.size();
        if (nextAnd >= 0 && (nextOr < 0 || nextAnd < nextOr))
            end = nextAnd;
        else if (nextOr >= 0)
            end = nextOr;
        // Terms are not trimmed: "CARD AND() SHOP" gives "CARD" and " SHOP" with its blank, which
        // the text must then contain as well.
        Terms.push_back(Condition.mid(at, end - at));
        AndBefore.push_back(isAnd);
        if (end == Condition.size())
            return;
        isAnd = end == nextAnd;
        at = end + (isAnd ? andMark.size() : orMark.size());
    }
}

QString TExpr::LedgerDescription(const QString &text) const
{
    QString description;
    // Each function works on the original text, not on the result of the one before, and the parts
    // are joined without a blank between them.
    for (const TFunct &funct : Functs)
        description += funct.Apply(text, *this);
    return description;
}

// ---- TTermMatcher --------------------------------------------------------------------------

void TTermMatcher::Build(const std::vector<QString> &terms)
{
    // Characters that occur in no term share slot 0, which keeps the rows as narrow as the terms
    // allow.
    FSlot.assign(0x10000, 0);
    FNext.clear();
    FTermAt.clear();
    FOutLink.clear();
    int slots = 1;
    for (const QString &term : terms)
        for (const QChar c : term)
            if (FSlot[c.unicode()] == 0)
                FSlot[c.unicode()] = uint16_t(slots++);
    FWidth = slots;
    auto addState = [this] {
        FNext.resize(FNext.size() + size_t(FWidth), -1);
        FTermAt.push_back(-1);
        FOutLink.push_back(-1);
        return int32_t(FTermAt.size() - 1);
    };
    addState(); // the root
    for (size_t t = 0; t < terms.size(); ++t) {
        // An empty term would end at the root and so be found everywhere.
        if (terms[t].isEmpty())
            continue;
        int32_t state = 0;
        for (const QChar c : terms[t]) {
            const size_t at = size_t(state) * size_t(FWidth) + FSlot[c.unicode()];
            if (FNext[at] < 0) {
                // addState enlarges FNext and may move it, so the cell is reached by its index
                // again afterwards and not through a reference held across the call.
                const int32_t added = addState();
                FNext[at] = added;
            }
            state = FNext[at];
        }
        FTermAt[size_t(state)] = int32_t(t);
    }
    // Breadth first: each state's failure is the longest proper suffix that is also a state;
    // missing moves take the failure's move, so scanning never backtracks.
    std::vector<int32_t> fail(FTermAt.size(), 0);
    std::queue<int32_t> pending;
    for (int slot = 0; slot < FWidth; ++slot) {
        int32_t &next = FNext[size_t(slot)];
        if (next < 0) {
            // At the root a character that starts no term stays at the root.
            next = 0;
        } else {
            fail[size_t(next)] = 0;
            pending.push(next);
        }
    }
    while (!pending.empty()) {
        const int32_t state = pending.front();
        pending.pop();
        const int32_t f = fail[size_t(state)];
        // Leads to the nearest shorter suffix that ends a term, or -1: with "SHE" and "HE",
        // reaching "SHE" also tells of "HE". The failure state is nearer the root and so was
        // finished earlier, which makes its link and its row of moves final here.
        FOutLink[size_t(state)] = FTermAt[size_t(f)] >= 0 ? f : FOutLink[size_t(f)];
        for (int slot = 0; slot < FWidth; ++slot) {
            int32_t &next = FNext[size_t(state) * size_t(FWidth) + size_t(slot)];
            const int32_t viaFail = FNext[size_t(f) * size_t(FWidth) + size_t(slot)];
            if (next < 0) {
                next = viaFail;
            } else {
                fail[size_t(next)] = viaFail;
                pending.push(next);
            }
        }
    }
    FOutLink[0] = -1;
}

// ---- TEvalstack -----------------------------------------------------------------------------

namespace {

// Terms of a rule of which at least one must occur for its condition to hold, as positions in
// its term list: a rule is tested only when one of them is found. The condition is read left
// to right: "x OR() t" needs what x needs or t; "x AND() t" needs both, so either what x needs
// or t alone will do, and of the two the one likelier to be rare is kept (the longer shortest
// term, then the fewer terms). Without this a common word in many rules ("CARD" after AND()) would make
// every one of them a candidate on every line that holds it.
std::vector<size_t> TriggerTerms(const TExpr &rule)
{
    std::vector<size_t> needed;
    if (rule.Terms.empty())
        return needed;
    auto shortest = [&rule](const std::vector<size_t> &positions) {
        qsizetype length = std::numeric_limits<qsizetype>::max();
        for (const size_t i : positions)
            length = std::min(length, rule.Terms[i].size());
        return length;
    };
    // For "CARD AND()SUPERMARKET OR()KIOSK" the list starts as CARD, changes to SUPERMARKET (11
    // letters against 4), then gains KIOSK. A line with only CARD thus never brings the rule up
    // for testing.
    needed.push_back(0);
    for (size_t i = 1; i < rule.Terms.size(); ++i) {
        if (!rule.AndBefore[i]) {
            needed.push_back(i);
            continue;
        }
        const qsizetype kept = shortest(needed);
        const qsizetype term = rule.Terms[i].size();
        if (term > kept || (term == kept && needed.size() > 1))
            needed.assign(1, i);
    }
    return needed;
}

} // namespace

void TEvalstack::Clear()
{
    FRules.clear();
    // The pointer leads into the rules just freed, so it must go with them.
    FLastMatched = nullptr;
    FPrepared = false;
}

// For "@LOOK(INV)CARD AND()SHOP" the function is LOOK, its argument "INV" and the condition "CARD
// AND()SHOP". The reference returned stays good while more rules are added, since each rule has
// its own allocation, and ends with Clear.
TExpr &TEvalstack::AddRule(const QString &ruleText, int32_t kind)
{
    auto rule = std::make_unique<TExpr>();
    rule->Kind = kind;
    rule->Text = ruleText;
    QString rest = ruleText.toUpper();
    for (;;) {
        const qsizetype at = rest.indexOf(u'@');
        if (at < 0) {
            // A text without "@" is a plain rule: all of it is the condition, and the description
            // will be ApplyText.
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
            // The bracket is part of the comparison, so that "LOOKPLUS(" is not taken for LOOK,
            // which stands earlier in the table.
            if (rest.startsWith(name + u'(') || rest.startsWith(name + QLatin1String("@ "))) {
                index = static_cast<int>(i) + 1;
                nameLength = name.size();
            }
        }
        // An unknown function: the rule keeps an empty condition and never matches.
        if (index == 0)
            break;
        rest = rest.mid(nameLength + 1);
        // The opening bracket is already behind, hence the 1. Inner pairs belong to the argument:
        // "A(B)C)" gives "A(B)C". Without a closing bracket the argument takes all the rest and
        // the condition stays empty.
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
        // Overwritten for each function, so in a chain such as "@COPY()@LOOK(X)CARD" the text
        // after the last one, "CARD", remains.
        rule->Condition = rest;
    }
    // Only now is the condition final. Code that changes Condition later must split it again, or
    // Terms would still describe the old one.
    rule->SplitCondition();
    FPrepared = false;
    TExpr &added = *rule;
    // Split templates go to the front and are tried before the other rules, the one added last
    // first.
    if (kind == RuleKindSplitTemplate)
        FRules.push_front(std::move(rule));
    else
        FRules.push_back(std::move(rule));
    return added;
}

// Terms shared by several rules get one number, so the matcher reports them once and one mark
// answers for all those rules.
void TEvalstack::Prepare()
{
    QHash<QString, int32_t> numbers;
    std::vector<QString> terms;
    FTermsOfRule.assign(FRules.size(), {});
    for (size_t r = 0; r < FRules.size(); ++r) {
        for (const QString &term : FRules[r]->Terms) {
            auto it = numbers.find(term);
            if (it == numbers.end()) {
                it = numbers.insert(term, int32_t(terms.size()));
                terms.push_back(term);
            }
            FTermsOfRule[r].push_back(*it);
        }
    }
    FRulesOfTerm.assign(terms.size(), {});
    for (size_t r = 0; r < FRules.size(); ++r)
        for (const size_t i : TriggerTerms(*FRules[r])) {
            const int32_t t = FTermsOfRule[r][i];
            // Rules are entered in ascending order, so looking at the last entry is enough to keep
            // a rule with the same trigger twice from being listed twice.
            if (FRulesOfTerm[size_t(t)].empty() || FRulesOfTerm[size_t(t)].back() != int32_t(r))
                FRulesOfTerm[size_t(t)].push_back(int32_t(r));
        }
    FMatcher.Build(terms);
    FSeenTerm.assign(terms.size(), 0);
    FSeenRule.assign(FRules.size(), 0);
    FScan = 0;
    FPrepared = true;
}

const TExpr *TEvalstack::FirstHolding(const QString &upperText)
{
    if (!FPrepared)
        Prepare();
    // A mark counts only when it equals the current scan number, which saves clearing both lists
    // for each text. When the number wraps round to 0, old marks could pass for new ones, so they
    // are wiped and counting restarts at 1.
    if (++FScan == 0) {
        std::fill(FSeenTerm.begin(), FSeenTerm.end(), 0);
        std::fill(FSeenRule.begin(), FSeenRule.end(), 0);
        FScan = 1;
    }
    // A condition holds only when at least one of its terms occurs: the rules without one
    // need no test.
    FCandidates.clear();
    FMatcher.Scan(upperText, [this](int32_t term) {
        if (FSeenTerm[size_t(term)] == FScan)
            return;
        // Terms that trigger no rule are marked as well, because the test of a candidate asks for
        // all its terms.
        FSeenTerm[size_t(term)] = FScan;
        for (const int32_t r : FRulesOfTerm[size_t(term)]) {
            if (FSeenRule[size_t(r)] != FScan) {
                FSeenRule[size_t(r)] = FScan;
                FCandidates.push_back(r);
            }
        }
    });
    // Candidates come in the order their terms stand in the text; sorting restores rule order, so
    // that the first rule that holds wins, as in MatchPlain.
    std::sort(FCandidates.begin(), FCandidates.end());
    for (const int32_t r : FCandidates) {
        const std::vector<int32_t> &terms = FTermsOfRule[size_t(r)];
        const TExpr &rule = *FRules[size_t(r)];
        if (rule.HoldsWith([&](size_t i) { return FSeenTerm[size_t(terms[i])] == FScan; }))
            return &rule;
    }
    return nullptr;
}

// Without a rule nothing changes, so FLastMatched still points at the match of an earlier text. A
// split template goes to OnMatch and leaves ledgerDescription untouched, even though the answer is
// true.
bool TEvalstack::Report(const TExpr *rule, const QString &text, QString *ledgerDescription)
{
    if (!rule)
        return false;
    FLastMatched = rule;
    if (rule->Kind == RuleKindSplitTemplate) {
        if (OnMatch)
            OnMatch(*rule);
    } else if (ledgerDescription) {
        *ledgerDescription = rule->LedgerDescription(text);
    }
    return true;
}

// The search runs on the upper-case copy, but the description is cut from the text as given, so it
// keeps its case.
bool TEvalstack::Match(const QString &text, QString *ledgerDescription)
{
    return Report(FirstHolding(text.toUpper()), text, ledgerDescription);
}

// Tests the rules one by one with Holds and needs neither the matcher nor the marks, so it leaves
// the prepared state alone.
bool TEvalstack::MatchPlain(const QString &text, QString *ledgerDescription)
{
    const QString upper = text.toUpper();
    for (const auto &rule : FRules)
        if (rule->Holds(upper))
            return Report(rule.get(), text, ledgerDescription);
    return false;
}

} // namespace tillora
