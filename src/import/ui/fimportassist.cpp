/*
 * Runs a three-page dialog that takes a bank file from choice to preview: file, cashbook account,
 * import options. ChooseFile does most of the work: it unpacks an archive, detects the layout,
 * reads the statement accounts and looks up the linked cashbook account, leaving its results in
 * FFileName, FStatementAccount, FWantedAccount and FDateOrder. Preview later works from these, so
 * a file has to be chosen first. The account shown on the second page comes from
 * GlobalVars.CurrentBank. AskPassword, AskStatementAccount, AskDateOrder and RunPreview, where
 * set, are called in place of the dialogs.
 */
#include "import/ui/fimportassist.h"

#include "core/broker.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/ui/filepick.h"
#include "import/detect.h"
#include "import/uimporter.h"
#include "import/ui/fimportpreview.h"
#include "store/fdatabase.h"
#include "workspace/ui/flookup.h"
#include "store/ui/guarded.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tillora {

// Detection knows the extensions that name a layout; a second list here would drift from it.
int32_t StatementLayoutCode(const QString &fileName) { return DetectFileFormat(fileName); }

namespace {

// What to do when no reader knows a file.
QString UnreadableFileHint()
{
    return QStringLiteral("<br><br>Tillora reads OFX, QFX and OFC files, the CSV and text statements of the banks "
                          "it knows, their XLS, XLSX and ODS exports, its own statement CSV and ZIP archives of "
                          "these. Export the statement from your bank's website again in one of them.");
}

QLabel *Hint(const QString &html, QWidget *parent)
{
    auto *label = new QLabel(html, parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    return label;
}

} // namespace

TfmImportAssist::TfmImportAssist(TfdmdbBase &connector, QWidget *parent) : QDialog(parent), FConnector(connector)
{
    setWindowTitle(QStringLiteral("Import Bank File Assistant"));
    // UpdateButtons, Next and Prior address the pages by index: 0 is the file, 1 the cashbook
    // account, 2 the options. Adding them in another order would set the wrong buttons.
    pcMain = new QStackedWidget(this);

    auto *page1 = new QWidget(pcMain);
    auto *l1 = new QVBoxLayout(page1);
    l1->addWidget(
        Hint(QStringLiteral("<B>Step 1. Select File</B><br> <br>Please Browse the file you downloaded from your BANK "
                            "Institution website.<br><br>Tillora will try to autodetect the format."),
             page1));
    edtFilename = new QLineEdit(page1);
    auto *browse = new QPushButton(QStringLiteral("..."), page1);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(edtFilename);
    fileRow->addWidget(browse);
    l1->addLayout(fileRow);
    Label4 = new QLabel(page1);
    lblLayout = new QLabel(page1);
    auto *accountRow = new QFormLayout;
    accountRow->addRow(QStringLiteral("Recognised as"), lblLayout);
    accountRow->addRow(QStringLiteral("Statement Account"), Label4);
    l1->addLayout(accountRow);
    AddTextChoices(page1, accountRow);
    pcMain->addWidget(page1);

    auto *page2 = new QWidget(pcMain);
    auto *l2 = new QVBoxLayout(page2);
    l2->addWidget(
        Hint(QStringLiteral("<B>Step 2. Select Cashbook account</B><br><br>Please select the cashbook account linked "
                            "to this bank statement.<br><br>This account will be the contra account when preparing "
                            "the cashbook transactions."),
             page2));
    edtAccount = new QLineEdit(page2);
    edtAccount->setReadOnly(true);
    auto *pick = new QPushButton(QStringLiteral("..."), page2);
    lblAccountDesc = new QLabel(page2);
    auto *cashRow = new QHBoxLayout;
    cashRow->addWidget(edtAccount);
    cashRow->addWidget(pick);
    cashRow->addWidget(lblAccountDesc, 1);
    l2->addLayout(cashRow);
    pcMain->addWidget(page2);

    auto *page3 = new QWidget(pcMain);
    auto *l3 = new QVBoxLayout(page3);
    l3->addWidget(
        Hint(QStringLiteral("<B>Step 3. Ready to Preview</B><br> <br>The next screen is a preview of the content of "
                            "the selected file. Please check the content and import or discard."),
             page3));
    cbWGCS = new QComboBox(page3);
    cbDGCS = new QComboBox(page3);
    // LoadDefaultLetters finds its letters by these texts and falls back to entry 0, so "G" has to
    // stay first.
    for (QComboBox *box : {cbWGCS, cbDGCS})
        box->addItems({QStringLiteral("G"), QStringLiteral("C"), QStringLiteral("S")});
    cbRecon = new QCheckBox(QStringLiteral("Set All imported as Reconciled"), page3);
    cbPrintStmt = new QCheckBox(QStringLiteral("Print Statement"), page3);
    auto *options = new QFormLayout;
    options->addRow(QStringLiteral("Default Withdrawals CGS"), cbWGCS);
    options->addRow(QStringLiteral("Default Deposits CGS"), cbDGCS);
    l3->addLayout(options);
    l3->addWidget(cbRecon);
    l3->addWidget(cbPrintStmt);
    pcMain->addWidget(page3);

    btnPrior = new QPushButton(QStringLiteral("Prior"), this);
    btnNext = new QPushButton(QStringLiteral("Next"), this);
    btnPrev = new QPushButton(QStringLiteral("Preview"), this);
    btnClose = new QPushButton(QStringLiteral("Exit"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPrior);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnPrev);
    buttons->addWidget(btnClose);
    // Enter goes on to the next step; it never opens a file or account chooser by surprise.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);
    btnNext->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pcMain);
    layout->addLayout(buttons);
    resize(560, 360);

