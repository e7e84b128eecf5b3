// The settings window: display formats and refunds, the statement accounts with their
// cash-book accounts and default kinds, the bank-account register and the bank feed. "Apply"
// stores the page shown and leaves the window open; the values and their checks live in
// workspace/settings.
#pragma once

#include "workspace/settings.h"

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QToolBar;
class QToolButton;

namespace tillora {

class TfdmdbBase;

class TfmSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfmSettings(TfdmdbBase &connector, QWidget *parent = nullptr);
    ~TfmSettings() override;

    // Called after an Apply that changed what the main window shows (formats, the accounts
    // and their cash books).
    std::function<void()> OnDisplayChanged;

    enum TPage { pgGlobal, pgImportExport, pgBankAccounts, pgUsers, pgBankFeed };
    void ShowPage(int page);
    int CurrentPage() const;

    // The mapping grid's columns.
    enum { colStatement, colLedger, colDescription, colWithdrawals, colDeposits };

    QToolBar *sttNav = nullptr;
    QAction *acGlobal = nullptr, *acImportExport = nullptr, *acBankAccounts = nullptr, *acUsers = nullptr,
            *acBankFeed = nullptr;
    QStackedWidget *pcMain = nullptr;
    QPushButton *btnOpen = nullptr;  // "Apply"
    QPushButton *btnOpen1 = nullptr; // "Cancel"
    // Global.
    QCheckBox *cbSelect = nullptr;
    QComboBox *cbDateFmt = nullptr;
    QLineEdit *edtDtSep = nullptr;
    QLineEdit *edtGroup = nullptr;
    QLineEdit *edtDec = nullptr;
    QCheckBox *cbNegDep = nullptr;
    // Import/Export.
    QRadioButton *rbSortDate = nullptr, *rbSortAccount = nullptr;
    // Bank Accounts.
    QTableWidget *gdCBMap = nullptr;
    QToolButton *btnDelBank = nullptr;
    QToolButton *btnLinkBank = nullptr;
    // Users.
    QListWidget *lbUsers = nullptr;
    QToolButton *btnAddUser = nullptr, *btnDelUser = nullptr;
    QLineEdit *edtLogin = nullptr, *edtPwd = nullptr;
    // Bank Feed.
    QComboBox *cbFeeder = nullptr;
    QCheckBox *cbFeedActive = nullptr, *cbFeedOnThis = nullptr;
    QStackedWidget *pcFeed = nullptr;
    QLineEdit *edtEmHost = nullptr, *edtEmUser = nullptr, *edtEmPwd = nullptr, *edtEmAddr = nullptr;
    QCheckBox *cbEmPwdForget = nullptr;
    QLineEdit *edtLogin3 = nullptr, *edtPwd2 = nullptr;

    void btnOpenClick();
    void brnDelBankClick();
    void btnLinkBankClick();
    void btnAddUserClick();
    void btnDelUserClick();

private:
    QWidget *BuildGlobal();
    QWidget *BuildImportExport();
    QWidget *BuildBankAccounts();
    QWidget *BuildUsers();
    QWidget *BuildBankFeed();
    void FormShow();
    void LoadMappings();
    void ShowFeedPassword(bool stored);
    void ApplyGlobal();
    void ApplyUsers();
    void ApplyBankAccounts();
    void ApplyBankFeed();
    void lbUsersClick();

    TfdmdbBase &FConnector;
    TGlobalSettings FShown;
    QList<TBankMapping> FMappings;
    QList<TNamedId> FUsers;
    bool FLoading = false;
};

} // namespace tillora
