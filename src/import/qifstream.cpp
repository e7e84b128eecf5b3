// QIF, the exchange format of personal finance programs and many banks' download pages. Only
// the money sections (bank, cash, card, other asset and liability accounts) carry bank lines;
// each is one statement. A QIF date carries no order of day and month, so the file's dates
// decide it together, and where none can, the user must.
#include "core/errors.h"
#include "import/stdstreams.h"
#include "import/textdecode.h"

#include <QHash>

namespace tillora {

namespace {

// One record of a section, from its first non-blank line up to the "^" that ends it. An empty
// Field means that no line of the record has been taken yet; ReadSections relies on this both to
// set Line and Text and to skip empty records.
struct TQifRecord {
    int Line = 0;
    QString Text;                // the record's first line, for the warnings
    QHash<QChar, QString> Field; // the first value of each letter
};

// A money section in file order. Account is the name from the last !Account block before the
// header, and is empty where none came before it.
struct TQifSection {
    QString Header;
    QString Account;
    std::vector<TQifRecord> Records;
};

// The parts of a QIF date, before the file's order of day and month is known.
struct TQifDate {
    // With Iso set, First is the month and Second the day. Otherwise they are the first two
    // numbers as written, and LoadFromFile settles which is the day. The numbers count only when
    // Read is true.
    bool Iso = false;
    int First = 0, Second = 0, Year = 0;
    bool Read = false;
};

// Compares without regard to case or repeated spaces, so "!Type:Oth  A" matches "!type:oth a".
// Records under a header that fails here are dropped by ReadSections, unless it opens an account
// block.
bool IsMoneySection(const QString &header)
{
    static const QStringList money = {QStringLiteral("!type:bank"), QStringLiteral("!type:cash"),
                                      QStringLiteral("!type:ccard"), QStringLiteral("!type:oth a"),
                                      QStringLiteral("!type:oth l")};
    return money.contains(header.simplified().toLower());
}

// Splits the text into exactly three numbers with two separators; anything else returns with Read
// false. The numbers are not checked against the calendar here, so 31/02/2021 reads and only
// becomes an invalid QDate later.
TQifDate ReadDate(QString text)
{
    // Spaces go first because they may pad a number: "3/ 5'21" becomes "3/5'21".
    text.remove(QLatin1Char(' '));
    TQifDate date;
    QList<int> parts;
    QList<QChar> separators;
    QString number;
    for (const QChar c : text) {
        if (c.isDigit()) {
            number += c;
            continue;
        }
        // A separator must follow a digit, so a leading or doubled one leaves the date unread, as
        // does a letter.
        if (number.isEmpty()
            || !(c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('\'')))
            return date;
        parts.append(number.toInt());
        separators.append(c);
        // Four digits in the first place mean the year leads: "2021-03-15" gives Year 2021, First
        // 3, Second 15, and has no part in deciding the file's order.
        if (parts.size() == 1 && number.size() == 4)
            date.Iso = true;
        number.clear();
    }
    // The third number is still in `number`, as no separator closed it. A trailing separator
    // leaves it empty, and a fourth number makes parts too long.
    if (number.isEmpty() || parts.size() != 2)
        return date;
    const int last = number.toInt();
    if (date.Iso) {
        date.Year = parts[0];
        date.First = parts[1];
        date.Second = last;
    } else {
        date.First = parts[0];
        date.Second = parts[1];
        date.Year = last;
        // "15.03.98" gives 1998 and "15.03.21" gives 2021, while "3/15'98" gives 2098. Longer
        // years are kept as written.
        if (number.size() <= 2) {
            // Two-digit years: the apostrophe is the form for 2000 and later.
            if (separators[1] == QLatin1Char('\''))
                date.Year = 2000 + last;
            else
                date.Year = last >= 70 ? 1900 + last : 2000 + last;
        }
    }
    date.Read = true;
    return date;
}

// QIF amounts: "1,234.56" groups thousands, "1.234,56" and "12,34" have decimal commas.
bool AmountCents(QString text, int64_t *cents, QString *fault)
{
    // The sign is taken off before the separators are judged and put back on the cents at the end,
    // so DecimalTextCents gets the text without it.
    text.remove(QLatin1Char(' '));
    bool negative = false;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text.remove(0, 1);
    }
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.')), comma = text.lastIndexOf(QLatin1Char(','));
    QChar decimal = QLatin1Char('.');
    // The later of the two separators marks the decimals. A comma without any full stop does so
    // only with at most two digits after it: "12,34" is 12.34, but "1,234" is 1234.
    if (comma > dot && (dot >= 0 || text.size() - comma - 1 <= 2))
        decimal = QLatin1Char(',');
    const QChar group = decimal == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
    text.remove(group);
    if (!DecimalTextCents(text, decimal, cents, fault))
        return false;
    if (negative)
        *cents = -*cents;
    return true;
}

// Walks the lines once, gathering fields into one record and handing it on at "^", at the next "!"
// header or at the end of the lines. The account name outlives its block, so several money
// sections after one !Account block all carry it.
std::vector<TQifSection> ReadSections(const QStringList &lines)
{
    std::vector<TQifSection> sections;
    bool inMoney = false, inAccount = false;
    QString account;
    TQifRecord record;
    // Where the record goes depends on the block being read: in an account block only its N is
    // kept, in a money section the record is stored, and elsewhere it is dropped. inMoney is set
    // together with a new section, so sections.back() exists here.
    const auto endRecord = [&] {
        if (!record.Field.isEmpty()) {
            if (inAccount) {
                if (record.Field.contains(QLatin1Char('N')))
                    account = record.Field.value(QLatin1Char('N')).trimmed();
            } else if (inMoney) {
                sections.back().Records.push_back(record);
            }
        }
        record = TQifRecord();
    };
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString &line = lines.at(n);
        if (line.trimmed().isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('!'))) {
            // Must run before the flags change, or a record without its "^" would be filed under
            // the new header.
            endRecord();
            const QString header = line.trimmed();
            inAccount = header.compare(QLatin1String("!Account"), Qt::CaseInsensitive) == 0;
            inMoney = IsMoneySection(header);
            if (inMoney) {
                sections.emplace_back();
                sections.back().Header = header;
                sections.back().Account = account;
            }
            continue;
        }
        if (line.startsWith(QLatin1Char('^'))) {
            endRecord();
            continue;
        }
        if (record.Field.isEmpty()) {
            // Counted from 1, which lets LoadFromFile use 0 for "no such line".
            record.Line = int(n + 1);
            record.Text = line.trimmed();
        }
        // The first value of a letter counts: an N or D inside a split block is the split's.
        if (!record.Field.contains(line.at(0)))
            record.Field.insert(line.at(0), line.mid(1));
    }
    // The last record may lack its "^".
    endRecord();
    return sections;
}

} // namespace

