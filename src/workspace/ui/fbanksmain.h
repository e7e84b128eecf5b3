// The main window: the open company's bank accounts and transactions with the commands that
// work on them. For now it carries the caption, the closing and the About box; the grid and
// the commands join as their parts are built.
#pragma once

#include <QMainWindow>

#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QStackedWidget;

namespace tillora {

class TBankGridModel;
class TBankGridView;
class TBankView;

class TfmBanksMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmBanksMain(QWidget *parent = nullptr);
    ~TfmBanksMain() override;

    // "Tillora " + version + " -  [" + database name + "]"
    static QString CaptionFor(const QString &version, const QString &databaseName);
    void SetDatabaseName(const QString &name);
    // Brings the open books' tables up to date and shows them; false when that failed.
    bool OpenCompany();

    // The view of the open books (null while none is open).
    TBankGridView *grdBank() const { return FGrid; }
    TBankView *View() const { return FView.get(); }
    QComboBox *cbBankAccList = nullptr;
    QComboBox *cbOrder = nullptr;
    QComboBox *cbBatch = nullptr;
    QDateEdit *edtFrom = nullptr;
    QDateEdit *edtTo = nullptr;
    QLabel *lblRowAccount = nullptr;
    QLabel *lblSplitTotal = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void ShowAbout();
    void OpenCompanyCommand();
    // Builds the grid over the open books and selects the stored bank account.
    void ShowBooks();
    // Stores the column layout and the window settings.
    void StoreLayout();
    void ShowPeriod();
    void ShowCurrentRow();
    QLabel *FStatus = nullptr;
    QStackedWidget *FPages = nullptr;
    QWidget *FBooksPage = nullptr;
    std::unique_ptr<TBankGridModel> FModel;
    std::unique_ptr<TBankView> FView;
    TBankGridView *FGrid = nullptr;
    // Set while the window changes the selectors itself.
    bool FLoading = false;
};

} // namespace tillora
