/*
 * Turns the selected rows into the comma-separated lines of each package's import format and hands
 * them to a TExportOutput. Each writer creates its files, writes any header, then goes through the
 * rows in order, reporting every row with Step and counting each line written for a row. The
 * Pastel, SageOne and Xero writers also mark the rows they write, while the statement writer marks
 * none. Finishing and placing the files is left to the holder of `out`, as is discarding them when
 * a writer throws.
 */
#include "export/filewriters.h"

#include "core/errors.h"
#include "store/fdatabase.h"

#include <QHash>
#include <QLocale>

namespace tillora {

namespace {

// The C locale keeps the digits the same whatever the user's settings: 5 March 2024 gives
// 05/03/2024 here and 2024-03-05 from IsoDate.
QString DayMonthYear(const QDate &date) { return QLocale::c().toString(date, QStringLiteral("dd/MM/yyyy")); }
QString IsoDate(const QDate &date) { return QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd")); }

// "G" for a blank kind, as the books treat it.
QString PastelKindLetter(const QString &acc)
{
    // The letters cross over: C becomes D and S becomes C, so a converted letter must not be
    // converted again. The whole text is compared, and anything else gives G.
    if (acc == QLatin1String("C"))
        return QStringLiteral("D");
    if (acc == QLatin1String("S"))
        return QStringLiteral("C");
    return QStringLiteral("G");
}

QString SageOneType(const QString &acc)
{
    // The added G guarantees a first character: a blank kind becomes "G" and falls to Account,
    // while "C" becomes "CG" and still gives Customer.
    switch ((acc + QLatin1Char('G')).at(0).unicode()) {
    case 'C':
        return QStringLiteral("Customer");
    case 'S':
        return QStringLiteral("Supplier");
    case 'T':
        return QStringLiteral("Transfer");
    case 'V':
        return QStringLiteral("VAT");
    default:
        return QStringLiteral("Account");
    }
}

// The tax code's description from the package; asked once per code in a run.
class TTaxNames {
public:
    explicit TTaxNames(TfdmdbBase &connector) : FConnector(connector) {}
    QString Name(const QString &code)
    {
        // The iterator tells a code already asked from a new one even when its stored description
        // is empty, so unknown codes are not asked again either.
        const auto it = FNames.constFind(code);
        if (it != FNames.constEnd())
            return *it;
        QString description;
        if (!FConnector.ValidateAccount(QStringLiteral("ACCOUNT"), akVatPayRefund, code, description))
            description.clear();
        FNames.insert(code, description);
        return description;
    }

private:
    TfdmdbBase &FConnector;
    QHash<QString, QString> FNames;
};

} // namespace

QString PastelCaption() { return QStringLiteral("Exporting to Pastel Format"); }
QString TilloraCaption() { return QStringLiteral("Exporting to Tillora Format"); }
QString SageOneCaption() { return QStringLiteral("Exporting to SageOne Format"); }

QString PastelBlankAccountMessage()
{
    return QStringLiteral(
        "Error while Exporting to Pastel Format \r\nBlank and Empty Account Code cannot be imported\r\n "
        "Please Allocate an Account to all Transactions");
}

QString PastelDateOutOfYearMessage(const QDate &date)
{
    return QStringLiteral("Error while Exporting to Pastel Format \r\n\"") + DayMonthYear(date)
        + QStringLiteral("\" Date out of financial Year");
}

// Stops at the first ticked row without an account or outside the financial year. Lines written
// before that stay in the temporary files and their marks in `out`, so the caller must drop the
// whole run.
void WritePastel(const TWriterContext &ctx, const TExportRows &rows, TExportOutput &out)
{
    // Both files exist before the first row is read; the payment file has the blank before
    // ".csv", the receipt file none, as the package's import expects them.
    TExportFile &receipts = out.CreateFile(ctx.Target.FileName(QStringLiteral(" CBRept"), QStringLiteral(".csv")));
    // `receipts` stays valid although this call may grow the list of files, because TExportOutput
    // holds each file by pointer.
    TExportFile &payments = out.CreateFile(ctx.Target.FileName(QStringLiteral(" CBPymt"), QStringLiteral(" .csv")));
    const QString contra = Quoted(ctx.BankCode);
    int position = 0;
    for (const TExportRow &row : rows) {
        out.Step(++position);
        // Tested before the checks below, so a row not ticked for export cannot stop the run,
        // whatever its account or date.
        if (row.CanExport != 1)
            continue;
        if (row.Allocate.trimmed().isEmpty())
            throw TExportError(PastelBlankAccountMessage());
        TPeriodInfo period;
        const int periodNo = ctx.Connector.GetPeriodOfDate(period, row.PostedDate);
        if (periodNo <= 0)
            throw TExportError(PastelDateOutOfYearMessage(row.PostedDate));
        bool taxOk = false;
        // Text that is no number goes out as tax type 0: " 15 " gives 15, while a blank or "AB"
        // gives 0.
        const int taxType = row.TaxAccount.trimmed().toInt(&taxOk);
        // The sign is turned for this format, 5000 becoming -5000, as it is for the tax and
        // discount amounts. The same text fills the seventh and the last field.
        const QString amount = AmountText(-row.Amount);
        // Neither file has a header line, so a field is known only by its place among these 18; an
        // unused one must still be written.
        const QStringList values = {
            QString::number(periodNo),
            Quoted(DayMonthYear(row.PostedDate)),
            Quoted(PastelKindLetter(row.Acc)),
            Quoted(row.Allocate),
            Quoted(row.Reference),
            Quoted(row.Description),
            amount,
            Quoted(QString::number(taxOk ? taxType : 0)),
            AmountText(-row.TaxAmount),
            QStringLiteral("\"\""),
            Quoted(row.CostCode),
            contra,
            QStringLiteral("1"),
            QStringLiteral("1"),
            QStringLiteral("0"),
            ExportText(row.DiscTaxCode),
            AmountText(-row.DiscountAmount),
            amount,
        };
        (row.Deposit ? receipts : payments).WriteLine(values.join(QLatin1Char(',')));
        out.CountLine();
        out.Mark(row.RecordNo);
    }
}

// Takes every row, ticked and allocated or not, and marks none, so writing a statement leaves the
// rows free for a later package export.
void WriteStatementCsv(const TWriterContext &ctx, const TExportRows &rows, bool allocation, TExportOutput &out)
{
    TExportFile &file = out.CreateFile(ctx.Target.FileName(QString(), QStringLiteral(" .csv")));
    file.WriteLine(QStringLiteral("Tillora Statement"));
    file.WriteLine(QStringLiteral("Date format,\"yyyy-mm-dd\""));
    file.WriteLine(QStringLiteral("Bank Account Number,") + Quoted(ctx.StatementAccount));
    QString header = QStringLiteral("Date,Description,Amount,Balance");
    if (allocation)
        header += QStringLiteral(
            ",Alloc type,Alloc Account,Alloc Tax,Reference,Discount,Disc Tax,Cost Code,Transaction Number");
    file.WriteLine(header);
    auto text = [allocation](const QString &value) {
        return Quoted(allocation ? SpreadsheetText(ExportText(value)) : value);
    };
    // The balance runs on from the opening balance at ViewStart and includes each row before its
    // line is written: from 1000, rows of 250 and -400 show 1250 and 850. The rows must therefore
    // start there and come in statement order, with none left out.
    TCents balance = ctx.Connector.GetOpeningBalance(ctx.StatementAccount, ctx.ViewStart);
    int position = 0;
    for (const TExportRow &row : rows) {
        out.Step(++position);
        balance += row.Amount;
        QString line = IsoDate(row.PostedDate) + QLatin1Char(',') + text(row.Description) + QLatin1Char(',')
            + AmountText(row.Amount) + QLatin1Char(',') + AmountText(balance);
        // These eight fields match, in order, the eight names added to the header above; a change
        // to one list needs the same change to the other.
        if (allocation)
            line += QLatin1Char(',')
                + QStringList{text(row.Acc),
                              text(row.Allocate),
                              text(row.TaxAccount),
                              text(row.Reference),
                              AmountText(row.DiscountAmount),
                              text(row.DiscTaxCode),
                              text(row.CostCode),
                              text(row.TransId)}
                      .join(QLatin1Char(','));
        file.WriteLine(line);
        out.CountLine();
    }
}

// The rows the package can take: ticked for export and allocated to an account. Each one the
// writer puts in the file is counted and marked; the others are passed over without a word.
template <typename TWrite>
void WriteAllocatedRows(const TExportRows &rows, TExportOutput &out, TWrite write)
{
    int position = 0;
    for (const TExportRow &row : rows) {
        // Counts passed-over rows too, since Step reports the place in the selection: with 5 rows
        // and the third skipped, the steps run to 5 but only 4 lines are counted.
        out.Step(++position);
        if (row.CanExport != 1 || row.Allocate.trimmed().isEmpty())
            continue;
        // Counting and marking come after the write, so a row whose write throws is neither
        // counted nor marked.
        write(row);
        out.CountLine();
        out.Mark(row.RecordNo);
    }
}

void WriteSageOne(const TWriterContext &ctx, const TExportRows &rows, TExportOutput &out)
{
    TExportFile &file = out.CreateFile(ctx.Target.FileName(QString(), QStringLiteral(" .csv")));
    file.WriteLine(
        QStringLiteral("Date,Payee,Description,Type,Selection,Reference,VAT Type,VAT,Total,Reconciled,Comment,"
                       "Analysis Code 1,Analysis Code 2,Analysis Code 3"));
    TTaxNames taxNames(ctx.Connector);
    WriteAllocatedRows(rows, out, [&](const TExportRow &row) {
        // The 14 values follow the header's order. Amounts keep their sign, unlike in WritePastel,
        // and the account code goes into the last analysis column because Selection holds the
        // account's description.
        file.WriteLine(QStringList{IsoDate(row.PostedDate), Quoted(row.Payee), Quoted(row.Description),
                                   Quoted(SageOneType(row.Acc)), Quoted(row.AccountDesc), Quoted(row.Reference),
                                   Quoted(taxNames.Name(row.TaxAccount)), AmountText(row.TaxAmount),
                                   AmountText(row.Amount), QStringLiteral("\"true\""), Quoted(row.ExtraDescription),
                                   Quoted(row.CostCode), Quoted(row.ProjectCode), Quoted(row.Allocate)}
                           .join(QLatin1Char(',')));
    });
}

void WriteXero(const TWriterContext &ctx, const TExportRows &rows, TExportOutput &out)
{
    TExportFile &file = out.CreateFile(ctx.Target.FileName(QString(), QStringLiteral(" .csv")));
    file.WriteLine(QStringLiteral("*Date,*Amount,Payee,Description,Reference,Cheque Number,Account code*,"
                                  "Tax Rate (Display Name)*"));
    TTaxNames taxNames(ctx.Connector);
    WriteAllocatedRows(rows, out, [&](const TExportRow &row) {
        // An empty name means the code was not accepted or has no description; both go out as "No
        // VAT", so the rate column is never blank.
        QString rate = taxNames.Name(row.TaxAccount);
        if (rate.isEmpty())
            rate = QStringLiteral("No VAT");
        // The empty quoted value holds the place of Cheque Number; without it the account code and
        // rate would move one column to the left.
        file.WriteLine(QStringList{IsoDate(row.PostedDate), AmountText(row.Amount), Quoted(row.Payee),
                                   Quoted(row.Description), Quoted(row.Reference), QStringLiteral("\"\""),
                                   Quoted(row.Allocate), Quoted(rate)}
                           .join(QLatin1Char(',')));
    });
}

} // namespace tillora
