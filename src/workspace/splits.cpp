/*
 * Splits one bank line into several ledger parts, stores the result in the bank table and keeps
 * reusable split templates. The first part stays on the bank line itself (the parent); the other
 * parts are extra rows with BSubTransact=1 that share its STransID and SAccountCode, and those two
 * columns are how the group is found again. ReadSplit gathers a group from any of its rows, and
 * ApplySplit validates edited parts and rewrites the group. SaveTemplate stores parts as amounts
 * and percentages, which TemplateAmounts turns back into amounts when ApplyTemplateToStored splits
 * matching bank lines. Writes run in a strict unit of work, so a refused statement undoes the
 * whole change.
 */
#include "workspace/splits.h"

#include "core/broker.h"
#include "core/errors.h"
#include "core/globals.h"
#include "store/fdatabase.h"
#include "store/fosfdatabase.h"
#include "store/textwidths.h"
#include "workspace/bankgrid.h"
#include "workspace/evalstack.h"

#include <QSqlRecord>

#include <algorithm>

namespace tillora {

namespace {

// A null column reads as an empty string, so callers need not tell the two apart.
QString Text(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

// A table name cannot be a bound parameter and has to go into the SQL text, so it passes
// CheckSqlIdentifier on each use. The reference is to the connector's own field and must not
// outlive the connector.
const QString &Table(TfdmdbBase &c)
{
    CheckSqlIdentifier(c.DnlTable);
    return c.DnlTable;
}

// Runs a statement that must succeed: inside a unit of work a refusal has to undo the unit,
// which a swallowing helper would not do.
void Run(TfdmdbBase &c, const QString &sql, const QVariantList &params) { c.OpenQuery(sql, params); }

// A blank tax code means no tax and gives 0 without asking the connector. The amount is passed
// with its sign.
TCents TaxOf(TfdmdbBase &c, const QString &taxCode, TCents amount)
{
    return taxCode.trimmed().isEmpty() ? 0 : c.GetTaxAmount(taxCode.trimmed(), amount);
}

// The books whose WRecordNo comes from the generator rather than from the table itself.
bool RecordNoFromGenerator(TfdmdbBase &c)
{
    // The dynamic_cast matters beyond the test itself: a true answer is what allows
    // InsertSplitLines to static_cast the connector to TdmOSf.
    return dynamic_cast<TdmOSf *>(&c) && (IsOsfFamily(c.ModuleType) || IsLocalMasterFamily(c.ModuleType));
}

// A new profile number for the split, from the batch-number sequence.
int NextProfile(TfdmdbBase &c)
{
    // The number is read before the sequence is moved on. Both callers do this inside their unit
    // of work, and the parent and its split lines then share the number.
    const int profile = c.NextBatchNumber();
    c.IncBatchNumber();
    return profile;
}

// Raises on the first text its column cannot hold. ApplySplit runs this over the parts before it
// opens the unit, so a text that is too long changes nothing.
void CheckWidths(const TSplitPart &p)
{
    const std::pair<const char *, const QString *> texts[] = {{"SAllocate", &p.Account},
                                                              {"STaxAccount", &p.TaxCode},
                                                              {"SDescription", &p.LedgerDescription},
                                                              {"SAccountDesc", &p.AccountDescription},
                                                              {"SReference", &p.Reference}};
    for (const auto &[column, text] : texts) {
        const QString refusal = CheckTextWidth(QString::fromLatin1(column), QString::fromLatin1(column), *text);
        if (!refusal.isEmpty())
            throw TTilloraError(refusal);
    }
}

// Writes a part into the parent row.
// A split of one part is no split: the line is plain again.
void UpdateParent(TfdmdbBase &c, int64_t recordNo, const TSplitPart &p, int profile, int originBal, bool keepReference,
                  bool split)
{
    // The placeholders and the parameter list are matched by position, so a column added here
    // needs its value at the same place below. The optional reference and then the record number
    // come after these twelve.
    QString sql = QStringLiteral("UPDATE ") + Table(c)
        + QStringLiteral(" SET FAmount=?,FOriginAmt=?,WAmtSgn=?,STaxAccount=?,SAllocate=?,SACC=?,SAccountDesc=?,"
                         "SDescription=?,FTaxAmount=?,WSplited=?,BSubTransact=0,WProfileID=?,WOriginBal=?");
    // The amount is kept three ways: size, signed value and sign. A part of -1250 cents gives
    // 1250, -1250 and -1; zero counts as positive and gets sign 1.
    QVariantList params{CentsToSqlText(p.Amount < 0 ? -p.Amount : p.Amount),
                        CentsToSqlText(p.Amount),
                        p.Amount < 0 ? -1 : 1,
                        p.TaxCode,
                        p.Account,
                        GcsLetter(p.Gcs),
                        p.AccountDescription,
                        p.LedgerDescription,
                        CentsToSqlText(TaxOf(c, p.TaxCode, p.Amount)),
                        split ? 1 : 0,
                        profile,
                        std::max(originBal, 0)};
    // With keepReference the column is left out of the statement altogether, so the bank line's
    // stored reference is untouched.
    if (!keepReference) {
        sql += QStringLiteral(",SReference=?");
        params << p.Reference;
    }
    sql += QStringLiteral(" WHERE WRecordNo=?");
    params << QVariant::fromValue<qlonglong>(recordNo);
    Run(c, sql, params);
}

// Inserts parts 2, 3, ... as split lines: the parent's statement columns with the part's own.
void InsertSplitLines(TfdmdbBase &c, int64_t parentRecordNo, const std::vector<TSplitPart> &parts, int profile)
{
    // A single part lives entirely on the parent, so there is nothing to insert.
    if (parts.size() < 2)
        return;
    TQueryPtr parent = c.OpenQuery(QStringLiteral("SELECT * FROM ") + Table(c) + QStringLiteral(" WHERE WRecordNo=?"),
                                   {QVariant::fromValue<qlonglong>(parentRecordNo)});
    if (!parent->First())
        throw TTilloraError(QStringLiteral("The bank line of the split is gone"));
    // The full parent row serves as the pattern for the new lines, so columns this code does not
    // know by name are carried over too.
    const QSqlRecord record = parent->Record();
    const bool generator = RecordNoFromGenerator(c);
    for (size_t i = 1; i < parts.size(); ++i) {
        const TSplitPart &p = parts[i];
        // Values that differ from the parent's. The keys must be lower case, because the lookup
        // below lowers the field name first. The day-line number grows with the part index, and
        // ReadSplit sorts on it to restore the order of the parts.
        QHash<QString, QVariant> own{
            {QStringLiteral("wdaylineid"), SplitDayLineBase + int(i)},
            {QStringLiteral("famount"), CentsToSqlText(p.Amount < 0 ? -p.Amount : p.Amount)},
            {QStringLiteral("foriginamt"), CentsToSqlText(p.Amount)},
            {QStringLiteral("funlinkedamt"), CentsToSqlText(p.Amount)},
            {QStringLiteral("fdiscountamount"), CentsToSqlText(0)},
            {QStringLiteral("wamtsgn"), p.Amount < 0 ? -1 : 1},
            {QStringLiteral("ftaxamount"), CentsToSqlText(TaxOf(c, p.TaxCode, p.Amount))},
            {QStringLiteral("sallocate"), p.Account},
            {QStringLiteral("sacc"), GcsLetter(p.Gcs)},
            {QStringLiteral("staxaccount"), p.TaxCode},
            {QStringLiteral("saccountdesc"), p.AccountDescription},
            {QStringLiteral("sdescription"), p.LedgerDescription},
            {QStringLiteral("sreference"), p.Reference},
            {QStringLiteral("dsysdate"), c.DateToSql(Today())},
            {QStringLiteral("wsplited"), 0},
            {QStringLiteral("bsubtransact"), 1},
            {QStringLiteral("wtranstypeid"), 0},
            {QStringLiteral("wprofileid"), profile},
            {QStringLiteral("woriginbal"), 0},
        };
        QStringList columns;
        QStringList marks;
        QVariantList values;
        // Walking the table's real columns means that an entry of own without a matching column is
        // simply not written. STransID and SAccountCode are not in own, so they are copied from
        // the parent, which ties the new line to its group.
        for (int f = 0; f < record.count(); ++f) {
            const QString name = record.fieldName(f);
            const QString key = name.toLower();
            // The parent's record number must not be copied, as the new row needs its own. Column
            // names go into the SQL text, so one that is not a plain identifier is left out.
            if (key == QLatin1String("wrecordno") || !IsSqlIdentifier(name))
                continue;
            columns << name;
            marks << QStringLiteral("?");
            values << (own.contains(key) ? own.value(key) : record.value(f));
        }
        // In the other books WRecordNo is left out of the insert and the table supplies it.
        if (generator) {
            columns << QStringLiteral("WRecordNo");
            marks << QStringLiteral("?");
            values << static_cast<TdmOSf &>(c).NextGeneratorValue(QStringLiteral("GEN_PK_DNLBANKS"));
        }
        Run(c,
            QStringLiteral("INSERT INTO ") + Table(c) + QStringLiteral(" (") + columns.join(QLatin1Char(','))
                + QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
            values);
    }
}

// Deletes the extra lines of one group and leaves the parent, which has BSubTransact=0. The bank
// account is part of the condition, so the same STransID under another account is not touched.
void DeleteSplitLines(TfdmdbBase &c, const QString &transId, const QString &bankAccount)
{
    Run(c,
        QStringLiteral("DELETE FROM ") + Table(c)
            + QStringLiteral(" WHERE BSubTransact=1 AND WSplited=0 AND STransID=? AND SAccountCode=?"),
        {transId, bankAccount});
}

// Reads seven consecutive columns starting at index first, in exactly the order of kPartColumns.
// The two must be changed together.
TSplitPart PartOf(const TDbQuery &q, int first)
{
    TSplitPart p;
    p.Amount = AmountToCents(q.Value(first));
    p.Gcs = Text(q.Value(first + 1));
    p.Account = Text(q.Value(first + 2));
    p.TaxCode = Text(q.Value(first + 3));
    p.LedgerDescription = Text(q.Value(first + 4));
    p.AccountDescription = Text(q.Value(first + 5));
    p.Reference = Text(q.Value(first + 6));
    return p;
}

// PartOf depends on this order, and ReadSplit also counts on there being seven columns when it
// reads the posted date behind them.
const QString kPartColumns =
    QStringLiteral("FOriginAmt,SACC,SAllocate,STaxAccount,SDescription,SAccountDesc,SReference");

// A template's name, which is also the text searched for in bank memos, with the WSplitID of its
// lines in ObkSplit.
struct TTemplateName {
    QString Name;
    int SplitId = 0;
};

std::vector<TTemplateName> TemplateNames(TfdmdbBase &c)
{
    std::vector<TTemplateName> names;
    TQueryPtr q = c.OpenQuery(QStringLiteral("SELECT SSearch, WValue FROM ObkParams WHERE WTypeID=5"));
    while (q->Next())
        names.push_back({Text(q->Value(0)), q->Value(1).toInt()});
    return names;
}

} // namespace

// Accepts the record number of a plain line, a parent or a split line, and answers nullopt when
// the row is not there. Nothing is written.
std::optional<TSplitTransaction> ReadSplit(TfdmdbBase &c, int64_t recordNo)
{
    const QVariant key = QVariant::fromValue<qlonglong>(recordNo);
    TQueryPtr row = c.OpenQuery(
        QStringLiteral("SELECT STransID, SAccountCode FROM ") + Table(c) + QStringLiteral(" WHERE WRecordNo=?"), {key});
    if (!row->First())
        return std::nullopt;
    TSplitTransaction split;
    split.TransId = Text(row->Value(0));
    split.BankAccount = Text(row->Value(1));
    TQueryPtr parent = c.OpenQuery(QStringLiteral("SELECT WRecordNo FROM ") + Table(c)
                                       + QStringLiteral(" WHERE STransID=? AND SAccountCode=? AND WSplited=1 AND "
                                                        "(BSubTransact IS NULL OR BSubTransact<>1)"),
                                   {split.TransId, split.BankAccount});
    // A plain line has no row marked WSplited=1, so it stands as its own parent and comes back as
    // a split with one part.
    split.ParentRecordNo = parent->First() ? parent->Value(0).toLongLong() : recordNo;
    TQueryPtr head = c.OpenQuery(QStringLiteral("SELECT SMemo,") + kPartColumns + QStringLiteral(",DPostedDate FROM ")
                                     + Table(c) + QStringLiteral(" WHERE WRecordNo=?"),
                                 {QVariant::fromValue<qlonglong>(split.ParentRecordNo)});
    if (!head->First())
        return std::nullopt;
    // SMemo is column 0, so the part's columns start at 1 and end at 7, which puts DPostedDate at
    // 8.
    split.BankDescription = Text(head->Value(0)).trimmed();
    split.Parts.push_back(PartOf(*head, 1));
    // Some drivers give a date column as text with a time after it.
    const QVariant posted = head->Value(8);
    split.PostedDate =
        c.GetFieldDate(posted.typeId() == QMetaType::QString ? QVariant(posted.toString().left(10)) : posted);
    // Day-line order, so the parts come back in the order they were written.
    TQueryPtr lines =
        c.OpenQuery(QStringLiteral("SELECT WRecordNo,") + kPartColumns + QStringLiteral(" FROM ") + Table(c)
                        + QStringLiteral(" WHERE STransID=? AND SAccountCode=? AND BSubTransact=1 "
                                         "ORDER BY WDaylineID, WRecordNo"),
                    {split.TransId, split.BankAccount});
    while (lines->Next()) {
        // The test comes before the push, so the size is the index the part is about to get. The
        // parent already holds index 0, so the first split line becomes 1.
        if (lines->Value(0).toLongLong() == recordNo)
            split.CurrentPart = int(split.Parts.size());
        split.Parts.push_back(PartOf(*lines, 1));
    }
    // After a split the parent's own amount is only the first part, so the bank amount has to be
    // rebuilt as the sum of the whole group.
    split.TransactionAmount = SplitTotal(split.Parts);
    return split;
}

// Adds signed cents, so parts of opposite sign offset each other: 12000 and -2000 give 10000. An
// empty list gives 0.
TCents SplitTotal(const std::vector<TSplitPart> &parts)
{
    TCents sum = 0;
    for (const TSplitPart &p : parts)
        sum += p.Amount;
    return sum;
}

// The comparison is exact to the cent, without tolerance. An empty list would pass for a
// transaction of 0, which is why ApplySplit tests for that separately.
bool SplitComplete(const TSplitTransaction &split, const std::vector<TSplitPart> &parts)
{
    return SplitTotal(parts) == split.TransactionAmount;
}

// Replaces the whole group with the given parts. The split is expected to come from ReadSplit,
// since its TransId, BankAccount, ParentRecordNo and TransactionAmount decide which rows change
// and what the parts must add up to.
void ApplySplit(TfdmdbBase &c, const TSplitTransaction &split, const std::vector<TSplitPart> &parts)
{
    if (parts.empty() || !SplitComplete(split, parts))
        throw TTilloraError(QStringLiteral("The parts of the split do not add up to the bank amount"));
    for (const TSplitPart &p : parts)
        CheckWidths(p);
    TfdmdbBase::TWork work(c, TfdmdbBase::TWork::Strict);
    const int profile = NextProfile(c);
    // The old lines must go before the new ones are inserted: new lines carry the same STransID,
    // SAccountCode and flags, so a later delete would take them as well.
    DeleteSplitLines(c, split.TransId, split.BankAccount);
    // With a single part the balance argument is -1, which UpdateParent stores as 0, and the split
    // flag is cleared. The reference is overwritten here, because the first part carries its own.
    UpdateParent(c, split.ParentRecordNo, parts.front(), profile, int(parts.size()) - 2, false, parts.size() > 1);
    InsertSplitLines(c, split.ParentRecordNo, parts, profile);
    work.Commit();
}

// Removes one extra line and gives its amount back to the parent, so the group still adds up to
// the bank amount. Answers false, with nothing changed, when the row is gone or is not a split
// line, so a parent cannot be removed this way.
bool RemoveSplitLine(TfdmdbBase &c, int64_t recordNo)
{
    const QVariant key = QVariant::fromValue<qlonglong>(recordNo);
    TQueryPtr row = c.OpenQuery(QStringLiteral("SELECT STransID, SAccountCode, FOriginAmt, BSubTransact FROM ")
                                    + Table(c) + QStringLiteral(" WHERE WRecordNo=?"),
                                {key});
    if (!row->First() || row->Value(3).toInt() != 1)
        return false;
    const QString transId = Text(row->Value(0));
    const QString bankAccount = Text(row->Value(1));
    const TCents removed = AmountToCents(row->Value(2));
    // Releases the query before the unit of work starts, so no read is left open while the table
    // changes.
    row.reset();

    TfdmdbBase::TWork work(c, TfdmdbBase::TWork::Strict);
    Run(c, QStringLiteral("DELETE FROM ") + Table(c) + QStringLiteral(" WHERE WRecordNo=?"), {key});
    TQueryPtr parent = c.OpenQuery(QStringLiteral("SELECT WRecordNo, FOriginAmt, STaxAccount FROM ") + Table(c)
                                       + QStringLiteral(" WHERE STransID=? AND SAccountCode=? AND "
                                                        "(BSubTransact IS NULL OR BSubTransact=0) AND WSplited=1"),
                                   {transId, bankAccount});
    if (parent->First()) {
        const QVariant parentKey = parent->Value(0);
        // Both amounts are signed cents. A parent of 6000 that takes back a line of 4000 becomes
        // 10000, and its tax is worked out again below from that new amount.
        const TCents amount = AmountToCents(parent->Value(1)) + removed;
        const QString tax = Text(parent->Value(2));
        parent.reset();
        TQueryPtr count = c.OpenQuery(QStringLiteral("SELECT COUNT(*) FROM ") + Table(c)
                                          + QStringLiteral(" WHERE STransID=? AND SAccountCode=? AND BSubTransact=1"),
                                      {transId, bankAccount});
        // Counted after the delete, so the removed line is no longer included. At 0 the parent
        // loses its split mark and is a plain line again.
        const int remaining = count->First() ? count->Value(0).toInt() : 0;
        Run(c,
            QStringLiteral("UPDATE ") + Table(c)
                + QStringLiteral(" SET FOriginAmt=?,FAmount=?,WAmtSgn=?,FTaxAmount=?,WSplited=? WHERE WRecordNo=?"),
            {CentsToSqlText(amount), CentsToSqlText(amount < 0 ? -amount : amount), amount < 0 ? -1 : 1,
             CentsToSqlText(TaxOf(c, tax, amount)), remaining > 0 ? 1 : 0, parentKey});
    }
    work.Commit();
    return true;
}

QString TemplateOverlapText(const QString &name)
{
    // The text is shown as HTML, as its line breaks are tags, so the name is escaped to keep
    // characters such as < or & readable.
    return QStringLiteral(
               "This Part or Whole Description \"%1\" Cannot be used as it will<br>cause duplication with existing "
               "saved Auto Allocation<br>description part.")
        .arg(HtmlEscape(name));
}

QString TemplateReplaceQuestion()
{
    return QStringLiteral(
        "This Description exists On the list\r\nFor Auto Allocation Split\r\nDo you want to Replace it");
}

// Saves the parts as a template under the trimmed name. With exact set, the lines keep their
// amounts when applied; otherwise they are scaled by percentage.
TTemplateSaveResult SaveTemplate(TfdmdbBase &c, const TSplitTransaction &split, const std::vector<TSplitPart> &parts,
                                 const QString &nameIn, bool exact)
{
    const QString name = nameIn.trimmed();
    TTemplateSaveResult result;
    // The exact name first: it also contains itself, and the overlap test below would refuse
    // every replacement.
    std::optional<int> existing;
    bool overlaps = false;
    // The loop does not stop at an exact match, because another template may still overlap. Stored
    // names that are blank are skipped, since any text contains an empty one and they would block
    // every save.
    for (const TTemplateName &t : TemplateNames(c)) {
        if (t.Name.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            existing = t.SplitId;
        else if (!t.Name.trimmed().isEmpty()
                 && (t.Name.contains(name, Qt::CaseInsensitive)
                     || name.contains(t.Name.trimmed(), Qt::CaseInsensitive)))
            overlaps = true;
    }
    // Templates are matched by searching the memo for the name, so with both "Rent" and "Rent
    // June" a memo holding the longer one would match two templates. The test therefore looks for
    // containment in both directions.
    if (name.isEmpty() || overlaps) {
        ShowErrorMsg(TemplateOverlapText(name), 0);
        result.Outcome = TTemplateSave::Overlaps;
        return result;
    }
    // Asked before the unit of work opens, so no transaction waits on the user. After a No the
    // result goes back with its default outcome and nothing is stored.
    if (existing && AskYesNo(TemplateReplaceQuestion(), mkConfirmation) == mrNo)
        return result;

    TfdmdbBase::TWork work(c, TfdmdbBase::TWork::Strict);
    int id = existing.value_or(0);
    // A replacement deletes only the old lines and reuses their number, so the stored name keeps
    // pointing at the right template. A new name first takes a number and is registered as a rule.
    if (existing) {
        Run(c, QStringLiteral("DELETE FROM ObkSplit WHERE WSplitID=?"), {id});
    } else {
        id = c.NextSplitID();
        c.SaveRule(QStringLiteral("G"), QString(), name, name, QString(), QString(), RuleKindSplitTemplate, id);
    }
    const TCents total = split.TransactionAmount;
    for (size_t i = 0; i < parts.size(); ++i) {
        const TSplitPart &p = parts[i];
        TSplitLine line;
        line.WSplitID = id;
        line.WRowID = int(i);
        line.FAmount = p.Amount;
        // The share is kept in hundredths of a percent: 2500 cents of 10000 gives 2500, meaning
        // 25.00%. The 128-bit product cannot overflow before the division, and a total of 0 gives
        // 0 instead of dividing by it.
        line.WPerc = total == 0 ? 0 : int(RoundDivHalfAway(__int128(p.Amount) * 10000, total));
        line.SGCS = GcsLetter(p.Gcs);
        line.SRef = p.Reference;
        line.SLDesc = p.LedgerDescription;
        line.SAccount = p.Account;
        line.SAccDesc = p.AccountDescription.trimmed();
        line.STaxAccount = p.TaxCode.trimmed();
        line.FTotal = total;
        line.WFixedAmount = exact ? 1 : 0;
        c.SaveSplitLine(line);
    }
    work.Commit();
    result.Outcome = TTemplateSave::Saved;
    result.SplitId = id;
    return result;
}

// Answers one amount per template line, in the same order. For a non-empty template the amounts
// add up exactly to bankAmount.
std::vector<TCents> TemplateAmounts(const std::vector<TSplitLine> &lines, TCents bankAmount)
{
    std::vector<TCents> amounts;
    TCents sum = 0;
    for (const TSplitLine &line : lines) {
        const TCents amount =
            line.WFixedAmount == 1 ? line.FAmount : RoundDivHalfAway(__int128(bankAmount) * line.WPerc, 10000);
        amounts.push_back(amount);
        sum += amount;
    }
    // The first line takes whatever rounding or fixed amounts leave over. Three lines of 3333 on
    // 1000 cents give 333 each, 999 together, so the first becomes 334. Fixed lines of 3000 and
    // 7000 on 12000 become 5000 and 7000.
    if (!amounts.empty())
        amounts.front() += bankAmount - sum;
    return amounts;
}

// Row order matters: the first row becomes the part kept on the bank line and is the one
// TemplateAmounts adjusts. An unknown number gives an empty list.
std::vector<TSplitLine> ReadTemplateLines(TfdmdbBase &c, int splitId)
{
    std::vector<TSplitLine> lines;
    TQueryPtr q = c.OpenQuery(QStringLiteral("SELECT WRowID, FAmount, WPerc, SGCS, SRef, SLDesc, SAccount, SAccDesc, "
                                             "STaxAccount, FTotal, WFixedAmount, SCostCode, SRefFormat FROM ObkSplit "
                                             "WHERE WSplitID=? ORDER BY WRowID"),
                              {splitId});
    while (q->Next()) {
        TSplitLine l;
        l.WSplitID = splitId;
        l.WRowID = q->Value(0).toInt();
        l.FAmount = AmountToCents(q->Value(1));
        l.WPerc = q->Value(2).toInt();
        l.SGCS = Text(q->Value(3));
        l.SRef = Text(q->Value(4));
        l.SLDesc = Text(q->Value(5));
        l.SAccount = Text(q->Value(6));
        l.SAccDesc = Text(q->Value(7));
        l.STaxAccount = Text(q->Value(8));
        l.FTotal = AmountToCents(q->Value(9));
        l.WFixedAmount = q->Value(10).toInt();
        l.SCostCode = Text(q->Value(11));
        l.SRefFormat = Text(q->Value(12));
        lines.push_back(std::move(l));
    }
    return lines;
}

// Splits the stored bank lines whose memo contains the name, ignoring case, and answers how many
// there were. Lines that are already split, or are themselves split lines, are passed over.
int ApplyTemplateToStored(TfdmdbBase &c, int splitId, const QString &name)
{
    const std::vector<TSplitLine> lines = ReadTemplateLines(c, splitId);
    const QString needle = name.trimmed();
    // An empty text would be found in every memo, and a template without lines would leave no
    // first part to write to the parent.
    if (lines.empty() || needle.isEmpty())
        return 0;
    struct TTarget {
        int64_t RecordNo;
        TCents Amount;
    };
    // Every bank account and period; a line already exported or in a closed period keeps what
    // the package was given.
    std::vector<TTarget> targets;
    {
        // The matches are collected in full and the query closed before anything is written, so
        // the rows inserted below cannot turn up in the same read. A null flag counts as not set.
        TQueryPtr q =
            c.OpenQuery(QStringLiteral("SELECT WRecordNo, SMemo, FOriginAmt FROM ") + Table(c)
                        + QStringLiteral(" WHERE (WSplited IS NULL OR WSplited<>1) AND "
                                         "(BSubTransact IS NULL OR BSubTransact<>1) AND "
                                         "(BExported IS NULL OR BExported<>1) AND (BClosed IS NULL OR BClosed<>1) "
                                         "ORDER BY WRecordNo"));
        while (q->Next())
            if (Text(q->Value(1)).contains(needle, Qt::CaseInsensitive))
                targets.push_back({q->Value(0).toLongLong(), AmountToCents(q->Value(2))});
    }
    // One unit covers all the matching lines, so a failure on the last one also undoes the earlier
    // ones.
    TfdmdbBase::TWork work(c, TfdmdbBase::TWork::Strict);
    for (const TTarget &t : targets) {
        // Worked out anew for each bank line, because percentages and the remainder depend on its
        // amount. The result has as many entries as lines, which the shared index below relies on.
        const std::vector<TCents> amounts = TemplateAmounts(lines, t.Amount);
        std::vector<TSplitPart> parts;
        for (size_t i = 0; i < lines.size(); ++i) {
            const TSplitLine &l = lines[i];
            TSplitPart p{amounts[i], l.SGCS, l.SAccount, l.STaxAccount, l.SLDesc, l.SAccDesc, l.SRef};
            // A template line saved without an account description gets the one the books give for
            // that account.
            if (p.AccountDescription.isEmpty() && !p.Account.isEmpty())
                p.AccountDescription = c.GetAccountDescription(GcsLetter(p.Gcs), p.Account);
            parts.push_back(std::move(p));
        }
        const int profile = NextProfile(c);
        // The bank line keeps its own reference; the new lines take the template's.
        UpdateParent(c, t.RecordNo, parts.front(), profile, int(parts.size()) - 1, true, parts.size() > 1);
        InsertSplitLines(c, t.RecordNo, parts, profile);
    }
    work.Commit();
    return int(targets.size());
}

} // namespace tillora
