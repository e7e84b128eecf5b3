// What every statement load ends with. Readers follow their layouts to the letter, and a value
// that does not read becomes 1 January 1990 or 0.00 there; here such lines are named, a file
// whose dates or amounts mostly do not read is refused (it is not of the layout it was taken
// for), and the statement's opening and closing balances are worked out of the balance column in
// whichever order the bank listed the lines, then checked against the amounts.
#include "import/bnkstream.h"

#include "core/errors.h"

#include <cmath>

namespace tillora {

namespace {

using TCents = int64_t;

TCents Cents(long double value) { return TCents(std::llroundl(value * 100.0L)); }

QString CentsText(TCents cents)
{
    const TCents whole = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 100)
        .arg(whole % 100, 2, 10, QLatin1Char('0'));
}

// The form the dates of a layout take, for the message that refuses a file of another form.
QString DateForm(int32_t layout)
{
    switch (layout) {
    case 0:
    case 1:
    case 10:
    case 11:
    case 14:
    case 34:
    case 35:
    case 36:
    case 37:
        return QStringLiteral("YYYYMMDD");
    case 39:
        return QStringLiteral("YYMMDD");
    case 7:
        return QStringLiteral("YYYY-MM-DD");
    case 13:
    case 17:
    case 57:
        return QStringLiteral("DD/MM/YYYY");
    case 28:
    case 30:
        return QStringLiteral("DD Mon");
    case 45:
    case 49:
    case 50:
        return QStringLiteral("DD-Mon-YYYY");
    case 32:
    case 33:
    case 46:
    case 47:
    case 56:
        return QStringLiteral("spreadsheet dates");
    default:
        return QStringLiteral("a date such as 15 Mar 2021, 2021/03/15 or 15/03/2021");
    }
}

// "line 7" for the text formats, "transaction 7" (its place in the file) for the others.
QString LineName(const TBnkStrRecord &record, int ordinal)
{
    return record.SourceLine > 0 ? QStringLiteral("line %1").arg(record.SourceLine)
                                 : QStringLiteral("transaction %1").arg(ordinal + 1);
}

QString Capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

QString Shown(const TBnkStrRecord &record)
{
    const QString text = record.SourceText.isEmpty() ? record.Description.Text() : record.SourceText;
    return QStringLiteral("\"%1\"").arg(text.simplified().left(100));
}

// The warnings name this many lines each; a file with more says how many there were.
constexpr int kNamedLines = 50;

} // namespace

bool DateDidNotRead(const QDateTime &date)
{
    return !date.isValid() || date.date() == QDate(1990, 1, 1) || date.date() == QDate(1899, 12, 30);
}

