// The small modal windows that fill account fields: the lookup window (accounts, customers,
// suppliers, bank accounts, tax codes, budgets, abbreviations, projects), the abbreviation
// list and find-and-replace. Their lists live in workspace/lookups; these only show them.
#pragma once

#include "core/records.h"
#include "workspace/lookups.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tillora {

class TfdmdbBase;

class TfmBaseLookup : public QDialog {
    Q_OBJECT
public:
    // A lookup of `kind` positioned on the record's code.
    TfmBaseLookup(TfdmdbBase &connector, int kind, const TBankRecord &bank, QWidget *parent = nullptr);

    // The record as the window leaves it: filled from the picked row after a pick.
    const TBankRecord &Bank() const { return FBank; }
    TLookupList &List() { return FList; }
    // Picks the current row (or none) and closes the window as picked.
    void Pick();

    QLineEdit *edSearch = nullptr;
    QTableWidget *grdList = nullptr;
    QPushButton *btnSelect = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnReload = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Fill();
    void ReloadData();

    TfdmdbBase &FConnector;
    TLookupList FList;
    TBankRecord FBank;
};

// Opens the lookup on a blank bank record holding `account`; the account comes back only on a
// pick.
bool LookupAccount(QWidget *owner, TAccountRecord &account, int kind);
// Opens the lookup on a copy of `bank`; the copy is written back on a pick.
bool LookupBankAccount(QWidget *owner, TBankRecord &bank, int kind);

// "Abbreviations": the one-character keys and their texts, written as they are edited.
class TfmAbrev : public QDialog {
    Q_OBJECT
public:
    explicit TfmAbrev(TfdmdbBase &connector, QWidget *parent = nullptr);
    TAbbreviationList &List() { return FList; }

    QTableWidget *grdAbrev = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnOk = nullptr;

private:
    void Fill();

    TAbbreviationList FList;
    bool FFilling = false;
};

void EditAbbreviations(QWidget *owner = nullptr);

// "Replace Text".
class TfmReplace : public QDialog {
    Q_OBJECT
public:
    explicit TfmReplace(QWidget *parent = nullptr);
    QLineEdit *edFind = nullptr;
    QLineEdit *edReplace = nullptr;
    QLabel *lblNotice = nullptr;
    QPushButton *btnReplaceAll = nullptr;
    QPushButton *btnClose = nullptr;
};

// True, with both texts set, when the user chose "Replace All" with a text to find.
bool FindReplace(QString &find, QString &replace, const QString &notice, QWidget *owner = nullptr);

} // namespace tillora
