/*
 * Builds the transaction grid's column list, either from a fixed default set or from a stored XML
 * layout, and writes such a list back to XML. Col makes each column and derives its editor and
 * alignment from the field name, so only name, caption, size and two flags need storing.
 * LoadGridColumns reads the elements into a plain list, adds columns an older layout lacks, falls
 * back to DefaultGridColumns when the list is too short, then lets module rules overrule the
 * stored flags. Both builders end in FinishColumns, which needs the field names already set.
 */
#include "workspace/gridcolumns.h"

#include "core/globals.h"

#include <QDomDocument>
#include <QSet>

namespace tillora {

namespace {

} // namespace

// The row write in the grid editor uses this too, to choose which values go to SQL as amounts, so
// a field added here changes alignment, editor and storage together.
bool IsAmountField(const QString &field)
{
    static const QStringList numeric = {QStringLiteral("FOriginAmt"), QStringLiteral("FTaxAmount"),
                                        QStringLiteral("FDiscountAmount"), QStringLiteral("FDiscTaxAmount"),
                                        QStringLiteral("FUnlinkedAmt")};
    return numeric.contains(field, Qt::CaseInsensitive);
}

namespace {

bool IsNumericField(const QString &field) { return IsAmountField(field); }

// The editor a field gets wherever its column comes from.
TCellEditor EditorOf(const QString &field)
{
    // The tests run in order and the first hit wins. The B prefix covers flags such as BCanExport;
    // SAcc is compared whole, so that SAccountDesc stays a text field.
    if (field.startsWith(QLatin1Char('B'), Qt::CaseInsensitive))
        return TCellEditor::CheckBox;
    if (field.compare(QLatin1String("SAcc"), Qt::CaseInsensitive) == 0)
        return TCellEditor::PickList;
    static const QStringList ellipsis = {QStringLiteral("SDescription"), QStringLiteral("STaxAccount"),
                                         QStringLiteral("SCostCode"),    QStringLiteral("SALLOCATE"),
                                         QStringLiteral("SDiscTaxCode"), QStringLiteral("FUnlinkedAmt")};
    // FUnlinkedAmt is an amount as well, but it is caught here first: it gets the ellipsis editor
    // and is still right-aligned.
    if (ellipsis.contains(field, Qt::CaseInsensitive))
        return TCellEditor::Ellipsis;
    return IsNumericField(field) ? TCellEditor::Numeric : TCellEditor::Text;
}

TGridColumn Col(const char *title, const char *field, int size, bool readOnly, bool visible = true)
{
    TGridColumn c;
    c.Title = QString::fromLatin1(title);
    c.Field = QString::fromLatin1(field);
    c.Size = size;
    c.ReadOnly = readOnly;
    c.Visible = visible;
    c.Editor = EditorOf(c.Field);
    c.RightAligned = IsNumericField(c.Field);
    c.Centred = c.Field == QLatin1String("SAcc") || c.Field == QLatin1String("STaxAccount");
    return c;
}

bool Same(const QString &a, const char *b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// What every layout gets when the company is opened.
void FinishColumns(std::vector<TGridColumn> &columns, int module)
{
    for (TGridColumn &c : columns) {
        c.RightAligned = IsNumericField(c.Field);
        // Runs after the stored flags are read, so a layout saved with this column shown still has
        // it hidden when IsOsfFamily is false for the module.
        if (Same(c.Field, "BReconciled") && !IsOsfFamily(module)) {
            c.ReadOnly = true;
            c.Size = 0;
            c.Visible = false;
        }
    }
}

} // namespace

std::vector<TGridColumn> DefaultGridColumns(int module)
{
    // Decides where the account description stands: right after the account number, or else after
    // the ledger description. Either way the set has 19 columns, just over the limit
    // LoadGridColumns tests.
    const bool payee = IsLocalMasterFamily(module);
    std::vector<TGridColumn> columns = {
        Col("Date", "DPostedDate", 15, true),  Col("Bank Description", "SMemo", 50, true),
        Col("Amount", "FOriginAmt", 15, true), Col("Export", "BCanExport", 7, false),
        Col("GCS", "SAcc", 7, false),          Col("Account No", "SALLOCATE", 12, false),
    };
    if (payee)
        columns.push_back(Col("Account Description", "SAccountDesc", 30, true));
    columns.push_back(Col("Tax", "STaxAccount", 10, false));
    TGridColumn payeeColumn = Col("Payee", "SPayee", 30, false, payee);
    payeeColumn.Editor = module == mtXero ? TCellEditor::Ellipsis : TCellEditor::Text;
    columns.push_back(payeeColumn);
    columns.push_back(Col("Ledger Description", "SDescription", 30, false));
    if (!payee)
        columns.push_back(Col("Account Description", "SAccountDesc", 30, true));
    for (const TGridColumn &c :
         {Col("Reference", "SReference", 15, false), Col("Cost Code", "SCostCode", 10, false),
          Col("Rec", "Breconciled", 4, false, IsOsfFamily(module)), Col("Tax Amount", "FTaxAmount", 15, true),
          Col("Disc Amount", "FDiscountAmount", 15, false), Col("Disc Tax Code", "SDiscTaxCode", 10, false),
          Col("Disc Tax Amt", "FDiscTaxAmount", 15, true), Col("Unlinked Amt", "FUnlinkedAmt", 15, false),
          Col("Journal Ref", "SJournalRef", 15, true, module == mtpallad)})
        columns.push_back(c);
    FinishColumns(columns, module);
    return columns;
}

std::vector<TGridColumn> LoadGridColumns(const QDomElement &mainGrid, int module)
{
    if (mainGrid.isNull())
        return DefaultGridColumns(module);
    struct TStored {
        QString Name, Caption;
        int Size = 10;
        bool ReadOnly = false, Visible = true;
    };
    std::vector<TStored> stored;
    for (QDomElement e = mainGrid.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        bool ok = false;
        TStored s;
        s.Name = e.attribute(QStringLiteral("name"));
        s.Caption = e.attribute(QStringLiteral("caption"));
        s.Size = e.attribute(QStringLiteral("size")).toInt(&ok);
        // A missing or non-numeric size becomes 10; a stored 0 parses and is kept.
        if (!ok)
            s.Size = 10;
        s.ReadOnly = e.attribute(QStringLiteral("readonly")) == QLatin1String("1");
        // The flags have opposite defaults: a column is read-only just for "1", and visible for
        // anything but "0", a missing attribute included.
        s.Visible = e.attribute(QStringLiteral("visible"), QStringLiteral("1")) != QLatin1String("0");
        stored.push_back(s);
    }
    auto has = [&](const char *name) {
        return std::any_of(stored.begin(), stored.end(), [&](const TStored &s) { return Same(s.Name, name); });
    };
    if (!has("FUnlinkedAmt"))
        stored.push_back({QStringLiteral("FUnlinkedAmt"), QStringLiteral("Unlinked Amt"), 90, false, true});
    if (!has("SPayee")) {
        const TStored payee{QStringLiteral("SPayee"), QStringLiteral("Payee"), 30, false,
                            module == mtSageOne || module == mtXero};
        // Index 7 is the payee's place, right after Tax, in the default order that has the account
        // description later. The min keeps the position inside a shorter list, where it means the
        // end.
        stored.insert(stored.begin() + std::min<size_t>(7, stored.size()), payee);
    }
    // The columns added above count here, and so do nameless and repeated entries. A layout of 17
    // that lacked both reaches 19 and is kept; one of 16 reaches 18 and gives the defaults.
    if (stored.size() <= 18)
        return DefaultGridColumns(module);
    std::vector<TGridColumn> columns;
    QSet<QString> seen;
    for (const TStored &s : stored) {
        const QString key = s.Name.trimmed().toLower();
        // Of two entries with the same name, ignoring case and outer spaces, the first wins, so
        // ColumnOfField has one candidate per field.
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.insert(key);
        // The field is still empty here, so what Col derives from it is worked out again below;
        // right alignment waits for FinishColumns.
        TGridColumn c = Col("", "", s.Size, s.ReadOnly, s.Visible);
        c.Title = s.Caption;
        c.Field = s.Name.trimmed();
        c.Editor = EditorOf(c.Field);
        c.Centred = Same(c.Field, "SAcc") || Same(c.Field, "STaxAccount");
        if (Same(c.Field, "SMemo"))
            c.ReadOnly = true;
        if (Same(c.Field, "FDiscountAmount"))
            c.ReadOnly = false;
        // This rule and the payee rule below can only hide a column. Where the module allows it,
        // the user's stored flag stands.
        if (Same(c.Field, "SJournalRef") && module != mtpallad)
            c.Visible = false;
        if (Same(c.Field, "SPayee")) {
            if (module != mtSageOne && module != mtXero)
                c.Visible = false;
            c.Editor = module == mtXero ? TCellEditor::Ellipsis : TCellEditor::Text;
        }
        columns.push_back(c);
    }
    FinishColumns(columns, module);
    return columns;
}

// QDomElement is a handle to a shared node, so the caller's document changes although root is
// passed by value. Editor and alignment are left out because loading derives them again.
void SaveGridColumns(QDomElement root, const std::vector<TGridColumn> &columns)
{
    QDomDocument doc = root.ownerDocument();
    QDomElement old = root.firstChildElement(QStringLiteral("maingrid"));
    QDomElement grid = doc.createElement(QStringLiteral("maingrid"));
    for (const TGridColumn &c : columns) {
        QDomElement e = doc.createElement(QStringLiteral("column"));
        e.setAttribute(QStringLiteral("name"), c.Field);
        e.setAttribute(QStringLiteral("caption"), c.Title);
        e.setAttribute(QStringLiteral("size"), c.Size);
        e.setAttribute(QStringLiteral("readonly"), c.ReadOnly ? 1 : 0);
        e.setAttribute(QStringLiteral("visible"), c.Visible ? 1 : 0);
        grid.appendChild(e);
    }
    // Replacing in place keeps the element's position among its siblings and leaves a single
    // layout under root.
    if (old.isNull())
        root.appendChild(grid);
    else
        root.replaceChild(grid, old);
}

int ColumnOfField(const std::vector<TGridColumn> &columns, const QString &field)
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Field.compare(field, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

} // namespace tillora
