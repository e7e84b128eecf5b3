// Cell editors for the small grids of the split and rule windows (QTableWidget grids): a pick
// list of letters, a text box with a button that opens the cell's lookup, a plain text box, or
// no editor at all. Which one a cell gets is asked per cell, so a cell can close while its row
// does not allow it (a tax code on a customer line).
#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>

class QLineEdit;
class QToolButton;

namespace tillora {

enum class TGridCellEdit { Text, PickList, Ellipsis, ReadOnly };

class TCellButtonsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TCellButtonsDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    // The editor of a cell; Text when unset.
    std::function<TGridCellEdit(const QModelIndex &)> EditorOf;
    // The letters of the pick lists.
    QStringList PickItems;
    // The button of an ellipsis cell; runs after the typed text was committed and the editor
    // closed, so the lookup sees the cell as stored.
    std::function<void(const QModelIndex &)> OnEllipsis;
};

// The text box with its button, as the ellipsis cells show it.
class TEllipsisCell : public QWidget {
    Q_OBJECT
public:
    explicit TEllipsisCell(QWidget *parent);
    QLineEdit *Edit = nullptr;
    QToolButton *Button = nullptr;
};

} // namespace tillora
