// The master-file window of local master-file books, offscreen, reached as a bookkeeper
// reaches it: from the lookup's "Reload Data" while the books name no master files yet, and
// from the main window's "Master file update". Each test reads the books afterwards.
#include "core/config.h"
#include "core/globals.h"
#include "localfixture.h"
#include "support/fakebroker.h"
#include "support/testenv.h"
#include "workspace/ui/faccmngr.h"
#include "workspace/ui/flookup.h"
#include "workspace/ui/fbanksmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Setting that holds whether a rebuild of the tax table is waiting: "1" while one is due, "0" once
// it has been carried out or when none is due. The tests read and write it under id 0.
const QString kReload = QStringLiteral("MustReloadTaxTable");

// Runs `action` on the modal window of type T once it shows, and counts the times it did.
template <typename T>
void WhenShown(std::function<void(T *)> action, int *shown = nullptr)
{
    // The zero timer fires only when an event loop runs, and the modal window opened next brings
    // its own. So this must be queued before the click or trigger that opens the window, and
    // `action` must close the window or that call does not return. With no modal window, or one of
    // another type, the timer does nothing and the count stays. `shown` is kept as a bare pointer,
    // so the counter has to outlive the timer.
    QTimer::singleShot(0, [action, shown] {
        if (auto *dlg = qobject_cast<T *>(QApplication::activeModalWidget())) {
            if (shown)
                ++*shown;
            action(dlg);
        }
    });
}

// Replaces the content of an existing file, which the second reload of the first test relies on. A
// failed open ends only this helper: ASSERT_TRUE returns from the function it stands in, which is
// also why the return type is void.
void WriteFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
}

// Takes its own copy, so the caller's list keeps its order. Used where the order of the rows is
// not what is being tested.
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

// Gives one entry for each row, top to bottom. A cell without an item becomes an empty string, so
// the size of the list still equals the row count.
QStringList GridColumn(QTableWidget *grid, int column)
{
    QStringList texts;
    for (int r = 0; r < grid->rowCount(); ++r)
        texts << (grid->item(r, column) ? grid->item(r, column)->text().trimmed() : QString());
    return texts;
}

// The books of the test made the current books; given back when the test ends.
class TCurrentBooks {
public:
    explicit TCurrentBooks(TLocalBooks &books)
    {
        // The pointer is noted before Take hands the connector over. From then on the
        // current-connector slot owns it and FConnector only refers to it.
        FConnector = &books.C();
        SetCurrentConnector(books.Take());
    }
    // Takes the connector out of the slot and destroys it, so the next test does not find it
    // there. C() dangles afterwards, so declare this object before the windows that use C():
    // locals are destroyed in reverse order, and the windows then go first.
    ~TCurrentBooks() { TakeCurrentConnector().reset(); }
    TdmSage1 &C() { return *FConnector; }

private:
    TdmSage1 *FConnector;
};

// Description is empty in each row, so the account names the tests expect can only come from
// *Name. The rows are deliberately out of code order, with 090 last.
const QByteArray kXeroChart = "*Code,Description,*Name,Dashboard,*Type,*Tax Code\n"
                              "200,,Sales,No,Revenue,Standard Rate Sales\n"
                              "400,,Advertising,No,Expense,Standard Rate Purchases\n"
                              "090,,Business Bank,Yes,BANK,No Tax\n";

} // namespace

