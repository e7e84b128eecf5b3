/*
 * Builds the cell editors of the small grids and moves text between them and the model. The
 * owner's EditorOf decides per cell which editor opens; setEditorData then fills it and
 * setModelData writes it back, both telling the editors apart by widget class. Picking a letter,
 * pressing Return or clicking the button commits before closing, so the model is up to date when
 * the lookup runs.
 */
#include "workspace/ui/cellbuttons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

namespace tillora {

TEllipsisCell::TEllipsisCell(QWidget *parent) : QWidget(parent)
{
    Edit = new QLineEdit(this);
    Button = new QToolButton(this);
    Button->setText(QStringLiteral("..."));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Edit);
    layout->addWidget(Button);
    // Focus given to the cell goes on to the text box, so typing starts there at once.
    setFocusProxy(Edit);
}

TCellButtonsDelegate::TCellButtonsDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QWidget *TCellButtonsDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    // Qt declares this method const but the signals are not, so they are emitted through a
    // non-const pointer.
    auto *self = const_cast<TCellButtonsDelegate *>(this);
    switch (EditorOf ? EditorOf(index) : TGridCellEdit::Text) {
    case TGridCellEdit::ReadOnly:
        return nullptr;
    case TGridCellEdit::PickList: {
        auto *box = new QComboBox(parent);
        box->addItems(PickItems);
        // A pick is a commit, as typing and leaving the cell would be.
        connect(box, qOverload<int>(&QComboBox::activated), this, [self, box] {
            Q_EMIT self->commitData(box);
            Q_EMIT self->closeEditor(box);
        });
        return box;
    }
    case TGridCellEdit::Ellipsis: {
        auto *editor = new TEllipsisCell(parent);
        const QPersistentModelIndex at(index);
        connect(editor->Edit, &QLineEdit::returnPressed, this, [self, editor] {
            Q_EMIT self->commitData(editor);
            Q_EMIT self->closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
        });
        connect(editor->Button, &QToolButton::clicked, this, [self, editor, at] {
            Q_EMIT self->commitData(editor);
            Q_EMIT self->closeEditor(editor);
            // The lookup waits for the next turn of the event loop, after the view has handled the
            // closing. By then rows may have moved or gone, which the persistent index follows and
            // its validity check catches.
            QTimer::singleShot(0, self, [self, at] {
                if (at.isValid() && self->OnEllipsis)
                    self->OnEllipsis(at);
            });
        });
        return editor;
    }
    case TGridCellEdit::Text:
        break;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void TCellButtonsDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // Only the first letter counts, in either case: " gl" selects "G". The list must hold
        // single capitals for this, and a text without a match falls back to the first entry.
        const int at = box->findText(text.trimmed().left(1).toUpper());
        box->setCurrentIndex(std::max(0, at));
    } else if (auto *cell = qobject_cast<TEllipsisCell *>(editor)) {
        cell->Edit->setText(text);
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void TCellButtonsDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    QString text;
    if (auto *box = qobject_cast<QComboBox *>(editor))
        text = box->currentText();
    else if (auto *cell = qobject_cast<TEllipsisCell *>(editor))
        text = cell->Edit->text();
    else if (auto *line = qobject_cast<QLineEdit *>(editor))
        text = line->text();
    else
        return QStyledItemDelegate::setModelData(editor, model, index);
    // An editor closed without a change commits nothing.
    if (text == index.data(Qt::EditRole).toString())
        return;
    model->setData(index, text, Qt::EditRole);
}

} // namespace tillora
