/*
 * Runs the four-page export wizard. The page index of pcMain is the record of the step: 0 type, 1
 * files or cash book, 2 folder and name, 3 ready to run. Next and Prior change that index and set
 * the buttons to match, and a direct export jumps over page 2 both ways. The widgets hold the
 * choices until Export copies them into a TExportFlow, whose result decides the messages shown and
 * whether the dialog closes. The connector is kept by reference and must outlive the dialog.
 */
#include "export/ui/fexportassistant.h"

#include "export/ui/fpaller.h"

#include "core/broker.h"
#include "store/dbquery.h"
#include "store/fdatabase.h"
#include "store/ui/guarded.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tillora {

namespace {

QLabel *Hint(const QString &html, QWidget *parent)
{
    auto *label = new QLabel(html, parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    return label;
}

// An empty folder stays empty, as adding a slash would turn it into the root. "C:\Out" becomes
// "C:\Out/", which Qt reads as well, while "/data/ " only loses its blank.
QString WithDelimiter(const QString &folder)
{
    const QString f = folder.trimmed();
    return f.isEmpty() || f.endsWith(QLatin1Char('/')) || f.endsWith(QLatin1Char('\\')) ? f : f + QLatin1Char('/');
}

} // namespace

// The signals are connected last, so filling the combo box and the fields runs none of the
// handlers. The first state of Prior, Next and Export is therefore set by hand.
TfmExportAssist::TfmExportAssist(TfdmdbBase &connector, QWidget *parent) : QDialog(parent), FConnector(connector)
{
    setWindowTitle(QStringLiteral("Export Assistant"));
    pcMain = new QStackedWidget(this);

    auto *tb1 = new QWidget(pcMain);
    auto *l1 = new QVBoxLayout(tb1);
    l1->addWidget(
        Hint(QStringLiteral("<B>Step 1. Select Export Type</B><br> <br><FONT size=\"10\">Please Select the type to "
                            "export to. <br><br>Bank Transactions can be exported in many format that can be "
                            "imported in most accounting package and spreadsheet software </FONT>"),
             tb1));
    l1->addWidget(new QLabel(QStringLiteral("Select Export type"), tb1));
    cbExportType = new QComboBox(tb1);
    l1->addWidget(cbExportType);
    l1->addStretch();
    pcMain->addWidget(tb1);

    auto *tb2 = new QWidget(pcMain);
    auto *l2 = new QVBoxLayout(tb2);
    l2->addWidget(
        Hint(QStringLiteral("<B>Step 2. Select How to export</B><br> <br><FONT size=\"10\">Please Select how to "
                            "export. <br><br>Tillora can export to files that will be imported in your accounting "
                            "or it can export directly in your cash book if available for your accounting "
                            "package.</FONT>"),
             tb2));
    rdToFiles = new QRadioButton(QStringLiteral("Export to Files"), tb2);
    rbDirect = new QRadioButton(QStringLiteral("Export to Cashbook"), tb2);
    // The two radio buttons share a parent, so Qt makes them exclusive: checking one unchecks the
    // other. The code relies on this and asks rbDirect alone.
    rdToFiles->setChecked(true);
    l2->addWidget(rdToFiles);
    l2->addWidget(rbDirect);
    Label2 = new QLabel(QStringLiteral("Under which user Cashbook"), tb2);
    cbUsers = new QComboBox(tb2);
    l2->addWidget(Label2);
    l2->addWidget(cbUsers);
    Label2->hide();
    cbUsers->hide();
    l2->addStretch();
    pcMain->addWidget(tb2);

    auto *tb3 = new QWidget(pcMain);
    auto *l3 = new QVBoxLayout(tb3);
    l3->addWidget(
        Hint(QStringLiteral("<B>Step 3. Browse location </B><br> <br><FONT size=\"10\">Browse where to save the "
                            "export. for some type 2 files will be saved one for Payments the other for Receipts, "
                            "other types all will be in one file.</FONT>"),
             tb3));
    l3->addWidget(new QLabel(QStringLiteral("Select Directory To Export to"), tb3));
    auto *dirRow = new QHBoxLayout;
    edtDirName = new QLineEdit(tb3);
    btnBrowse = new QPushButton(QStringLiteral("..."), tb3);
    dirRow->addWidget(edtDirName);
    dirRow->addWidget(btnBrowse);
    l3->addLayout(dirRow);
    l3->addWidget(new QLabel(QStringLiteral("Export File Name(s)"), tb3));
    edtFileName = new QLineEdit(tb3);
    l3->addWidget(edtFileName);
    l3->addStretch();
    pcMain->addWidget(tb3);

    auto *tb4 = new QWidget(pcMain);
    auto *l4 = new QVBoxLayout(tb4);
    l4->addWidget(
        Hint(QStringLiteral("<B>Step 4. Ready to Export. </B><br> <br><FONT size=\"10\">Only transactions set to be "
                            "exported and in the date range will be included in the export file.<br></FONT>"),
             tb4));
    auto *after = new QGroupBox(QStringLiteral("After Export"), tb4);
    auto *la = new QVBoxLayout(after);
    cbPrintStmt = new QCheckBox(QStringLiteral("Print Statement"), after);
    la->addWidget(cbPrintStmt);
    lblToGo = new QLabel(tb4);
    l4->addWidget(lblToGo);
    l4->addWidget(after);
    l4->addStretch();
    pcMain->addWidget(tb4);

    btnPrior = new QPushButton(QStringLiteral("Prior"), this);
    btnNext = new QPushButton(QStringLiteral("Next"), this);
    btnExpo = new QPushButton(QStringLiteral("Export"), this);
    btnClose = new QPushButton(QStringLiteral("Exit"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {btnPrior, btnNext, btnExpo, btnClose})
        buttons->addWidget(b);
    // Enter goes on to the next step; it never opens the folder chooser by surprise.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);
    btnNext->setDefault(true);
    auto *main = new QVBoxLayout(this);
    main->addWidget(pcMain);
    main->addLayout(buttons);

    DirectoryDialog = [this](const QString &start) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Select Directory To Export to"), start);
    };

    // Initial state: the package's own type preselected, the stored folder, the default name.
    const QList<TExportTypeEntry> types = ExportTypeList(GlobalVars.ModuleType);
    // The key travels as item data, so SelectedKey doesn't depend on the order of the list.
    for (const TExportTypeEntry &entry : types)
        cbExportType->addItem(entry.Caption, entry.Key);
    bool direct = false;
    cbExportType->setCurrentIndex(PreselectedExportType(GlobalVars.ModuleType, direct));
    if (direct)
        rbDirect->setChecked(true);
    edtDirName->setText(DefaultExportFolder(FConnector, GlobalVars.ModuleType));
    edtFileName->setText(DefaultExportFileName(CurrentBankCode()));
    pcMain->setCurrentIndex(0);
    btnPrior->setEnabled(false);
    btnNext->setEnabled(SelectedKey() != 0);
    btnExpo->hide();

    connect(cbExportType, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { cbExportTypeChange(); }); });
    connect(rbDirect, &QRadioButton::toggled, this, [this] { Guarded([this] { rbDirectChange(); }); });
    connect(btnNext, &QPushButton::clicked, this, [this] { Guarded([this] { btnNextClick(); }); });
    connect(btnPrior, &QPushButton::clicked, this, [this] { Guarded([this] { btnPriorClick(); }); });
    // Next follows each keystroke, but the folder is stored only once editing ends, so half-typed
    // paths don't reach the settings. UpdateNextForPath touches widgets alone and runs without
    // Guarded.
    connect(edtFileName, &QLineEdit::textChanged, this, [this] { UpdateNextForPath(); });
    connect(edtDirName, &QLineEdit::textChanged, this, [this] { UpdateNextForPath(); });
    connect(edtDirName, &QLineEdit::editingFinished, this, [this] { Guarded([this] { edtDirNameEditingDone(); }); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { Guarded([this] { edtDirNameButtonClick(); }); });
    connect(btnExpo, &QPushButton::clicked, this, [this] { Guarded([this] { btnExpoClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

int TfmExportAssist::SelectedKey() const
{
    return cbExportType->currentIndex() < 0 ? 0 : cbExportType->currentData().toInt();
}

QString TfmExportAssist::ExportPath() const { return WithDelimiter(edtDirName->text()) + edtFileName->text(); }

void TfmExportAssist::UpdateNextForPath()
{
    if (pcMain->currentIndex() == 2)
        btnNext->setEnabled(!edtDirName->text().trimmed().isEmpty());
}

// A type that can post direct hides the file choice and checks rbDirect; if that changes the
// button, its toggled signal loads the users. For other types rbDirect is only hidden here and may
// stay checked: btnNextClick puts the choice right before page 1 is shown.
void TfmExportAssist::cbExportTypeChange()
{
    // No step without an export type to take it.
    if (pcMain->currentIndex() == 0)
        btnNext->setEnabled(SelectedKey() != 0);
    rdToFiles->show();
    rbDirect->hide();
    if (CanPostDirect(SelectedKey())) {
        rdToFiles->hide();
        rbDirect->setChecked(true);
        rbDirect->show();
    }
}

// Runs on toggled, which fires for checking and unchecking alike, and straight from btnNextClick.
// The list is rebuilt on each direct run, so it is cleared first to keep users from appearing
// twice.
void TfmExportAssist::rbDirectChange()
{
    if (rbDirect->isChecked() && CanPostDirect(SelectedKey())) {
        const QString stored = FConnector.ReadSetting(0, QStringLiteral("CB_USER"));
        cbUsers->clear();
        QList<TNamedId> users;
        try {
            FConnector.LoadUsers(users);
        } catch (const TTilloraError &) {
            users.clear(); // books without package users post under none
        }
        // The stored user is preselected without regard to case: with "anna" stored and the list
        // Bob, Anna, index 1 is chosen. Without a match index 0 stands, and an empty list gets no
        // selection, which btnExpoClick checks for.
        int chosen = 0;
        for (int i = 0; i < users.size(); ++i) {
            cbUsers->addItem(users.at(i).Name, users.at(i).Id);
            if (chosen == 0 && users.at(i).Name.compare(stored, Qt::CaseInsensitive) == 0)
                chosen = i;
        }
        if (cbUsers->count() > 0)
            cbUsers->setCurrentIndex(chosen);
        Label2->show();
        cbUsers->show();
    } else {
        Label2->hide();
        cbUsers->hide();
    }
}

// Files take pages 0, 1, 2, 3 and a direct export takes 0, 1, 3. The index stops at 3, so a call
// on the last page stays there.
void TfmExportAssist::btnNextClick()
{
    int page = pcMain->currentIndex();
    if (page < 3)
        ++page;
    if (page == 1) {
        const bool direct = CanPostDirect(SelectedKey());
        rbDirect->setEnabled(direct);
        if (direct)
            rbDirect->setChecked(true);
        else
            rdToFiles->setChecked(true);
        // Also when the choice was already made: the users are read for the books open now.
        rbDirectChange();
    }
    // A direct export isn't asked for a folder, so that page is skipped; btnPriorClick makes the
    // same jump back, from 3 to 1.
    if (page == 2 && rbDirect->isChecked())
        page = 3;
    pcMain->setCurrentIndex(page);
    // Export takes the place of Next on the last page. Prior needs no enabling here, as page 3 is
    // reached from page 1 or 2, where it already was.
    if (page == 3) {
        btnNext->setEnabled(false);
        btnExpo->show();
        btnNext->hide();
        ShowLinesToGo();
    } else if (page > 0) {
        btnPrior->setEnabled(true);
    }
    // Comes after the switch because it reads the current page: arriving at page 2 with an empty
    // folder turns Next off at once.
    UpdateNextForPath();
}

void TfmExportAssist::btnPriorClick()
{
    int page = pcMain->currentIndex();
    if (page > 0)
        page = page == 3 && rbDirect->isChecked() ? 1 : page - 1;
    pcMain->setCurrentIndex(page);
    if (page == 0) {
        btnPrior->setEnabled(false);
        btnNext->setEnabled(SelectedKey() != 0);
        btnExpo->hide();
        btnNext->show();
    } else {
        // Page 3 left Next disabled as well as hidden, so both have to be undone; on page 2 it
        // comes back only with a folder filled in.
        btnNext->setEnabled(page != 2 || !edtDirName->text().trimmed().isEmpty());
        btnExpo->hide();
        btnNext->show();
    }
}

// Counts again on each arrival at page 3, with a flow made for the count alone; btnExpoClick makes
// its own. Export is off at zero lines and on again when a later visit finds some.
void TfmExportAssist::ShowLinesToGo()
{
    const TExportFlow::TToGo toGo = TExportFlow(FConnector).LinesToGo();
    lblToGo->setText(
        toGo.Lines == 0
            ? QStringLiteral("No line of the view is ticked for export.")
            : QStringLiteral("%1 lines to export, %2 in all.").arg(toGo.Lines).arg(CentsToSqlText(toGo.Total)));
    btnExpo->setEnabled(toGo.Lines > 0);
}

void TfmExportAssist::edtDirNameButtonClick()
{
    const QString chosen = DirectoryDialog ? DirectoryDialog(edtDirName->text()) : QString();
    if (chosen.isEmpty())
        return;
    edtDirName->setText(WithDelimiter(chosen));
    // setText doesn't emit editingFinished, so a browsed folder has to be stored by a direct call.
    edtDirNameEditingDone();
}

// An empty field leaves the stored folder as it is, so clearing it doesn't lose the last one used.
void TfmExportAssist::edtDirNameEditingDone()
{
    if (!edtDirName->text().trimmed().isEmpty())
        StoreExportFolder(FConnector, edtDirName->text());
}

// Gives true when the dialog has been accepted, which covers Done and Unfinished. Otherwise the
// dialog stays open with the choices kept, so the user can change them and try again.
bool TfmExportAssist::btnExpoClick()
{
    FConnector.WriteSetting(0, QStringLiteral("CB_USER"), cbUsers->currentText(), QString());
    TExportFlow flow(FConnector);
    flow.TypeKey = SelectedKey();
    flow.Direct = rbDirect->isChecked();
    flow.Folder = WithDelimiter(edtDirName->text());
    flow.FileName = edtFileName->text();
    // The combo may still hold users from an earlier visit to the direct choice, so both checks
    // are needed: a file export sets no user, nor does a direct one over an empty list.
    if (flow.Direct && cbUsers->currentIndex() >= 0)
        flow.User = TPostingUser{cbUsers->currentData().toInt(), cbUsers->currentText()};
    LastResult = flow.Run();
    // News of an earlier, interrupted run comes before the result of this one. It is a warning as
    // long as Interrupted holds something, else plain information.
    if (const QString earlier = TExportFlow::InterruptedMessage(LastResult.Finished, LastResult.Interrupted);
        !earlier.isEmpty())
        ShowMsg(earlier, LastResult.Interrupted.isEmpty() ? mkInformation : mkWarning);
    switch (LastResult.Status) {
    case TExportResult::Done:
        // Refused items don't make the run a failure: they are listed first, and the completion
        // message with the batches follows.
        if (!LastResult.Rejected.isEmpty()) {
            if (ShowRejected)
                ShowRejected(LastResult.Rejected);
            else
                ShowPalladiumResult(LastResult.Rejected, this);
        }
        ShowMsg(TExportFlow::CompletedMessage(LastResult.Lines)
                    + (LastResult.Batches.isEmpty()
                           ? QString()
                           : QStringLiteral("<br>") + LastResult.Batches.join(QStringLiteral("<br>"))),
                mkInformation);
        accept();
        return true;
    case TExportResult::Cancelled:
        return false; // the user chose to edit the descriptions first
    case TExportResult::NoWriter:
        ShowMsg(LastResult.Message, mkWarning);
        return false;
    case TExportResult::Failed:
        ShowMsg(TExportFlow::FailedMessage(LastResult.Message), mkError);
        return false;
    case TExportResult::Unfinished:
        // The lines are marked: the run is over for them, and so is the assistant.
        ShowMsg(TExportFlow::UnfinishedMessage(LastResult.Message), mkWarning);
        accept();
        return true;
    }
    return false;
}

// Gives false when no books are open. An unfinished run also closes as accepted, so true doesn't
// mean that it ended without a warning.
bool ShowExportAssistant(QWidget *parent)
{
    TfdmdbBase *connector = CurrentConnector();
    if (!connector)
        return false;
    TfmExportAssist assistant(*connector, parent);
    return assistant.exec() == QDialog::Accepted;
}

} // namespace tillora
