#include "workspace/ui/fsettings.h"

#include "core/broker.h"
#include "core/config.h"
#include "core/ui/gridfinish.h"
#include "core/globals.h"
#include "store/fdatabase.h"
#include "workspace/commands.h"
#include "workspace/ui/flookup.h"
#include "store/ui/guarded.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tillora {

namespace {

// The kind columns offer G, C and S; what is typed is brought to a kind when the edit ends.
class TKindDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The box is editable, so more than the three letters can be typed. The text goes to the model
    // as it is, and the itemChanged handler in BuildBankAccounts brings it to a kind.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *box = new QComboBox(parent);
        box->setEditable(true);
        box->addItems({QStringLiteral("G"), QStringLiteral("C"), QStringLiteral("S")});
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QComboBox *>(editor)->setCurrentText(index.data().toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }
};

// Makes a table item, which Qt leaves editable unless the flag is removed. The caller passes the
// item to the table, which then owns it.
QTableWidgetItem *Cell(const QString &text, bool editable)
{
    auto *item = new QTableWidgetItem(text);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

TfmSettings::TfmSettings(TfdmdbBase &connector, QWidget *parent) : QDialog(parent), FConnector(connector)
{
    setWindowTitle(QStringLiteral("Settings"));
    sttNav = new QToolBar(this);
    sttNav->setOrientation(Qt::Vertical);
    sttNav->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *group = new QActionGroup(this);
    pcMain = new QStackedWidget(this);
    // The order of these calls fixes the page numbers. It has to agree with the pg constants, with
    // the actions and captions below, and with the action list in ShowPage; a page moved in one
    // place only would open under the wrong name.
    pcMain->addWidget(BuildGlobal());
    pcMain->addWidget(BuildImportExport());
    pcMain->addWidget(BuildBankAccounts());
    pcMain->addWidget(BuildUsers());
    pcMain->addWidget(BuildBankFeed());
    int page = 0;
    // The loop goes over pointers to the members, so each new action is stored in its own field.
    // The page number is captured by value, as the variable goes on counting: the third action
    // keeps 2.
    for (QAction **action : {&acGlobal, &acImportExport, &acBankAccounts, &acUsers, &acBankFeed}) {
        static const char *const captions[] = {"Global", "Import/Export", "Bank Accounts", "Users", "Bank Feed"};
        *action = sttNav->addAction(QString::fromLatin1(captions[page]));
        (*action)->setCheckable(true);
        group->addAction(*action);
        connect(*action, &QAction::triggered, this, [this, page] { ShowPage(page); });
        ++page;
    }
    btnOpen = new QPushButton(QStringLiteral("Apply"), this);
    btnOpen1 = new QPushButton(QStringLiteral("Cancel"), this);
    // Buttons in a dialog are auto-default unless told otherwise, and Enter in a text field would
    // then press one of them.
    btnOpen->setAutoDefault(false);
    btnOpen1->setAutoDefault(false);
    connect(btnOpen, &QPushButton::clicked, this, [this] { Guarded([this] { btnOpenClick(); }); });
    connect(btnOpen1, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOpen);
    buttons->addWidget(btnOpen1);
    auto *body = new QHBoxLayout;
    body->addWidget(sttNav);
    body->addWidget(pcMain, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    resize(720, 440);

    // Comes after all pages are built, because FormShow writes to widgets on several of them.
    Guarded([this] { FormShow(); });
    // Also checks the first action, as no action is checked until a page is shown.
    ShowPage(pgGlobal);
}

TfmSettings::~TfmSettings() { SaveConfig(); }

// Builds the preferences page with starting values only; FormShow replaces them with the stored
// ones. The page belongs to the window until the stack takes it over.
QWidget *TfmSettings::BuildGlobal()
{
    auto *page = new QWidget(this);
    auto *preferences = new QGroupBox(QStringLiteral("Preferences"), page);
    cbSelect = new QCheckBox(QStringLiteral("Always Select Books On Connect"), preferences);
    cbDateFmt = new QComboBox(preferences);
    // The index in this box is the DateFormat value that is read and written: 0 for DMY and 1 for
    // YMD. A new format has to go at the end to keep stored values valid.
    cbDateFmt->addItems({QStringLiteral("DMY"), QStringLiteral("YMD")});
    edtDtSep = new QLineEdit(QStringLiteral("/"), preferences);
    // Only the date separator is limited to one character here. The grouping and decimal fields
    // are just made narrow, and what is typed there goes through NormaliseGlobalSettings on Apply.
    edtDtSep->setMaxLength(1);
    edtGroup = new QLineEdit(preferences);
    edtDec = new QLineEdit(preferences);
    for (QLineEdit *edit : {edtDtSep, edtGroup, edtDec})
        edit->setMaximumWidth(40);
    auto *form = new QFormLayout(preferences);
    form->addRow(cbSelect);
    form->addRow(QStringLiteral("Date Format"), cbDateFmt);
    form->addRow(QStringLiteral("Separator"), edtDtSep);
    auto *number = new QGroupBox(QStringLiteral("Number Format"), preferences);
    auto *numberForm = new QFormLayout(number);
    numberForm->addRow(QStringLiteral("Grouping"), edtGroup);
    numberForm->addRow(QStringLiteral("Decimal symbol"), edtDec);
    form->addRow(number);
    auto *process = new QGroupBox(QStringLiteral("Process"), page);
    cbNegDep = new QCheckBox(QStringLiteral("Payments refunds as  -ve Deposits"), process);
    auto *processLayout = new QVBoxLayout(process);
    processLayout->addWidget(cbNegDep);
    processLayout->addWidget(new QLabel(QStringLiteral("And Refunds received as +ve Payment"), process));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(preferences);
    layout->addWidget(process);
    layout->addStretch();
    return page;
}

QWidget *TfmSettings::BuildImportExport()
{
    auto *page = new QWidget(this);
    // Shown as the books were always sorted; the choice is not kept.
    auto *sequence = new QGroupBox(QStringLiteral("Transaction Sequence"), page);
    rbSortDate = new QRadioButton(QStringLiteral("Sort by Date then by Account"), sequence);
    rbSortAccount = new QRadioButton(QStringLiteral("Sort by Account then by Date"), sequence);
    rbSortDate->setChecked(true);
    auto *inner = new QVBoxLayout(sequence);
    inner->addWidget(rbSortDate);
    inner->addWidget(rbSortAccount);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(sequence);
    layout->addStretch();
    return page;
}

QWidget *TfmSettings::BuildBankAccounts()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("pgCBMap"));
    btnDelBank = new QToolButton(page);
    btnDelBank->setText(QStringLiteral("Delete"));
    btnLinkBank = new QToolButton(page);
    btnLinkBank->setText(QStringLiteral("Link Cash Book..."));
    gdCBMap = new QTableWidget(0, 5, page);
    gdCBMap->setHorizontalHeaderLabels({QStringLiteral("Statement Account"), QStringLiteral("Cash Book"),
                                        QStringLiteral("Description"), QStringLiteral("Withdrawals"),
                                        QStringLiteral("Deposits")});
    gdCBMap->setSelectionBehavior(QAbstractItemView::SelectRows);
    gdCBMap->setSelectionMode(QAbstractItemView::SingleSelection);
    gdCBMap->verticalHeader()->hide();
    FinishGrid(gdCBMap, colDescription);
    auto *kinds = new TKindDelegate(gdCBMap);
    gdCBMap->setItemDelegateForColumn(colWithdrawals, kinds);
    gdCBMap->setItemDelegateForColumn(colDeposits, kinds);
    connect(gdCBMap, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (FLoading || (item->column() != colWithdrawals && item->column() != colDeposits))
            return;
        const QString kind = NormaliseKind(item->text());
        if (kind != item->text()) {
            FLoading = true;
            item->setText(kind);
            FLoading = false;
        }
    });
    connect(btnDelBank, &QToolButton::clicked, this, [this] { Guarded([this] { brnDelBankClick(); }); });
    connect(btnLinkBank, &QToolButton::clicked, this, [this] { Guarded([this] { btnLinkBankClick(); }); });
    auto *tools = new QHBoxLayout;
    tools->addWidget(btnDelBank);
    tools->addWidget(btnLinkBank);
    tools->addStretch();
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(tools);
    layout->addWidget(gdCBMap, 1);
    return page;
}

