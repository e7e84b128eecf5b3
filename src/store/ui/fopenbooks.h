// The books dialog ("Open Company"): the companies of the chosen package, adding, editing and
// removing them, the package chooser and the auto-open box. The list logic is TCompanyList.
#pragma once

#include "core/companylist.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QVBoxLayout;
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

// What "Add Company" says for a package whose companies are not added in this dialog.
QString NothingToAddText(int module);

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
    bool CheckCorvanFolder(bool force);
};

// "Edit Company" for Firebird books.
class TfmeditFBComp : public QDialog {
    Q_OBJECT
public:
    explicit TfmeditFBComp(QWidget *parent = nullptr);
    QLineEdit *edtComp = nullptr;
    QLineEdit *edtServer = nullptr;
    QLineEdit *edtdb = nullptr;
    QLineEdit *edtUser = nullptr;
    QLineEdit *edtPwd = nullptr;
    QLineEdit *edtPort = nullptr;

protected:
    QWidget *FDbRow = nullptr;
    QGroupBox *FGroup = nullptr;
    QVBoxLayout *FLayout = nullptr;
};

// The Corvan variant: the database login is the program's own; the group "Corvan User" holds
// the package's application login kept with the company.
class TfmeditCorvanComp : public TfmeditFBComp {
    Q_OBJECT
public:
    explicit TfmeditCorvanComp(QWidget *parent = nullptr);
    QLineEdit *edtAppUser = nullptr;
    QLineEdit *edtAppPwd = nullptr;
};

bool EditCorvanCompany(QWidget *owner, QString &server, QString &database, QString &name, QString &password,
                       QString &user);

// "Edit Company" for Firebird books; the values come back through the references.
bool EditFirebirdCompany(QWidget *owner, QString &server, QString &database, int &port, QString &name,
                         QString &password, QString &user);
// "Add set of books": the books the package knows, or a data file typed in.
bool AddOsfBooks(QWidget *owner);

} // namespace tillora
