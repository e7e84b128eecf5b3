// The columns of the transaction grid: the default set per package and the layout the user
// left, kept in bostand.cfg under "maingrid".
#pragma once

#include <QDomElement>
#include <QString>

#include <vector>

namespace tillora {

enum class TCellEditor { Text, Numeric, CheckBox, PickList, Ellipsis };

struct TGridColumn {
    QString Title;
    QString Field; // the DnlBanks field; "SJournalRef" is computed
    int Size = 10; // width in characters (6 pixels each)
    bool ReadOnly = false;
    bool Visible = true;
    TCellEditor Editor = TCellEditor::Text;
    bool RightAligned = false;
    bool Centred = false;

    int WidthPixels() const { return Size * 6; }
};

// The default column set of a package, in order.
std::vector<TGridColumn> DefaultGridColumns(int module);

// The columns of the stored layout `mainGrid` (the "maingrid" element; null for none), with
// the rules for older layouts; the defaults when it is missing, too short or unreadable.
std::vector<TGridColumn> LoadGridColumns(const QDomElement &mainGrid, int module);

// Replaces the "maingrid" element under `root` with the columns.
void SaveGridColumns(QDomElement root, const std::vector<TGridColumn> &columns);

// The amount fields of DnlBanks the grid shows with two decimals.
bool IsAmountField(const QString &field);

// The index of the column bound to `field` (any case), or -1.
int ColumnOfField(const std::vector<TGridColumn> &columns, const QString &field);

} // namespace tillora
