/*
 * Turns mouse, keyboard and menu input on the bank grid into changes made through its model and
 * the model's editor object. The delegate picks an in-place editor from the column's Editor kind
 * and hands changed text to the model; check boxes get no editor and are switched on mouse
 * release. An ellipsis button commits and closes its editor, then calls back into the view, which
 * opens a modal lookup and commits the chosen value. The view also handles copy and paste, the
 * context menus, header sorting and leaving a cell. Both classes work on one shared model, whose
 * column indexes address the column list directly.
 */
#include "workspace/ui/fbankgrid.h"

#include "core/broker.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/ui/gridfinish.h"
#include "store/fdatabase.h"
#include "workspace/bankgrid.h"
#include "workspace/gridedit.h"
#include "workspace/lookups.h"
#include "store/ui/guarded.h"
#include "workspace/ui/flookup.h"
#include "workspace/ui/fopenitem.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

namespace tillora {

namespace {

// Case is ignored because the same field is spelled differently within this code, such as
// SALLOCATE and SAllocate.
bool Is(const QString &field, const char *name) { return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }

// A text box with a button that opens the cell's lookup.
class TEllipsisEditor : public QWidget {
public:
    // The class carries no Q_OBJECT macro, so the delegate has to recognise it with dynamic_cast;
    // qobject_cast needs the macro.
    explicit TEllipsisEditor(QWidget *parent) : QWidget(parent)
    {
        Edit = new QLineEdit(this);
        Button = new QToolButton(this);
        Button->setText(QStringLiteral("..."));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(Edit);
        layout->addWidget(Button);
        // The view gives focus to the editor widget as a whole; the proxy passes it on to the text
        // box so that typing lands there.
        setFocusProxy(Edit);
    }
    QLineEdit *Edit;
    QToolButton *Button;
};

// The GCS letters a package offers, with the names of their account kinds.
QList<QPair<QString, QString>> GcsItems(int module)
{
    // G is offered for all packages and stays first, since setEditorData falls back to item 0. For
    // example, mtXero yields G alone, while mtSageOne yields G, C, S, T, V.
    QList<QPair<QString, QString>> items{{QStringLiteral("G"), AccountKindName(akLedgerAccounts)}};
    if (module != mtXero) {
        items << qMakePair(QStringLiteral("C"), AccountKindName(akCustomer));
        items << qMakePair(QStringLiteral("S"), AccountKindName(akSupplier));
    }
    if (module == mtSageOne || module == mtTillora) {
        items << qMakePair(QStringLiteral("T"), AccountKindName(akBankTransfer));
        items << qMakePair(QStringLiteral("V"), AccountKindName(akTaxAccount));
    }
    return items;
}

} // namespace

// ---- delegate ---------------------------------------------------------------------------------

TBankCellDelegate::TBankCellDelegate(TBankGridModel &model, QObject *parent)
    : QStyledItemDelegate(parent), FModel(model)
{
}

QWidget *TBankCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    const TGridColumn &column = FModel.Columns()[size_t(index.column())];
    switch (column.Editor) {
    case TCellEditor::PickList: {
        auto *box = new QComboBox(parent);
        // The letter is stored as item data beside the longer label. setEditorData searches that
        // data and setModelData writes it, so the label can change without touching what is saved.
        for (const auto &[letter, name] : GcsItems(FModel.Connector().ModuleType))
            box->addItem(letter + QStringLiteral("  ") + name, letter);
        return box;
    }
    case TCellEditor::Ellipsis: {
        auto *editor = new TEllipsisEditor(parent);
        // In a column that may not be typed in, the box only shows the value, but the button stays
        // usable and the lookup can still fill the cell.
        editor->Edit->setReadOnly(!FModel.CanType(index.column()));
        // Committing may change the model before the lookup opens. A persistent index follows its
        // row through such changes and turns invalid when the row goes, which the timer callback
        // checks.
        const QPersistentModelIndex at(index);
        // Enter in the text box commits, as in any other cell.
        connect(editor->Edit, &QLineEdit::returnPressed, this, [this, editor] {
            // The signals are not const while createEditor is, hence the cast. Commit must come
            // before close, because closing lets the view dispose of the editor whose text is
            // still to be read.
            Q_EMIT const_cast<TBankCellDelegate *>(this)->commitData(editor);
            Q_EMIT const_cast<TBankCellDelegate *>(this)->closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
        });
        connect(editor->Button, &QToolButton::clicked, this, [this, editor, at] {
            // The typed text is committed first; the lookup runs once the editor is gone.
            Q_EMIT const_cast<TBankCellDelegate *>(this)->commitData(editor);
            Q_EMIT const_cast<TBankCellDelegate *>(this)->closeEditor(editor);
            // A zero timer fires on the next pass of the event loop, so the button's click handler
            // has returned before a modal window opens. The callback captures the index but not
            // the editor, which may be deleted by then.
            QTimer::singleShot(0, this, [this, at] {
                if (at.isValid() && OnEllipsis)
                    OnEllipsis(at);
            });
        });
        return editor;
    }
    // Returning null opens no editor; editorEvent handles the clicks in these cells instead.
    case TCellEditor::CheckBox:
        return nullptr;
    default:
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
}

void TBankCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        const int at = box->findData(GcsLetter(text));
        // findData returns -1 for a letter the package does not offer, and max turns that into 0,
        // so the box shows G.
        box->setCurrentIndex(std::max(0, at));
    } else if (auto *ellipsis = dynamic_cast<TEllipsisEditor *>(editor)) {
        ellipsis->Edit->setText(text);
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(text);
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

// Reads back the same editor kinds that setEditorData fills, so a new editor type has to be added
// to both. Other editors go to the base class and skip the comparison with the old text.
void TBankCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    QString text;
    if (auto *box = qobject_cast<QComboBox *>(editor))
        text = box->currentData().toString();
    else if (auto *ellipsis = dynamic_cast<TEllipsisEditor *>(editor))
        text = ellipsis->Edit->text();
    else if (auto *line = qobject_cast<QLineEdit *>(editor))
        text = line->text();
    else
        return QStyledItemDelegate::setModelData(editor, model, index);
    // An editor closed without a change commits nothing.
    if (text == index.data(Qt::EditRole).toString())
        return;
    model->setData(index, text, Qt::EditRole);
}

