// The ".lrf" report templates over any text: parsing ends with a template or a clear
// TTilloraError, and each section writes out over a few lines of a listing, the same each
// time. A difference aborts, so the fuzzer keeps the input.
//
// The input is the template file (a file of the same name in the "reports" folder replaces a
// shipped one, so it comes from outside).
#include "fuzzsupport.h"

#include "core/errors.h"
#include "report/reporttemplate.h"

#include <QDate>

#include <cstddef>
#include <cstdint>

namespace {

using namespace tillora;

TReportData Listing()
{
    TReportData d;
    d.Template = QStringLiteral("fuzz");
    d.Title = QStringLiteral("Transaction Listing");
    d.MoneyFields = {QStringLiteral("Deposit"), QStringLiteral("Withdrawal"), QStringLiteral("Balance"),
                     QStringLiteral("Amount")};
    const char *memos[] = {"POS PURCHASE <SHOP> & CO", "SALARY", "SALARY", "CAFÉ \"AU LAIT\""};
    qint64 balance = 100000;
    for (int i = 0; i < 4; ++i) {
        const qint64 amount = (i % 2 ? 1 : -1) * (1250 + i * 99);
        balance += amount;
        QVariantMap row;
        row.insert(QStringLiteral("DPostedDate"), QDate(2024, 3, 1 + i / 2));
        row.insert(QStringLiteral("SMemo"), QString::fromUtf8(memos[i]));
        row.insert(QStringLiteral("SReference"), QStringLiteral("REF%1").arg(i));
        row.insert(QStringLiteral("SACC"), i % 2 ? QStringLiteral("G") : QStringLiteral("S"));
        row.insert(QStringLiteral("SAllocate"), i < 2 ? QStringLiteral("4000") : QStringLiteral("1000"));
        row.insert(QStringLiteral("SAccountDesc"), QStringLiteral("Bank charges"));
        row.insert(QStringLiteral("SDescription"), QStringLiteral("Ledger %1").arg(i));
        row.insert(QStringLiteral("Amount"), amount);
        row.insert(QStringLiteral("Deposit"), amount > 0 ? amount : 0);
        row.insert(QStringLiteral("Withdrawal"), amount < 0 ? -amount : 0);
        row.insert(QStringLiteral("Balance"), balance);
        d.Rows.append(row);
    }
    d.Variables.insert(QStringLiteral("ReportTitle"), d.Title);
    d.Variables.insert(QStringLiteral("fdate"), QDate(2024, 3, 1));
    d.Variables.insert(QStringLiteral("tdate"), QDate(2024, 3, 31));
    d.Variables.insert(QStringLiteral("PrintedAt"), QStringLiteral("2024-04-01 10:00"));
    d.Variables.insert(QStringLiteral("OpenBalance"), qint64(100000));
    d.Variables.insert(QStringLiteral("ClosingBalance"), balance);
    d.Variables.insert(QStringLiteral("LineCount"), 4);
    return d;
}

QString Expand(const TReportTemplate &t, const TTemplateScope &scope)
{
    return ExpandSection(t.PageHeader, scope) + ExpandSection(t.Body, scope) + ExpandSection(t.Empty, scope)
        + ExpandSection(t.PageFooter, scope);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const TReportData listing = Listing();
    static const TReportData empty = [] {
        TReportData d = Listing();
        d.Rows.clear();
        return d;
    }();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const TReportTemplate t = TReportTemplate::Parse(QStringLiteral("fuzz"), text);
        for (const TReportData *d : {&listing, &empty}) {
            TTemplateScope scope;
            scope.Data = d;
            scope.Page = 2;
            scope.Pages = 3;
            scope.Chart = [](const QString &name) { return QStringLiteral("<img alt=\"%1\">").arg(name); };
            scope.RowMark = QStringLiteral("<!--row-->");
            const QString once = Expand(t, scope);
            if (Expand(t, scope) != once)
                fuzz::Differs("report", QStringLiteral("a template writes out differently the second time"));
        }
    } catch (const TTilloraError &) {
        // A clear refusal of the template.
    }
    return 0;
}
