#include "core/ui/gridfinish.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QTableView>
#include <QToolTip>

namespace tillora {

namespace {

class TEnterKey : public QObject {
public:
    explicit TEnterKey(QTableView *grid) : QObject(grid), FGrid(grid) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != FGrid || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // While a cell is edited its editor has the key and commits it; this sees Enter on the grid.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() != Qt::NoModifier)
            return false;
        const QModelIndex current = FGrid->currentIndex();
        if (current.isValid() && (current.flags() & Qt::ItemIsEditable)
            && FGrid->editTriggers() != QAbstractItemView::NoEditTriggers)
            FGrid->edit(current);
        else if (current.isValid() && current.row() + 1 < FGrid->model()->rowCount())
            FGrid->setCurrentIndex(current.siblingAtRow(current.row() + 1));
        return true; // Enter is the grid's: it never presses a button of the window
    }

private:
    QTableView *FGrid;
};

// Shows a cell's whole text as its tooltip when the cell is too narrow for it.
class TCellTips : public QObject {
public:
    explicit TCellTips(QTableView *grid) : QObject(grid), FGrid(grid) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip || watched != FGrid->viewport())
            return false;
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = FGrid->indexAt(help->pos());
        // Returning false hands the event on to the view, which then shows the model's tooltip in
        // its usual way.
        if (!index.isValid() || !index.data(Qt::ToolTipRole).toString().isEmpty())
            return false; // the model's own tooltip wins
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect cell = FGrid->visualRect(index);
        // The 8 pixels allow for the cell's margins: a text 95 wide in a column of 100 counts as
        // cut, since 103 is more than 100.
        if (!text.isEmpty() && FGrid->fontMetrics().horizontalAdvance(text) + 8 > cell.width())
            QToolTip::showText(help->globalPos(), text.toHtmlEscaped(), FGrid->viewport(), cell);
        else
            QToolTip::hideText();
        // The event ends here, so the view does not handle the same tooltip request again.
        return true;
    }

private:
    QTableView *FGrid;
};

// Gives one column the room the others leave, but never less than the width it started with:
// a grid whose columns are wider than its window scrolls instead of squeezing that column away.
class TGridStretch : public QObject {
public:
    explicit TGridStretch(QTableView *grid) : QObject(grid), FGrid(grid)
    {
        // The viewport is watched rather than the grid, because its width is the room the columns
        // really have and also changes when a scroll bar comes or goes.
        grid->viewport()->installEventFilter(this);
        connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
            // A change of the stretch column itself is left alone, so the user can drag it; the
            // next change elsewhere computes it anew.
            if (column != FColumn && !FApplying)
                Apply();
        });
    }

    void SetColumn(int column, int minimum)
    {
        FColumn = column;
        FMinimum = minimum;
        Apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == FGrid->viewport() && !FApplying)
            Apply();
        return false;
    }

private:
    void Apply()
    {
        const int columns = FGrid->model() ? FGrid->model()->columnCount() : 0;
        // A negative column means no stretching. A column that is hidden or no longer in the model
        // is skipped too.
        if (FColumn < 0 || FColumn >= columns || FGrid->isColumnHidden(FColumn))
            return;
        int others = 0;
        for (int c = 0; c < columns; ++c)
            if (c != FColumn && !FGrid->isColumnHidden(c))
                others += FGrid->columnWidth(c);
        // Setting the width sends sectionResized and can resize the viewport through a scroll bar;
        // the flag keeps those events from starting Apply again.
        FApplying = true;
        // With a viewport of 800, others taking 500 and a minimum of 200, the column gets 300.
        // With others at 700 it stays at 200 and the grid scrolls.
        FGrid->setColumnWidth(FColumn, qMax(FMinimum, FGrid->viewport()->width() - others));
        FApplying = false;
    }

    QTableView *FGrid;
    int FColumn = -1;
    int FMinimum = 0;
    bool FApplying = false;
};

} // namespace

void FitColumnsToTitles(QTableView *grid)
{
    QHeaderView *header = grid->horizontalHeader();
    const QFontMetrics metrics(header->font());
    const int model = grid->model() ? grid->model()->columnCount() : 0;
    for (int c = 0; c < model; ++c) {
        if (grid->isColumnHidden(c))
            continue;
        const QString title = grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const int needed = metrics.horizontalAdvance(title) + 28; // margins and the sort arrow
        // Columns are only widened: a title of 60 pixels needs 88, so a column of 50 grows and one
        // of 120 stays.
        if (grid->columnWidth(c) < needed)
            grid->setColumnWidth(c, needed);
    }
}

int GridWidthForColumns(const QTableView *grid)
{
    int width = 2 * grid->frameWidth() + grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    if (!grid->verticalHeader()->isHidden())
        width += grid->verticalHeader()->sizeHint().width();
    const int columns = grid->model() ? grid->model()->columnCount() : 0;
    for (int c = 0; c < columns; ++c)
        if (!grid->isColumnHidden(c))
            width += grid->columnWidth(c);
    return width;
}

void EnterEditsOrMoves(QTableView *grid) { grid->installEventFilter(new TEnterKey(grid)); }

void NoDefaultButton(QDialog *window)
{
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

void FinishGrid(QTableView *grid, int stretchColumn)
{
    grid->setWordWrap(false);
    grid->setTextElideMode(Qt::ElideRight);
    QHeaderView *rows = grid->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    QHeaderView *header = grid->horizontalHeader();
    header->setStretchLastSection(false);
    header->setTextElideMode(Qt::ElideRight);
    FitColumnsToTitles(grid);
    const int columns = grid->model() ? grid->model()->columnCount() : 0;
    // Interactive mode lets both the user and setColumnWidth change a column, which the stretch
    // helper depends on.
    for (int c = 0; c < columns; ++c)
        header->setSectionResizeMode(c, QHeaderView::Interactive);
    // The helpers have no meta-object of their own, so they are found again by name.
    auto *stretch = static_cast<TGridStretch *>(
        grid->findChild<QObject *>(QStringLiteral("tilloraGridStretch"), Qt::FindDirectChildrenOnly));
    if (!stretch) {
        stretch = new TGridStretch(grid);
        stretch->setObjectName(QStringLiteral("tilloraGridStretch"));
    }
    // The width at this moment becomes the minimum, so column widths must be set before FinishGrid
    // is called.
    stretch->SetColumn(stretchColumn, stretchColumn >= 0 ? grid->columnWidth(stretchColumn) : 0);
    // A second filter would handle the same tooltip events twice, so it is installed only when
    // none is found.
    if (!grid->findChild<QObject *>(QStringLiteral("tilloraCellTips"), Qt::FindDirectChildrenOnly)) {
        auto *tips = new TCellTips(grid);
        tips->setObjectName(QStringLiteral("tilloraCellTips"));
        grid->viewport()->installEventFilter(tips);
    }
}

} // namespace tillora