TEST(MasterFileWindow, ReloadDataAsksForTheFilesOnceThenReloadsWhatTheBooksName)
{
    TLocalBooks books(mtXero);
    TScopedFakeBroker broker;
    TCurrentBooks current(books);
    TdmSage1 &c = current.C();
    QTemporaryDir elsewhere;
    WriteFile(elsewhere.filePath(QStringLiteral("chart.csv")), kXeroChart);
    WriteFile(elsewhere.filePath(QStringLiteral("contacts.csv")), "*ContactName,AccountNumber\nAcme Ltd,C001\n");

    TfmBaseLookup lookup(c, akLedgerAccounts, TBankRecord{});
    lookup.show();
    EXPECT_EQ(lookup.grdList->rowCount(), 0) << "new Xero books hold no accounts";

    // Both WhenShown calls of this test share this counter, so a value still at 1 after the second
    // reload shows that the window came up for the first one only.
    int shown = 0;
    WhenShown<TfrmSageImport>(
        [&](TfrmSageImport *window) {
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Import Xero Master Files"));
            EXPECT_TRUE(window->edt1->text().isEmpty());
            {
                // A copy that cannot be made says where it went wrong and names no file.
                TReadOnlyFolder readOnly(books.MasterFolder());
                // The inner block limits how long the folder is read-only; the picks after it have
                // to write into the same folder.
                ASSERT_TRUE(readOnly.Active()) << "could not make the folder read-only";
                // The box starts empty, so it is filled first. Otherwise the check that a failed
                // copy empties it would pass even if TakeFile left the box alone.
                window->edt1->setText(QStringLiteral("old.csv"));
                EXPECT_FALSE(window->TakeFile(window->edt1, elsewhere.filePath(QStringLiteral("chart.csv"))));
                EXPECT_TRUE(window->edt1->text().isEmpty());
                ASSERT_EQ(broker->Messages.size(), 1);
                EXPECT_TRUE(broker->Messages.first().Text.startsWith(QStringLiteral("Unable to copy file to ")))
                    << broker->Messages.first().Text.toStdString();
                // Dropped so that the check after the click sees only messages raised by the
                // import itself.
                broker->Messages.clear();
            }
            EXPECT_TRUE(window->TakeFile(window->edt1, elsewhere.filePath(QStringLiteral("chart.csv"))));
            EXPECT_TRUE(window->TakeFile(window->edt2, elsewhere.filePath(QStringLiteral("contacts.csv"))));
            EXPECT_EQ(window->edt1->text(), QStringLiteral("chart.csv"));
            QTest::mouseClick(window->btnOpen, Qt::LeftButton);
        },
        &shown);
    QTest::mouseClick(lookup.btnReload, Qt::LeftButton);
    // The click returns only after the modal window has closed, so the count and the books can be
    // read straight away.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(broker->Messages.isEmpty()) << broker->Messages.value(0).Text.toStdString();

    // The picked files were copied beside the books and named there.
    EXPECT_TRUE(QFile::exists(books.MasterFolder() + QStringLiteral("/chart.csv")));
    EXPECT_EQ(c.ReadSetting(0, QStringLiteral("MasterGlFile")), QStringLiteral("chart.csv"));
    EXPECT_EQ(c.ReadSetting(0, QStringLiteral("MasterCust")), QStringLiteral("contacts.csv"));
    // The third box was left empty, and so no supplier file is named.
    EXPECT_TRUE(c.ReadSetting(0, QStringLiteral("MasterSupp")).isEmpty());
    // The setting keeps the folder the files were picked from, not the books' own folder they were
    // copied to. Cleaning both paths keeps a trailing slash or doubled separator from failing the
    // comparison.
    EXPECT_EQ(QDir::cleanPath(c.ReadSetting(0, QStringLiteral("MasterMainFolder"))), QDir::cleanPath(elsewhere.path()));
    // Each account is joined into one string to compare at once. For example, 090 of type BANK
    // with "No Tax" becomes "090|Business Bank|3|0", while Revenue and Expense both give type 0
    // and differ in tax account, 15 against 13. Sorting by the code as text puts 090 first.
    EXPECT_EQ(
        books.Column(QStringLiteral("SELECT SAccountCode || '|' || SDescription || '|' || WAccountTypeID || '|' || "
                                    "WTaxAccount FROM Account ORDER BY SAccountCode")),
        (QStringList{QStringLiteral("090|Business Bank|3|0"), QStringLiteral("200|Sales|0|15"),
                     QStringLiteral("400|Advertising|0|13")}));
    EXPECT_EQ(books.Column(QStringLiteral("SELECT SAccountCode || '|' || SDescription FROM Customers")),
              QStringList{QStringLiteral("C001|Acme Ltd")});
    // The window shows what the books now hold.
    EXPECT_EQ(Sorted(GridColumn(lookup.grdList, 1)),
              (QStringList{QStringLiteral("Advertising"), QStringLiteral("Business Bank"), QStringLiteral("Sales")}));
    EXPECT_EQ(c.ReadSetting(0, kReload), QStringLiteral("0"));

    // Once the books name their files, "Reload Data" reads them again without asking.
    WriteFile(books.MasterFolder() + QStringLiteral("/chart.csv"),
              QByteArray(kXeroChart).replace("Advertising", "Advertising and Promotion"));
    // Guards the second click: should the window appear after all, it is counted and rejected, so
    // the test fails on the count instead of hanging in a modal loop.
    WhenShown<TfrmSageImport>([](TfrmSageImport *window) { window->reject(); }, &shown);
    QTest::mouseClick(lookup.btnReload, Qt::LeftButton);
    // With no modal window there was no loop to fire the timer queued above. Running it here, with
    // nothing modal on screen, uses it up while `shown` still exists.
    QApplication::processEvents();
    EXPECT_EQ(shown, 1) << "the window is not shown again";
    EXPECT_TRUE(broker->Messages.isEmpty()) << broker->Messages.value(0).Text.toStdString();
    // The accounts are matched with those already held: the changed name of 400 replaces the old
    // one and the count stays at 3.
    EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM Account")), 3) << "a reload adds no duplicates";
    EXPECT_EQ(books.Column(QStringLiteral("SELECT SDescription FROM Account WHERE SAccountCode='400'")),
              QStringList{QStringLiteral("Advertising and Promotion")});
    EXPECT_TRUE(GridColumn(lookup.grdList, 1).contains(QStringLiteral("Advertising and Promotion")));
    EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM Customers")), 1);
}

