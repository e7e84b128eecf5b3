/*
 * Prints the stored statements of each bank account with the breaks between them, and makes the
 * exit status tell whether there was a break. The work runs as a callback of CliWithBooks, which
 * opens the books first and hands the callback's result back; wrong arguments end with 2 before
 * that.
 */
#include "cli/clicheck.h"

#include "cli/clibooks.h"

#include "workspace/continuity.h"

namespace tillora {

int CheckCommand(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    if (!CliReadBooksAndAccount(args, opt, ctx))
        return 2;
    return CliWithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        const std::vector<TAccountContinuity> accounts =
            ReadContinuity(connector, opt.value(QStringLiteral("--account")).trimmed());
        int breaks = 0;
        for (const TAccountContinuity &account : accounts) {
            ctx.Out << "Account " << account.Account << "\n";
            if (account.Statements.empty())
                ctx.Out << "  no statement stored\n";
            for (const TStoredStatement &s : account.Statements) {
                ctx.Out << "  statement " << ContinuityDate(s.From) << " - " << ContinuityDate(s.To) << "  opening "
                        << ContinuityAmount(s.Opening) << "  closing " << ContinuityAmount(s.Closing) << "  " << s.Lines
                        << " lines  batch " << s.Batch << "\n";
                if (!s.Warning.isEmpty())
                    ctx.Out << "    warned at import: " << s.Warning << "\n";
            }
            for (const TContinuityBreak &b : account.Breaks)
                ctx.Out << (b.Kind == TContinuityBreak::Gap ? "  gap: " : "  break: ") << b.Text << "\n";
            // Summed over the accounts: one account with 1 break and another with 2 print "3
            // breaks". The status 3 below is fixed and does not count them, so a single break
            // gives 3 as well.
            breaks += int(account.Breaks.size());
        }
        if (accounts.empty())
            ctx.Out << "No statement is stored in these books.\n";
        ctx.Out << (breaks == 0 ? QStringLiteral("No break between the statements.\n")
                                : QStringLiteral("%1 breaks between the statements.\n").arg(breaks));
        return breaks == 0 ? 0 : 3;
    });
}

} // namespace tillora
