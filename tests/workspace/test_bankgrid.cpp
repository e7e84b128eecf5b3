// The transaction grid's model and edit rules on personal books: the view's rows read a page
// at a time, the column layout, and each kind of edit validated through the connector and
// written as one row.
#include "workspace/bankgrid.h"
#include "workspace/gridedit.h"
#include "workspace/openitems.h"
#include "store/textwidths.h"
#include "workspace/commands.h"
#include "workspace/lookups.h"

#include "core/globals.h"
#include "store/fsql3database.h"
#include "support/personalbooks.h"
#include "support/fakebroker.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDomDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

class BankGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        Exec(QStringLiteral(
            "INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID) VALUES ('4000','Bank charges',0),"
            "('SMITH01','Smith and Co',1),('INSURE','Insure Ltd',2),('1','VAT 15%',4)"));
        Exec(QStringLiteral("INSERT INTO TaxAccount (SAccountCode,SDescription,WTaxRate,DStartDate,DEndDate) VALUES "
                            "('1','VAT 15%',1500,'2018-04-01','2099-12-31')"));
        // Three lines of one account, one of another account.
        AddLine(1, QStringLiteral("111"), QStringLiteral("2021-03-01"), -11500, QStringLiteral("CARD PURCHASE"));
        AddLine(2, QStringLiteral("111"), QStringLiteral("2021-03-02"), 50000, QStringLiteral("DEPOSIT"));
        AddLine(3, QStringLiteral("111"), QStringLiteral("2021-03-03"), -2000, QStringLiteral("FEE"));
        AddLine(4, QStringLiteral("222"), QStringLiteral("2021-03-03"), -100, QStringLiteral("OTHER ACCOUNT"));
        C->BankAccount = QStringLiteral("111");
        C->UserFilter = {QStringLiteral("SAccountCode=?"), {QStringLiteral("111")}};
        C->GridAscending = true;
        Model = std::make_unique<TBankGridModel>(*C, DefaultGridColumns(mtnone));
        Model->Refresh();
    }
    void TearDown() override { Model.reset(); }
    void Exec(const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q(FDb);
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant &p : params)
            q.addBindValue(p);
        ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    void AddLine(int id, const QString &account, const QString &date, TCents cents, const QString &memo)
    {
        Exec(QStringLiteral(
                 "INSERT INTO DnlBanks (WRecordNo,STransID,SAccountCode,DTransDate,DPostedDate,FAmount,WAmtSgn,"
                 "FOriginAmt,FUnlinkedAmt,SMemo,SDescription,WLineID,WBatchID,WDaylineID,BDeposits,SACC,BCanExport) "
                 "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,100,1,?,'G',1)"),
             {id, QStringLiteral("ID%1").arg(id), account, date, date, double(std::abs(cents)) / 100,
              cents < 0 ? -1 : 1, double(cents) / 100, double(cents) / 100, memo, memo, id, cents > 0 ? 1 : 0});
    }
    QString Stored(int recordNo, const QString &columns)
    {
        QSqlQuery q(FDb);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT %1 FROM DnlBanks WHERE WRecordNo=%2").arg(columns).arg(recordNo)));
        if (!q.next())
            return QStringLiteral("(none)");
        QStringList out;
        for (int i = 0; i < q.record().count(); ++i)
            out << q.value(i).toString();
        return out.join(QLatin1Char('|'));
    }
    int Row(int recordNo)
    {
        for (int r = 0; r < Model->rowCount(); ++r)
            if (Model->Row(r)->Rec.WRecordNo == recordNo)
                return r;
        return -1;
    }
    int Col(const char *field) { return Model->ColumnOf(QString::fromLatin1(field)); }
    // Commits `text` into the cell as the grid's editor would.
    void Edit(int recordNo, const char *field, const QString &text)
    {
        Model->setData(Model->index(Row(recordNo), Col(field)), text, Qt::EditRole);
    }

    // Must stay the first member, since the references below bind to parts of it.
    TPersonalBooks Books;
    QTemporaryDir &FDir = Books.Dir;
    QSqlDatabase &FDb = Books.Db;
    std::unique_ptr<TdmSQL3> &C = Books.Connector;
    std::unique_ptr<TBankGridModel> Model;
    // Collects the messages the grid would show, so a refusal can be checked by its text and no
    // dialog waits for an answer.
    TScopedFakeBroker Broker;
};

} // namespace