TEST(MasterFileWindow, AMalformedFileIsRefusedWholeAndTheWindowStaysOpenOnWhatWasKept)
{
    TLocalBooks books(mtTillora);
    LoadConfig();
    TScopedFakeBroker broker;
    const int ledger = books.Count(QStringLiteral("SELECT COUNT(*) FROM Account"));
    ASSERT_GT(ledger, 0) << "the starter chart is in";
    // Taken before the import as the baseline for the supplier check at the end; the fixed sort
    // order makes the two lists comparable.
    const QStringList suppliersBefore = books.Column(QStringLiteral("SELECT SDescription FROM Suppliers ORDER BY 1"));
    TCurrentBooks current(books);
    TdmSage1 &c = current.C();
    QTemporaryDir elsewhere;
    WriteFile(elsewhere.filePath(QStringLiteral("clients.csv")), "Name,Code\nZed Traders,ZED\n");
    WriteFile(elsewhere.filePath(QStringLiteral("vendors.csv")), "Name,Code\nGood Supplier,S900\n\"Broken,S901\n");

    TfmBanksMain main;
    main.show();
    ASSERT_TRUE(main.OpenCompany());
    ASSERT_TRUE(main.actMasterUpdate->isVisible());

    // Starts as false, so the test also fails if the window does not show at all. The results are
    // carried out of the action in locals because the window has closed by the time they are
    // compared.
    bool stayedOpen = false;
    QStringList shownFiles;
    WhenShown<TfrmSageImport>([&](TfrmSageImport *window) {
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Import Tillora Standalone Master Files"));
        // Read before the picks below overwrite the second and third box.
        shownFiles = {window->edt1->text(), window->edt2->text(), window->edt3->text()};
        EXPECT_TRUE(window->TakeFile(window->edt2, elsewhere.filePath(QStringLiteral("clients.csv"))));
        EXPECT_TRUE(window->TakeFile(window->edt3, elsewhere.filePath(QStringLiteral("vendors.csv"))));
        QTest::mouseClick(window->btnOpen, Qt::LeftButton);
        // Read between the two clicks: after the refused import but before Cancel, which closes
        // the window and lets the trigger below return.
        stayedOpen = window->isVisible();
        QTest::mouseClick(window->btnCancel, Qt::LeftButton);
    });
    main.actMasterUpdate->trigger();
    EXPECT_EQ(shownFiles,
              (QStringList{QStringLiteral("Chart of Accounts01.csv"), QStringLiteral("Customers.csv"),
                           QStringLiteral("Suppliers.csv")}))
        << "the window names the files the books use";
    EXPECT_TRUE(stayedOpen) << "a refused file leaves the window open";
    ASSERT_EQ(broker->Messages.size(), 1);
    EXPECT_EQ(broker->Messages.first().Kind, int(mkError));
    EXPECT_TRUE(broker->Messages.first().Text.contains(QStringLiteral("Line 3")))
        << broker->Messages.first().Text.toStdString();
    EXPECT_TRUE(broker->Messages.first().Text.contains(QStringLiteral("vendors.csv")));
    // The customer file before it is kept; nothing of the broken supplier file is.
    EXPECT_EQ(books.Column(QStringLiteral("SELECT SDescription FROM Customers WHERE SAccountCode='ZED'")),
              QStringList{QStringLiteral("Zed Traders")});
    EXPECT_EQ(books.Column(QStringLiteral("SELECT SDescription FROM Suppliers ORDER BY 1")), suppliersBefore);
    EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM Account")), ledger)
        << "the ledger read again adds nothing";
    // The file name is stored although the rows of the file were refused, so a setting that names
    // a file does not prove that its content was read.
    EXPECT_EQ(c.ReadSetting(0, QStringLiteral("MasterSupp")), QStringLiteral("vendors.csv"));
    main.close();
}

