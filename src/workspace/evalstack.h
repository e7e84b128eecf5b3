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
        fnCopy = 1, fnOnly, fnDelete, fnLook, fnAfter, fnBefore, fnDefault, fnLookPlus, fnLookPlusBefore, fnBeforeLook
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
    // The condition on the upper-cased bank description; an empty condition never holds.
    bool Holds(const QString &upperText) const;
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
};

class TEvalstack {
public:
    void Clear();
    // Parses the upper-cased rule text into a new rule; split templates go to the front (the
    // last loaded first), rules to the back.
    TExpr &AddRule(const QString &ruleText, int32_t kind);
    // The first rule, in list order, whose condition holds for the upper-cased text. A rule
    // builds the ledger description from the text as it came; a split template calls OnMatch.
    bool Match(const QString &text, QString *ledgerDescription);

    const TExpr *LastMatched() const { return FLastMatched; }
    int Count() const { return static_cast<int>(FRules.size()); }
    const TExpr &Rule(int index) const { return *FRules.at(static_cast<size_t>(index)); }

    // Called with a matched split template.
    std::function<void(const TExpr &)> OnMatch;

private:
    std::deque<std::unique_ptr<TExpr>> FRules;
    const TExpr *FLastMatched = nullptr;
};

} // namespace tillora
