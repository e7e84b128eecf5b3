// The split window (one bank line over several allocations, with its totals and line count)
// and the template window that saves a split for the auto-allocation list. The arithmetic and
// the writes live in workspace/splits.
#pragma once

#include "workspace/splits.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace tillora {

class TfdmdbBase;

class TfmSlipTransact : public QDialog {
    Q_OBJECT
public:
    TfmSlipTransact(TfdmdbBase &connector, TSplitTransaction split, QWidget *parent = nullptr);

    // The parts as the grid holds them.
    std::vector<TSplitPart> Parts() const;
    // Brings the grid to `count` lines; dropping lines asks first. False when the user kept
    // the lines (the count goes back).
    bool SetLineCount(int count);
    void DeleteCurrentRow();
    // "Apply": writes the split when it is complete and closes the window.
    void ApplyCommand();
    // "Save to Auto Allocation List": the template window, then the template applied to the
    // stored lines.
    void SaveCommand();
    void UpdateTotals();
    // The button of a cell: the lookup of the line's kind on "Account", of tax codes on "Tax",
    // of abbreviations on "Ledger Description". A pick is committed like a typed value.
    void LookupCell(int row, int column);
    // Copy and paste of a cell. An account copied from "Account" keeps its line's GCS, which a
    // paste of that account into "Account" brings along.
    QString CopyCell(int row, int column);
    bool PasteCell(int row, int column, const QString &text);
    // A tax code belongs to ledger lines whose account is neither a bank account nor one
    // without tax.
    bool CanEditTax(int row) const;

    // How many stored lines the last template application split.
    int TemplateLines = -1;

    QTableWidget *grdSplit = nullptr;
    QSpinBox *edtLines = nullptr;
    QLabel *lblTransaction = nullptr, *lblTotal = nullptr, *lblRemain = nullptr;
    QPushButton *btnApply = nullptr, *btnSave = nullptr, *btnDeleteRow = nullptr, *btnCancel = nullptr;

    // The grid's columns.
    enum { colAmount, colGcs, colAccount, colTax, colLedger, colAccountDesc, colReference, colCount };

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetPart(int row, const TSplitPart &part);
    void SetText(int row, int column, const QString &text);
    void CellChanged(int row, int column);
    // False (the code cleared, the period shown) when the tax code is not valid on the
    // statement's date.
    bool CheckTaxDate(int row);
    TfdmdbBase &FConnector;
    TSplitTransaction FSplit;
    bool FFilling = false;
    // What "Account" last copied, with its line's GCS.
    QString FCopiedAccount, FCopiedGcs;
};

// "Save Split Transaction": the name of the template (the selected part of the bank
// description, or all of it) and whether it keeps exact amounts.
class TfmSaveSplit : public QDialog {
    Q_OBJECT
public:
    // `save` is called on "Apply" with the name and the exact flag; the window closes when it
    // answers true.
    TfmSaveSplit(const QString &bankDescription, std::function<bool(const QString &, bool)> save,
                 QWidget *parent = nullptr);

    QString Name() const;

    QPlainTextEdit *memDescription = nullptr;
    QRadioButton *rbPercentage = nullptr, *rbExact = nullptr;
    QPushButton *btnApply = nullptr, *btnCancel = nullptr;

private:
    std::function<bool(const QString &, bool)> FSave;
};

} // namespace tillora
