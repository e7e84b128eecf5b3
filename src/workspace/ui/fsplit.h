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

    // How many stored lines the last template application split.
    int TemplateLines = -1;

    QTableWidget *grdSplit = nullptr;
    QSpinBox *edtLines = nullptr;
    QLabel *lblTransaction = nullptr, *lblTotal = nullptr, *lblRemain = nullptr;
    QPushButton *btnApply = nullptr, *btnSave = nullptr, *btnDeleteRow = nullptr, *btnCancel = nullptr;

    // The grid's columns.
    enum { colAmount, colGcs, colAccount, colTax, colLedger, colAccountDesc, colReference, colCount };

private:
    void SetPart(int row, const TSplitPart &part);
    void CellChanged(int row, int column);
    TfdmdbBase &FConnector;
    TSplitTransaction FSplit;
    bool FFilling = false;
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