// Works in two passes over the sections: the first settles the order of day and month for the
// whole file, the second builds the statements with it. The exceptions thrown here come before
// Publish, so a refused file publishes no statements.
bool TQifStream::LoadFromFile(const QString &fileName, QIODevice *stream)
{
    FileName = fileName;
    Warnings.clear();
    const QString text = DecodeText(ReadStatementBytes(fileName, stream), EncodingWindows1252);
    const std::vector<TQifSection> sections = ReadSections(StatementLines(text));
    if (sections.empty())
        throw TImportError(QStringLiteral("This QIF file holds no bank, cash, card or other account section "
                                          "(!Type:Bank, !Type:Cash, !Type:CCard, !Type:Oth A, !Type:Oth L). "
                                          "Nothing was read from it."),
                           fileName);

    // The order of day and month is the file's: one date past 12 in either place decides it.
    int dayFirstLine = 0, monthFirstLine = 0, undecidedLine = 0;
    for (const TQifSection &section : sections)
        for (const TQifRecord &record : section.Records) {
            // A date that does not read has no say in the order; it does not stop the file.
            const TQifDate date = ReadDate(record.Field.value(QLatin1Char('D')));
            if (!date.Read || date.Iso)
                continue;
            if (date.First > 12 && !dayFirstLine)
                dayFirstLine = record.Line;
            else if (date.Second > 12 && !monthFirstLine)
                monthFirstLine = record.Line;
            else if (date.First <= 12 && date.Second <= 12 && !undecidedLine)
                undecidedLine = record.Line;
        }
    if (dayFirstLine && monthFirstLine)
        throw TImportError(QStringLiteral("The dates of this QIF file contradict each other: line %1 writes the day "
                                          "first, line %2 the month first. Nothing was read from it.")
                               .arg(dayFirstLine)
                               .arg(monthFirstLine),
                           fileName, monthFirstLine);
    // Stays false when nothing decides the order, which does no harm where the dates are
    // year-first or unread.
    bool dayFirst = dayFirstLine != 0;
    if (!dayFirstLine && !monthFirstLine && undecidedLine) {
        if (WantedDateOrder == TDateOrder::Undecided)
            throw TDateOrderError(QStringLiteral("The dates of this QIF file read as day/month and as month/day alike "
                                                 "(none is past the 12th; the first is on line %1). Name the order "
                                                 "of its dates: day/month (dmy) or month/day (mdy).")
                                      .arg(undecidedLine),
                                  fileName, undecidedLine);
        // The caller's order is used only when the file leaves the question open; otherwise the
        // file's own dates win and a differing wish gets a warning.
        dayFirst = WantedDateOrder == TDateOrder::DayMonth;
    } else if (WantedDateOrder != TDateOrder::Undecided && (dayFirstLine || monthFirstLine)
               && dayFirst != (WantedDateOrder == TDateOrder::DayMonth)) {
        Warnings.append(QStringLiteral("The file's own dates are %1 (line %2), so they were read so and not in the "
                                       "order named.")
                            .arg(dayFirst ? QStringLiteral("day/month") : QStringLiteral("month/day"))
                            .arg(dayFirst ? dayFirstLine : monthFirstLine));
    }

    std::vector<TStdStatement> statements;
    for (size_t k = 0; k < sections.size(); ++k) {
        const TQifSection &section = sections[k];
        TStdStatement statement;
        statement.Account = section.Account;
        statement.Name = QStringLiteral("section %1 (%2)").arg(k + 1).arg(section.Header);
        for (size_t i = 0; i < section.Records.size(); ++i) {
            const TQifRecord &record = section.Records[i];
            // U stands in only where the record has no T at all; an empty T is still taken as the
            // amount.
            const QString amountText =
                record.Field.value(QLatin1Char('T'), record.Field.value(QLatin1Char('U'))).trimmed();
            int64_t cents = 0;
            QString fault;
            const bool amountRead = AmountCents(amountText, &cents, &fault);
            const QString payee = record.Field.value(QLatin1Char('P')).trimmed();
            const QString category = record.Field.value(QLatin1Char('L')).trimmed();
            // Programs that write QIF open an account with a line that gives its balance.
            if (i == 0 && payee == QLatin1String("Opening Balance") && category.startsWith(QLatin1Char('['))
                && category.endsWith(QLatin1Char(']')) && amountRead) {
                // The balance becomes the statement's opening and the record yields no line, so
                // the amount is not counted as a transaction too. If its amount does not read, it
                // goes on as an ordinary line with a Problem.
                statement.HasOpening = true;
                statement.Opening = cents;
                continue;
            }
            TStdLine line;
            line.SourceLine = record.Line;
            line.SourceText = record.Text;
            // An unreadable amount keeps its line, with 0 cents and the reason in Problem, instead
            // of dropping it.
            line.Cents = amountRead ? cents : 0;
            if (!amountRead)
                line.Problem = QStringLiteral("its amount does not read: %1").arg(fault);
            const QString dateText = record.Field.value(QLatin1Char('D')).trimmed();
            const TQifDate date = ReadDate(dateText);
            // With dayFirst, "05/03/2021" is 5 March; without it, 3 May. An unread date leaves
            // line.Date invalid.
            if (date.Read)
                line.Date = date.Iso ? QDate(date.Year, date.First, date.Second)
                    : dayFirst       ? QDate(date.Year, date.Second, date.First)
                                     : QDate(date.Year, date.First, date.Second);
            // A date that does not read is named by the line check, with the record's first line.
            line.EffectiveDate = line.Date;
            line.BankId = record.Field.value(QLatin1Char('N')).trimmed();
            const QString memo = record.Field.value(QLatin1Char('M')).trimmed();
            // Joins payee and memo with a space when both are present, and otherwise takes the one
            // that is not empty.
            line.Description = payee.isEmpty() ? memo : memo.isEmpty() ? payee : payee + QLatin1Char(' ') + memo;
            statement.Lines.push_back(std::move(line));
        }
        statements.push_back(std::move(statement));
    }
    Publish(statements, false);
    return true;
}

} // namespace tillora