TEST_F(BankGrid, ShowsTheAccountsRowsAndReadsThemAPageAtATime)
{
    ASSERT_EQ(Model->rowCount(), 3);
    EXPECT_EQ(Model->PagesRead(), 0) << "only the keys are read at first";
    // The tester queries the model as soon as it is built, which may read a page, so the check for
    // zero pages has to come before it. It stays attached through the sort below and aborts on a
    // broken model rule.
    QAbstractItemModelTester tester(Model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(Model->data(Model->index(0, Col("SMemo"))).toString(), QStringLiteral("CARD PURCHASE"));
    EXPECT_EQ(Model->PagesRead(), 1) << "three rows are one page";
    EXPECT_EQ(Model->data(Model->index(0, Col("FOriginAmt"))).toString(), QStringLiteral("-115.00"));
    EXPECT_EQ(Model->data(Model->index(0, Col("DPostedDate"))).toString(), QStringLiteral("01/03/2021"));
    EXPECT_EQ(Model->data(Model->index(0, Col("BCanExport")), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(Model->data(Model->index(1, Col("SMemo")), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255))
        << "deposits are blue";
    // Sections count from 0 and the titles from 1, so section 2 shows 3.
    EXPECT_EQ(Model->headerData(2, Qt::Vertical).toInt(), 3) << "rows are numbered";
    EXPECT_FALSE(Model->flags(Model->index(0, Col("SMemo"))) & Qt::ItemIsEditable);
    EXPECT_TRUE(Model->flags(Model->index(0, Col("SALLOCATE"))) & Qt::ItemIsEditable);
    EXPECT_TRUE(Model->data(Model->index(0, Col("FUnlinkedAmt"))).toString().isEmpty()) << "hidden on ledger rows";

    // A click on a title sorts by it and flips the direction.
    Model->sort(Col("SMemo"));
    // SetUp left the direction ascending, so the click turns it to descending. The memos then run
    // FEE, DEPOSIT, CARD PURCHASE.
    EXPECT_FALSE(C->GridAscending);
    EXPECT_EQ(Model->data(Model->index(0, Col("SMemo"))).toString(), QStringLiteral("FEE"));
}

// A view of several pages: the count and the first page of keys are read when it opens, the
// other keys once a row past the first page is wanted; in every sort order the rows are the
// books' own, lines of one date kept in one order. A window left open while another program
// adds and removes lines keeps its shape until it is refreshed, and the refresh comes by itself.
TEST_F(BankGrid, AViewOfManyPagesReadsItsKeysWhenFirstScrolledToAndShowsWhatTheBooksHold)
{
    Exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i+1 FROM n WHERE i < 549) "
        "INSERT INTO DnlBanks (WRecordNo,STransID,SAccountCode,DTransDate,DPostedDate,FAmount,WAmtSgn,FOriginAmt,"
        "FUnlinkedAmt,SMemo,SDescription,WLineID,WBatchID,WDaylineID,BDeposits,SACC,BCanExport) "
        "SELECT i, 'ID' || i, '111', date('2021-04-01', '+' || (i % 7) || ' days'), "
        "date('2021-04-01', '+' || (i % 7) || ' days'), 1, -1, -1, -1, 'LINE ' || (i % 13), 'LINE', i, 100, 1, 0, "
        "'G', 1 FROM n"));
    const auto booksOrder = [this](const QString &order) {
        std::vector<int64_t> keys;
        QSqlQuery q(FDb);
        EXPECT_TRUE(
            q.exec(QStringLiteral("SELECT WRecordNo FROM DnlBanks WHERE SAccountCode='111' AND WLineTypeID<>200 "
                                  "ORDER BY ")
                   + order));
        while (q.next())
            keys.push_back(q.value(0).toLongLong());
        return keys;
    };
    const auto shown = [this] {
        std::vector<int64_t> keys;
        for (int r = 0; r < Model->rowCount(); ++r)
            keys.push_back(Model->Row(r)->Rec.WRecordNo);
        return keys;
    };

    Model->Refresh();
    ASSERT_EQ(Model->rowCount(), 453);
    EXPECT_FALSE(Model->AllKeysRead());
    EXPECT_EQ(Model->data(Model->index(0, Col("SMemo"))).toString(), QStringLiteral("CARD PURCHASE"));
    EXPECT_FALSE(Model->AllKeysRead()) << "the first screen needs only the first page of keys";
    EXPECT_EQ(Model->Row(TBankGridModel::PageSize + 5)->Rec.WRecordNo,
              booksOrder(QStringLiteral("DPostedDate, WDayLineId, WRecordNo"))[TBankGridModel::PageSize + 5]);
    EXPECT_TRUE(Model->AllKeysRead());
    EXPECT_EQ(shown(), booksOrder(QStringLiteral("DPostedDate, WDayLineId, WRecordNo")));

    Model->sort(Col("SMemo"));
    EXPECT_EQ(shown(), booksOrder(QStringLiteral("SMemo DESC, DPostedDate, WRecordNo")));
    Model->sort(Col("SMemo"));
    EXPECT_EQ(shown(), booksOrder(QStringLiteral("SMemo ASC, DPostedDate, WRecordNo")));

    // Left open on its first page while another program changes the books.
    Model->Refresh();
    const QString first = Model->data(Model->index(0, Col("SMemo"))).toString();
    Exec(QStringLiteral("DELETE FROM DnlBanks WHERE WRecordNo IN (100, 101, 102)"));
    AddLine(600, QStringLiteral("111"), QStringLiteral("2021-04-03"), -500, QStringLiteral("ADDED ELSEWHERE"));
    EXPECT_EQ(Model->rowCount(), 453);
    Model->Row(400);
    EXPECT_EQ(Model->rowCount(), 453) << "the view keeps its shape until it is reset";
    EXPECT_EQ(Model->data(Model->index(0, Col("SMemo"))).toString(), first);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(Model->rowCount(), 451);
    EXPECT_EQ(shown(), booksOrder(QStringLiteral("SMemo ASC, DPostedDate, WRecordNo")));
    EXPECT_NE(Row(600), -1);
}