    checkFileTimer = new QTimer(this);
    checkFileTimer->setInterval(2000);
    // CheckFile starts this timer when the file cannot be opened. The handler stops it first and
    // CheckFile starts it again on another failure, so the test repeats every two seconds until
    // the file opens.
    connect(checkFileTimer, &QTimer::timeout, this, [this] {
        checkFileTimer->stop();
        if (CheckFile())
            btnNext->setEnabled(true);
    });
    connect(browse, &QPushButton::clicked, this, [this] {
        checkFileTimer->stop();
        const QString path = PickStatementFile(this, QStringLiteral("Open Statement File"));
        if (!path.isEmpty())
            Guarded([&] { ChooseFile(path); });
    });
    // A path typed or pasted into the box counts as chosen once the user leaves it.
    connect(edtFilename, &QLineEdit::editingFinished, this, [this] {
        const QString typed = edtFilename->text().trimmed();
        if (!typed.isEmpty() && typed != FFileName)
            Guarded([&] { ChooseFile(typed); });
    });
    connect(pick, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            // The lookup gets a copy; the account picked reaches the global record through
            // ChooseAccount, which also stores its link to the statement account.
            TBankRecord bank = GlobalVars.CurrentBank;
            if (LookupBankAccount(this, bank, akBankTransfer))
                ChooseAccount(bank.Account.Code, bank.Account.Description);
        });
    });
    connect(btnNext, &QPushButton::clicked, this, [this] { Next(); });
    connect(btnPrior, &QPushButton::clicked, this, [this] { Prior(); });
    connect(btnPrev, &QPushButton::clicked, this, [this] { Guarded([this] { Preview(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    ShowCurrentAccount();
    btnPrev->hide();
    btnNext->setEnabled(false);
    btnPrior->setEnabled(false);
}

TfmImportAssist::~TfmImportAssist() = default;

// Copies the global bank record into the second page, so CurrentBank must be set before the call.
// It also ticks the reconciled box again each time.
void TfmImportAssist::ShowCurrentAccount()
{
    edtAccount->setText(GlobalVars.CurrentBank.Account.Code);
    lblAccountDesc->setText(GlobalVars.CurrentBank.Account.Description);
    cbRecon->setChecked(true);
}

// Opens the file for reading as a test; the local QFile closes it again on return. A blank name, a
// missing file and one that cannot be opened are treated alike: Next goes off and the retry timer
// starts.
bool TfmImportAssist::CheckFile()
{
    QFile file(FFileName);
    if (!FFileName.trimmed().isEmpty() && file.exists() && file.open(QIODevice::ReadOnly))
        return true;
    btnNext->setEnabled(false);
    btnPrior->setEnabled(true);
    checkFileTimer->start();
    return false;
}

// `path` stays in the edit box while FFileName becomes the file to import; for an archive the two
// differ, FFileName being the extracted file. The tests build on each other: existence, opening,
// layout, then reading the accounts, and a failed one ends the method.
void TfmImportAssist::ChooseFile(const QString &path)
{
    checkFileTimer->stop();
    edtFilename->setText(path);
    FFileName = path;
    if (IsStatementArchive(path)) {
        QString password;
        // The first attempt uses an empty password, so the question comes only after Extract has
        // asked for one. Each TZipPasswordError asks and tries again; an empty answer or a
        // cancelled dialog gives up and leaves no file chosen.
        for (;;) {
            try {
                FExtracted.Extract(path, password);
                break;
            } catch (const TZipPasswordError &) {
                password = AskPassword ? AskPassword()
                                       : QInputDialog::getText(this, QStringLiteral("Zip file Password needed"),
                                                               QStringLiteral("Password"), QLineEdit::Password);
                if (password.isEmpty()) {
                    FFileName.clear();
                    btnNext->setEnabled(false);
                    return;
                }
            } catch (const TImportError &e) {
                // A damaged archive, or one past the limits: say why, and no file is chosen.
                FFileName.clear();
                btnNext->setEnabled(false);
                ShowErrorMsg(HtmlEscape(e.Message()), 0);
                return;
            }
        }
        if (FExtracted.Files().isEmpty()) {
            FFileName.clear();
            btnNext->setEnabled(false);
            QString text = QStringLiteral("The archive holds no statement file");
            for (const QString &skipped : FExtracted.Skipped())
                text += QStringLiteral("<br>") + HtmlEscape(skipped);
            ShowErrorMsg(text, 0);
            return;
        }
        // The last file of the archive is the one imported.
        FFileName = FExtracted.Files().last();
    }
    if (edtFilename->text().trimmed().isEmpty() || FFileName.isEmpty()) {
        btnNext->setEnabled(false);
        return;
    }
    lblLayout->clear();
    if (!QFileInfo::exists(FFileName)) {
        ShowErrorMsg(QStringLiteral("The file <b>%1</b> does not exist.").arg(HtmlEscape(FFileName)), 0);
        btnNext->setEnabled(false);
        return;
    }
    if (!CheckFile()) {
        ShowErrorMsg(QStringLiteral("Please close any other application using this file"), 0);
        return;
    }
    // A file no reader reads goes no further; the user is told what would do.
    const int32_t layout = StatementLayoutCode(FFileName);
    if (layout == LayoutUnknown) {
        ShowErrorMsg(QStringLiteral("Unable to import the selected file format") + UnreadableFileHint(), 0);
        btnNext->setEnabled(false);
        return;
    }
    lblLayout->setText(StatementLayoutName(layout));
    btnNext->setEnabled(true);
    // What was learnt from the former file goes before the new one is read. A kept FDateOrder
    // would be applied to the new file's dates without asking, and a kept FWantedAccount would
    // name an account the new file may not hold.
    Label4->clear();
    edtAccount->clear();
    lblAccountDesc->clear();
    FStatementAccount.clear();
    FWantedAccount.clear();
    FDateOrder = TDateOrder::Undecided;
    // Has to precede the reading: WantedEncoding gives the user's encoding only while the box is
    // not hidden, and this call decides that from the layout.
    ShowTextChoices(StatementLayoutCode(FFileName));
    QStringList accounts;
    // Override cursors stack, so each set needs its own restore, on the error paths too. It comes
    // off before a message or question is shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        accounts = ReadAccountsAsking(StatementLayoutCode(FFileName));
    } catch (const TDateOrderError &e) {
        // Not a format the program cannot read: one it cannot read without the user.
        QApplication::restoreOverrideCursor();
        ShowErrorMsg(e.Message(), 0);
        btnNext->setEnabled(false);
        return;
    } catch (const TTilloraError &) {
        QApplication::restoreOverrideCursor();
        ShowErrorMsg(QStringLiteral("Unable to import the selected file format"), 0);
        return;
    }
    QApplication::restoreOverrideCursor();
    QString account = accounts.value(0).trimmed();
    if (accounts.size() > 1) {
        // A download of several accounts: the user says whose lines to import. An account
        // without a number can be asked for only as the first (an empty choice means the first).
        QStringList offered;
        for (qsizetype i = 0; i < accounts.size(); ++i)
            if (i == 0 || !accounts.at(i).trimmed().isEmpty())
                offered.append(accounts.at(i).trimmed());
        // The answer is an index into `offered`, not `accounts`: with accounts "", "111", "",
        // "222" the list is "", "111", "222", and 2 means "222". A cancelled dialog gives -1 and
        // stops here with Next off.
        const int picked = AskStatementAccount ? AskStatementAccount(offered) : PickStatementAccount(offered);
        if (picked < 0 || picked >= offered.size()) {
            btnNext->setEnabled(false);
            return;
        }
        account = offered.at(picked);
        FWantedAccount = account;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (!account.isEmpty()) {
            FStatementAccount = account;
            Label4->setText(account);
            // The statement account is the search key. When the lookup finds a record, that
            // becomes the current bank and fills the second page; otherwise the page stays empty,
            // and UpdateButtons keeps Next off there until an account is picked.
            TBankRecord bank;
            bank.StatementAccount = account;
            if (FConnector.LookupBankLedger(bank)) {
                GlobalVars.CurrentBank = bank;
                ShowCurrentAccount();
            }
        }
        LoadDefaultLetters();
    } catch (const TTilloraError &) {
        ShowErrorMsg(QStringLiteral("Unable to import the selected file format"), 0);
    }
    QApplication::restoreOverrideCursor();
}

// Gives back the index of the account picked, or -1 on cancel. Labels for empty numbers are put
// into a copy at the same positions, so the index fits the list passed in.
int TfmImportAssist::PickStatementAccount(const QStringList &accounts)
{
    QStringList items = accounts;
    for (QString &item : items)
        if (item.isEmpty())
            item = QStringLiteral("(no account number)");
    bool ok = false;
    const QString item = QInputDialog::getItem(
        this, QStringLiteral("Statement Account"),
        QStringLiteral("This file holds the statements of several accounts.\nImport the lines of account:"), items, 0,
        false, &ok);
    return ok ? int(items.indexOf(item)) : -1;
}

// Encodings of the banks' text statements besides the ones the readers tell apart themselves.
const QStringList &TextEncodings()
{
    // "Automatic" has to stay first: WantedEncoding takes index 0 as no choice. The other texts
    // are handed to the reader exactly as they stand here.
    static const QStringList names = {
        QStringLiteral("Automatic"),    QStringLiteral("UTF-8"),      QStringLiteral("ISO-8859-1"),
        QStringLiteral("Windows-1252"), QStringLiteral("ISO-8859-2"), QStringLiteral("Windows-1250"),
        QStringLiteral("CP852"),        QStringLiteral("CP850"),      QStringLiteral("ISO-8859-15")};
    return names;
}

// Creates the two widgets ShowTextChoices works on, so it must run before any other call of that
// method. Both start hidden, as LayoutUnknown is not one of the text layouts.
void TfmImportAssist::AddTextChoices(QWidget *page, QLayout *layout)
{
    cbEncoding = new QComboBox(page);
    cbEncoding->addItems(TextEncodings());
    lblEncodingChoice = new QLabel(QStringLiteral("Text encoding"), page);
    if (auto *form = qobject_cast<QFormLayout *>(layout))
        form->addRow(lblEncodingChoice, cbEncoding);
    ShowTextChoices(LayoutUnknown);
}

void TfmImportAssist::ShowTextChoices(int32_t layout)
{
    // MT940 and QIF files do not say their encoding; a camt file declares its own.
    const bool text = layout == LayoutMt940 || layout == LayoutMt942 || layout == LayoutQif;
    // Hiding the box also switches its choice off, because WantedEncoding ignores a hidden one: an
    // encoding picked for a QIF file is not applied to a later CSV.
    cbEncoding->setVisible(text);
    lblEncodingChoice->setVisible(text);
}

QString TfmImportAssist::WantedEncoding() const
{
    // isHidden tells whether the box itself was hidden, while isVisible would also be false when
    // another page is in front. Preview calls this from the third page, where an isVisible test
    // would lose the choice made on the first.
    return !cbEncoding->isHidden() && cbEncoding->currentIndex() > 0 ? cbEncoding->currentText() : QString();
}

// Reads the accounts and, when the order of the dates is in doubt, asks once and reads again with
// the answer. The caller has set the wait cursor; it is lifted for the question and set again
// before anything is thrown, so the caller's single restore still matches.
QStringList TfmImportAssist::ReadAccountsAsking(int32_t layout)
{
    for (;;) {
        try {
            return ReadStatementAccounts(FFileName, layout, WantedEncoding(), FDateOrder);
        } catch (const TDateOrderError &) {
            // With an order already decided, asking again cannot help, so the error goes to the
            // caller. This also keeps the loop to two readings at most.
            if (FDateOrder != TDateOrder::Undecided)
                throw;
            QApplication::restoreOverrideCursor();
            const int picked = AskDateOrder ? AskDateOrder() : PickDateOrder();
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // A cancelled dialog gives -1; the original error then reaches ChooseFile, which shows
            // its message and turns Next off.
            if (picked != 0 && picked != 1)
                throw;
            FDateOrder = picked == 0 ? TDateOrder::DayMonth : TDateOrder::MonthDay;
        }
    }
}

int TfmImportAssist::PickDateOrder()
{
    // The position is the answer: ReadAccountsAsking takes 0 as day/month and 1 as month/day, so
    // the two entries cannot swap places.
    const QStringList items = {QStringLiteral("Day/month (15/03/2021)"), QStringLiteral("Month/day (03/15/2021)")};
    bool ok = false;
    const QString item = QInputDialog::getItem(
        this, QStringLiteral("Order of the Dates"),
        QStringLiteral("The dates of this file read as day/month and as month/day alike.\nRead them as:"), items, 0,
        false, &ok);
    return ok ? int(items.indexOf(item)) : -1;
}

void TfmImportAssist::LoadDefaultLetters()
{
    QString withdrawals = QStringLiteral("G"), deposits = QStringLiteral("G");
    try {
        ReadDefaultTypes(FConnector, FStatementAccount, withdrawals, deposits);
    } catch (const TTilloraError &) {
        // Both are set again, since the reading may have changed one before it failed. No message
        // is shown: these are defaults the user can still change on the third page.
        withdrawals = deposits = QStringLiteral("G");
    }
    // findText gives -1 for a letter not in the box, which would leave it without a selection; max
    // turns that into 0, "G".
    cbWGCS->setCurrentIndex(std::max(0, cbWGCS->findText(withdrawals)));
    cbDGCS->setCurrentIndex(std::max(0, cbDGCS->findText(deposits)));
}

// The order matters: ShowCurrentAccount reads the global record filled just before it, and
// UpdateButtons reads the edit box that ShowCurrentAccount fills.
void TfmImportAssist::ChooseAccount(const QString &code, const QString &description)
{
    GlobalVars.CurrentBank.Account.Code = code;
    GlobalVars.CurrentBank.Account.Description = description;
    GlobalVars.CurrentBank.StatementAccount = FStatementAccount;
    ShowCurrentAccount();
    FConnector.WriteBankLedger(FStatementAccount, code, description);
    UpdateButtons();
}

// Sets the buttons from the page and from what has been entered: the first page needs a file in
// FFileName, the second an account code. On the last page Preview takes the place of Next.
void TfmImportAssist::UpdateButtons()
{
    const int page = pcMain->currentIndex();
    btnPrior->setEnabled(page > 0);
    btnPrev->setVisible(page == 2);
    btnNext->setVisible(page != 2);
    if (page == 1)
        btnNext->setEnabled(!edtAccount->text().trimmed().isEmpty());
    else if (page == 0)
        btnNext->setEnabled(!FFileName.isEmpty());
}

void TfmImportAssist::Next()
{
    if (pcMain->currentIndex() < 2)
        pcMain->setCurrentIndex(pcMain->currentIndex() + 1);
    UpdateButtons();
}

void TfmImportAssist::Prior()
{
    if (pcMain->currentIndex() > 0)
        pcMain->setCurrentIndex(pcMain->currentIndex() - 1);
    UpdateButtons();
}

bool TfmImportAssist::Preview()
{
    // The letters are saved before the preview opens and stay saved when it is rejected.
    WriteDefaultTypes(FConnector, FStatementAccount, cbWGCS->currentText(), cbDGCS->currentText());
    const int32_t layout = StatementLayoutCode(FFileName);
    bool accepted = false;
    if (RunPreview) {
        accepted = RunPreview(FFileName, layout, cbRecon->isChecked(), FWantedAccount);
    } else if (layout == LayoutUnknown) {
        accepted = ShowImportPreview(FFileName, layout, cbRecon->isChecked(), this); // says so
    } else {
        TfmImportPreview preview(FConnector, FFileName, layout, cbRecon->isChecked(), false, this);
        // The choices made on the first page go to the importer before exec runs the preview.
        // Without the date order, a file the user was asked about would be undecided again.
        preview.Importer().WantedAccount = FWantedAccount;
        preview.Importer().WantedEncoding = WantedEncoding();
        preview.Importer().WantedDateOrder = FDateOrder;
        accepted = preview.exec() == QDialog::Accepted;
    }
    // A rejected preview leaves the assistant open on its last page for another try.
    if (accepted)
        accept();
    return accepted;
}

bool ShowImportAssistant(bool &printStatement, QWidget *parent, const QString &file)
{
    // Without a connector nothing opens, and `printStatement` keeps the value the caller gave it.
    TfdmdbBase *connector = CurrentConnector();
    if (!connector)
        return false;
    TfmImportAssist assistant(*connector, parent);
    if (!file.isEmpty())
        Guarded([&] { assistant.ChooseFile(file); }, &assistant);
    const bool accepted = assistant.exec() == QDialog::Accepted;
    // The box can still be read after exec because the dialog is a local object that lives until
    // the return. An assistant that was dismissed gives false, whatever was ticked.
    printStatement = accepted && assistant.cbPrintStmt->isChecked();
    return accepted;
}

} // namespace tillora
