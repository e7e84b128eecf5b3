// "Select Corvan Company": the companies the Corvan ledger library lists, with the package
// login to keep with the chosen one. Accepting appends the company to the Corvan books list
// and saves the configuration.
#pragma once

#include "store/corvanledger.h"

#include <QDialog>
#include <QList>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tillora {

class TfmCorvanAddComp : public QDialog {
    Q_OBJECT
public:
    // Loads the ledger library (from the Corvan "dir" folder) and lists its companies; raises
    // the library's load error.
    explicit TfmCorvanAddComp(QWidget *parent = nullptr);
    ~TfmCorvanAddComp() override;

    QTreeWidget *ListView1 = nullptr;
    QLineEdit *edtUser = nullptr;
    QLineEdit *edtPwd = nullptr;
    QPushButton *btnOpen = nullptr;
    QPushButton *btnCancel = nullptr;

    const QList<TCorvanCompany> &Companies() const { return FCompanies; }

private:
    void btnOpenClick();

    QList<TCorvanCompany> FCompanies;
    bool FLoaded = false;
};

// Shows the window; true when a company was added.
bool AddCorvanBooks(QWidget *owner);

} // namespace tillora
