// The books dialog ("Open Company"): the companies of the chosen package, adding, editing and
// removing them, the package chooser and the auto-open box. The list logic is TCompanyList.
#pragma once

#include "core/companylist.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace tillora {

class TfmOpenBooks : public QDialog {
    Q_OBJECT
public:
    explicit TfmOpenBooks(QWidget *parent = nullptr);

    // Fills the grid from the company list of the current package.
    void FillCompanyList(const TSetupCommandLine *commandLine = nullptr);
    void SaveBooksSelection();
    TCompanyList &List() { return FList; }
    void SelectRow(int row);

    QLabel *lblt2 = nullptr;
    QPushButton *btnSelect = nullptr;
    QTableWidget *dgBooks = nullptr;
    QToolButton *btnInsert = nullptr;
    QToolButton *btnEdit = nullptr;
    QToolButton *btnDelete = nullptr;
    QCheckBox *cbAuto = nullptr;
    QPushButton *btnOpen = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void btnInsertClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnOpenClick();
    void SelectPackageClick();
    int CurrentRow() const;
    TCompanyList FList;
};

// The package chooser ("Integration Option"); true when a package was chosen.
bool SelectPackage(QWidget *owner);

class TfrmSelectSoft : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelectSoft(QWidget *parent = nullptr);
    QComboBox *cbMainApp = nullptr;
    QLabel *label3 = nullptr;
    QWidget *locationRow = nullptr;
    int SelectedPackage() const;

private:
    void cbMainAppSelect();
    void btnokClick();
    void btnChangeClick();
    bool CheckPackageFolder(bool force);
};

// "Edit Company" for Firebird books; the values come back through the references.
bool EditFirebirdCompany(QWidget *owner, QString &server, QString &database, int &port, QString &name,
                         QString &password, QString &user);
// "Add set of books": the books the package knows, or a data file typed in.
bool AddOsfBooks(QWidget *owner);

} // namespace tillora