TEST_F(BankGrid, ColumnLayoutIsStoredAndShortOrDoubledLayoutsAreMended)
{
    const std::vector<TGridColumn> defaults = DefaultGridColumns(mtnone);
    ASSERT_EQ(defaults.size(), 19u);
    EXPECT_EQ(defaults[6].Field, QStringLiteral("STaxAccount"));
    EXPECT_FALSE(defaults[ColumnOfField(defaults, QStringLiteral("SPayee"))].Visible);
    EXPECT_EQ(DefaultGridColumns(mtXero)[6].Field, QStringLiteral("SAccountDesc"));
    EXPECT_FALSE(defaults[ColumnOfField(defaults, QStringLiteral("Breconciled"))].Visible);
    // Looks up the position in the default layout and uses it on the other one, which holds as
    // long as this column has the same place in both.
    EXPECT_TRUE(DefaultGridColumns(mtosf)[ColumnOfField(defaults, QStringLiteral("Breconciled"))].Visible);

    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("bostand"));
    doc.appendChild(root);
    std::vector<TGridColumn> layout = defaults;
    std::swap(layout[0], layout[1]);
    layout[3].Size = 20;
    // The layout now has 20 entries, and loading must bring it back to 19.
    layout.push_back(layout[2]); // a doubled column appears once
    SaveGridColumns(root, layout);
    std::vector<TGridColumn> loaded = LoadGridColumns(root.firstChildElement(QStringLiteral("maingrid")), mtnone);
    ASSERT_EQ(loaded.size(), 19u);
    EXPECT_EQ(loaded[0].Field, QStringLiteral("SMemo"));
    EXPECT_EQ(loaded[3].Size, 20);

    // A layout of 18 columns or fewer is an old one: the defaults instead.
    layout.resize(10);
    // The ten columns saved here still start with SMemo, so finding DPostedDate first after
    // loading shows that the defaults were used and not the short layout padded out.
    SaveGridColumns(root, layout);
    loaded = LoadGridColumns(root.firstChildElement(QStringLiteral("maingrid")), mtnone);
    EXPECT_EQ(loaded[0].Field, QStringLiteral("DPostedDate"));
    // Saving twice under the same root replaces the earlier element and does not add a second one.
    EXPECT_EQ(root.elementsByTagName(QStringLiteral("maingrid")).size(), 1);
}

TEST_F(BankGrid, AValidAccountIsWrittenOnceAndAnInvalidOneNotAtAll)
{
    Edit(1, "SALLOCATE", QStringLiteral("4000"));
    EXPECT_EQ(Model->Editor().RowWrites(), 1);
    // Only the code was typed; the description comes from the Account table.
    EXPECT_EQ(Stored(1, QStringLiteral("SACC,SAllocate,SAccountDesc")), QStringLiteral("G|4000|Bank charges"));
    EXPECT_TRUE(Broker->Messages.isEmpty());

    // Takes the whole row, so a refused edit that touched some other column would be noticed as
    // well.
    const QString before = Stored(3, QStringLiteral("*"));
    Edit(3, "SALLOCATE", QStringLiteral("9999"));
    ASSERT_EQ(Broker->Messages.size(), 1);
    EXPECT_EQ(Broker->Messages[0].Text, TBankGridEditor::InvalidAccountText());
    EXPECT_EQ(Model->Editor().RowWrites(), 1) << "nothing written";
    EXPECT_EQ(Stored(3, QStringLiteral("*")), before);
    EXPECT_TRUE(Model->CellText(Row(3), Col("SALLOCATE")).isEmpty()) << "the cell shows what the books hold: nothing";

    // Pasting is checked the same way.
    EXPECT_TRUE(Model->Editor().PasteCell(Row(3), Col("SALLOCATE"), QStringLiteral("8888")));
    EXPECT_EQ(Broker->Messages.size(), 2);
    EXPECT_EQ(Stored(3, QStringLiteral("*")), before);
    EXPECT_FALSE(Model->Editor().PasteCell(Row(3), Col("SMemo"), QStringLiteral("x")));
}

