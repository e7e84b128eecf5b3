// Rules learned from the bookkeeper: a rule made from words of a line's bank description and
// the way the ledger description is to be formed, applied at once to the lines of the grid;
// the list of rules and split templates with its filter, edits and deletes; and the deposit
// and withdrawal default allocations.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace tillora {

class TfdmdbBase;
class TBankGridModel;

// What the rule window gets and gives back.
struct TMatchRec {
    QString BankDescription;
    QString Condition;
    QString LedgerDescription;
    QString ApplyText;
    QString RuleText;
};

// The allocation the new rule gives: that of the row it was made from.
struct TAllocRecord {
    QString Account;
    QString Gcs;
    QString TaxCode;
    QString TransId;
    QString LedgerDescription;
    QString AccountDescription;
};

// The actions of the rule window, in the order of its drop-down.
enum TRuleAction {
    raOwnDescription = 0,
    raCopy,
    raOnly,
    raDelete,
    raLook,
    raBeforeLook,
    raAfter,
    raBefore,
    raLookPlus,
    raLookPlusBefore,
};
constexpr int RuleActionCount = 10;

QString RuleActionCaption(int action);
// Does the action take a word ("Extra Option")?
bool RuleActionTakesWord(int action);

// Fills the condition (the terms joined by " AND()", empty ones skipped), the apply text (the
// typed text for the own description, the row's ledger description otherwise) and the rule
// text. A condition holding "@" gets its function written out, so the text is never read as a
// function of its own.
void BuildRule(TMatchRec &match, int action, const QStringList &terms, const QString &extra);

// The widths of the ObkParams columns a rule is kept in.
constexpr int RuleTextWidth = 50;
constexpr int RuleApplyWidth = 50;
// Empty when the rule fits its columns; otherwise the refusal to show.
QString CheckRuleWidths(const QString &ruleText, const QString &applyText);

enum class TRuleSave { Saved, Refused, Kept };
// Saves a rule made in the window (kind 2); a text that outgrows its column is refused with
// the message. Kept: the user chose to keep a rule with the same text.
TRuleSave SaveNewRule(TfdmdbBase &connector, const TMatchRec &match, const TAllocRecord &alloc);

// Applies the one new rule to the grid's rows, writing each matching row in full; split
// parents, split lines and exported lines are left alone. Answers how many rows changed.
int ApplyNewRule(TBankGridModel &model, const TMatchRec &match, const TAllocRecord &alloc);

// Runs every saved rule over the lines of the view that have no account yet and were not
// exported (split parents and split lines are left to their split; templates are not applied
// here), in one unit of work: all of them or none. Answers how many lines a rule allocated.
int ApplyRulesToView(TBankGridModel &model);

// The whole creation path for a grid row: fills the records from the row (false when the row
// is split); a row without an account gives an empty one, for the rule window to ask.
bool MatchFromRow(TBankGridModel &model, int row, TMatchRec &match, TAllocRecord &alloc);

// One row of the rule list.
struct TRuleRow {
    QString Search;
    int Kind = 2;
    QString Gcs;
    QString Account;
    QString TaxCode;
    QString Apply;
    int Value = 0;
};

// The list columns, in order: "From Bank Statement", "GCS", "Account", "Tax Type",
// "Ledger Description".
QStringList RuleListCaptions();
QString RuleListField(int column);

// The rules and templates, filtered on a column (its text contains `filter`, any case, "_"
// and "%" taken as themselves), sorted by a column when `sortColumn` >= 0, else in stored order.
std::vector<TRuleRow> ListRules(TfdmdbBase &connector, int filterColumn, const QString &filter, int sortColumn = -1,
                                bool ascending = true);

// An edit of a rule's cell (GCS, account, tax code or ledger description), validated like the
// grid; false (with the message, unless `report` is false) when refused. Templates are never
// changed here.
bool EditRuleCell(TfdmdbBase &connector, TRuleRow &row, int column, const QString &text, bool report = true);

// The text a list column shows for the row.
QString RuleCellText(const TRuleRow &row, int column);

// Find and replace in one list column (never the rule text): in every rule whose cell holds
// `find` in any letter case, each occurrence is replaced and the cell is committed as an edit.
// An edit the package refuses silently keeps the old value. Answers how many rules changed.
int ReplaceInRules(TfdmdbBase &connector, std::vector<TRuleRow> &rows, int column, const QString &find,
                   const QString &replace);

// Deletes a rule, or a template with its lines.
void DeleteRule(TfdmdbBase &connector, const QString &search, int kind);

// A tax code as typed: normalised for the package (a single character gets a leading "0"
// where the package wants two) and validated; empty is valid.
bool ValidTaxCode(TfdmdbBase &connector, QString &code);

// The deposit and withdrawal defaults.
struct TAllocationDefault {
    int GcsIndex = 0; // 0 G, 1 C, 2 S
    QString Account;
    QString TaxCode;
};
TAllocationDefault ReadAllocationDefault(TfdmdbBase &connector, bool deposits);
void SaveDefaultGcs(TfdmdbBase &connector, bool deposits, int gcsIndex);
// False with "The account Number entered does not exists" when the package does not know it.
bool SaveDefaultAccount(TfdmdbBase &connector, bool deposits, const QString &account);
bool SaveDefaultTax(TfdmdbBase &connector, bool deposits, const QString &taxCode);
QString UnknownDefaultAccountText();

} // namespace tillora
