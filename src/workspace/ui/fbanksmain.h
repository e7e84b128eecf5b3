// The main window: the open company's bank accounts and transactions, the selectors of the
// view, the statement and export summaries, the column help and search bar, and the commands
// of its menus. The commands' logic lives in workspace/commands and workspace/summaries.
#pragma once

#include "core/records.h"

#include <QMainWindow>

#include <exception>
#include <functional>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tillora {

class THintLine;
enum class TReportKind;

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
    QLabel *lblCaption = nullptr; // "Tillora [ledger  description]"
    THintLine *lblHint = nullptr; // the current column's help
    // "Bank Statement Summary".
    QLabel *lblStart = nullptr, *lblDeposits = nullptr, *lblWithdrawals = nullptr, *lblClosing = nullptr;
    // "Export Reconciliation Summary".
    QLabel *lblCashBook = nullptr, *lblExpDeposits = nullptr, *lblExpWithdrawals = nullptr, *lblNet = nullptr,
           *lblReconciled = nullptr;
    QLineEdit *edtCashBook = nullptr; // the cash-book balance typed over the package's
    // The search bar.
    QWidget *pnlSearch = nullptr;
    QLineEdit *edtSearch = nullptr;
    QPushButton *btnFindNext = nullptr, *btnFindPrevious = nullptr;
    QCheckBox *chkMatchCase = nullptr;

    // The commands (null until the menus are built).
    QAction *actDeleteLastBatch = nullptr, *actDeleteAll = nullptr, *actClearReset = nullptr, *actSanitize = nullptr,
            *actToggleExported = nullptr, *actFindReplace = nullptr, *actSearch = nullptr, *actClearScreen = nullptr,
            *actExportAll = nullptr, *actExportNone = nullptr, *actExportAllocated = nullptr, *actFillBlanks = nullptr,
            *actApplyRules = nullptr, *actMarkAgain = nullptr, *actResetColumns = nullptr, *actAbbreviations = nullptr,
            *actUndo = nullptr, *actCopy = nullptr, *actPaste = nullptr, *actUserGuide = nullptr,
            *actCheckUpdates = nullptr;

    // The settings window and the cash-book windows (manual line, reference renumbering).
    QAction *actSettings = nullptr, *actManualTrans = nullptr, *actResetRefs = nullptr;
    // The master data of local master-file books (offered only for those): the accounts
    // manager and the master-file import.
    QAction *actAccountMasters = nullptr, *actMasterUpdate = nullptr, *actMasterUpdateBar = nullptr;
    void AccountMastersCommand();
    void MasterUpdateCommand();
    void SettingsCommand();
    void ManualTransCommand();
    void ResetReferencesCommand();
    // After the settings changed: the display formats, the account list with its cash-book
    // accounts, the grid and the caption panel are read again.
    void RereadSettings();
    // Splits and rules of the current row, and the rule list.
    QAction *actSplit = nullptr, *actRemoveSplit = nullptr, *actSaveRule = nullptr, *actAutoAllocation = nullptr;

    // The import assistant, installed by the program (it lives in the import windows); the
    // "Import" command is shown once it is set. It opens on `file` when one is given, else it
    // asks for one; answers true when a statement was accepted.
    void SetImportCommand(std::function<bool(QWidget *owner, const QString &file)> run);
    QAction *actImport = nullptr;
    // Runs the import and brings the view up to date after an accepted statement.
    void ImportCommand(const QString &file = QString());
    // A statement the program was started on ("tillora --import FILE"): its import starts once,
    // when OpenCompany next opens books (at start, or when the user opens some later).
    void ImportOnceOpen(const QString &file);
    // The export assistant, installed by the program like the import; "Export" is shown once
    // it is set. Answers true when lines were exported.
    void SetExportCommand(std::function<bool(QWidget *owner)> run);
    QAction *actExport = nullptr;
    // Runs the export; the grid is read again afterwards, as exported lines change.
    void ExportCommand();
    // The background update check, installed by the program; started once a company is open.
    void SetUpdateCheck(std::function<void(QWidget *owner)> enable);
    // Help > Check for Updates asks the update server now (the desktop sets it).
    void SetCheckForUpdates(std::function<void(QWidget *owner)> check);
    // Run each time books open, before the update check (the program finishes interrupted
    // exports there).
    void SetBooksOpenedCommand(std::function<void(QWidget *owner)> run);

    // The Reports menu: each entry's option dialog, then the preview.
    QMenu *mnuReports = nullptr;
    void ReportCommand(TReportKind kind);
    // Asked by the import assistant's "Print Statement": once the view shows the imported
    // statement, its transaction listing is printed.
    void PrintAfterImport() { FPrintAfterImport = true; }

    // The statement summary and the export summary, recomputed.
    void UpdateSummaries();
    void UpdateExportSummary();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowAbout();
    void OpenCompanyCommand();
    // Builds the grid over the open books and selects the stored bank account.
    void ShowBooks();
    // Stores the column layout and the window settings.
    void StoreLayout();
    void ShowPeriod();
    void ShowCurrentRow();
    // Fills the bank-account selector and selects `account` (the first one when it is not
    // there); answers the selected account.
    QString FillAccounts(const QString &account);
    void BuildMenus();
    void BuildPanels(QWidget *page);
    // Runs a command inside the window guard (Guarded): errors never reach the event loop.
    template <typename TAction>
    void Run(TAction action);
    void Reload();
    void Search(bool forward, bool fromStart);
    void DeleteLastBatchCommand();
    void DeleteAllCommand();
    void ClearResetCommand();
    void SanitizeCommand();
    void FindReplaceCommand();
    void ResetColumnsCommand();
    void SplitCommand();
    void RemoveSplitCommand();
    void SaveRuleCommand(int row);
    void ShowHint(int column);
    TCents FPackageBalance = 0;
    std::function<bool(QWidget *, const QString &)> FRunImport;
    QString FPendingImport;
    bool FPrintAfterImport = false;
    std::function<bool(QWidget *)> FRunExport;
    std::function<void(QWidget *)> FEnableUpdateCheck;
    std::function<void(QWidget *)> FCheckForUpdates;
    std::function<void(QWidget *)> FBooksOpened;
    // The Edit menu's row commands follow the current row (never on a split line).
    void UpdateEditRowCommands();
    QHBoxLayout *FStatusRow = nullptr;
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
