/*
 * Lets the user choose a report's period or year, stores the choice through the connector, reads
 * the report's data and passes it to the preview. RunReport picks the dialog by report kind. Each
 * dialog fills FData in its Ok handler before it accepts, so the data may be taken only after
 * exec() returned Accepted. The continuity report and PrintStatementListing reach the preview
 * without a dialog. The statement dialogs store their options on Ok, while the cash flow dialog
 * stores its year and month again when it is destroyed.
 */
#include "report/ui/freportoptions.h"

#include "core/broker.h"
#include "core/errors.h"
#include "report/ui/freportpreview.h"
#include "store/fdatabase.h"
#include "store/ui/guarded.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tillora {

namespace {

// Kinds without a case of their own, such as the transaction listing and the expenses analysis,
// get the plain title.
QString Caption(TReportKind kind)
{
    switch (kind) {
    case TReportKind::SplitTransactions:
        return QStringLiteral("Split Transaction Report");
    case TReportKind::BalancePerAccount:
        return QStringLiteral("Account Balance Options");
    case TReportKind::BalancePerDay:
        return QStringLiteral("Balance Per Day Options");
    default:
        return QStringLiteral("Options");
    }
}

QDateEdit *DateEdit(const QDate &date, QWidget *parent)
{
    auto *edit = new QDateEdit(date, parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

// Only Cancel is connected here. Ok goes back to the caller through the reference, because each
// dialog has to store and read before it may accept.
void AddButtons(QDialog *dialog, QVBoxLayout *layout, QPushButton *&ok, QPushButton *&cancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    ok = new QPushButton(QStringLiteral("Ok"), dialog);
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

} // namespace

// Only the dates come from the stored options; the two boxes for the kinds of line start ticked
// each time.
TfmStatementOptions::TfmStatementOptions(TReportKind kind, TfdmdbBase &connector, const QString &account,
                                         QWidget *parent)
    : QDialog(parent), FKind(kind), FConnector(connector), FAccount(account)
{
    setWindowTitle(Caption(kind));
    const TStatementOptions stored = LoadStatementOptions(connector);
    auto *layout = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral("Options"), this);
    auto *form = new QFormLayout(box);
    edtFrom = DateEdit(stored.From, box);
    edtTo = DateEdit(stored.To, box);
    form->addRow(QStringLiteral("From date"), edtFrom);
    form->addRow(QStringLiteral("To date"), edtTo);
    cbBankMemo = new QCheckBox(QStringLiteral("Use Bank Memo"), box);
    cbWithdraws = new QCheckBox(QStringLiteral("Show Withdraws"), box);
    cbDeposits = new QCheckBox(QStringLiteral("Show Deposits"), box);
    cbWithdraws->setChecked(true);
    cbDeposits->setChecked(true);
    form->addRow(cbBankMemo);
    form->addRow(cbWithdraws);
    form->addRow(cbDeposits);
    layout->addWidget(box);
    AddButtons(this, layout, btnOk, btnCancel);
    // accept() is the last step of OkClick, so an exception from storing or reading skips it and
    // the dialog is not accepted with half-made data.
    connect(btnOk, &QPushButton::clicked, this, [this] { Guarded([this] { OkClick(); }, this); });
}

TStatementOptions TfmStatementOptions::Options() const
{
    // Read from the widgets at each call, so the result follows what is on screen; the account is
    // the one fixed at construction.
    TStatementOptions o;
    o.From = edtFrom->date();
    o.To = edtTo->date();
    o.ShowWithdraws = cbWithdraws->isChecked();
    o.ShowDeposits = cbDeposits->isChecked();
    o.Account = FAccount;
    return o;
}

void TfmStatementOptions::OkClick()
{
    // Unticking both kinds prints both.
    if (!cbWithdraws->isChecked() && !cbDeposits->isChecked()) {
        cbWithdraws->setChecked(true);
        cbDeposits->setChecked(true);
    }
    // Taken after the boxes were corrected, so the stored options and the report agree on which
    // lines are shown.
    const TStatementOptions o = Options();
    // BalanceType() is virtual: the plain dialogs pass 0 here, a TfmAccBal passes its 1 or 2.
    SaveStatementOptions(FConnector, o, BalanceType());
    // The expenses analysis is read by its two dates alone; the other kinds also need the account
    // and the two ticks.
    FData = FKind == TReportKind::ExpensesAnalysis ? ReadExpensesAnalysis(FConnector, o.From, o.To)
                                                   : ReadTransactionReport(FConnector, FKind, o);
    accept();
}

// Only 2 selects the per-day report; any other number, say 3, falls back to 1 for both the kind
// and FType, so the two cannot disagree. The base is built before FType is set, so its constructor
// must not rely on BalanceType().
TfmAccBal::TfmAccBal(int reportType, TfdmdbBase &connector, const QString &account, QWidget *parent)
    : TfmStatementOptions(reportType == 2 ? TReportKind::BalancePerDay : TReportKind::BalancePerAccount, connector,
                          account, parent),
      FType(reportType == 2 ? 2 : 1)
{
}

// The account can stay empty, because OkClick passes only the dates to this kind's reader.
TfmExpAna::TfmExpAna(TfdmdbBase &connector, QWidget *parent)
    : TfmStatementOptions(TReportKind::ExpensesAnalysis, connector, QString(), parent)
{
}

TfmBudOptions::TfmBudOptions(TfdmdbBase &connector, QWidget *parent) : QDialog(parent), FConnector(connector)
{
    setWindowTitle(QStringLiteral("CashFLow Report Options"));
    const TCashFlowOptions stored = LoadCashFlowOptions(connector);
    auto *layout = new QVBoxLayout(this);
    auto *yearRow = new QHBoxLayout;
    yearRow->addWidget(new QLabel(QStringLiteral("Year"), this));
    btnPrevYear = new QPushButton(QStringLiteral("<"), this);
    edtYear = new QLineEdit(stored.Year, this);
    btnNextYear = new QPushButton(QStringLiteral(">"), this);
    yearRow->addWidget(btnPrevYear);
    yearRow->addWidget(edtYear);
    yearRow->addWidget(btnNextYear);
    layout->addLayout(yearRow);
    auto *monthRow = new QHBoxLayout;
    monthRow->addWidget(new QLabel(QStringLiteral("Last 6 Month From"), this));
    cbMonth = new QComboBox(this);
    cbMonth->addItems(MonthNames());
    // The month is a position in MonthNames() counted from 0, and it is stored and passed to
    // ReadCashFlow in that same form.
    cbMonth->setCurrentIndex(stored.Month);
    monthRow->addWidget(cbMonth);
    layout->addLayout(monthRow);
    AddButtons(this, layout, btnOk, btnCancel);
    // Both arrows step the text in the box, so a year typed by hand is the one they start from.
    connect(btnNextYear, &QPushButton::clicked, this,
            [this] { edtYear->setText(StepCashFlowYear(edtYear->text(), 1)); });
    connect(btnPrevYear, &QPushButton::clicked, this,
            [this] { edtYear->setText(StepCashFlowYear(edtYear->text(), -1)); });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        Guarded(
            [this] {
                bool ok = false;
                // Surrounding blanks are dropped before the conversion: " 2024 " gives 2024, while
                // "abc" fails and 1899 is out of range. Either failure returns before accept(), so
                // the dialog stays open for a correction.
                int year = edtYear->text().trimmed().toInt(&ok);
                if (!ok || year < 1900 || year > 9998) {
                    ShowErrorMsg(QStringLiteral("The year must be a number."), 0);
                    return;
                }
                Store();
                FData = ReadCashFlow(FConnector, year, cbMonth->currentIndex());
                accept();
            },
            this);
    });
}