TEST_F(BankGrid, GcsTaxAndTextEdits)
{
    Edit(1, "SALLOCATE", QStringLiteral("4000"));
    Edit(1, "STaxAccount", QStringLiteral("1"));
    // The tax is taken out of an amount that includes it: -115.00 * 15 / 115 = -15.00, with the
    // sign of the line.
    EXPECT_EQ(Stored(1, QStringLiteral("STaxAccount,FTaxAmount")), QStringLiteral("1|-15"));
    Edit(1, "STaxAccount", QStringLiteral("7"));
    EXPECT_EQ(Broker->Messages.back().Text, TBankGridEditor::InvalidTaxText());
    EXPECT_EQ(Stored(1, QStringLiteral("STaxAccount")), QStringLiteral("1")) << "a refused code writes nothing";

    // A new GCS clears the allocation; an unknown letter is stored as G.
    Edit(1, "SAcc", QStringLiteral("c"));
    // The account, its tax code and its description all belong to the old type, so they are
    // emptied together.
    EXPECT_EQ(Stored(1, QStringLiteral("SACC,SAllocate,STaxAccount,SAccountDesc")), QStringLiteral("C|||"));
    // The unlinked amount is blank on ledger rows and appears as soon as the row becomes a
    // customer's.
    EXPECT_FALSE(Model->data(Model->index(Row(1), Col("FUnlinkedAmt"))).toString().isEmpty());
    Edit(1, "SAcc", QStringLiteral("x"));
    EXPECT_EQ(Stored(1, QStringLiteral("SACC")), QStringLiteral("G"));

    // Quotes and SQL in the text must come back letter for letter, which holds when the value is
    // bound and not pasted into the statement.
    Edit(2, "SReference", QStringLiteral("O'Brien"));
    EXPECT_EQ(Stored(2, QStringLiteral("SReference")), QStringLiteral("O'Brien"));
    Edit(2, "SDescription", QStringLiteral("'; DROP TABLE DnlBanks; --"));
    EXPECT_EQ(Stored(2, QStringLiteral("SDescription")), QStringLiteral("'; DROP TABLE DnlBanks; --"));
}

TEST_F(BankGrid, DiscountsFollowTheRowsTypeAndAreReadInTheDisplayFormat)
{
    // The format is shared by the whole process, so it is put back at the end. The checks in
    // between are EXPECTs because a failing ASSERT would return early and leave the comma format
    // to later tests.
    const TProcessFormat saved = ProcessFormat();
    ProcessFormat().DecimalSeparator = QLatin1Char(',');
    ProcessFormat().ThousandSeparator = QLatin1Char('.');
    Edit(2, "SAcc", QStringLiteral("C"));
    Edit(2, "SALLOCATE", QStringLiteral("SMITH01"));
    Edit(2, "FDiscountAmount", QStringLiteral("11,50"));
    EXPECT_EQ(Stored(2, QStringLiteral("FDiscountAmount")), QStringLiteral("11.5"));
    // The edits above have already written rows, so the refusal is measured against the count at
    // this point.
    const int writes = Model->Editor().RowWrites();
    Edit(2, "FDiscountAmount", QStringLiteral("abc"));
    EXPECT_EQ(Model->Editor().RowWrites(), writes) << "not an amount: refused";
    EXPECT_EQ(Stored(2, QStringLiteral("FDiscountAmount")), QStringLiteral("11.5"));
    // A customer's negative discount, a supplier's positive one and any ledger row: reset.
    Edit(2, "FDiscountAmount", QStringLiteral("-1,00"));
    // A sign that does not fit is not refused like "abc" but stored as zero, and the discount's
    // tax code and tax amount go with it.
    EXPECT_EQ(Stored(2, QStringLiteral("FDiscountAmount,SDiscTaxCode,FDiscTaxAmount")), QStringLiteral("0||0"));
    // Record 3 is still a ledger row, so even a well-formed discount ends as 0.
    Edit(3, "FDiscountAmount", QStringLiteral("5"));
    EXPECT_EQ(Stored(3, QStringLiteral("FDiscountAmount")), QStringLiteral("0"));
    ProcessFormat() = saved;
}

TEST_F(BankGrid, CtrlClickFillsTheRangeButLeavesExportedRowsOut)
{
    // Record 2 lies between the two rows that are clicked, so both fills have to pass over it.
    Exec(QStringLiteral("UPDATE DnlBanks SET BExported=1, BCanExport=0 WHERE WRecordNo=2"));
    Model->Refresh();
    const int column = Col("BCanExport");
    TBankGridEditor &editor = Model->Editor();
    editor.CheckBoxClicked(0, column, false, false); // the anchor: unticked
    // The last argument is the Ctrl key. The range takes the state of the anchor, not that of the
    // clicked box: the anchor is unticked, so rows 0 to 2 are unticked although this click says
    // true.
    editor.CheckBoxClicked(2, column, true, true);
    EXPECT_EQ(Stored(1, QStringLiteral("BCanExport")) + Stored(3, QStringLiteral("BCanExport")), QStringLiteral("00"));
    // A click without Ctrl moves the anchor to row 2 and ticks it. The next Ctrl-click therefore
    // ticks upwards to row 0, although its own state is false.
    editor.CheckBoxClicked(2, column, true, false);
    editor.CheckBoxClicked(0, column, false, true); // upwards, ticking from the anchor
    EXPECT_EQ(Stored(1, QStringLiteral("BCanExport")), QStringLiteral("1"));
    EXPECT_EQ(Stored(2, QStringLiteral("BCanExport")), QStringLiteral("0")) << "an exported row is not ticked again";
    EXPECT_EQ(Stored(3, QStringLiteral("BCanExport")), QStringLiteral("1"));
}

