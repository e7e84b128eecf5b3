// Open-item windows: "Paid Documents List" shows the documents a bank row pays, "Lookup
// Documents" picks outstanding documents of the row's customer or supplier and divides the
// row's amount over them. The arithmetic and the links live in workspace/openitems.
#pragma once

#include "core/records.h"
#include "workspace/openitems.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace tillora {

class TfdmdbBase;

// What the windows show of the bank row.
struct TOpenItemRow {
    QString AccountCode;
    QString AccountName;
    QString Gcs;
    QString Ledger;
    int64_t RecordNo = 0;
    TCents BankAmount = 0;
};

class TfmDocLookup : public QDialog {
    Q_OBJECT
public:
    TfmDocLookup(TfdmdbBase &connector, const TOpenItemRow &row, TCents toMatch, QWidget *parent = nullptr);
    TDocumentMatch &Match() { return FMatch; }

    QTableWidget *grdDocs = nullptr;
    QLabel *lblToMatch = nullptr;
    QLabel *lblSelected = nullptr;
    QLabel *lblStill = nullptr;
    QPushButton *btnReload = nullptr;
    QPushButton *btnApply = nullptr;
    QPushButton *btnCancel = nullptr;

    // Grid columns.
    enum { colDocNo, colDate, colAmount, colOutstanding, colSel, colPaid };

private:
    void Fill();
    void Refresh();

    TfdmdbBase &FConnector;
    TOpenItemRow FRow;
    TDocumentMatch FMatch;
    bool FFilling = false;
};

class Tfopenitem : public QDialog {
    Q_OBJECT
public:
    Tfopenitem(TfdmdbBase &connector, const TOpenItemRow &row, QWidget *parent = nullptr);
    TPaidDocuments &Documents() { return FDocuments; }
    // The unlinked amount written by Apply.
    TCents StillToMatch() const { return FApplied; }

    void AddDocument();
    void AutoMatch();
    void RemoveDocument();

    QTableWidget *grdLinks = nullptr;
    QLabel *lblStart = nullptr;
    QLabel *lblTotal = nullptr;
    QLabel *lblStill = nullptr;
    QPushButton *btnAddDoc = nullptr;
    QPushButton *btnAutoMatch = nullptr;
    QPushButton *btnRemoveDoc = nullptr;
    QPushButton *btnApply = nullptr;
    QPushButton *btnCancel = nullptr;

public:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Load();

    TfdmdbBase &FConnector;
    TOpenItemRow FRow;
    TPaidDocuments FDocuments;
    TCents FApplied = 0;
};

// Shows "Paid Documents List" for a bank row; true when closed with "Apply", and then
// `stillToMatch` is the row's new unlinked amount (already written to the row).
bool EditOpenItems(QWidget *owner, const TOpenItemRow &row, TCents &stillToMatch);

} // namespace tillora
