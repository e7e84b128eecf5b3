#include "workspace/rulestore.h"

#include "core/broker.h"
#include "store/fdatabase.h"

namespace tillora {

// The order rows were stored in: SQLite numbers rows as they are inserted; Firebird has only
// the row's storage position, which is at least the same on every load.
QString RuleStoredOrder(const TfdmdbBase &connector)
{
    const QString driver = connector.Connection.driverName();
    if (driver == QLatin1String("QSQLITE"))
        return QStringLiteral(" ORDER BY rowid");
    if (driver == QLatin1String("QIBASE"))
        return QStringLiteral(" ORDER BY RDB$DB_KEY");
    return QString();
}

void LoadRules(TEvalstack &engine, TfdmdbBase &connector)
{
    engine.Clear();
    TQueryPtr q = connector.OpenQuery(
        QStringLiteral("SELECT SSearch, WTypeID, WValue, SACC, SAccount, STaxAccount, SApply FROM ObkParams WHERE "
                       "WTypeID=2 OR WTypeID=5")
        + RuleStoredOrder(connector));
    while (q->Next()) {
        TExpr &rule = engine.AddRule(q->Value(0).toString(), q->Value(1).toInt());
        rule.Value = q->Value(2).toInt();
        rule.Gcs = q->Value(3).toString();
        rule.Account = q->Value(4).toString();
        rule.TaxCode = q->Value(5).toString();
        rule.ApplyText = q->Value(6).toString();
    }
}

QString ConfirmRuleOverwriteText(const QString &ruleText)
{
    return QStringLiteral(
               "There is an Auto-allocation with same search criteria<br><b><font color=\"blue\">\"%1\"</font></b>"
               "<br>Do you want to override with the new options")
        .arg(HtmlEscape(ruleText));
}

} // namespace tillora