TEST_F(BankGrid, TaxCodesAreNormalisedForPackagesThatNumberThem)
{
    Exec(QStringLiteral("INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID) VALUES ('01','VAT one',4),"
                        "('15','VAT fifteen',4)"));
    Exec(QStringLiteral(
        "INSERT INTO TaxAccount (SAccountCode,SDescription,WTaxRate,DStartDate,DEndDate) VALUES "
        "('01','VAT one',1500,'2018-04-01','2099-12-31'),('15','VAT fifteen',1500,'2018-04-01','2099-12-31')"));
    Edit(1, "SALLOCATE", QStringLiteral("4000"));
    C->ModuleType = mtPastel;
    const struct {
        const char *Typed;
        const char *Stored;
    } cases[] = {{"1", "01"}, {"001", "01"}, {"015", "15"}, {"01", "01"}};
    for (const auto &c : cases) {
        Edit(1, "STaxAccount", QString::fromLatin1(c.Typed));
        EXPECT_EQ(Stored(1, QStringLiteral("STaxAccount")), QString::fromLatin1(c.Stored)) << c.Typed;
    }
    C->ModuleType = mtnone;
    Edit(1, "STaxAccount", QStringLiteral("015"));
    EXPECT_EQ(Broker->Messages.back().Text, TBankGridEditor::InvalidTaxText()) << "kept as typed, and unknown";
}

TEST_F(BankGrid, MarkingTheWholeViewLeavesExportedLinesAndOtherAccountsAlone)
{
    Exec(QStringLiteral("UPDATE DnlBanks SET BExported=1, BCanExport=0 WHERE WRecordNo=2"));
    Exec(QStringLiteral("UPDATE DnlBanks SET BCanExport=0"));
    Model->SetExportForView(true);
    EXPECT_EQ(Stored(1, QStringLiteral("BCanExport")) + Stored(2, QStringLiteral("BCanExport"))
                  + Stored(3, QStringLiteral("BCanExport")) + Stored(4, QStringLiteral("BCanExport")),
              QStringLiteral("1010"))
        << "the exported line and the other account's line stay unmarked";
    Model->SetExportForView(false);
    EXPECT_EQ(Stored(1, QStringLiteral("BCanExport")) + Stored(3, QStringLiteral("BCanExport")), QStringLiteral("00"));

    Edit(3, "SALLOCATE", QStringLiteral("4000"));
    Model->SetExportForAllocated();
    EXPECT_EQ(Stored(1, QStringLiteral("BCanExport")) + Stored(2, QStringLiteral("BCanExport"))
                  + Stored(3, QStringLiteral("BCanExport")),
              QStringLiteral("001"));
    Model->SetReconciledForView(true);
    EXPECT_EQ(Stored(1, QStringLiteral("BReconciled")) + Stored(4, QStringLiteral("COALESCE(BReconciled,0)")),
              QStringLiteral("10"));
}

namespace {

// Sums whose shortest text is an exponent ("1e+05") or a tiny binary remainder ("5.55e-17").
struct TSumCase {
    const char *Name;
    std::vector<TCents> Lines;
    TCents Deposits;
    TCents Withdrawals;
};

class StoredSums : public BankGrid, public ::testing::WithParamInterface<TSumCase> {};

} // namespace

TEST_P(StoredSums, SplitAndExportTotalsAreTheAmountsTheBooksHold)
{
    // Takes the fixture's own lines out of the export totals. The lines added below come in
    // marked, so they alone are counted.
    Exec(QStringLiteral("UPDATE DnlBanks SET BCanExport=0"));
    int id = 10;
    for (const TCents cents : GetParam().Lines) {
        AddLine(id, QStringLiteral("111"), QStringLiteral("2021-03-04"), cents, QStringLiteral("SPLIT LINE"));
        // The shared STransID makes the lines parts of one split. The id moves on only here, after
        // AddLine has used the same value, and starts at 10 to stay clear of the fixture's
        // records.
        Exec(QStringLiteral("UPDATE DnlBanks SET STransID='SPLIT', WSplited=1 WHERE WRecordNo=?"), {id++});
    }
    Model->Refresh();
    EXPECT_EQ(Model->SplitTotal(Row(10)), GetParam().Deposits + GetParam().Withdrawals);
    // Starts from -1, which no case expects, so a total that is not filled in cannot pass for a
    // real one.
    TCents deposits = -1, withdrawals = -1;
    Model->ExportTotals(deposits, withdrawals);
    EXPECT_EQ(deposits, GetParam().Deposits);
    EXPECT_EQ(withdrawals, GetParam().Withdrawals);
}

