/*
 * Builds allocation rules from bank texts, saves them, applies them to the grid, and lists, edits
 * and deletes them; it also keeps the default allocations for deposits and withdrawals. A new rule
 * runs from MatchFromRow, which fills the match and allocation records, through BuildRule, which
 * writes the rule text, to SaveNewRule and ApplyNewRule. ApplyRulesToView runs the stored rules
 * over lines without an account. The rule list works on TRuleRow copies, addressed by a column
 * number that ListRules, RuleCellText, EditRuleCell and ReplaceInRules share.
 */
#include "workspace/rulematch.h"

#include "core/broker.h"
#include "core/globals.h"
#include "store/fdatabase.h"
#include "store/textwidths.h"
#include "workspace/bankgrid.h"
#include "workspace/evalstack.h"
#include "workspace/gridedit.h"
#include "workspace/rulestore.h"

#include <algorithm>

namespace tillora {

namespace {

QString Text(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

// Caption and the function the action writes ahead of the condition.
struct TActionInfo {
    const char *Caption;
    const char *Function;
    // True when the text given with the action goes between the parentheses of the function.
    bool TakesWord;
};

// Indexed by action number, so the order has to follow the numbering that raOwnDescription belongs
// to.
const TActionInfo kActions[RuleActionCount] = {
    {"Type your own Description", "DEFAULT", false},
    {"Copy the whole bank Description", "COPY", false},
    {"Copy only the selected text from the bank Description", "ONLY", false},
    {"Copy bank Description by removing only the selection", "DELETE", false},
    {"Copy bank Description AFTER the word starting with \"xxx\"", "LOOK", true},
    {"Copy bank Description BEFORE the work starting with \"xxx\"", "BEFORELOOK", true},
    {"Copy whole bank Description AFTER selected text", "AFTER", false},
    {"Copy whole bank Description BEFORE selected text", "BEFORE", false},
    {"Use Ledger Desciption plus Description AFTER word starting with \"xxx\"", "LOOKPLUS", true},
    {"Use Ledger Desciption plus Description BEFORE word starting with \"xxx\"", "LOOKPLUSBEFORE", true},
};

// The position is the column number that EditRuleCell and RuleCellText switch on, so fields,
// captions and those cases have to stay in step. ListRules joins these names into its SQL as they
// stand.
const char *const kListFields[] = {"SSearch", "SACC", "SAccount", "STaxAccount", "SApply"};
const char *const kListCaptions[] = {"From Bank Statement", "GCS", "Account", "Tax Type", "Ledger Description"};
constexpr int kListColumns = 5;

// A LIKE pattern that finds `text` anywhere, its "_", "%" and "\" standing for themselves.
QString ContainsPattern(const QString &text)
{
    // The text 50%_A becomes %50\%\_a%. It is put in lower case because ListRules compares it with
    // lower() of the column.
    QString escaped;
    for (const QChar ch : text.toLower()) {
        if (ch == u'\\' || ch == u'_' || ch == u'%')
            escaped += u'\\';
        escaped += ch;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString SettingKey(bool deposits, const char *deposit, const char *withdrawal)
{
    return QString::fromLatin1(deposits ? deposit : withdrawal);
}

QString GcsOfIndex(int index)
{
    // Index 0, and anything else outside 1 and 2, means G.
    return index == 1 ? QStringLiteral("C") : index == 2 ? QStringLiteral("S") : QStringLiteral("G");
}

// An account as typed: completed for G and T and validated for the GCS's kind.
bool ValidAccount(TfdmdbBase &c, const QString &gcs, QString &account, QString &description)
{
    account = account.trimmed();
    // Blank is valid: it is how an account is cleared.
    if (account.isEmpty())
        return true;
    // A G or T account longer than MainAccLen is taken as typed. One within that length is
    // completed, and stays as typed when no code comes back.
    if ((gcs == QLatin1String("G") || gcs == QLatin1String("T")) && account.size() <= c.MainAccLen) {
        QString completedDescription, code;
        c.CompleteAccountCode(account, completedDescription, code);
        if (!code.isEmpty())
            account = code;
    }
    return c.ValidateAccount(QStringLiteral("ACCOUNT"), GcsToAccountKind(gcs), account, description);
}

} // namespace

bool ValidTaxCode(TfdmdbBase &c, QString &code)
{
    // The caller's variable takes the formatted code even if the check then fails, so callers pass
    // a copy and store what they get back.
    code = c.FormatTaxCode(code.trimmed());
    if (code.isEmpty())
        return true;
    QString description;
    return c.ValidateAccount(QStringLiteral("ACCOUNT"), akVatPayRefund, code, description);
}

QString RuleActionCaption(int action)
{
    return action >= 0 && action < RuleActionCount ? QString::fromLatin1(kActions[action].Caption) : QString();
}

bool RuleActionTakesWord(int action) { return action >= 0 && action < RuleActionCount && kActions[action].TakesWord; }

// Writes the function first and the condition after it. The terms SHOP and CAPE with the LOOK
// action and the word INV give @LOOK(INV)SHOP AND()CAPE; with ONLY they give @ONLY()SHOP
// AND()CAPE. Blank terms are dropped.
void BuildRule(TMatchRec &match, int action, const QStringList &terms, const QString &extra)
{
    QStringList kept;
    for (const QString &term : terms)
        if (!term.trimmed().isEmpty())
            kept << term.trimmed();
    match.Condition = kept.join(QStringLiteral(" AND()"));
    // An action out of range becomes the nearest valid one, which keeps the table index below
    // within bounds.
    action = std::clamp(action, 0, RuleActionCount - 1);
    // For an own description `extra` is the ledger text itself; for the other actions it is at
    // most the word inside the function's parentheses.
    match.ApplyText = action == raOwnDescription ? extra : match.LedgerDescription;
    const QString function = QString::fromLatin1(kActions[action].Function);
    if (action == raOwnDescription)
        // Without a function the first "@" of the condition would start one.
        match.RuleText =
            match.Condition.contains(u'@') ? QStringLiteral("@DEFAULT()") + match.Condition : match.Condition;
    else
        match.RuleText = QLatin1Char('@') + function + QLatin1Char('(')
            + (RuleActionTakesWord(action) ? extra.trimmed() : QString()) + QLatin1Char(')') + match.Condition;
}

// An empty answer means that both texts fit.
QString CheckRuleWidths(const QString &ruleText, const QString &applyText)
{
    if (ruleText.size() > RuleTextWidth)
        return TextTooLongMessage(QStringLiteral("From Bank Statement"), RuleTextWidth);
    if (applyText.size() > RuleApplyWidth)
        return TextTooLongMessage(QStringLiteral("Ledger Description"), RuleApplyWidth);
    return QString();
}

TRuleSave SaveNewRule(TfdmdbBase &c, const TMatchRec &match, const TAllocRecord &alloc)
{
    const QString refusal = CheckRuleWidths(match.RuleText, match.ApplyText);
    // A rule without a condition is refused without a message, while a text that is too long is
    // reported.
    if (match.Condition.trimmed().isEmpty())
        return TRuleSave::Refused;
    if (!refusal.isEmpty()) {
        ShowErrorMsg(refusal, 0);
        return TRuleSave::Refused;
    }
    // Starts as true for the case that SaveRule does not ask.
    bool confirmed = true;
    // The question of this save only; whoever asked before asks again afterwards.
    struct TRestore {
        // Declared after `confirmed`, so the old handler is back before that variable goes: the
        // lambda below refers to it and must not outlive this call. The destructor also runs when
        // SaveRule throws.
        TfdmdbBase &C;
        decltype(TfdmdbBase::OnCheckConfirmEditRule) Saved;
        ~TRestore() { C.OnCheckConfirmEditRule = Saved; }
    } restore{c, c.OnCheckConfirmEditRule};
    c.OnCheckConfirmEditRule = [&](TfdmdbBase *, const QString &ruleText, int) {
        // Only "No" keeps the rule that is there.
        confirmed = AskYesNo(ConfirmRuleOverwriteText(ruleText), mkConfirmation) != mrNo;
        return confirmed;
    };
    c.SaveRule(alloc.Gcs, alloc.Account, match.RuleText, match.ApplyText, alloc.TaxCode, QString(), RuleKindRule, 0);
    return confirmed ? TRuleSave::Saved : TRuleSave::Kept;
}

int ApplyNewRule(TBankGridModel &model, const TMatchRec &match, const TAllocRecord &alloc)
{
    // An engine with this one rule, so the stored rules have no say in which lines match. Lines
    // that already have an account are allocated afresh, unlike in ApplyRulesToView.
    TEvalstack engine;
    TExpr &rule = engine.AddRule(match.RuleText, RuleKindRule);
    rule.ApplyText = match.ApplyText.trimmed();
    rule.Gcs = alloc.Gcs;
    rule.Account = alloc.Account;
    rule.TaxCode = alloc.TaxCode;
    TfdmdbBase &c = model.Connector();
    const int rows = model.rowCount();
    ShowWait(rows, nullptr, QStringLiteral("Apply auto Allocation ..."));
    int changed = 0;
    for (int r = 0; r < rows; ++r) {
        SetWaitProgress(r + 1);
        const TBankRow *row = model.Row(r);
        // A split's parts are allocated in the split itself, and an exported line was
        // already handed to the package.
        if (!row || row->Rec.WSplited == 1 || row->Rec.BSubTransact == 1 || row->Rec.BExported == 1)
            continue;
        QString ledger;
        if (!engine.Match(model.FieldText(r, QStringLiteral("SMemo")), &ledger))
            continue;
        model.SetFieldText(r, QStringLiteral("SAcc"), alloc.Gcs);
        model.SetFieldText(r, QStringLiteral("SAllocate"), alloc.Account);
        model.SetFieldText(r, QStringLiteral("STaxAccount"), alloc.TaxCode);
        model.SetFieldText(r, QStringLiteral("SAccountDesc"), alloc.AccountDescription);
        model.SetFieldText(r, QStringLiteral("SDescription"), ledger);
        // The tax is worked out from FOriginAmt. A blank code sets it to 0, which also clears the
        // tax of an earlier allocation.
        const TCents amount = model.FieldCents(r, QStringLiteral("FOriginAmt"));
        model.SetFieldCents(r, QStringLiteral("FTaxAmount"),
                            alloc.TaxCode.trimmed().isEmpty() ? 0 : c.GetTaxAmount(alloc.TaxCode.trimmed(), amount));
        if (model.Editor().WriteRow(r, true))
            ++changed;
        // Announced even when WriteRow answers false, since the fields of the row were set in the
        // model above.
        model.RowChanged(r);
    }
    HideWait();
    return changed;
}

int ApplyRulesToView(TBankGridModel &model)
{
    TfdmdbBase &c = model.Connector();
    TEvalstack engine;
    LoadRules(engine, c);
    const int rows = model.rowCount();
    ShowWait(rows, nullptr, QStringLiteral("Apply auto Allocation ..."));
    int changed = 0;
    std::vector<int> written;
    {
        // One unit of work round all the lines, so an exception part way leaves without the
        // commit.
        TfdmdbBase::TWork work(c, TfdmdbBase::TWork::Strict);
        for (int r = 0; r < rows; ++r) {
            SetWaitProgress(r + 1);
            const TBankRow *row = model.Row(r);
            // Besides splits and exported lines, a line that already has an account is left alone,
            // whichever rule would match it.
            if (!row || row->Rec.WSplited == 1 || row->Rec.BSubTransact == 1 || row->Rec.BExported == 1
                || !model.FieldText(r, QStringLiteral("SAllocate")).trimmed().isEmpty())
                continue;
            QString ledger;
            if (!engine.Match(model.FieldText(r, QStringLiteral("SMemo")), &ledger))
                continue;
            // The engine holds many rules here, so the allocation is read from the one that
            // matched. Split templates and rules without an account are passed over.
            const TExpr *rule = engine.LastMatched();
            if (!rule || rule->Kind == RuleKindSplitTemplate || rule->Account.trimmed().isEmpty())
                continue;
            const QString gcs = GcsLetter(rule->Gcs);
            const QString tax = rule->TaxCode.trimmed();
            model.SetFieldText(r, QStringLiteral("SAcc"), gcs);
            model.SetFieldText(r, QStringLiteral("SAllocate"), rule->Account.trimmed());
            model.SetFieldText(r, QStringLiteral("STaxAccount"), tax);
            model.SetFieldText(r, QStringLiteral("SAccountDesc"),
                               c.GetAccountDescription(gcs, rule->Account.trimmed()));
            // A rule that yields no ledger text leaves the line's own description in place.
            if (!ledger.trimmed().isEmpty())
                model.SetFieldText(r, QStringLiteral("SDescription"), ledger);
            const TCents amount = model.FieldCents(r, QStringLiteral("FOriginAmt"));
            model.SetFieldCents(r, QStringLiteral("FTaxAmount"), tax.isEmpty() ? 0 : c.GetTaxAmount(tax, amount));
            if (model.Editor().WriteRow(r, true)) {
                ++changed;
                written.push_back(r);
            }
        }
        work.Commit();
    }
    // The rows are announced after the commit, once their writes stand.
    for (const int r : written)
        model.RowChanged(r);
    HideWait();
    return changed;
}

bool MatchFromRow(TBankGridModel &model, int row, TMatchRec &match, TAllocRecord &alloc)
{
    const TBankRow *r = model.Row(row);
    // On false both records are left untouched.
    if (!r || model.IsSplitRow(row))
        return false;
    // A line without an account yet is where a rule is most often made: the rule window asks
    // for the account then.
    alloc.Account = model.FieldText(row, QStringLiteral("SAllocate")).trimmed();
    alloc.Gcs = GcsLetter(model.FieldText(row, QStringLiteral("SAcc")));
    alloc.TaxCode = model.FieldText(row, QStringLiteral("STaxAccount")).trimmed();
    alloc.TransId = r->Rec.STransID;
    alloc.LedgerDescription = model.FieldText(row, QStringLiteral("SDescription"));
    alloc.AccountDescription = model.FieldText(row, QStringLiteral("SAccountDesc"));
    // Starts from an empty record, so that the condition and rule text of an earlier row do not
    // linger.
    match = TMatchRec();
    match.BankDescription = model.FieldText(row, QStringLiteral("SMemo")).trimmed();
    match.LedgerDescription = alloc.LedgerDescription;
    return true;
}

QStringList RuleListCaptions()
{
    QStringList captions;
    for (const char *caption : kListCaptions)
        captions << QString::fromLatin1(caption);
    return captions;
}

QString RuleListField(int column)
{
    // Empty for a column outside the list, which ListRules takes as no filter or no sort field.
    return column >= 0 && column < kListColumns ? QString::fromLatin1(kListFields[column]) : QString();
}

std::vector<TRuleRow> ListRules(TfdmdbBase &c, int filterColumn, const QString &filter, int sortColumn, bool ascending)
{
    QString sql = QStringLiteral("SELECT SSearch, WTypeID, SACC, SAccount, STaxAccount, SApply, WValue FROM ObkParams "
                                 "WHERE (WTypeID=2 OR WTypeID=5)");
    QVariantList params;
    // A negative filter column searches the rule text; a column past the end filters nothing.
    const QString filterField = RuleListField(filterColumn < 0 ? 0 : filterColumn);
    if (!filter.isEmpty() && !filterField.isEmpty()) {
        // Only the field name from the fixed table is joined into the SQL; the typed text is bound
        // as a parameter. The ESCAPE clause gives the backslashes of ContainsPattern their
        // meaning.
        sql += QStringLiteral(" AND lower(") + filterField + QStringLiteral(") LIKE ? ESCAPE '\\'");
        params << ContainsPattern(filter);
    }
    const QString sortField = RuleListField(sortColumn);
    if (!sortField.isEmpty())
        sql +=
            QStringLiteral(" ORDER BY ") + sortField + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    else
        sql += RuleStoredOrder(c);
    std::vector<TRuleRow> rows;
    TQueryPtr q = c.OpenQuery(sql, params);
    while (q->Next()) {
        TRuleRow row;
        row.Search = Text(q->Value(0));
        row.Kind = q->Value(1).toInt();
        row.Gcs = Text(q->Value(2));
        row.Account = Text(q->Value(3));
        row.TaxCode = Text(q->Value(4));
        row.Apply = Text(q->Value(5));
        row.Value = q->Value(6).toInt();
        rows.push_back(std::move(row));
    }
    return rows;
}

// Checks one cell and writes the four editable columns of a rule. The caller's row takes the
// stored values even if the edit is then refused, and the edited ones after the write.
bool EditRuleCell(TfdmdbBase &c, TRuleRow &row, int column, const QString &text, bool report)
{
    auto refuse = [report](const QString &message) {
        if (report)
            ShowErrorMsg(message, 0);
        return false;
    };
    // The edit starts from the rule as stored: the list may have been open while another
    // window changed it, and the write below covers all four columns.
    TQueryPtr stored = c.OpenQuery(QStringLiteral("SELECT SAcc, SAccount, STaxAccount, SApply FROM ObkParams "
                                                  "WHERE WTypeID=2 AND SSearch=?"),
                                   {row.Search});
    if (!stored->First())
        return false; // a template, or a rule deleted meanwhile
    row.Gcs = Text(stored->Value(0));
    row.Account = Text(stored->Value(1));
    row.TaxCode = Text(stored->Value(2));
    row.Apply = Text(stored->Value(3));
    TRuleRow edited = row;
    switch (column) {
    case 1: {
        const QString gcs = GcsLetter(text);
        // Account and tax code belong to the old GCS, so changing G to C empties both; setting the
        // same letter again keeps them.
        if (gcs != GcsLetter(row.Gcs)) {
            edited.Account.clear();
            edited.TaxCode.clear();
        }
        edited.Gcs = gcs;
        break;
    }
    case 2: {
        QString account = text, description;
        // Checked against the GCS as stored, so a new GCS has to be saved before the account that
        // goes with it.
        if (!ValidAccount(c, GcsLetter(row.Gcs), account, description))
            return refuse(TBankGridEditor::InvalidAccountText());
        edited.Account = account;
        break;
    }
    case 3: {
        QString code = text;
        if (!ValidTaxCode(c, code))
            return refuse(TBankGridEditor::InvalidTaxText());
        edited.TaxCode = code;
        break;
    }
    case 4:
        if (text.size() > RuleApplyWidth)
            return refuse(TextTooLongMessage(QStringLiteral("Ledger Description"), RuleApplyWidth));
        edited.Apply = text;
        break;
    default:
        return false;
    }
    // A tax code is kept for G only: a valid one typed on a C rule passes its check and is then
    // stored as blank.
    if (GcsLetter(edited.Gcs) != QLatin1String("G"))
        edited.TaxCode.clear();
    // Completion and formatting can change the length, so it is measured here on the final values.
    if (edited.Account.size() > 10 || edited.TaxCode.size() > 10)
        return refuse(TextTooLongMessage(QStringLiteral("Account"), 10));
    c.OpenQuery(QStringLiteral(
                    "UPDATE ObkParams SET SAcc=?, SAccount=?, STaxAccount=?, SApply=? WHERE WTypeID=2 AND SSearch=?"),
                {edited.Gcs, edited.Account, edited.TaxCode, edited.Apply, row.Search});
    row = edited;
    return true;
}

QString RuleCellText(const TRuleRow &row, int column)
{
    switch (column) {
    case 0:
        return row.Search;
    case 1:
        return row.Gcs;
    case 2:
        return row.Account;
    case 3:
        return row.TaxCode;
    case 4:
        return row.Apply;
    default:
        return QString();
    }
}

int ReplaceInRules(TfdmdbBase &c, std::vector<TRuleRow> &rows, int column, const QString &find, const QString &replace)
{
    // The rule text is the key of its row and is never replaced.
    if (column < 1 || column >= kListColumns || find.isEmpty())
        return 0;
    const QString upper = find.toUpper();
    int changed = 0;
    for (TRuleRow &row : rows) {
        // Templates are changed in the split window only.
        if (row.Kind != RuleKindRule)
            continue;
        const QString cell = RuleCellText(row, column);
        if (!cell.toUpper().contains(upper))
            continue;
        QString next = cell;
        // The search ignores case and covers each occurrence: finding shop and replacing it with
        // Store turns "My SHOP" into "My Store".
        next.replace(upper, replace, Qt::CaseInsensitive);
        // A value the package refuses leaves the rule as it was, without a message per row.
        if (EditRuleCell(c, row, column, next, false))
            ++changed;
    }
    return changed;
}

void DeleteRule(TfdmdbBase &c, const QString &search, int kind)
{
    TfdmdbBase::TWork work(c, TfdmdbBase::TWork::Strict);
    if (kind == RuleKindSplitTemplate) {
        TQueryPtr q =
            c.OpenQuery(QStringLiteral("SELECT WValue FROM ObkParams WHERE WTypeID=5 AND SSearch=?"), {search});
        // The ids are read before anything is deleted, because the ObkParams row is what leads
        // from the text to the ObkSplit lines.
        std::vector<int> ids;
        while (q->Next())
            ids.push_back(q->Value(0).toInt());
        q.reset();
        for (int id : ids)
            c.OpenQuery(QStringLiteral("DELETE FROM ObkSplit WHERE WSplitID=?"), {id});
        c.OpenQuery(QStringLiteral("DELETE FROM ObkParams WHERE WTypeID=5 AND SSearch=?"), {search});
    } else {
        c.OpenQuery(QStringLiteral("DELETE FROM ObkParams WHERE WTypeID=2 AND SSearch=?"), {search});
    }
    work.Commit();
}

TAllocationDefault ReadAllocationDefault(TfdmdbBase &c, bool deposits)
{
    TAllocationDefault d;
    // A missing setting reads as 0, which stands for G; a stored 7 is cut to 2.
    d.GcsIndex = std::clamp(c.ReadIntSetting(1, SettingKey(deposits, "depdefaultfgcs", "withdefaultfgcs"), 0), 0, 2);
    d.Account = c.ReadSetting(1, SettingKey(deposits, "deposdefault", "withdrawdefault")).trimmed();
    d.TaxCode = c.ReadSetting(1, SettingKey(deposits, "deptaxdefault", "withtaxdefault")).trimmed();
    return d;
}

void SaveDefaultGcs(TfdmdbBase &c, bool deposits, int gcsIndex)
{
    TfdmdbBase::TWork work(c);
    c.WriteSetting(1, SettingKey(deposits, "depdefaultfgcs", "withdefaultfgcs"),
                   QString::number(std::clamp(gcsIndex, 0, 2)), QString());
    // The account is emptied whenever the GCS is saved, even the same one, since it was checked
    // against the GCS in force at the time. The tax code is kept only for index 0, in line with
    // EditRuleCell, which allows one for G only.
    c.WriteSetting(1, SettingKey(deposits, "deposdefault", "withdrawdefault"), QString(), QString());
    if (gcsIndex != 0)
        c.WriteSetting(1, SettingKey(deposits, "deptaxdefault", "withtaxdefault"), QString(), QString());
    work.Commit();
}

QString UnknownDefaultAccountText() { return QStringLiteral("The account Number entered does not exists"); }

bool SaveDefaultAccount(TfdmdbBase &c, bool deposits, const QString &accountIn)
{
    const TAllocationDefault d = ReadAllocationDefault(c, deposits);
    QString account = accountIn, description;
    // Validated against the GCS already saved, so SaveDefaultGcs has to come first. A completed
    // account is stored in its completed form, and a blank one empties the default.
    if (!ValidAccount(c, GcsOfIndex(d.GcsIndex), account, description)) {
        ShowErrorMsg(UnknownDefaultAccountText(), 0);
        return false;
    }
    c.WriteSetting(1, SettingKey(deposits, "deposdefault", "withdrawdefault"), account, description);
    return true;
}

bool SaveDefaultTax(TfdmdbBase &c, bool deposits, const QString &taxCode)
{
    QString code = taxCode;
    if (!ValidTaxCode(c, code)) {
        ShowErrorMsg(TBankGridEditor::InvalidTaxText(), 0);
        return false;
    }
    QString description;
    // ValidTaxCode keeps the description to itself, so the code is validated a second time to get
    // it. A blank code is stored with a blank description.
    if (!code.isEmpty())
        c.ValidateAccount(QStringLiteral("ACCOUNT"), akVatPayRefund, code, description);
    c.WriteSetting(1, SettingKey(deposits, "deptaxdefault", "withtaxdefault"), code, description);
    return true;
}

} // namespace tillora