QWidget *TfmSettings::BuildUsers()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tbUsers"));
    lbUsers = new QListWidget(page);
    btnAddUser = new QToolButton(page);
    btnAddUser->setText(QStringLiteral("Add User"));
    btnDelUser = new QToolButton(page);
    btnDelUser->setText(QStringLiteral("Remove User"));
    auto *access = new QGroupBox(QStringLiteral("Access"), page);
    edtLogin = new QLineEdit(access);
    edtPwd = new QLineEdit(access);
    auto *form = new QFormLayout(access);
    form->addRow(QStringLiteral("Login"), edtLogin);
    form->addRow(QStringLiteral("Password"), edtPwd);
    connect(btnAddUser, &QToolButton::clicked, this, [this] { Guarded([this] { btnAddUserClick(); }); });
    // Needs no Guarded because it changes only the list and FUsers and does not call the books.
    connect(btnDelUser, &QToolButton::clicked, this, [this] { btnDelUserClick(); });
    // This signal follows the current row, so moving with the arrow keys fills the fields just as
    // a click does. It also fires when the list is cleared, with no row current.
    connect(lbUsers, &QListWidget::currentRowChanged, this, [this] { Guarded([this] { lbUsersClick(); }); });
    auto *tools = new QHBoxLayout;
    tools->addWidget(btnAddUser);
    tools->addWidget(btnDelUser);
    tools->addStretch();
    auto *left = new QVBoxLayout;
    left->addLayout(tools);
    left->addWidget(lbUsers, 1);
    auto *layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addWidget(access, 1, Qt::AlignTop);
    return page;
}