bool TBankCellDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    const TGridColumn &column = FModel.Columns()[size_t(index.column())];
    if (column.Editor == TCellEditor::CheckBox && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Returning true uses up the release, so the base class cannot switch a cell that is not
        // checkable or was clicked with another button.
        if (mouse->button() != Qt::LeftButton || !(index.flags() & Qt::ItemIsUserCheckable))
            return true;
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        Guarded([&] {
            // The state passed is the wanted new one: a ticked cell sends false, anything else
            // sends true. The Ctrl state goes along, which a plain setData call could not carry.
            FModel.Editor().CheckBoxClicked(index.row(), index.column(), !checked,
                                            mouse->modifiers() & Qt::ControlModifier);
        });
        return true;
    }
    // Press and double-click are swallowed so that the release alone switches the box.
    if (column.Editor == TCellEditor::CheckBox
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        return true;
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---- view -------------------------------------------------------------------------------------

TBankGridView::TBankGridView(TBankGridModel &model, QWidget *parent)
    : QTableView(parent), FModel(model), FDelegate(new TBankCellDelegate(model, this))
{
    setObjectName(QStringLiteral("grdBank"));
    setModel(&model);
    setItemDelegate(FDelegate);
    // The delegate knows only the index; the view runs the lookup so that the window gets the view
    // as its parent.
    FDelegate->OnEllipsis = [this](const QModelIndex &index) { EllipsisClicked(index); };
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Ranges of lines can be chosen (to tick them for export again); the commands of one line
    // act on the current one.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // Dragging a header changes only the visual order. Indexes from the view remain logical, so
    // looking them up in Columns() still finds the right column.
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionsClickable(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // Sorting goes through the model, and the arrow is then set from the model's sort field and
    // the connector's direction rather than from the clicked section.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        Guarded([&] { FModel.sort(section); });
        ShowSortColumn();
    });
    ApplyColumns();
}

