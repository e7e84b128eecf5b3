/*
 * Writes cash-book rows to a tab-separated .iif file. Execute decides whether the cash book is
 * wanted, and WriteCashBook creates the file, writes three heading lines and then a three-line
 * group per exported row. Each line is collected in FLine by AddField and sent to FFile by
 * WriteLine, so a line must be finished before the next is begun.
 */
#include "export/qbstream.h"

#include <QFileInfo>
#include <QLocale>

namespace tillora {

QString TQBStream::TargetFileName() const
{
    const QFileInfo info(QBFileName);
    QString base = QBFileName;
    // Cuts the last suffix and its dot, so "books.csv" becomes "books", the start time and .iif.
    if (!info.suffix().isEmpty())
        base.chop(info.suffix().size() + 1);
    return UniqueExportFileName(base + QLocale::c().toString(Started, QStringLiteral(" yyyy-MM-dd HH mm ss")),
                                QStringLiteral(".iif"));
}

void TQBStream::Execute(TExportOutput &out)
{
    // Accounts in the set rule out the cash book even when both are chosen, and no file is
    // created.
    if (!ExportType.contains(tqbtaccounts) && ExportType.contains(tqbtcashbook))
        WriteCashBook(out);
}

void TQBStream::AddField(const QString &text)
{
    // The tab depends on text already being there, so a line must begin with a non-empty field or
    // its columns shift.
    if (!FLine.isEmpty())
        FLine += QLatin1Char('\t');
    FLine += ExportText(text);
}

void TQBStream::WriteLine()
{
    if (FFile && !FLine.isEmpty())
        FFile->WriteLine(FLine);
    FLine.clear();
}

void TQBStream::WriteCashBook(TExportOutput &out)
{
    if (!cbDataset || QBFileName.isEmpty())
        return;
    FLine.clear();
    FFile = &out.CreateFile(TargetFileName());
    // Resets FFile on every way out, exceptions included, as the file belongs to the output.
    const struct TGuard {
        TExportFile *&File;
        ~TGuard() { File = nullptr; }
    } guard{FFile};

    // The eleven columns here and in the next heading must keep the order of the fields in group.
    for (const QString &field :
         {QStringLiteral("!TRNS"), QStringLiteral("TRNSID"), QStringLiteral("TRNSTYPE"), QStringLiteral("DATE"),
          QStringLiteral("ACCNT"), QStringLiteral("NAME"), QStringLiteral("CLASS"), QStringLiteral("AMOUNT"),
          QStringLiteral("DOCNUM"), QStringLiteral("MEMO"), QStringLiteral("CLEAR")})
        AddField(field);
    WriteLine();
    for (const QString &field :
         {QStringLiteral("!SPL"), QStringLiteral("SPLID"), QStringLiteral("TRNSTYPE"), QStringLiteral("DATE"),
          QStringLiteral("ACCNT"), QStringLiteral("NAME"), QStringLiteral("CLASS"), QStringLiteral("AMOUNT"),
          QStringLiteral("DOCNUM"), QStringLiteral("MEMO"), QStringLiteral("CLEAR")})
        AddField(field);
    WriteLine();
    AddField(QStringLiteral("!ENDTRNS"));
    WriteLine();

    int position = 0;
    for (const TExportRow &row : *cbDataset) {
        out.Step(++position);
        // A line held back from export (any mark but 1) and a line that moved no money stay out.
        if (row.CanExport != 1 || row.Amount == 0)
            continue;
        const bool deposit = row.Amount > 0;
        const QString type = deposit ? QStringLiteral("DEPOSIT") : QStringLiteral("CHECK");
        const QString date = QLocale::c().toString(row.PostedDate, QStringLiteral("dd/MM/yyyy"));
        const auto group = [&](const QString &kind, const QString &account, const QString &name, TCents amount) {
            for (const QString &field : {kind, QString(), type, date, account, name, QString(), AmountText(amount),
                                         row.Reference, row.Description, QStringLiteral("Y")})
                AddField(field);
            WriteLine();
        };
        // The two amounts cancel out: -250.00 gives a CHECK with -250.00 on Checking and 250.00 on
        // Expenses.
        group(QStringLiteral("TRNS"), QStringLiteral("Checking"), QStringLiteral("NAME"), row.Amount);
        if (deposit)
            group(QStringLiteral("SPL"), QStringLiteral("Income"), QStringLiteral("Customer"), -row.Amount);
        else
            group(QStringLiteral("SPL"), QStringLiteral("Expenses"), QStringLiteral("Supplier"), -row.Amount);
        AddField(QStringLiteral("ENDTRNS"));
        WriteLine();
        out.CountLine();
        // The package posts every group it imports: a line in the file is marked, so a second
        // run cannot post it again.
        out.Mark(row.RecordNo);
    }
}

} // namespace tillora
