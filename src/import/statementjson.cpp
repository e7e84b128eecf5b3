#include "import/statementjson.h"

#include "import/bnkstream.h"

#include <QLocale>

namespace tillora {

namespace {

QString JsonText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

// The amount as the double the books would store, in its shortest exact decimal form.
QString JsonNumber(long double value)
{
    return QString::number(static_cast<double>(value), 'g', QLocale::FloatingPointShortest);
}

QString JsonDate(const QDateTime &value)
{
    const QTime time = value.time();
    QString text = value.date().toString(Qt::ISODate);
    if (time != QTime(0, 0))
        text += u'T' + time.toString(QStringLiteral("HH:mm:ss"));
    return JsonText(text);
}

class TJsonObject {
public:
    explicit TJsonObject(QString indent) : FIndent(std::move(indent)) {}
    void Add(const char *key, const QString &json)
    {
        FText += FText.isEmpty() ? QStringLiteral("{\n") : QStringLiteral(",\n");
        FText += FIndent + QLatin1String("  \"") + QLatin1String(key) + QLatin1String("\": ") + json;
    }
    QString Text() const { return FText + u'\n' + FIndent + u'}'; }

private:
    QString FIndent;
    QString FText;
};

QString RecordJson(const TBnkStrRecord &r)
{
    TJsonObject o(QStringLiteral("    "));
    o.Add("AccountNo", JsonText(r.AccountNo));
    o.Add("TransId", JsonText(r.TransId));
    o.Add("BankId", r.BankId ? QStringLiteral("true") : QStringLiteral("false"));
    o.Add("DupOrdinal", QString::number(r.DupOrdinal));
    o.Add("Amount", JsonNumber(r.Amount));
    o.Add("Charges", JsonNumber(r.Charges));
    o.Add("Balance", JsonNumber(r.Balance));
    o.Add("TransDate", JsonDate(r.TransDate));
    o.Add("EffectiveDate", JsonDate(r.EffectiveDate));
    o.Add("Description", JsonText(r.Description));
    o.Add("ExtraText", JsonText(r.ExtraText));
    o.Add("TypeCode", QString::number(r.TypeCode));
    o.Add("TransType", QString::number(r.TransType));
    o.Add("AllocAccount", JsonText(r.AllocAccount));
    o.Add("AllocGcs", JsonText(r.AllocGcs));
    o.Add("AllocTax", JsonText(r.AllocTax));
    o.Add("Reference", JsonText(r.Reference));
    o.Add("DiscountAmount", JsonNumber(r.DiscountAmount));
    o.Add("DiscountTax", JsonText(r.DiscountTax));
    o.Add("CostCode", JsonText(r.CostCode));
    return o.Text();
}

} // namespace

QString StatementToJson(int32_t layout, const TBankStreamBase &reader)
{
    TJsonObject o(QString{});
    o.Add("layout", QString::number(layout));
    o.Add("account", JsonText(reader.AccountNumber()));
    o.Add("recognised", reader.IsRecognised() ? QStringLiteral("true") : QStringLiteral("false"));
    o.Add("openingBalance", JsonNumber(reader.OpeningBalance));
    o.Add("closingBalance", JsonNumber(reader.ClosingBalance));
    o.Add("startDate", JsonDate(reader.StartDate));
    o.Add("endDate", JsonDate(reader.EndDate));
    if (!reader.Warnings.isEmpty()) {
        QStringList warnings;
        for (const QString &warning : reader.Warnings)
            warnings.append(JsonText(warning));
        o.Add("warnings", QStringLiteral("[") + warnings.join(QStringLiteral(", ")) + QStringLiteral("]"));
    }
    QString records;
    for (int i = 0; i < reader.GetCount(); ++i)
        records += (i == 0 ? QStringLiteral("\n    ") : QStringLiteral(",\n    ")) + RecordJson(reader.GetRecord(i));
    o.Add("records", reader.GetCount() == 0 ? QStringLiteral("[]") : QStringLiteral("[") + records + QStringLiteral("\n  ]"));
    return o.Text() + u'\n';
}

} // namespace tillora