void TBankGridView::ApplyColumns()
{
    for (int c = 0; c < int(FModel.Columns().size()); ++c) {
        const TGridColumn &column = FModel.Columns()[size_t(c)];
        setColumnWidth(c, column.WidthPixels());
        // A column of size 0 is hidden even when it is marked visible.
        setColumnHidden(c, !column.Visible || column.Size == 0);
    }
    FinishGrid(this, -1);
    ShowSortColumn();
}

void TBankGridView::ShowSortColumn()
{
    // A negative result means the sort field has no column here, so the arrow is switched off.
    const int column = FModel.ColumnOf(FModel.SortField());
    horizontalHeader()->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        horizontalHeader()->setSortIndicator(
            column, FModel.Connector().GridAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TBankGridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (previous.isValid() && (previous.row() != current.row() || previous.column() != current.column()))
        Guarded([&] {
            // Reports the cell being left together with the column being entered, or -1 when no
            // cell is current. Moving down from row 3 to row 4 in column 2 calls LeaveCell(3, 2,
            // 2).
            FModel.Editor().LeaveCell(previous.row(), previous.column(), current.isValid() ? current.column() : -1);
        });
}

void TBankGridView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex at = currentIndex();
    // Copy and paste act on the current cell alone, even when a range is selected, and are caught
    // before the base class can treat the key as its own.
    if (at.isValid() && event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(FModel.Editor().CopyCell(at.row(), at.column()));
        return;
    }
    if (at.isValid() && event->matches(QKeySequence::Paste)) {
        Guarded([&] { FModel.Editor().PasteCell(at.row(), at.column(), QApplication::clipboard()->text()); });
        return;
    }
    QTableView::keyPressEvent(event);
}

void TBankGridView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex at = indexAt(event->pos());
    if (!at.isValid())
        return QTableView::contextMenuEvent(event);
    const QString field = FModel.Columns()[size_t(at.column())].Field;
    const bool exportColumn = Is(field, "BCanExport");
    if (!exportColumn && !Is(field, "BReconciled")) {
        if (!RowMenu || FModel.rowCount() == 0)
            return QTableView::contextMenuEvent(event);
        // The clicked cell becomes current first, because the row commands act on the current
        // line; OnRowMenu then runs before the menu opens and can already read that line.
        setCurrentIndex(at);
        if (OnRowMenu)
            OnRowMenu();
        RowMenu->exec(event->globalPos());
        return;
    }
    setCurrentIndex(at);
    QMenu menu(this);
    if (exportColumn) {
        connect(menu.addAction(QStringLiteral("Export All")), &QAction::triggered, this,
                [this] { Guarded([this] { FModel.SetExportForView(true); }); });
        connect(menu.addAction(QStringLiteral("Do not Export Any")), &QAction::triggered, this,
                [this] { Guarded([this] { FModel.SetExportForView(false); }); });
        connect(menu.addAction(QStringLiteral("Set Export for Allocated Accounts Only")), &QAction::triggered, this,
                [this] { Guarded([this] { FModel.SetExportForAllocated(); }); });
    } else {
        connect(menu.addAction(QStringLiteral("Reconcile All")), &QAction::triggered, this,
                [this] { Guarded([this] { FModel.SetReconciledForView(true); }); });
        connect(menu.addAction(QStringLiteral("UnReconcile All")), &QAction::triggered, this,
                [this] { Guarded([this] { FModel.SetReconciledForView(false); }); });
    }
    menu.exec(event->globalPos());
}

void TBankGridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && event->button() == Qt::LeftButton) {
        const QString field = FModel.Columns()[size_t(index.column())].Field;
        // These two fields skip the text editor and go straight to the lookup. A cell that is not
        // editable takes the normal double-click path.
        if ((Is(field, "SALLOCATE") || Is(field, "STaxAccount")) && (FModel.flags(index) & Qt::ItemIsEditable)) {
            setCurrentIndex(index);
            EllipsisClicked(index);
            return;
        }
    }
    QTableView::mouseDoubleClickEvent(event);
}

void TBankGridView::EllipsisClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const int row = index.row(), column = index.column();
    const QString field = FModel.Columns()[size_t(column)].Field;
    TfdmdbBase &connector = FModel.Connector();
    TBankGridEditor &editor = FModel.Editor();
    const QString gcs = GcsLetter(FModel.FieldText(row, QStringLiteral("SAcc")));
    // Starts the window on the cell's present text and returns true only when it is accepted. On
    // cancel the caller commits nothing, so the cell keeps its value.
    auto lookup = [&](int kind, TBankRecord &bank) {
        bank.Account.Code = FModel.CellText(row, column);
        TfmBaseLookup window(connector, kind, bank, this);
        if (window.exec() != QDialog::Accepted)
            return false;
        bank = window.Bank();
        return true;
    };
    Guarded([&] {
        TBankRecord bank;
        if (Is(field, "SALLOCATE")) {
            if (lookup(GcsToAccountKind(gcs), bank)) {
                // For a letter other than G both tax fields are blanked before the new code is
                // committed, so an S row does not keep the tax code and amount it held.
                if (gcs != QLatin1String("G")) {
                    FModel.SetFieldText(row, QStringLiteral("STaxAccount"), QString());
                    FModel.SetFieldText(row, QStringLiteral("FTaxAmount"), QString());
                }
                editor.CommitEdit(row, column, bank.Account.Code);
            }
        } else if (Is(field, "STaxAccount") || Is(field, "SDiscTaxCode")) {
            if (lookup(akVatPayRefund, bank))
                editor.CommitEdit(row, column, bank.Account.Code);
        } else if (Is(field, "SDescription")) {
            if (lookup(akAbbreviation, bank)) {
                // Only the first character of the chosen code is the key: "R12" looks up R. An
                // empty code passes a space, since at(0) on an empty string is out of range. The
                // text found is committed, not the code.
                const QString code = bank.Account.Code;
                editor.CommitEdit(row, column,
                                  connector.LookupAbbreviation(code.isEmpty() ? QLatin1Char(' ') : code.at(0)));
            }
        } else if (Is(field, "SCostCode")) {
            // Books of the local master-file family store the description in this cell, the others
            // the code.
            if (lookup(akProject, bank))
                editor.CommitEdit(row, column,
                                  IsLocalMasterFamily(connector.ModuleType) ? bank.Account.Description
                                                                            : bank.Account.Code);
        } else if (Is(field, "FUnlinkedAmt")) {
            const TBankRow *r = FModel.Row(row);
            const QString account = FModel.FieldText(row, QStringLiteral("SAllocate")).trimmed();
            // Open items need an account on a C or S row; a G row or a blank account does nothing.
            if (!r || account.isEmpty() || (gcs != QLatin1String("C") && gcs != QLatin1String("S")))
                return;
            TOpenItemRow item;
            item.AccountCode = account;
            item.AccountName = FModel.FieldText(row, QStringLiteral("SAccountDesc"));
            item.Gcs = gcs;
            item.Ledger = FModel.FieldText(row, QStringLiteral("SDescription"));
            // The row's values are copied into the item before the modal window runs, so the row
            // pointer is not needed afterwards.
            item.RecordNo = r->Rec.WRecordNo;
            item.BankAmount = r->Rec.FOriginAmt;
            Tfopenitem window(connector, item, this);
            if (window.exec() == QDialog::Accepted)
                FModel.ReloadRow(row); // the window wrote the row's unlinked amount itself
        }
    });
}

} // namespace tillora
