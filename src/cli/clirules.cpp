/*
 * Works on the allocation rules and split templates of the books: moves them to and from a rule
 * file, deletes and tests them, runs them over stored bank lines, and splits a line into parts.
 * Each command reads its arguments first and returns 2 on a mistake, then does its work in a
 * lambda that CliWithBooks runs on the opened connector. A text, record or sum that does not fit
 * the books gives 1. Matching and storing are left to the workspace functions, and the code here
 * prepares their input and prints the outcome.
 */
#include "cli/clirules.h"

#include "cli/clibooks.h"
#include "core/errors.h"
#include "store/dbquery.h"
#include "store/fdatabase.h"
#include "workspace/bankgrid.h"
#include "workspace/evalstack.h"
#include "workspace/gridcolumns.h"
#include "workspace/rulefile.h"
#include "workspace/rulematch.h"
#include "workspace/rulestore.h"
#include "workspace/splits.h"

namespace tillora {

// The exit status named for rules test and the to-the-cent rule named for split are kept by
// RulesTest and SplitRecord, so text and code must change together.
const char *const CliRulesUsage =
    "  rules export (--books FOLDER | --module N --database PATH [--server HOST]) FILE\n"
    "                  write the rules and split templates to the rule file FILE\n"
    "  rules import (--books FOLDER | --module N --database PATH [--server HOST]) FILE\n"
    "                  read a rule file; a rule or template of the same kind and text is\n"
    "                  overwritten, so importing a file twice adds nothing\n"
    "  rules delete (--books FOLDER | --module N --database PATH [--server HOST])\n"
    "               --text RULE\n"
    "                  delete the rule or split template (with its lines) with that text\n"
    "  rules test (--books FOLDER | --module N --database PATH [--server HOST]) TEXT\n"
    "                  print the rule that would allocate the bank description TEXT, the\n"
    "                  allocation it gives and the terms it matched; exit status 1 when\n"
    "                  no rule matches\n"
    "  rules apply (--books FOLDER | --module N --database PATH [--server HOST])\n"
    "              [--account NUMBER]\n"
    "                  run the saved rules over the lines of the bank account (all accounts\n"
    "                  without --account) that have no account yet and were not exported,\n"
    "                  all in one transaction; prints how many lines they allocated\n"
    "  split (--books FOLDER | --module N --database PATH [--server HOST])\n"
    "        --record N --amounts A,B[,...]\n"
    "                  split the stored line N (or the split it belongs to) into parts of\n"
    "                  these amounts, which must add up to the bank amount to the cent\n";

namespace {

// The options and the one argument after them (a file or a text).
bool ReadWithArgument(const QStringList &args, QMap<QString, QString> &opt, QString &argument, TCliContext &ctx)
{
    // Options come as name and value, so pairs plus one argument make an odd count. "--books F
    // rules.txt" is 3: the last is the argument and the 2 before it go to CliReadOptions. An
    // option without a value would break this count.
    if (args.isEmpty() || (args.size() % 2) == 0) {
        ctx.Err << "Expected the books options and one argument\n";
        return false;
    }
    argument = args.last();
    return CliReadOptions(args.mid(0, args.size() - 1), CliBooksOptions(), opt, ctx);
}

QString KindName(int kind)
{
    return kind == RuleKindSplitTemplate ? QStringLiteral("template") : QStringLiteral("rule");
}

} // namespace

int RulesApply(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    if (!CliReadBooksAndAccount(args, opt, ctx))
        return 2;
    const QString account = opt.value(QStringLiteral("--account")).trimmed();
    return CliWithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        connector.BankAccount = account;
        // An empty account leaves the filter unset, so the lines of all accounts are taken. Filter
        // and order are set before Refresh, so that the model is filled with them in force when
        // ApplyRulesToView works on it.
        if (!account.isEmpty())
            connector.UserFilter = {QStringLiteral("SAccountCode=?"), {account}};
        connector.GridAscending = true;
        TBankGridModel model(connector, DefaultGridColumns(connector.ModuleType));
        model.Refresh();
        const int allocated = ApplyRulesToView(model);
        ctx.Out << allocated << " lines allocated by the rules\n";
        return 0;
    });
}

int RulesExport(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    QString path;
    if (!ReadWithArgument(args, opt, path, ctx))
        return 2;
    return CliWithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        ExportRuleFile(connector, path);
        ctx.Out << "wrote " << path << "\n";
        return 0;
    });
}

int RulesImport(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    QString path;
    if (!ReadWithArgument(args, opt, path, ctx))
        return 2;
    return CliWithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        const TRuleImportResult r = ImportRuleFile(connector, path);
        ctx.Out << r.Added << " added, " << r.Updated << " updated, " << r.Lines << " template lines, " << r.Skipped
                << " lines skipped\n";
        return 0;
    });
}