TfmBudOptions::~TfmBudOptions()
{
    // Year and month are kept however the dialog closes.
    try {
        // The year and month widgets are children that QObject's destructor deletes after this
        // body, so Store can still read them. The exception is caught because one that leaves a
        // destructor ends the program.
        Store();
    } catch (const TTilloraError &) {
        // The books refused the setting: the dialog opens on the old one next time.
    }
}

// The year is kept as trimmed text rather than as a number, the form in which the constructor puts
// it back into the box.
void TfmBudOptions::Store() { SaveCashFlowOptions(FConnector, {edtYear->text().trimmed(), cbMonth->currentIndex()}); }

bool RunReport(TReportKind kind, TfdmdbBase &connector, const QString &account, QWidget *parent)
{
    TReportData data;
    if (kind == TReportKind::StatementContinuity) {
        // Nothing to choose: the statements of the account in view, all of them.
        data = ReadContinuityReport(connector, account);
    } else if (kind == TReportKind::CashFlow) {
        TfmBudOptions dialog(connector, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // Copied out here because the dialog and its FData end with this branch.
        data = dialog.Data();
    } else {
        // Held by the base class, since the kind decides the concrete dialog and the code below
        // needs only exec() and Data().
        std::unique_ptr<TfmStatementOptions> dialog;
        if (kind == TReportKind::BalancePerAccount || kind == TReportKind::BalancePerDay)
            dialog =
                std::make_unique<TfmAccBal>(kind == TReportKind::BalancePerDay ? 2 : 1, connector, account, parent);
        else if (kind == TReportKind::ExpensesAnalysis)
            dialog = std::make_unique<TfmExpAna>(connector, parent);
        else
            dialog = std::make_unique<TfmStatementOptions>(kind, connector, account, parent);
        if (dialog->exec() != QDialog::Accepted)
            return false;
        data = dialog->Data();
    }
    // True tells that the options were accepted, not that the preview opened: ShowReportPreview
    // returns without a result when the renderer could not be built.
    ShowReportPreview(std::move(data), parent);
    return true;
}

// The options are not saved, so these dates do not turn into the dialog's next defaults. The read
// runs outside Guarded, so its exceptions reach the caller.
void PrintStatementListing(TfdmdbBase &connector, const QString &account, const QDate &from, const QDate &to,
                           QWidget *parent)
{
    TStatementOptions o;
    o.From = from;
    o.To = to;
    o.Account = account;
    ShowReportPreview(ReadTransactionReport(connector, TReportKind::TransactionListing, o), parent);
}

} // namespace tillora
