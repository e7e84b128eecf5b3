// "Manage Companies" of the local master-file books (Sage One, Xero, stand-alone): the
// companies found in the kind's data folder, "Create New", "Select Existing" and "Delete all
// Files". The folders and databases are made by store/localcompany; this window only asks.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tillora {

class TfmSage1Add : public QDialog {
    Q_OBJECT
public:
    explicit TfmSage1Add(int module, QWidget *parent = nullptr);

    QTableWidget *lvCompanies = nullptr;
    QLineEdit *edtName = nullptr;
    QPushButton *btnCreate = nullptr;
    QPushButton *btnSelect = nullptr;
    QPushButton *btnDelAll = nullptr;
    QPushButton *btnCancel = nullptr;

    // The name of the company created or selected when the window closed with OK.
    QString ChosenName() const { return FChosen; }

    void RefreshList();
    void btnCreateClick();
    void btnSelectClick();
    void btnDelAllClick();

private:
    int FModule;
    QString FChosen;
};

// Shows the window modally for the kind; true when a company was created or selected.
bool ManageLocalCompanies(int module, QWidget *owner, QString *chosenName = nullptr);

// The company a new user gets when the package chooser's local kind has no company yet: made
// and listed, and preselected in the books list. Its name, empty when nothing was made.
QString EnsureFirstLocalCompany(int module);

} // namespace tillora
