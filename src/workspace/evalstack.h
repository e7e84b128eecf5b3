// The auto-allocation rule engine. A rule says: when a bank description holds these words,
// allocate the line to this GCS, account and tax code, and build its ledger description this
// way. Rule texts are an optional output function ("@LOOK(DEBIT)") and a condition of terms
// joined by " AND()" or " OR()", each term matched as a substring. The importer and the main
// window share one engine.
#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace tillora {

// Rule kinds: the WTypeID of the ObkParams row.
constexpr int32_t RuleKindRule = 2;
constexpr int32_t RuleKindSplitTemplate = 5;

class TExpr;

// One output function of a rule: its index (1 COPY ... 10 BEFORELOOK) and argument.
class TFunct {
public:
    enum TIndex {
        fnCopy = 1,
        fnOnly,
        fnDelete,
        fnLook,
        fnAfter,
        fnBefore,
        fnDefault,
        fnLookPlus,
        fnLookPlusBefore,
        fnBeforeLook
    };
    TFunct(int index, QString argument) : Index(index), Argument(std::move(argument)) {}
    // The function's part of the ledger description, from the bank description as it came.
    QString Apply(const QString &text, const TExpr &rule) const;

    int Index;
    QString Argument;
};

// One rule.
class TExpr {
public:
    // The condition on the upper-cased bank description, term by term: the plain test, which
    // the engine's matcher must always agree with. An empty condition or term never occurs.
    bool Holds(const QString &upperText) const;
    // The same test with the occurrence of each term given: `occurs(i)` for the i-th term.
    template <typename TOccurs>
    bool HoldsWith(const TOccurs &occurs) const;
    // The ledger description the rule's functions build from the bank description.
    QString LedgerDescription(const QString &text) const;

    // The rule text as stored, and the condition parsed from it (upper-cased).
    QString Text;
    QString Condition;
    std::vector<TFunct> Functs;
    int32_t Kind = RuleKindRule;
    int32_t Value = 0;
    QString Gcs;
    QString Account;
    QString TaxCode;
    QString ApplyText;

    // The condition split at " AND()" and " OR()": the terms and, for each term after the
    // first, whether it follows " AND()".
    std::vector<QString> Terms;
    std::vector<bool> AndBefore;
    void SplitCondition();
};

template <typename TOccurs>
bool TExpr::HoldsWith(const TOccurs &occurs) const
{
    if (Terms.empty())
        return false;
    bool result = occurs(0);
    for (size_t i = 1; i < Terms.size(); ++i)
        result = AndBefore[i] ? result && occurs(i) : result || occurs(i);
    return result;
}

// Finds, in one pass over a text, which of a fixed set of terms occur in it (Aho-Corasick over
// UTF-16 code units). Characters that occur in no term all share one slot of the table.
class TTermMatcher {
public:
    // Builds the automaton; the terms keep their numbers (their index in `terms`).
    void Build(const std::vector<QString> &terms);
    // Calls `found(term)` for every occurrence of a term in `text` (a term may come more
    // than once).
    template <typename TFound>
    void Scan(QStringView text, const TFound &found) const;

private:
    std::vector<uint16_t> FSlot;   // code unit -> alphabet slot (0: in no term)
    int FWidth = 1;                // alphabet slots per state
    std::vector<int32_t> FNext;    // state * FWidth + slot -> state
    std::vector<int32_t> FTermAt;  // state -> the term ending here, or -1
    std::vector<int32_t> FOutLink; // state -> the next shorter suffix state with a term, or -1
};

template <typename TFound>
void TTermMatcher::Scan(QStringView text, const TFound &found) const
{
    if (FNext.empty())
        return;
    int32_t state = 0;
    for (const QChar c : text) {
        state = FNext[size_t(state) * size_t(FWidth) + FSlot[c.unicode()]];
        for (int32_t s = FTermAt[size_t(state)] >= 0 ? state : FOutLink[size_t(state)]; s > 0; s = FOutLink[size_t(s)])
            found(FTermAt[size_t(s)]);
    }
}

class TEvalstack {
public:
    void Clear();
    // Parses the upper-cased rule text into a new rule; split templates go to the front (the
    // last loaded first), rules to the back.
    TExpr &AddRule(const QString &ruleText, int32_t kind);
    // The first rule, in list order, whose condition holds for the upper-cased text. A rule
    // builds the ledger description from the text as it came; a split template calls OnMatch.
    // All terms of all rules are found in one pass over the text, and only rules with a term
    // their condition needs that occurs are tested, in list order: the result is that of
    // testing every rule in turn.
    bool Match(const QString &text, QString *ledgerDescription);
    // The same result by testing every rule in turn (kept to check the matcher against).
    bool MatchPlain(const QString &text, QString *ledgerDescription);

    const TExpr *LastMatched() const { return FLastMatched; }
    int Count() const { return static_cast<int>(FRules.size()); }
    const TExpr &Rule(int index) const { return *FRules.at(static_cast<size_t>(index)); }

    // Called with a matched split template.
    std::function<void(const TExpr &)> OnMatch;

private:
    // The first rule in list order that holds, or null.
    const TExpr *FirstHolding(const QString &upperText);
    bool Report(const TExpr *rule, const QString &text, QString *ledgerDescription);
    void Prepare();

    std::deque<std::unique_ptr<TExpr>> FRules;
    const TExpr *FLastMatched = nullptr;

    // The matcher over every distinct term, rebuilt after the rules change.
    bool FPrepared = false;
    TTermMatcher FMatcher;
    std::vector<std::vector<int32_t>> FRulesOfTerm; // term -> rules (list positions) holding it
    std::vector<std::vector<int32_t>> FTermsOfRule; // rule -> its terms' numbers, in order
    std::vector<uint32_t> FSeenTerm;                // term -> scan number it last occurred in
    std::vector<uint32_t> FSeenRule;                // rule -> scan number it became a candidate
    std::vector<int32_t> FCandidates;
    uint32_t FScan = 0;
};

} // namespace tillora
