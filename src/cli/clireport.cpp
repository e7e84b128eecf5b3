/*
 * Prints one report from the books to a PDF or an HTML file. The arguments are checked before the
 * books are opened, and a mistake there returns 2. The options saved in the books then serve as
 * defaults, the command line overrides them, ReadReport collects the data and TReportRenderer
 * turns it into the file. On the way the shared GlobalVars receive the chosen bank account and the
 * oldest date.
 */
#include "cli/clireport.h"

#include "cli/clibooks.h"

#include "core/errors.h"
#include "core/filesync.h"
#include "core/globals.h"
#include "report/reportdata.h"
#include "report/reportrender.h"
#include "store/fdatabase.h"
#include "workspace/commands.h"

#include <QFile>

namespace tillora {

namespace {

QString ReportNames()
{
    QStringList names;
    for (const TReportInfo &info : ReportInfos())
        names << QString::fromLatin1(info.Name);
    return names.join(QStringLiteral(", "));
}

// A failed save becomes an exception, so the caller does not go on to print its "wrote" line.
void WriteText(const QString &fileName, const QString &text)
{
    QString error;
    if (!SaveWholeFile(fileName, text.toUtf8(), error))
        throw TTilloraError(QStringLiteral("Could not write %1: %2").arg(fileName, error));
}

} // namespace

int ReportCommand(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    QStringList plain;
    if (!CliReadArguments(args,
                          CliBooksOptions()
                              + QStringList{QStringLiteral("--account"), QStringLiteral("--from"),
                                            QStringLiteral("--to"), QStringLiteral("--pdf"), QStringLiteral("--html")},
                          {QStringLiteral("--deposits-only"), QStringLiteral("--withdraws-only")}, opt, plain, ctx))
        return 2;
    const TReportInfo *info = plain.size() == 1 ? FindReport(plain.first()) : nullptr;
    if (!info) {
        ctx.Err << "report needs one report name: " << ReportNames() << "\n";
        return 2;
    }
    const QString pdf = opt.value(QStringLiteral("--pdf")), html = opt.value(QStringLiteral("--html"));
    // Equal answers mean that both files or neither were named; exactly one has to be given.
    if (pdf.isEmpty() == html.isEmpty()) {
        ctx.Err << "report needs --pdf FILE or --html FILE\n";
        return 2;
    }
    const bool hasFrom = opt.contains(QStringLiteral("--from")), hasTo = opt.contains(QStringLiteral("--to"));
    const QDate from = QDate::fromString(opt.value(QStringLiteral("--from")), Qt::ISODate);
    const QDate to = QDate::fromString(opt.value(QStringLiteral("--to")), Qt::ISODate);
    const bool cashFlow = info->Kind == TReportKind::CashFlow;
    // Cash flow takes a start date or none, and refuses --to; the other reports take both dates or
    // neither. The same day twice is a valid period, as only an end before the start is refused.
    if (cashFlow ? (hasTo || (hasFrom && !from.isValid()))
                 : (hasFrom != hasTo || (hasFrom && (!from.isValid() || !to.isValid() || to < from)))) {
        ctx.Err << (cashFlow ? "cashflow takes --from YYYY-MM-DD: its month starts the six months\n"
                             : "--from and --to go together, as YYYY-MM-DD, --to not before --from\n");
        return 2;
    }
    if (opt.contains(QStringLiteral("--deposits-only")) && opt.contains(QStringLiteral("--withdraws-only"))) {
        ctx.Err << "--deposits-only and --withdraws-only exclude each other\n";
        return 2;
    }
    return CliWithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        // Dates and amounts as the books' settings show them in the program.
        ApplyDisplaySettings(connector);
        QString account = opt.value(QStringLiteral("--account")).trimmed();
        // Without --account the main account in the books' settings is used; if that is empty too,
        // the bank lookup below is skipped.
        if (account.isEmpty())
            account = connector.ReadSetting(0, QStringLiteral("Main_AccountNbr")).trimmed();
        GlobalVars.CurrentBank = {};
        GlobalVars.CurrentBank.StatementAccount = account;
        if (!account.isEmpty())
            connector.LookupBankLedger(GlobalVars.CurrentBank);
        GlobalVars.OldestDate = connector.ReadDateSetting(0, QStringLiteral("date_oldest"), Today());

        // Without dates the report covers the period the dialogs last printed.
        TStatementOptions options = LoadStatementOptions(connector);
        if (hasFrom && !cashFlow) {
            options.From = from;
            options.To = to;
        }
        options.Account = account;
        options.ShowDeposits = !opt.contains(QStringLiteral("--withdraws-only"));
        options.ShowWithdraws = !opt.contains(QStringLiteral("--deposits-only"));
        TCashFlowOptions flow = LoadCashFlowOptions(connector);
        int year = flow.Year.toInt();
        int month = flow.Month;
        if (hasFrom && cashFlow) {
            year = from.year();
            // Months count from 0 here but from 1 in QDate: --from 2024-03-15 gives year 2024 and
            // month 2, and the day is dropped.
            month = from.month() - 1;
        }
        // A saved year that is empty or not a number converts to 0, and so becomes 2011 here.
        if (year < 1900)
            year = 2011;
        const TReportRenderer renderer(ReadReport(connector, info->Kind, options, year, month));
        if (!pdf.isEmpty())
            renderer.WritePdf(pdf);
        else
            WriteText(html, renderer.Html());
        // A report without transactions is still written and still returns 0; the message only
        // explains the empty pages.
        if (renderer.IsEmpty())
            ctx.Out << "There are no transactions in this period.\n";
        ctx.Out << "wrote " << (pdf.isEmpty() ? html : pdf) << "\n";
        return 0;
    });
}

} // namespace tillora