int RulesDelete(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    if (!CliReadOptions(args, CliBooksOptions() << QStringLiteral("--text"), opt, ctx))
        return 2;
    const QString text = opt.value(QStringLiteral("--text"));
    // Text of blanks alone is refused, but any other text is used as typed, outer blanks included,
    // when it is compared with SSearch.
    if (text.trimmed().isEmpty()) {
        ctx.Err << "rules delete needs --text RULE\n";
        return 2;
    }
    return CliWithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        // The text alone does not tell a rule from a split template, so the stored kind is read
        // first; DeleteRule needs it and the message names it.
        TQueryPtr q = connector.OpenQuery(
            QStringLiteral("SELECT WTypeID FROM ObkParams WHERE (WTypeID=2 OR WTypeID=5) AND SSearch=?"), {text});
        if (!q->First()) {
            ctx.Err << "No rule or template has the text " << text << "\n";
            return 1;
        }
        const int kind = q->Value(0).toInt();
        // The query is released before DeleteRule, so this result set is not held open during the
        // delete; kind was copied out of it above.
        q.reset();
        DeleteRule(connector, text, kind);
        ctx.Out << "Deleted " << KindName(kind) << ": " << text << "\n";
        return 0;
    });
}

int RulesTest(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    QString description;
    if (!ReadWithArgument(args, opt, description, ctx))
        return 2;
    return CliWithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        TEvalstack engine;
        LoadRules(engine, connector);
        QString ledger;
        // Both conditions must hold, as the matched rule is dereferenced just below. No match is
        // an answer rather than an error, so it goes to ctx.Out, with 1 as the status a script can
        // test.
        if (!engine.Match(description, &ledger) || !engine.LastMatched()) {
            ctx.Out << "No rule matches: " << description << "\n";
            return 1;
        }
        const TExpr &rule = *engine.LastMatched();
        const QString upper = description.toUpper();
        QStringList matched;
        // The search is case sensitive against the description in capitals, so the term SHELL is
        // listed for "Shell Garage", while a term in small letters would not be.
        for (const QString &term : rule.Terms)
            if (upper.contains(term))
                matched << QLatin1Char('"') + term + QLatin1Char('"');
        ctx.Out << "rule: " << rule.Text << "\n"
                << "kind: " << KindName(rule.Kind) << "\n"
                << "account: " << rule.Gcs << " " << rule.Account << "\n"
                << "tax: " << rule.TaxCode << "\n";
        if (rule.Kind != RuleKindSplitTemplate)
            ctx.Out << "ledger: " << ledger << "\n";
        ctx.Out << "matched: " << matched.join(QStringLiteral(", ")) << "\n";
        return 0;
    });
}

int SplitRecord(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    if (!CliReadOptions(args, CliBooksOptions() << QStringLiteral("--record") << QStringLiteral("--amounts"), opt, ctx))
        return 2;
    bool ok = false;
    const qlonglong record = opt.value(QStringLiteral("--record")).toLongLong(&ok);
    std::vector<TCents> amounts;
    // The comma separates the amounts, so the decimal sign has to be a point: "-60.00,-40.00"
    // gives -6000 and -4000 cents.
    for (const QString &text : opt.value(QStringLiteral("--amounts")).split(QLatin1Char(','))) {
        TCents cents = 0;
        if (!DecimalTextToCents(text, QLatin1Char('.'), cents)) {
            ctx.Err << "--amounts needs amounts like -60.00,-40.00; not " << text << "\n";
            return 2;
        }
        amounts.push_back(cents);
    }
    if (!ok || record <= 0) {
        ctx.Err << "split needs --record N (a record number of the books)\n";
        return 2;
    }
    return CliWithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        const std::optional<TSplitTransaction> split = ReadSplit(connector, record);
        if (!split) {
            ctx.Err << "No line has the record number " << record << "\n";
            return 1;
        }
        // Parts that exist keep their allocation; new ones start as the bank line's.
        std::vector<TSplitPart> parts;
        for (size_t i = 0; i < amounts.size(); ++i) {
            // With two stored parts and three amounts, the third part starts as a copy of the
            // first. With fewer amounts than parts, the surplus parts are left out of the new
            // list. Parts must hold at least one entry, because front() is read for each added
            // part.
            TSplitPart p = i < split->Parts.size() ? split->Parts[i] : split->Parts.front();
            p.Amount = amounts[i];
            parts.push_back(std::move(p));
        }
        // The check comes before ApplySplit, so a wrong sum changes no line. For a bank amount of
        // -100.00, -60.00 and -40.00 pass, while -60.00 and -39.99 are refused.
        if (!SplitComplete(*split, parts)) {
            ctx.Err << "The amounts add up to " << CentsToSqlText(SplitTotal(parts)) << ", the bank amount is "
                    << CentsToSqlText(split->TransactionAmount) << "\n";
            return 1;
        }
        ApplySplit(connector, *split, parts);
        // The number printed is the parent's, which can differ from --record when that named one
        // part of an existing split.
        ctx.Out << "Split record " << split->ParentRecordNo << " into " << parts.size() << " parts\n";
        return 0;
    });
}

} // namespace tillora