void TBankStreamBase::CheckStatement()
{
    const int count = Records.Count();
    ProblemLines = 0;
    BalanceMismatch = false;
    if (count == 0)
        return;

    // Lines whose date or amount did not read.
    int badDates = 0, badAmounts = 0, firstBadDate = -1, firstBadAmount = -1;
    for (int i = 0; i < count; ++i) {
        TBnkStrRecord &r = Records.Item(i);
        QStringList why;
        if (!r.Problem.isEmpty())
            why.append(r.Problem);
        if (DateDidNotRead(r.TransDate)) {
            if (++badDates == 1)
                firstBadDate = i;
            why.append(
                QStringLiteral("its date did not read and would be stored as %1")
                    .arg(r.TransDate.isValid() ? r.TransDate.date().toString(Qt::ISODate) : QStringLiteral("no date")));
        }
        if (Cents(r.Amount) == 0 && Cents(r.Charges) == 0) {
            if (++badAmounts == 1)
                firstBadAmount = i;
            why.append(QStringLiteral("it has no amount (it would be stored as 0.00)"));
        }
        if (why.isEmpty())
            continue;
        r.Problem = why.join(QStringLiteral("; "));
        if (++ProblemLines <= kNamedLines)
            Warnings.append(QStringLiteral("%1 %2: %3.").arg(Capitalised(LineName(r, i)), Shown(r), r.Problem));
    }
    if (ProblemLines > kNamedLines)
        Warnings.append(QStringLiteral("%1 lines in all have a date or an amount that did not read; the first %2 are "
                                       "named above.")
                            .arg(ProblemLines)
                            .arg(kNamedLines));

    // A default is for an odd line. When most lines have one, the layout is not the file's.
    if (badDates * 2 > count) {
        const TBnkStrRecord &r = Records.Item(firstBadDate);
        throw TImportError(QStringLiteral("This file looks like layout %1, but its dates are not in the form %2: %3 of "
                                          "its %4 lines have a date that does not read (the first is %5 %6). Nothing "
                                          "was read from it.")
                               .arg(LayoutCode)
                               .arg(DateForm(LayoutCode))
                               .arg(badDates)
                               .arg(count)
                               .arg(LineName(r, firstBadDate), Shown(r)),
                           FileName, r.SourceLine);
    }
    if (badAmounts * 2 > count) {
        const TBnkStrRecord &r = Records.Item(firstBadAmount);
        throw TImportError(QStringLiteral("This file looks like layout %1, but its amounts are not where that layout "
                                          "has them: %2 of its %3 lines have no amount (the first is %4 %5). Nothing "
                                          "was read from it.")
                               .arg(LayoutCode)
                               .arg(badAmounts)
                               .arg(count)
                               .arg(LineName(r, firstBadAmount), Shown(r)),
                           FileName, r.SourceLine);
    }

    // A period widened to a date that did not read runs from the lines that did.
    if (badDates > 0 && (DateDidNotRead(StartDate) || DateDidNotRead(EndDate))) {
        QDateTime first, last;
        for (int i = 0; i < count; ++i) {
            const QDateTime &date = Records.Item(i).TransDate;
            if (DateDidNotRead(date))
                continue;
            if (!first.isValid() || date < first)
                first = date;
            if (!last.isValid() || date > last)
                last = date;
        }
        if (DateDidNotRead(StartDate))
            StartDate = first;
        if (DateDidNotRead(EndDate))
            EndDate = last;
    }

    // The balance column, where the file has one, tells the order of the lines and the
    // statement's balances: the balance of a line is the balance of the line before it in time
    // plus its movement (the amount, with or without the fee column, as banks differ).
    std::vector<int> withBalance;
    for (int i = 0; i < count; ++i)
        if (Records.Item(i).HasBalance)
            withBalance.push_back(i);
    const auto movement = [&](int i, int fee) {
        const TBnkStrRecord &r = Records.Item(i);
        return Cents(r.Amount) + fee * Cents(r.Charges);
    };
    TCents total[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i)
        for (int fee = -1; fee <= 1; ++fee)
            total[fee + 1] += movement(i, fee);

    if (withBalance.empty()) {
        // Balances the file states elsewhere (a header, a brought-forward line) must add up; a
        // file that states none leaves both at 0.
        const TCents stated = Cents(ClosingBalance) - Cents(OpeningBalance);
        const bool statesBalances = Cents(ClosingBalance) != 0 || Cents(OpeningBalance) != 0;
        if (statesBalances && stated != total[1] && stated != total[0] && stated != total[2]) {
            BalanceMismatch = true;
            Warnings.append(
                QStringLiteral("The statement's opening balance %1 and its lines (%2 in all) do not give "
                               "its closing balance %3.")
                    .arg(CentsText(Cents(OpeningBalance)), CentsText(total[1]), CentsText(Cents(ClosingBalance))));
        }
        return;
    }

    // Which way the lines run and whether the fee column moves the balance: whatever makes the
    // most neighbouring lines agree. A tie goes by the dates, then to oldest first, and to a fee
    // column that moves the balance with its sign (the banks' usual way).
    const auto balanceOf = [&](int i) { return Cents(Records.Item(i).Balance); };
    const auto agreeing = [&](bool newestFirst, int fee) {
        int n = 0;
        for (size_t k = 1; k < withBalance.size(); ++k) {
            const int earlier = newestFirst ? withBalance[k] : withBalance[k - 1];
            const int later = newestFirst ? withBalance[k - 1] : withBalance[k];
            // Lines without a balance between the two move it too.
            TCents moved = 0;
            for (int j = std::min(earlier, later) + 1; j < std::max(earlier, later); ++j)
                moved += movement(j, fee);
            n += balanceOf(later) - balanceOf(earlier) == moved + movement(later, fee) ? 1 : 0;
        }
        return n;
    };
    int best = -1, bestFee = 0;
    bool newestFirst = false;
    const bool datesDescend = Records.Item(0).TransDate > Records.Item(count - 1).TransDate;
    for (const bool descending : {datesDescend, !datesDescend})
        for (const int fee : {1, 0, -1}) {
            const int n = agreeing(descending, fee);
            if (n > best) {
                best = n;
                bestFee = fee;
                newestFirst = descending;
            }
        }

    // In time order: the opening is the first balance less its line and the lines before it,
    // the closing the last balance and the lines after it.
    std::vector<int> inTime(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        inTime[size_t(i)] = newestFirst ? count - 1 - i : i;
    TCents opening = 0, closing = 0, before = 0, after = 0;
    bool seen = false;
    TCents running = 0;
    int mismatches = 0;
    QString firstMismatch;
    for (const int i : inTime) {
        const TBnkStrRecord &r = Records.Item(i);
        const TCents moved = movement(i, bestFee);
        if (!r.HasBalance) {
            if (seen) {
                running += moved;
                after += moved;
            } else {
                before += moved;
            }
            continue;
        }
        if (!seen) {
            opening = balanceOf(i) - moved - before;
            seen = true;
        } else if (running + moved != balanceOf(i)) {
            if (++mismatches == 1)
                firstMismatch = QStringLiteral("%1 %2 shows %3, but the balance before it and its amount give %4")
                                    .arg(LineName(r, i), Shown(r), CentsText(balanceOf(i)), CentsText(running + moved));
        }
        running = balanceOf(i);
        closing = running;
        after = 0;
    }
    closing += after;
    OpeningBalance = static_cast<long double>(opening) / 100.0L;
    ClosingBalance = static_cast<long double>(closing) / 100.0L;
    if (mismatches > 0) {
        BalanceMismatch = true;
        Warnings.append(QStringLiteral("The balance column disagrees with the amounts at %1 of the file's lines: %2. "
                                       "The opening balance %3 and the closing balance %4 are taken from the balance "
                                       "column; check the statement against the bank's.")
                            .arg(mismatches)
                            .arg(firstMismatch, CentsText(opening), CentsText(closing)));
    }
}

} // namespace tillora