INSTANTIATE_TEST_SUITE_P(Exponents, StoredSums,
                         ::testing::Values(TSumCase{"HundredThousand", {6000050, 3999950}, 10000000, 0},
                                           TSumCase{"MinusHundredThousand", {-6000050, -3999950}, 0, -10000000},
                                           TSumCase{"Million", {50000050, 49999950}, 100000000, 0},
                                           TSumCase{"RemainderOfBinaryFractions", {10, 20, -30}, 30, -30}),
                         [](const ::testing::TestParamInfo<TSumCase> &info) { return std::string(info.param.Name); });

TEST_F(BankGrid, UnlinkingPaymentsGivesTheDocumentBackExactlyWhatTheyPaid)
{
    // One invoice of 100,100.00 paid by three receipts.
    const std::pair<int, TCents> receipts[] = {{10, 6000050}, {11, 3999950}, {12, 10000}};
    for (const auto &[id, cents] : receipts) {
        AddLine(id, QStringLiteral("111"), QStringLiteral("2021-03-05"), cents, QStringLiteral("RECEIPT"));
        Exec(QStringLiteral("UPDATE DnlBanks SET SACC='C', SAllocate='SMITH01', FUnlinkedAmt=0 WHERE WRecordNo=?"),
             {id});
        Exec(QStringLiteral("INSERT INTO ObkOpenItem (WRecordNO,SCustCode,SAcc,WDocTypeDoc,DDocDate,DPymtDate,SDocNo,"
                            "FDocAmount,FLinkedAmt,FOutStanding,WTransType) VALUES (?,'SMITH01','C',10,'2021-02-01',"
                            "'2021-03-05','INV-7',100100.00,?,0,1)"),
             {id, double(cents) / 100});
    }
    const QString outstanding =
        QStringLiteral("SELECT DISTINCT CAST(round(FOutStanding*100) AS INTEGER) FROM ObkOpenItem");

    UnlinkOpenItems(*C, 12);
    EXPECT_EQ(Books.Rows(outstanding), QStringList{QStringLiteral("10000")}) << "what the 100.00 receipt had paid";

    TPaidDocuments paid(*C, QStringLiteral("SMITH01"), QStringLiteral("C"), 11, 3999950);
    paid.Load();
    ASSERT_EQ(paid.Links().size(), 1u);
    EXPECT_EQ(paid.Links()[0].Outstanding, 10000);
    paid.RemoveDocument(0);
    EXPECT_EQ(Books.Rows(outstanding), QStringList{QStringLiteral("4009950")});
    EXPECT_EQ(paid.StillToMatch(), 3999950);
}

TEST_F(BankGrid, AStaleGridWritesOnlyWhatTheEditChangedAndNeverUndoesAnExport)
{
    ASSERT_EQ(Model->CellText(Row(1), Col("BCanExport")), QStringLiteral("1")); // the page is read now
    // Meanwhile an export marks the line, and another window gives it a cost code.
    Exec(QStringLiteral(
        "UPDATE DnlBanks SET BUSEFORBATCH=-1, BExported=1, BCanExport=0, SCostCode='CC1' WHERE WRecordNo=1"));

    TBankGridEditor &editor = Model->Editor();
    editor.CheckBoxClicked(Row(1), Col("BCanExport"), false, false);
    EXPECT_EQ(Model->BackgroundColor(Row(1), Col("SMemo")), QColor(239, 243, 250))
        << "the row now shows it was exported";
    Edit(1, "SReference", QStringLiteral("CHQ 12"));
    Edit(1, "SALLOCATE", QStringLiteral("4000"));
    Model->Refresh();
    EXPECT_EQ(Stored(1, QStringLiteral("BExported,BUSEFORBATCH,BCanExport,SCostCode,SReference,SAllocate")),
              QStringLiteral("1|-1|0|CC1|CHQ 12|4000"));
    EXPECT_EQ(Model->CellText(Row(1), Col("SCostCode")), QStringLiteral("CC1"));

    // The same through a command that writes many rows.
    Exec(QStringLiteral("UPDATE DnlBanks SET BExported=1, BCanExport=0 WHERE WRecordNo=3"));
    EXPECT_EQ(ReplaceInLedgerDescriptions(*Model, QStringLiteral("FEE"), QStringLiteral("Bank fee")), 1);
    EXPECT_EQ(Stored(3, QStringLiteral("BExported,SDescription")), QStringLiteral("1|Bank fee"));
}

