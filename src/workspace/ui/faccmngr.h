// The accounts manager ("Account Manager") of local master-file books, whose ledger accounts,
// customers, suppliers, tax types and cost centres live in the program's own tables, with its
// add window; and the master-file window ("Import ... Master Files") of the same books. Every
// change is written at once through the connector and the page is read again.
#pragma once

#include <QDialog>

#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

namespace tillora {

class TfdmdbBase;
class TdmSage1;

class TfmAccMngr : public QDialog {
    Q_OBJECT
public:
    TfmAccMngr(TfdmdbBase &connector, QWidget *parent = nullptr);

    struct TPage {
        QString Caption;
        int Tag;
        int Kind;
        QTableWidget *Grid = nullptr;
        bool Filtering = false;
        int SortColumn = -1;
        bool SortAscending = true;
    };

    QTabWidget *pcPages = nullptr;
    QLineEdit *edtSearch = nullptr;
    QPushButton *btnAdd = nullptr, *btnDelete = nullptr, *btnClear = nullptr, *btnClose = nullptr;

    TPage &Page(int index) { return FPages[size_t(index)]; }
    int PageCount() const { return int(FPages.size()); }
    TPage &ActivePage();
    // Reads the page's rows again through its connector list, filtered by the search text.
    void FillPage(int index);
    // The row's key (code) on the page.
    QString RowKey(int index, int row) const;

    void AddNewClick();
    void DeleteClick();
    void ClearClick();
    void SearchChanged();
    void HeaderClicked(int index, int column);
    void ItemChanged(int index, QTableWidgetItem *item);

private:
    TfdmdbBase &FConnector;
    std::vector<TPage> FPages;
    bool FLoaded = false;
    bool FFilling = false;
};

class TfrmAddAccount : public QDialog {
    Q_OBJECT
public:
    TfrmAddAccount(TfdmdbBase &connector, int kind, QWidget *parent = nullptr);
    // The code, offered as the next free one; emptied, the books choose it. Shown for ledger
    // accounts, customers and suppliers of local master-file books.
    QLineEdit *edtCode = nullptr;
    QLineEdit *edtDescription = nullptr;
    QComboBox *cbCategory = nullptr;
    QPushButton *btnOk = nullptr, *btnClose = nullptr;
    void OkClick();

private:
    TfdmdbBase &FConnector;
    int FKind;
};

// Shows the accounts manager modally; true when it was shown (the books are of the local
// master-file family).
bool ManageAccounts(TfdmdbBase &connector, QWidget *owner);
// Shows the add window for the kind; true when an account was added.
bool AddAccountDialog(TfdmdbBase &connector, int kind, QWidget *owner);
// The caption of the add window for an account kind ("New - [GL Account]").
QString AddAccountCaption(int kind);

class TfrmSageImport : public QDialog {
    Q_OBJECT
public:
    TfrmSageImport(TdmSage1 &connector, QWidget *parent = nullptr);
    QLineEdit *edt1 = nullptr, *edt2 = nullptr, *edt3 = nullptr;
    QPushButton *btnOpen = nullptr, *btnCancel = nullptr;
    // Fills the three boxes from the books' settings.
    void LoadSettings();
    // A picked file: copied into the books' master-files folder (when it lies elsewhere) and
    // named in the box; false, with the box emptied, when the copy failed.
    bool TakeFile(QLineEdit *edit, const QString &fileName);
    // Writes the three names and imports the files; a malformed file is reported and the
    // window stays open.
    void ImportClick();

private:
    void Browse(QLineEdit *edit);
    TdmSage1 &FConnector;
    QString FInitialFolder;
};

// The main window's "Master file update": shows the master-file window modally; true when
// the user imported.
bool ShowMasterImport(TfdmdbBase &connector, QWidget *owner);
// The lookup window's "Reload Data": when the books name no master files yet, asks for them
// (true when imported); otherwise false without showing anything.
bool AskMasterImport(TfdmdbBase &connector, QWidget *owner);

} // namespace tillora
