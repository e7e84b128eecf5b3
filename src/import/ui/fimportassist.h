// "Import Bank File Assistant": the statement file (a ZIP archive is opened into a private
// folder), the cashbook account it belongs to with the default allocation types of its
// statement account, and the options; its Preview shows the statement for acceptance.
#pragma once

#include "import/bnkstream.h"
#include "import/statementzip.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace tillora {

class TfdmdbBase;

// The layout code of a statement file: ".ofc" 0, ".ofx" and ".qfx" 1, anything else detected.
int32_t StatementLayoutCode(const QString &fileName);

class TfmImportAssist : public QDialog {
    Q_OBJECT
public:
    explicit TfmImportAssist(TfdmdbBase &connector, QWidget *parent = nullptr);
    ~TfmImportAssist() override;

    // The file chosen in step 1 (the open dialog's answer).
    void ChooseFile(const QString &path);
    // A cashbook account picked for the statement account.
    void ChooseAccount(const QString &code, const QString &description);
    void Next();
    void Prior();
    // Step 3's "Preview": stores the default types and shows the preview; true when accepted.
    bool Preview();

    const QString &FileName() const { return FFileName; }
    const QString &StatementAccount() const { return FStatementAccount; }
    // Of a file that holds several accounts' statements, the account chosen for import; empty
    // for a file of one account.
    const QString &WantedAccount() const { return FWantedAccount; }
    const TExtractedStatements &Extracted() const { return FExtracted; }

    // Asked for the archive's password; an empty answer gives up.
    std::function<QString()> AskPassword;
    // Asked which of the file's accounts to import (an index into `accounts`, as the list
    // shows them) when it holds several; -1 gives up.
    std::function<int(const QStringList &accounts)> AskStatementAccount;
    // Asked for the order of day and month when the file's dates read either way: 0 day/month,
    // 1 month/day, -1 gives up.
    std::function<int()> AskDateOrder;
    // How the file's text is read where the file cannot tell: the encoding chosen in step 1
    // (empty: the reader decides) and the order of day and month the user named.
    QString WantedEncoding() const;
    TDateOrder WantedDateOrder() const { return FDateOrder; }
    // Runs the preview (the real one unless a test puts its own).
    std::function<bool(const QString &file, int32_t layout, bool reconciled, const QString &statementAccount)>
        RunPreview;

    QStackedWidget *pcMain = nullptr;
    QLineEdit *edtFilename = nullptr;
    QLabel *lblLayout = nullptr; // the layout recognised
    QLabel *Label4 = nullptr;
    QLabel *lblEncodingChoice = nullptr;
    QComboBox *cbEncoding = nullptr;
    QLineEdit *edtAccount = nullptr;
    QLabel *lblAccountDesc = nullptr;
    QComboBox *cbWGCS = nullptr, *cbDGCS = nullptr;
    QCheckBox *cbRecon = nullptr, *cbPrintStmt = nullptr;
    QPushButton *btnPrior = nullptr, *btnNext = nullptr, *btnPrev = nullptr, *btnClose = nullptr;
    QTimer *checkFileTimer = nullptr;

private:
    bool CheckFile();
    int PickStatementAccount(const QStringList &accounts);
    // The encoding choice of step 1, for the layouts whose text has no declared encoding.
    void AddTextChoices(QWidget *page, QLayout *layout);
    void ShowTextChoices(int32_t layout);
    // The file's accounts, asking for the order of its dates when the file cannot tell it; a
    // TDateOrderError when the user gives up.
    QStringList ReadAccountsAsking(int32_t layout);
    int PickDateOrder();
    void ShowCurrentAccount();
    void LoadDefaultLetters();
    void UpdateButtons();

    TfdmdbBase &FConnector;
    QString FFileName;
    QString FStatementAccount;
    QString FWantedAccount;
    TDateOrder FDateOrder = TDateOrder::Undecided;
    TExtractedStatements FExtracted;
};

// Runs the assistant for the current books, on `file` when one is given (as if chosen in step 1);
// true when a statement was accepted.
bool ShowImportAssistant(bool &printStatement, QWidget *parent = nullptr, const QString &file = QString());

} // namespace tillora
