// "Palladium Export Result": the items the package refused in a direct export, one line each.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace tillora {

class TfmPallEr : public QDialog {
    Q_OBJECT
public:
    explicit TfmPallEr(const QStringList &errors, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QListWidget *lb = nullptr;
    QPushButton *btnOpen1 = nullptr;
};

// Shows the window modally, on top.
void ShowPalladiumResult(const QStringList &errors, QWidget *parent = nullptr);

} // namespace tillora