QWidget *TfmSettings::BuildBankFeed()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tblBankFeed"));
    cbFeeder = new QComboBox(page);
    cbFeeder->addItems({QStringLiteral("Email Bank Feed"), QStringLiteral("Yodlee Bank Feed")});
    cbFeedActive = new QCheckBox(QStringLiteral("Enabled"), page);
    cbFeedOnThis = new QCheckBox(QStringLiteral("Run on this Workstation"), page);
    pcFeed = new QStackedWidget(page);

    auto *email = new QGroupBox(QStringLiteral("Email Feed"), pcFeed);
    edtEmHost = new QLineEdit(email);
    edtEmUser = new QLineEdit(email);
    edtEmPwd = new QLineEdit(email);
    edtEmPwd->setEchoMode(QLineEdit::Password);
    cbEmPwdForget = new QCheckBox(QStringLiteral("Forget the stored password"), email);
    edtEmAddr = new QLineEdit(email);
    auto *emailForm = new QFormLayout(email);
    emailForm->addRow(QStringLiteral("Email Server"), edtEmHost);
    emailForm->addRow(QStringLiteral("User name"), edtEmUser);
    emailForm->addRow(QStringLiteral("Password"), edtEmPwd);
    emailForm->addRow(QString(), cbEmPwdForget);
    emailForm->addRow(QStringLiteral("Email Address"), edtEmAddr);

    auto *direct = new QGroupBox(QStringLiteral("Direct Bankfeed"), pcFeed);
    edtLogin3 = new QLineEdit(direct);
    edtPwd2 = new QLineEdit(direct);
    edtPwd2->setEchoMode(QLineEdit::Password);
    auto *note = new QLabel(
        QStringLiteral("<b>Note! This is currently using Yodlee interface. Please provide your Yodlee account</b>"),
        direct);
    note->setWordWrap(true);
    auto *noteRow = new QHBoxLayout;
    auto *icon = new QLabel(direct);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    noteRow->addWidget(icon, 0, Qt::AlignTop);
    noteRow->addWidget(note, 1);
    auto *directForm = new QFormLayout(direct);
    directForm->addRow(QStringLiteral("User Name"), edtLogin3);
    directForm->addRow(QStringLiteral("Password"), edtPwd2);
    directForm->addRow(noteRow);
    pcFeed->addWidget(email);
    pcFeed->addWidget(direct);
    connect(cbFeeder, qOverload<int>(&QComboBox::currentIndexChanged), pcFeed, &QStackedWidget::setCurrentIndex);

    auto *top = new QFormLayout;
    top->addRow(QStringLiteral("Bank Feed Type"), cbFeeder);
    top->addRow(cbFeedActive);
    top->addRow(cbFeedOnThis);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addWidget(pcFeed);
    layout->addStretch();
    return page;
}

