// The rule windows: "Create AutoAllocation", where words of a bank description and an action
// become a rule, and the "Auto Allocation List" of rules and split templates with its filter,
// edits, deletes, the rule file and the deposit and withdrawal defaults. The decisions live
// in workspace/rulematch and workspace/rulefile.
#pragma once

#include "workspace/rulematch.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QMenuBar;

namespace tillora {

class TfdmdbBase;
class TBankGridModel;

class TfrmMatch : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMatch(QWidget *parent = nullptr);

    // Shows the window for the row; true when the user pressed "Apply" with at least one
    // term and an account, `match` then holding the condition, apply text and rule text, and
    // `alloc` the allocation the rule gives (the row's, or what the user chose).
    bool Execute(TMatchRec &match, TAllocRecord &alloc);
    // Loads the records without showing the window (the window tests drive it from here).
    void Load(const TMatchRec &match, const TAllocRecord &alloc = {});
    // The allocation as the window shows it.
    void BuildAllocation(TAllocRecord &alloc) const;
    void AddSelection();
    void ActionChanged(int action);
    // Fills the record from the window, as "Apply" does.
    void Build(TMatchRec &match) const;

    QPlainTextEdit *memDescription = nullptr;
    QPushButton *btnAdd = nullptr, *btnClear = nullptr, *btnApply = nullptr, *btnCancel = nullptr;
    QListWidget *lstTerms = nullptr;
    QComboBox *cbAction = nullptr;
    QLineEdit *edtExtra = nullptr;
    // The allocation the rule gives: kind, account (with its lookup) and tax code.
    QComboBox *cbGcs = nullptr;
    QLineEdit *edtAccount = nullptr, *edtTax = nullptr;
    QPushButton *btnLookup = nullptr;

private:
    void UpdateApply();

    QString FLedger;
};

class TfmAutoAllocList : public QDialog {
    Q_OBJECT
public:
    explicit TfmAutoAllocList(TfdmdbBase &connector, QWidget *parent = nullptr);

    // Reads the list again with the filter and sort.
    void Reload();
    void SortBy(int column);
    void DeleteCurrent();
    void ExportCommand();
    void ImportCommand();
    // "Find Replace ...": in the current column, never the rule text.
    void FindReplaceCommand();
    // The button of an "Account" or "Tax Type" cell: the lookup of the rule's kind or of tax
    // codes; a pick is committed as an edit.
    void LookupCell(int row, int column);
    // The buttons of the default fields: the lookup of the chosen GCS's kind, or of tax codes.
    void LookupDefault(bool deposits, bool tax);
    const std::vector<TRuleRow> &Rows() const { return FRows; }

    QMenuBar *mnuMain = nullptr;
    QAction *actDelete = nullptr, *actFindReplace = nullptr;

    QTabWidget *tabs = nullptr;
    QTableWidget *grdRules = nullptr;
    QLabel *lblFilter = nullptr;
    QLineEdit *edtFilter = nullptr;
    QPushButton *btnDelete = nullptr, *btnExport = nullptr, *btnImport = nullptr, *btnClose = nullptr;
    // "Other Settings": index 0 deposits, 1 withdrawals.
    QComboBox *cbDefaultGcs[2] = {};
    QLineEdit *edtDefaultAccount[2] = {};
    QLineEdit *edtDefaultTax[2] = {};
    QToolButton *btnDefaultAccount[2] = {};
    QToolButton *btnDefaultTax[2] = {};

    // The file dialogs, replaceable for tests.
    std::function<QString(QWidget *)> AskExportPath;
    std::function<QString(QWidget *)> AskImportPath;

private:
    void CellChanged(int row, int column);
    void BuildDefaults(QWidget *page);
    void LoadDefaults();
    TfdmdbBase &FConnector;
    std::vector<TRuleRow> FRows;
    int FFilterColumn = 0;
    int FSortColumn = -1;
    bool FAscending = true;
    bool FFilling = false;
};

// The main window's commands over the grid.
// The split window for the row; true when a split was applied or a template saved.
bool SplitCurrentTransaction(TBankGridModel &model, int row, QWidget *owner);
// Removes the row's split line (asks nothing: the split window puts lines back).
bool RemoveCurrentSplitTransaction(TBankGridModel &model, int row);
// A rule made from the row's bank description, saved and applied to the grid; answers how
// many rows it allocated (-1 when nothing was saved).
int SaveDescriptionForAutoAllocation(TBankGridModel &model, int row, QWidget *owner);
// Whether the row may give a rule: it has an account and is neither split nor a split line.
bool CanMakeRuleFromRow(TBankGridModel &model, int row);

} // namespace tillora