TEST_F(BankGrid, ANewTypeOrCustomerFreesTheLinesDocumentsAndItsUnlinkedAmount)
{
    Exec(QStringLiteral("INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID) VALUES ('JONES01','Jones',1)"));
    // Two receipts of 300.00, each paying all of it to an invoice of its customer.
    for (const int id : {10, 11}) {
        AddLine(id, QStringLiteral("111"), QStringLiteral("2021-03-06"), 30000, QStringLiteral("RECEIPT"));
        Exec(QStringLiteral(
                 "UPDATE DnlBanks SET SACC='C', SAllocate='SMITH01', SAccountDesc='Smith and Co', FUnlinkedAmt=0 "
                 "WHERE WRecordNo=?"),
             {id});
        Exec(QStringLiteral("INSERT INTO ObkOpenItem (WRecordNO,SCustCode,SAcc,WDocTypeDoc,DDocDate,DPymtDate,SDocNo,"
                            "FDocAmount,FLinkedAmt,FOutStanding,WTransType) VALUES (?,'SMITH01','C',10,'2021-02-01',"
                            "'2021-03-06',?,500,300,200,1)"),
             {id, QStringLiteral("INV-%1").arg(id)});
    }
    Model->Refresh();
    ASSERT_EQ(Model->DisplayText(Row(10), Col("FUnlinkedAmt")), QStringLiteral("0.00"));

    Edit(10, "SAcc", QStringLiteral("S"));
    Edit(11, "SALLOCATE", QStringLiteral("JONES01"));
    Model->Refresh();
    for (const int id : {10, 11}) {
        EXPECT_EQ(Model->DisplayText(Row(id), Col("FUnlinkedAmt")), QStringLiteral("300.00")) << id;
        EXPECT_EQ(Stored(id, QStringLiteral("FUnlinkedAmt")), QStringLiteral("300")) << id;
    }
    EXPECT_TRUE(Books.Rows(QStringLiteral("SELECT SDocNo FROM ObkOpenItem")).isEmpty());
    EXPECT_EQ(Stored(11, QStringLiteral("SACC,SAllocate,SAccountDesc")), QStringLiteral("C|JONES01|Jones"));
}

namespace {

// An edit the grid refuses, on a ledger row (1) or a customer row with a discount (2).
struct TRefusal {
    const char *Name;
    int RecordNo;
    const char *Field;
    QString Typed;
    QString Message;
};

class RefusedEdits : public BankGrid, public ::testing::WithParamInterface<TRefusal> {
protected:
    // Every cell of the row as a grid freshly read from the books shows it.
    QStringList FromTheBooks(int recordNo)
    {
        // A second model shares no cached rows with the first, so it shows what the books hold. It
        // uses the same layout, which makes the two lists line up cell by cell.
        TBankGridModel fresh(*C, DefaultGridColumns(mtnone));
        fresh.Refresh();
        QStringList cells;
        for (int r = 0; r < fresh.rowCount(); ++r)
            if (fresh.Row(r)->Rec.WRecordNo == recordNo)
                for (int c = 0; c < fresh.columnCount(); ++c)
                    cells << fresh.Columns()[size_t(c)].Title + QLatin1Char('=') + fresh.DisplayText(r, c);
        return cells;
    }
    QStringList OnScreen(int recordNo)
    {
        QStringList cells;
        // Puts the column title before the text, so a failed comparison names the cell that
        // differs.
        for (int c = 0; c < Model->columnCount(); ++c)
            cells << Model->Columns()[size_t(c)].Title + QLatin1Char('=') + Model->DisplayText(Row(recordNo), c);
        return cells;
    }
};

} // namespace

TEST_P(RefusedEdits, ShowTheMessageAndLeaveTheRowAsTheBooksHoldIt)
{
    Exec(QStringLiteral(
        "UPDATE DnlBanks SET SAllocate='4000', SAccountDesc='Bank charges', STaxAccount='1', FTaxAmount=-15, "
        "SReference='REF1', SDescription='Card purchase' WHERE WRecordNo=1"));
    Exec(QStringLiteral(
        "UPDATE DnlBanks SET SACC='C', SAllocate='SMITH01', SAccountDesc='Smith and Co', FDiscountAmount=5, "
        "SDiscTaxCode='1', FDiscTaxAmount=0.65 WHERE WRecordNo=2"));
    Model->Refresh();
    const TRefusal &p = GetParam();
    const QStringList before = OnScreen(p.RecordNo);
    const int writes = Model->Editor().RowWrites();

    Edit(p.RecordNo, p.Field, p.Typed);
    ASSERT_EQ(Broker->Messages.size(), 1);
    EXPECT_EQ(Broker->Messages[0].Text, p.Message);
    EXPECT_EQ(Model->Editor().RowWrites(), writes);
    EXPECT_EQ(OnScreen(p.RecordNo), FromTheBooks(p.RecordNo));
    EXPECT_EQ(OnScreen(p.RecordNo), before);

    // Pasted, the same.
    Model->Editor().PasteCell(Row(p.RecordNo), Col(p.Field), p.Typed);
    EXPECT_EQ(Broker->Messages.size(), 2);
    EXPECT_EQ(OnScreen(p.RecordNo), before);
}