// Used by the toolbar and by the constructor. Checking an action from code does not raise
// triggered, so the method does not call itself.
void TfmSettings::ShowPage(int page)
{
    pcMain->setCurrentIndex(page);
    const QList<QAction *> actions{acGlobal, acImportExport, acBankAccounts, acUsers, acBankFeed};
    if (page >= 0 && page < actions.size())
        actions.at(page)->setChecked(true);
    // The links are read again on each visit, so the grid starts from what the books hold and
    // edits that were not applied are gone.
    if (page == pgBankAccounts)
        Guarded([this] { LoadMappings(); });
}

int TfmSettings::CurrentPage() const { return pcMain->currentIndex(); }

// Fills the pages from the books and the stored settings. FShown keeps the values as read, so
// ApplyGlobal can later tell what really changed.
void TfmSettings::FormShow()
{
    FLoading = true;
    FShown = ReadGlobalSettings(FConnector);
    cbSelect->setChecked(FShown.SelectBooks);
    edtDtSep->setText(FShown.DateSeparator);
    cbDateFmt->setCurrentIndex(FShown.DateFormat);
    cbNegDep->setChecked(FShown.NegDeposit);
    edtDec->setText(FShown.DecimalSymbol);
    edtGroup->setText(FShown.GroupSymbol);

    // The list is filled from FUsers in the same order, which is what lets the other user methods
    // index it by list row.
    FConnector.LoadBankAccounts(FUsers);
    lbUsers->clear();
    for (const TNamedId &user : FUsers)
        lbUsers->addItem(user.Name);

    const TBankFeedSettings feed = ReadBankFeedSettings(FConnector);
    cbFeeder->setCurrentIndex(feed.FeedType);
    // Set directly as well, because the combo box signals only when its index changes.
    pcFeed->setCurrentIndex(feed.FeedType);
    cbFeedActive->setChecked(feed.Enabled);
    cbFeedOnThis->setChecked(feed.RunOnThisStation);
    edtEmHost->setText(feed.EmailHost);
    edtEmUser->setText(feed.EmailUser);
    edtEmAddr->setText(feed.EmailAddress);
    ShowFeedPassword(feed.EmailPasswordStored);
    FLoading = false;
}

// Puts the password controls in their resting state, both after loading and after Apply.
// Forgetting is offered only when there is a stored password.
void TfmSettings::ShowFeedPassword(bool stored)
{
    // The stored password never comes back into the window; the box only says there is one.
    edtEmPwd->clear();
    edtEmPwd->setPlaceholderText(stored ? QStringLiteral("(stored; type to replace)") : QString());
    cbEmPwdForget->setChecked(false);
    cbEmPwdForget->setEnabled(stored);
}

// Reads the links and rebuilds the grid. FMappings is also the baseline against which
// ApplyBankAccounts finds changed rows, so the two must be renewed together.
void TfmSettings::LoadMappings()
{
    FLoading = true;
    FMappings = LoadBankMappings(FConnector);
    // Going through zero rows drops the old items and the current cell before the new rows are
    // made.
    gdCBMap->setRowCount(0);
    gdCBMap->setRowCount(int(FMappings.size()));
    for (int row = 0; row < FMappings.size(); ++row) {
        const TBankMapping &m = FMappings.at(row);
        gdCBMap->setItem(row, colStatement, Cell(m.StatementAccount, false));
        // The code can be typed, while its description cannot: it changes only through the lookup.
        // ApplyBankAccounts uses that difference to tell a typed code from a picked one.
        gdCBMap->setItem(row, colLedger, Cell(m.LedgerCode, true));
        gdCBMap->setItem(row, colDescription, Cell(m.LedgerDescription, false));
        gdCBMap->setItem(row, colWithdrawals, Cell(m.WithdrawalKind, true));
        gdCBMap->setItem(row, colDeposits, Cell(m.DepositKind, true));
    }
    // Makes the first row current, so that the Delete and Link buttons have a row to act on.
    if (!FMappings.isEmpty())
        gdCBMap->setCurrentCell(0, colStatement);
    FLoading = false;
}

void TfmSettings::btnOpenClick()
{
    switch (CurrentPage()) {
    case pgBankFeed:
        ApplyBankFeed();
        break;
    case pgUsers:
        ApplyUsers();
        break;
    case pgBankAccounts:
        ApplyBankAccounts();
        break;
    default:
        ApplyGlobal();
        break;
    }
}

