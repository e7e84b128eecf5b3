/*
 * Writes the rules and split templates of the books as CSV records and reads them back.
 * RuleFileText builds the text, which ExportRuleFile stores; ImportRuleFile hands a file's bytes
 * to ImportRuleText, which feeds the lines through SplitRuleRecord to a TRuleImporter. The order
 * of the lines matters: an accepted template H record sets the id under which the D records after
 * it are stored. The whole import runs in one unit of work, committed only if at least one line
 * was recognised as a record.
 */
#include "workspace/rulefile.h"

#include "core/errors.h"
#include "core/wholefile.h"
#include "store/fdatabase.h"
#include "workspace/evalstack.h"
#include "workspace/rulematch.h"
#include "workspace/rulestore.h"

#include <optional>
#include <set>

namespace tillora {

namespace {

QString Text(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

// Doubles the quotes inside a text so that SplitRuleRecord can undo them: 5" pipe is written as
// "5"" pipe".
QString Quoted(const QVariant &v)
{
    QString t = Text(v);
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString Number(const QVariant &v) { return QString::number(v.isNull() ? 0 : v.toLongLong()); }
QString Amount(const QVariant &v) { return CentsToSqlText(AmountToCents(v)); }

// The widths of the columns the records are kept in (ObkParams, ObkSplit).
struct TWidth {
    int Field;
    int Width;
};
const TWidth kRuleWidths[] = {
    {4, RuleTextWidth}, {5, 254}, {6, 1}, {7, RuleApplyWidth}, {8, 10}, {9, 10}, {10, 1}, {13, 20}};
const TWidth kLineWidths[] = {{6, 1}, {7, 32}, {8, 50}, {9, 10}, {10, 40}, {11, 5}, {12, 32}};

// Lengths are taken before any trimming, and a field the record lacks passes.
bool Fits(const QStringList &f, const TWidth *widths, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (widths[i].Field < f.size() && f.at(widths[i].Field).size() > widths[i].Width)
            return false;
    return true;
}

// Blank text counts as 0 and succeeds, so an empty number field does not cost the record its
// import; "12x" fails.
bool ToInt(const QString &text, int &value)
{
    bool ok = false;
    value = text.trimmed().isEmpty() ? 0 : text.trimmed().toInt(&ok);
    return ok || text.trimmed().isEmpty();
}

bool ToCents(const QString &text, TCents &cents)
{
    if (text.trimmed().isEmpty()) {
        cents = 0;
        return true;
    }
    // The point is fixed as the decimal sign, whatever format the user's display has.
    return DecimalTextToCents(text, QLatin1Char('.'), cents);
}

// Looks for the text as a substring, so "CS" would pass here. The width of one character, which
// Fits checks before this is called, is what limits it to a single letter.
bool KnownGcs(const QString &gcs) { return gcs.isEmpty() || QStringLiteral("GCSTV").contains(gcs.toUpper()); }

// Takes the records in file order and remembers the last accepted template between calls, so one
// importer serves one file from start to end.
class TRuleImporter {
public:
    explicit TRuleImporter(TfdmdbBase &c) : FConnector(c) {}

    void Record(const QStringList &f)
    {
        int kind = 0;
        const bool ruleKind = ToInt(f.at(0), kind) && (kind == RuleKindRule || kind == RuleKindSplitTemplate);
        const QString letter = f.value(1).trimmed().toUpper();
        // A record of the file, whether or not it passes the checks below.
        if (ruleKind
            && (letter == QLatin1String("H") || (letter == QLatin1String("D") && kind == RuleKindSplitTemplate)))
            ++Records;
        // Thirteen fields are enough: Head and Line pad the record to fourteen, so a missing last
        // field, the bank account or the line total, reads as empty.
        if (f.size() < 13 || !ruleKind) {
            ++Result.Skipped;
            return;
        }
        if (letter == QLatin1String("H"))
            Head(f, kind);
        else if (letter == QLatin1String("D") && kind == RuleKindSplitTemplate)
            Line(f);
        else
            ++Result.Skipped;
    }

    TRuleImportResult Result;
    int Records = 0;

private:
    void Head(const QStringList &fIn, int kind)
    {
        QStringList f = fIn;
        while (f.size() < 14)
            f << QString();
        // Forgotten before the checks, so that lines after a plain rule or a refused template are
        // skipped rather than stored under an earlier template.
        FTemplateId.reset();
        int value = 0, multi = 0, dcApply = 0;
        const QString search = f.at(4).trimmed();
        if (search.isEmpty() || !Fits(f, kRuleWidths, std::size(kRuleWidths)) || !KnownGcs(f.at(10).trimmed())
            || !ToInt(f.at(3), value) || !ToInt(f.at(11), multi) || !ToInt(f.at(12), dcApply)) {
            ++Result.Skipped;
            return;
        }
        // A copy, because ValidTaxCode rewrites the code in place; the formatted form is what gets
        // stored.
        QString tax = f.at(9);
        if (!ValidTaxCode(FConnector, tax))
            tax.clear();
        TQueryPtr found =
            FConnector.OpenQuery(QStringLiteral("SELECT WValue FROM ObkParams WHERE WTypeID=? AND lower(SSearch)=?"),
                                 {kind, search.toLower()});
        const bool exists = found->First();
        const int existingValue = exists ? found->Value(0).toInt() : 0;
        found.reset();
        if (kind == RuleKindSplitTemplate) {
            // A template keeps its id in these books; a new one keeps the file's id unless
            // another template of these books has it.
            if (exists) {
                value = existingValue;
            } else if (value <= 0
                       || FConnector.QueryInteger(
                              QStringLiteral("SELECT COUNT(*) FROM ObkParams WHERE WTypeID=5 AND WValue=?"), {value})
                           > 0
                       || FUsedIds.count(value)) {
                // Steps past ids already given to templates of this import. If the file's id 7 is
                // taken in the books, NextSplitID answers 12 and 12 was used earlier in the file,
                // the template gets 13.
                value = FConnector.NextSplitID();
                while (FUsedIds.count(value))
                    ++value;
            }
            // Pairs the file's id with the one used here: with 7 and 13, the D records that follow
            // must carry 7 and are stored under 13.
            FTemplateId = std::make_pair(f.at(3).trimmed().toInt(), value);
            FUsedIds.insert(value);
        }
        // The order serves both the SET list and the INSERT columns below, with kind and text last
        // in either statement. An update leaves SSearch in the case it was stored in.
        const QVariantList values{
            f.at(7), f.at(10).trimmed().toUpper(), f.at(13), tax, f.at(8).trimmed(), f.at(6), f.at(5), value, dcApply,
            multi};
        if (exists) {
            FConnector.OpenQuery(
                QStringLiteral("UPDATE ObkParams SET SAPPLY=?,SACC=?,SBankAccount=?,STaxAccount=?,SAccount=?,"
                               "SSEARCHON=?,SWORDS=?,WVALUE=?,WDCApply=?,BMultiBanks=? WHERE WTypeID=? AND "
                               "lower(SSearch)=?"),
                values + QVariantList{kind, search.toLower()});
            ++Result.Updated;
        } else {
            FConnector.OpenQuery(
                QStringLiteral("INSERT INTO ObkParams (SAPPLY,SACC,SBankAccount,STaxAccount,SAccount,SSEARCHON,SWORDS,"
                               "WVALUE,WDCApply,BMultiBanks,WTypeID,SSearch) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
                values + QVariantList{kind, search});
            ++Result.Added;
        }
    }

    void Line(const QStringList &fIn)
    {
        QStringList f = fIn;
        while (f.size() < 14)
            f << QString();
        int fileId = 0, rowId = 0, perc = 0;
        TCents amount = 0, total = 0;
        // A line belongs to the template record before it; one without it has nowhere to go.
        if (!FTemplateId || !ToInt(f.at(2), fileId) || fileId != FTemplateId->first || !ToInt(f.at(3), rowId)
            || !ToInt(f.at(5), perc) || !ToCents(f.at(4), amount) || !ToCents(f.at(13), total)
            || !Fits(f, kLineWidths, std::size(kLineWidths)) || !KnownGcs(f.at(6).trimmed())) {
            ++Result.Skipped;
            return;
        }
        const int id = FTemplateId->second;
        const QVariantList values{CentsToSqlText(amount),
                                  perc,
                                  f.at(6).trimmed().toUpper(),
                                  f.at(7),
                                  f.at(8),
                                  f.at(9).trimmed(),
                                  f.at(10),
                                  f.at(11),
                                  f.at(12),
                                  CentsToSqlText(total)};
        // Split id and row number decide between overwriting and adding. Rows that a template
        // already has in the books and the file does not mention stay as they are.
        if (FConnector.QueryInteger(QStringLiteral("SELECT COUNT(*) FROM ObkSplit WHERE WSplitID=? AND WRowID=?"),
                                    {id, rowId})
            > 0)
            FConnector.OpenQuery(
                QStringLiteral("UPDATE ObkSplit SET FAmount=?,WPerc=?,SGCS=?,SRef=?,SLDesc=?,SAccount=?,SAccDesc=?,"
                               "SCostCode=?,SRefFormat=?,FTotal=? WHERE WSplitID=? AND WRowID=?"),
                values + QVariantList{id, rowId});
        else
            FConnector.OpenQuery(
                QStringLiteral("INSERT INTO ObkSplit (FAmount,WPerc,SGCS,SRef,SLDesc,SAccount,SAccDesc,SCostCode,"
                               "SRefFormat,FTotal,WSplitID,WRowID) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
                values + QVariantList{id, rowId});
        ++Result.Lines;
    }

    TfdmdbBase &FConnector;
    // The template being read: the file's split id and the id it has in these books.
    std::optional<std::pair<int, int>> FTemplateId;
    // The ids of the templates read so far, existing and new, which are not yet free for another
    // template of the same file.
    std::set<int> FUsedIds;
};

} // namespace

// Walks the line once with a flag for being inside quotes. The record 2,"a,""b""" gives two
// fields, 2 and a,"b". A quote left open runs to the end of the line.
QStringList SplitRuleRecord(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line.at(i);
        if (quoted) {
            if (ch == u'"') {
                // The second quote of a pair is stepped over, or the next turn would take it as
                // the closing one.
                if (i + 1 < line.size() && line.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += ch;
            }
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            fields << field;
            field.clear();
        } else {
            field += ch;
        }
    }
    // The last field has no comma after it, so even an empty line yields one field;
    // TRuleImporter::Record relies on that when it reads field 0 without a size check.
    fields << field;
    return fields;
}

QByteArray RuleFileText(TfdmdbBase &c)
{
    QString out;
    const QString crlf = QStringLiteral("\r\n");
    TQueryPtr q =
        c.OpenQuery(QStringLiteral("SELECT WTypeID, SNAME, WVALUE, SSearch, SWORDS, SSEARCHON, SAPPLY, SAccount, "
                                   "STaxAccount, SACC, BMultiBanks, WDCApply, SBankAccount FROM ObkParams WHERE "
                                   "WTypeID=2 OR WTypeID=5")
                    + RuleStoredOrder(c));
    while (q->Next()) {
        const int kind = q->Value(0).toInt();
        // The "H" shifts the rest by one: from column 1 on, query column n lands in field n + 1,
        // so SSearch, column 3, is field 4, where Head reads it. A change to the order here has to
        // be made in Head and kRuleWidths too.
        QStringList f{Number(q->Value(0)), Quoted(QStringLiteral("H")), Quoted(q->Value(1)), Number(q->Value(2))};
        for (int i = 3; i <= 9; ++i)
            f << Quoted(q->Value(i));
        f << Number(q->Value(10)) << Number(q->Value(11)) << Quoted(q->Value(12));
        out += f.join(QLatin1Char(',')) + crlf;
        if (kind != RuleKindSplitTemplate)
            continue;
        TQueryPtr lines =
            c.OpenQuery(QStringLiteral("SELECT WSplitID, WRowID, FAmount, WPerc, SGCS, SRef, SLDesc, SAccount, "
                                       "SAccDesc, SCostCode, SRefFormat, FTotal FROM ObkSplit WHERE WSplitID=? "
                                       "ORDER BY WRowID"),
                        {q->Value(2).toInt()});
        while (lines->Next()) {
            // The kind comes from the template's own row. The columns of the line land two fields
            // further on, so SGCS, column 4, is field 6, as Line and kLineWidths expect.
            QStringList d{Number(q->Value(0)),     Quoted(QStringLiteral("D")), Number(lines->Value(0)),
                          Number(lines->Value(1)), Amount(lines->Value(2)),     Number(lines->Value(3))};
            for (int i = 4; i <= 10; ++i)
                d << Quoted(lines->Value(i));
            d << Amount(lines->Value(11));
            out += d.join(QLatin1Char(',')) + crlf;
        }
    }
    return out.toUtf8();
}

int ExportRuleFile(TfdmdbBase &c, const QString &path)
{
    const QByteArray bytes = RuleFileText(c);
    QString error;
    if (!WriteWholeFile(path, bytes, &error))
        throw TTilloraError(QStringLiteral("Could not write the rule file %1: %2").arg(path, error));
    return int(bytes.count('\n'));
}

TRuleImportResult ImportRuleText(TfdmdbBase &c, const QByteArray &textIn, const QString &name)
{
    const QString shown = name.isEmpty() ? QStringLiteral("The text") : name;
    // An archive, a workbook or noise would otherwise pass as lines that all fail the checks.
    if (!LooksLikeText(textIn))
        throw TTilloraError(
            QStringLiteral("%1 is not a rule file: it is not text (an archive, a workbook or other binary data); "
                           "nothing was imported")
                .arg(shown));
    QByteArray text = textIn;
    if (text.startsWith("\xEF\xBB\xBF")) // a spreadsheet that saved the file again
        text.remove(0, 3);
    TRuleImporter importer(c);
    // Opened before the first record is stored, so that an exception further down leaves without
    // the commit.
    TfdmdbBase::TWork work(c, TfdmdbBase::TWork::Strict);
    for (QString line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Blank lines are passed over and do not count as skipped.
        if (line.trimmed().isEmpty())
            continue;
        importer.Record(SplitRuleRecord(line));
    }
    // Records also counts those that were refused, so a rule file whose records all fail comes
    // back with a skipped count instead of this error.
    if (importer.Records == 0)
        throw TTilloraError(
            QStringLiteral("%1 is not a rule file: it holds no rule or split template record; nothing was imported")
                .arg(shown));
    work.Commit();
    return importer.Result;
}

TRuleImportResult ImportRuleFile(TfdmdbBase &c, const QString &path)
{
    const TFileRead file = ReadWholeFile(path);
    if (!file.Ok)
        throw TTilloraError(QStringLiteral("Could not read the rule file %1: %2").arg(path, file.Error));
    return ImportRuleText(c, file.Bytes, path);
}

} // namespace tillora