TEST(MasterFileWindow, ReloadingAnotherListKeepsTheUsersTaxTypesAndAWaitingRebuild)
{
    TLocalBooks books(mtSageOne);
    TScopedFakeBroker broker;
    // The books name a master file, so the window is not asked for.
    books.PutMasterFile(QStringLiteral("MasterCust"), QStringLiteral("customers.csv"), "Name,Balance\nAcme Ltd,0\n");
    TCurrentBooks current(books);
    TdmSage1 &c = current.C();
    c.CreateDefaultTaxAccounts();
    TAccRecord mine;
    mine.Description = QStringLiteral("Tourism levy");
    mine.TaxRate = 100;
    // Adds the user's own type to the defaults. It marks whether a rebuild has happened: the levy
    // is gone once the table has been made again from the defaults.
    c.AddAccount(akVatPayRefund, mine);

    // Builds a new lookup for each call, so nothing but the books and their settings carries over
    // from one reload to the next. The window need not be shown for the click to work.
    auto reload = [&](int kind) {
        TfmBaseLookup lookup(c, kind, TBankRecord{});
        QTest::mouseClick(lookup.btnReload, Qt::LeftButton);
        return GridColumn(lookup.grdList, 1);
    };
    const QString levy = QStringLiteral("Tourism levy");

    // A customer reload leaves the tax types as the user made them.
    EXPECT_EQ(reload(akCustomer), QStringList{QStringLiteral("Acme Ltd")});
    EXPECT_EQ(c.ReadSetting(0, kReload), QStringLiteral("0"));
    {
        // Opening a tax list carries out a waiting rebuild, so finding the levy here also shows
        // that the customer reload left none waiting.
        TfmBaseLookup taxes(c, akVatPayRefund, TBankRecord{});
        EXPECT_TRUE(GridColumn(taxes.grdList, 1).contains(levy));
    }

    // A rebuild that was waiting before the customer reload still waits after it, and the
    // next tax list carries it out.
    c.WriteSetting(0, kReload, QStringLiteral("1"), QString());
    reload(akCustomer);
    EXPECT_EQ(c.ReadSetting(0, kReload), QStringLiteral("1"));
    // The flag alone is not enough: the levy must still be in the table, which shows that the
    // rebuild is put off and not already done.
    EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM TaxAccount WHERE SDescription='Tourism levy'")), 1);
    {
        // Constructing the lookup is enough to run the rebuild; no click is needed. This kind
        // lists a single row, while akVatPayRefund lists all 16 defaults.
        TfmBaseLookup rates(c, akTaxAccount, TBankRecord{});
        EXPECT_EQ(GridColumn(rates.grdList, 1), QStringList{QStringLiteral("VAT Payment / Refund")});
    }
    EXPECT_EQ(c.ReadSetting(0, kReload), QStringLiteral("0"));
    EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM TaxAccount")), 16) << "rebuilt from the defaults";

    // Reloading the tax list itself rebuilds it.
    c.AddAccount(akVatPayRefund, mine);
    // The levy was added again just above, making 17 rows. The reload of the tax list brings them
    // back to 16 without a flag having been set beforehand.
    const QStringList taxes = reload(akVatPayRefund);
    EXPECT_EQ(taxes.size(), 16);
    EXPECT_FALSE(taxes.contains(levy));
    EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM TaxAccount")), 16);
    EXPECT_EQ(c.ReadSetting(0, kReload), QStringLiteral("0"));
    EXPECT_TRUE(broker->Messages.isEmpty()) << broker->Messages.value(0).Text.toStdString();
}

TEST(MasterFileWindow, LookupsOfLocalBooksShowEveryColumnWithoutScrollingSideways)
{
    TLocalBooks books(mtXero);
    TCurrentBooks current(books);
    TdmSage1 &c = current.C();
    c.CreateDefaultTaxAccounts();
    // The ledger list is empty here, as new Xero books hold no accounts, so the column widths must
    // fit without rows too. SCOPED_TRACE adds the kind to a failure message, since the checks are
    // the same for each pass.
    for (int kind : {int(akVatPayRefund), int(akTaxAccount), int(akLedgerAccounts)}) {
        SCOPED_TRACE(kind);
        TfmBaseLookup lookup(c, kind, TBankRecord{});
        lookup.show();
        // Lets the pending show and layout events run, so that the widths measured below are the
        // final ones.
        QApplication::processEvents();
        QTableWidget *grid = lookup.grdList;
        int used = 0;
        for (int col = 0; col < grid->columnCount(); ++col)
            used += grid->isColumnHidden(col) ? 0 : grid->columnWidth(col);
        // Compared with the viewport and not the grid, whose width also includes the frame and a
        // vertical scroll bar. The scroll range of 0 below confirms the same from the scroll bar's
        // side.
        EXPECT_LE(used, grid->viewport()->width()) << "the last column is cut off";
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
    }
}