void TfmSettings::ApplyGlobal()
{
    TGlobalSettings typed;
    typed.SelectBooks = cbSelect->isChecked();
    typed.DateFormat = cbDateFmt->currentIndex();
    typed.DateSeparator = edtDtSep->text();
    typed.GroupSymbol = edtGroup->text();
    typed.DecimalSymbol = edtDec->text();
    typed.NegDeposit = cbNegDep->isChecked();
    if (const QString refusal = NormaliseGlobalSettings(typed); !refusal.isEmpty()) {
        ShowErrorMsg(HtmlEscape(refusal), 0);
        return;
    }
    WriteGlobalSettings(FConnector, typed);
    edtDtSep->setText(typed.DateSeparator);
    edtGroup->setText(typed.GroupSymbol);
    edtDec->setText(typed.DecimalSymbol);
    const bool display = typed.DateFormat != FShown.DateFormat || typed.DateSeparator != FShown.DateSeparator
        || typed.GroupSymbol != FShown.GroupSymbol || typed.DecimalSymbol != FShown.DecimalSymbol
        || typed.NegDeposit != FShown.NegDeposit;
    FShown = typed;
    if (display && OnDisplayChanged)
        OnDisplayChanged();
}

// Writes the login and password fields to the selected entry, found by its Id. With no row
// selected it shows a message and writes nothing.
void TfmSettings::ApplyUsers()
{
    const int row = lbUsers->currentRow();
    if (row < 0 || row >= FUsers.size()) {
        ShowErrorMsg(SelectUserText(), 0);
        return;
    }
    FConnector.UpdateBankAccount(edtLogin->text(), edtPwd->text(), FUsers.at(row).Id);
    // A blank login leaves the name in the list as it was. Otherwise FUsers and the list item are
    // changed together, since lbUsersClick fills the login field from FUsers.
    if (!edtLogin->text().trimmed().isEmpty()) {
        FUsers[row].Name = edtLogin->text();
        lbUsers->item(row)->setText(edtLogin->text());
    }
    ShowMsg(UserLoginSavedText(), mkInformation);
}

// Links the rows whose cash book changed, then saves the kinds of all rows, and reads the grid
// again to get a new baseline. An empty code on a changed row throws, which ends the method before
// the kinds are saved.
void TfmSettings::ApplyBankAccounts()
{
    QList<TBankMapping> kinds;
    bool linked = false;
    for (int row = 0; row < gdCBMap->rowCount() && row < FMappings.size(); ++row) {
        TBankMapping m = FMappings.at(row);
        m.WithdrawalKind = NormaliseKind(gdCBMap->item(row, colWithdrawals)->text());
        m.DepositKind = NormaliseKind(gdCBMap->item(row, colDeposits)->text());
        // Added before the test for changes, so a row where only the kinds were edited is saved
        // too.
        kinds << m;
        const QString code = gdCBMap->item(row, colLedger)->text().trimmed();
        const QString description = gdCBMap->item(row, colDescription)->text().trimmed();
        // Compares with the values as loaded. If both code and description are as before, there is
        // nothing to link.
        if (code == m.LedgerCode && description == m.LedgerDescription)
            continue;
        // A code typed into the grid is checked against the books; one picked from the lookup
        // comes with its description.
        if (code.isEmpty())
            throw TConfigError(QStringLiteral("%1 needs a cash-book account").arg(m.StatementAccount));
        // If the code goes from 1000 to 2000 by typing, the description is still the loaded one
        // and LinkBankAccount is called. A pick from the lookup normally brings a new description,
        // and LinkBankAccountAs gets both. A pick whose description equals the old one takes the
        // first way.
        if (!description.isEmpty() && description != m.LedgerDescription)
            LinkBankAccountAs(FConnector, m.StatementAccount, code, description);
        else
            LinkBankAccount(FConnector, m.StatementAccount, code);
        linked = true;
    }
    SaveMappingKinds(FConnector, kinds);
    LoadMappings();
    // Only a changed link is reported; an Apply that touched just the kinds is not.
    if (linked && OnDisplayChanged)
        OnDisplayChanged();
}

