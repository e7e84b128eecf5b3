// grdBank: the transaction grid on screen. It shows a TBankGridModel and hands every edit,
// check-box click, ellipsis button, clipboard action and cell change to the model's editor.
#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class QMenu;

namespace tillora {

class TBankGridModel;

class TBankCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TBankCellDelegate(TBankGridModel &model, QObject *parent = nullptr);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Runs the ellipsis of a cell (lookups, open items); set by the view.
    std::function<void(const QModelIndex &)> OnEllipsis;

private:
    TBankGridModel &FModel;
};

class TBankGridView : public QTableView {
    Q_OBJECT
public:
    explicit TBankGridView(TBankGridModel &model, QWidget *parent = nullptr);

    TBankGridModel &Model() { return FModel; }
    // The ellipsis of a cell: the lookup of its column, or the open-items window.
    void EllipsisClicked(const QModelIndex &index);
    // Applies the stored widths and visibility of the columns.
    void ApplyColumns();
    // The header shows the column the lines are sorted on, with its direction.
    void ShowSortColumn();
    // The row menu the window shows on a right click outside the check-box columns.
    QMenu *RowMenu = nullptr;
    // Called before the row menu shows, to enable its entries for the current row.
    std::function<void()> OnRowMenu;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // A double click on an account or tax code opens its lookup; typing still edits the cell.
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    TBankGridModel &FModel;
    TBankCellDelegate *FDelegate;
};

} // namespace tillora