// The reference has 28 characters against a width of 15 and the description 300 against 80. Text
// that is too long is refused whole and not cut to fit.
INSTANTIATE_TEST_SUITE_P(
    Cells, RefusedEdits,
    ::testing::Values(
        TRefusal{"UnknownAccount", 1, "SALLOCATE", QStringLiteral("9999"), TBankGridEditor::InvalidAccountText()},
        TRefusal{"UnknownTaxCode", 1, "STaxAccount", QStringLiteral("7"), TBankGridEditor::InvalidTaxText()},
        TRefusal{"NotAnAmount", 2, "FDiscountAmount", QStringLiteral("abc"), QStringLiteral("'abc' is not an amount")},
        TRefusal{"UnknownDiscountTaxCode", 2, "SDiscTaxCode", QStringLiteral("77"), TBankGridEditor::InvalidTaxText()},
        TRefusal{"ReferenceTooLong", 1, "SReference", QStringLiteral("REF-2021-03-0001-SMITH-AND-C"),
                 TextTooLongMessage(QStringLiteral("Reference"), 15)},
        TRefusal{"LedgerDescriptionTooLong", 1, "SDescription", QString(300, QLatin1Char('x')),
                 TextTooLongMessage(QStringLiteral("Ledger Description"), 80)}),
    [](const ::testing::TestParamInfo<TRefusal> &info) { return std::string(info.param.Name); });

TEST_F(BankGrid, TextsAreHeldToTheWidthsTheBooksDeclare)
{
    const std::pair<const char *, int> widths[] = {{"SReference", 15}, {"SDescription", 80}, {"SMemo", 80},
                                                   {"SAllocate", 10},  {"STaxAccount", 10},  {"SAccountDesc", 40},
                                                   {"SCostCode", 5},   {"SDiscTaxCode", 10}, {"SPayee", 50},
                                                   {"sacc", 1},        {"SAccountCode", 20}, {"FOriginAmt", 0}};
    for (const auto &[column, width] : widths)
        EXPECT_EQ(DnlBanksTextWidth(QString::fromLatin1(column)), width) << column;

    // A text that fits exactly is kept whole; a find and replace that would outgrow the column
    // is refused for that row only.
    Edit(1, "SDescription", QString(80, QLatin1Char('a')));
    EXPECT_EQ(Stored(1, QStringLiteral("length(SDescription)")), QStringLiteral("80"));
    EXPECT_EQ(ReplaceInLedgerDescriptions(*Model, QStringLiteral("a"), QStringLiteral("bb")), 0);
    EXPECT_EQ(Broker->Messages.size(), 1);
    EXPECT_EQ(Model->CellText(Row(1), Col("SDescription")), QString(80, QLatin1Char('a')));
    EXPECT_EQ(ReplaceInLedgerDescriptions(*Model, QStringLiteral("DEPOSIT"), QStringLiteral("Deposit")), 1);
}

TEST_F(BankGrid, TaxCodePickedFromTheLookupStaysWithItsTaxAmount)
{
    // Personal books keep their tax codes in the tax table only; the ledger accounts hold
    // another code of the tax type that is no tax code of these books.
    Exec(QStringLiteral("INSERT INTO TaxAccount (SAccountCode,SDescription,WTaxRate,DStartDate,DEndDate) VALUES "
                        "('01','VAT one',1500,'2018-04-01','2099-12-31')"));
    Exec(QStringLiteral("INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID) VALUES ('02','VAT ledger',4)"));
    TLookupList tax(*C, akVatPayRefund);
    tax.Open();
    const int picked = tax.FindCode(QStringLiteral("01"));
    ASSERT_GE(picked, 0);

    Edit(1, "SALLOCATE", QStringLiteral("4000"));
    // Counts the messages so far, so that picking the code and leaving the cell can be shown to
    // add none.
    const qsizetype told = Broker->Messages.size();
    Edit(1, "STaxAccount", tax.Key(picked));
    // Leaving the cell may look at its value again, and that second look must accept the code just
    // picked and keep its tax amount.
    Model->Editor().LeaveCell(Row(1), Col("STaxAccount"), Col("SReference"));
    EXPECT_EQ(Broker->Messages.size(), told) << Broker->Messages.back().Text.toStdString();
    EXPECT_EQ(Stored(1, QStringLiteral("STaxAccount,FTaxAmount")), QStringLiteral("01|-15"));
    Model->Refresh();
    EXPECT_EQ(Model->data(Model->index(Row(1), Col("STaxAccount"))).toString(), QStringLiteral("01"));

    Edit(1, "STaxAccount", QStringLiteral("02"));
    EXPECT_EQ(Broker->Messages.back().Text, TBankGridEditor::InvalidTaxText());
    // The refused code leaves both the earlier code and its tax amount in place, so the pair still
    // belongs together.
    EXPECT_EQ(Stored(1, QStringLiteral("STaxAccount,FTaxAmount")), QStringLiteral("01|-15"));
}