// Writes the feed settings first and starts the service afterwards, and only if the feed is
// enabled.
void TfmSettings::ApplyBankFeed()
{
    TBankFeedSettings feed;
    // An index above 1 is stored as 0, so a type beyond the two offered falls back to the email
    // feed.
    feed.FeedType = cbFeeder->currentIndex() > 1 ? 0 : cbFeeder->currentIndex();
    feed.Enabled = cbFeedActive->isChecked();
    feed.RunOnThisStation = cbFeedOnThis->isChecked();
    feed.EmailHost = edtEmHost->text();
    feed.EmailUser = edtEmUser->text();
    feed.EmailAddress = edtEmAddr->text();
    feed.NewEmailPassword = edtEmPwd->text();
    // A newly typed password wins over the tick: the stored one is cleared only when the box is
    // ticked and the password field is empty. An empty field without the tick does not ask for
    // clearing.
    feed.ClearEmailPassword = cbEmPwdForget->isChecked() && edtEmPwd->text().isEmpty();
    WriteBankFeedSettings(FConnector, feed);
    // The state is read back instead of being worked out from the fields, so the hint tells what
    // is really stored.
    ShowFeedPassword(ReadBankFeedSettings(FConnector).EmailPasswordStored);
    if (!feed.Enabled)
        return;
    QString error;
    if (!StartBankFeedService(error))
        ShowErrorMsg(HtmlEscape(error), 0);
}

// Removes the link of the current row after a confirmation. If the deletion does not succeed, the
// reason is shown and the grid stays as it is.
void TfmSettings::brnDelBankClick()
{
    const int row = gdCBMap->currentRow();
    if (gdCBMap->rowCount() == 0 || row < 0)
        return;
    // The statement account identifies the link. Its cell is not editable, so the text is still
    // the one that was loaded.
    const QString account = gdCBMap->item(row, colStatement)->text();
    if (AskYesNo(HtmlEscape(RemoveMappingQuestion(account)), mkConfirmation) != mrYes)
        return;
    const TMappingDeleteResult result = DeleteBankMapping(FConnector, account);
    if (result.Outcome != TMappingDelete::Deleted) {
        ShowErrorMsg(HtmlEscape(result.Message), 0);
        return;
    }
    LoadMappings();
    if (OnDisplayChanged)
        OnDisplayChanged();
}

// Changes only the grid; the link is made by ApplyBankAccounts. Closing the window or leaving the
// page before Apply drops the pick.
void TfmSettings::btnLinkBankClick()
{
    const int row = gdCBMap->currentRow();
    if (row < 0 || row >= gdCBMap->rowCount())
        return;
    TBankRecord bank;
    bank.StatementAccount = gdCBMap->item(row, colStatement)->text();
    bank.Account.Code = gdCBMap->item(row, colLedger)->text();
    if (!LookupBankAccount(this, bank, akBankTransfer))
        return;
    // Code and description are set together, and ApplyBankAccounts recognises a pick by the new
    // description. Neither column is a kind column, so the itemChanged handler ignores both
    // changes.
    gdCBMap->item(row, colLedger)->setText(bank.Account.Code.trimmed());
    gdCBMap->item(row, colDescription)->setText(bank.Account.Description.trimmed());
}

// Gets the new entry from AddRegisterEntry at once, without waiting for Apply. It goes to the end
// of both FUsers and the list, which keeps their row numbers equal.
void TfmSettings::btnAddUserClick()
{
    const TNamedId entry = AddRegisterEntry(FConnector, lbUsers->count());
    FUsers << entry;
    lbUsers->addItem(entry.Name);
}

void TfmSettings::btnDelUserClick()
{
    // The list forgets the entry; its register row stays in the books.
    const int row = lbUsers->currentRow();
    if (row < 0 || row >= FUsers.size())
        return;
    FUsers.removeAt(row);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete lbUsers->takeItem(row);
}

// Fills the two fields for the current row. The row is -1 when the list is empty or has just been
// cleared, and the fields then keep their text.
void TfmSettings::lbUsersClick()
{
    const int row = lbUsers->currentRow();
    if (row < 0 || row >= FUsers.size())
        return;
    edtLogin->setText(FUsers.at(row).Name);
    // FUsers holds only the name and Id used here, so the second value is fetched from the
    // connector at each selection.
    edtPwd->setText(FConnector.GetBankAccountLedger(FUsers.at(row).Id));
}

} // namespace tillora
