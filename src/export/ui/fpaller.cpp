/*
 * Shows a list of error texts under their count in a dialog that has just a Close button, and
 * offers a function that builds the dialog and waits for it.
 */
#include "export/ui/fpaller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tillora {

TfmPallEr::TfmPallEr(const QStringList &errors, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Palladium Export Result"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(QString::number(errors.size()) + QStringLiteral(" Error(s)"), this);
    lb = new QListWidget(this);
    lb->addItems(errors);
    btnOpen1 = new QPushButton(QStringLiteral("Close"), this);
    connect(btnOpen1, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOpen1);
    layout->addWidget(Label1);
    // The stretch of 1 gives the list all extra height when the window grows.
    layout->addWidget(lb, 1);
    layout->addLayout(buttons);
    resize(560, 320);
}

void ShowPalladiumResult(const QStringList &errors, QWidget *parent)
{
    // The window can live on the stack because exec returns only after it is closed.
    TfmPallEr window(errors, parent);
    window.exec();
}

} // namespace tillora
