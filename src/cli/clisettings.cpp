/*
 * Runs the commands that list, link and unlink statement accounts and that read or write one
 * setting of a set of books. Each command first sorts its words into options and plain arguments
 * and checks them, returning 2 on a usage error before CliWithBooks is called. The rest of the
 * work sits in a lambda that CliWithBooks supplies with a connector. That lambda writes results to
 * ctx.Out and complaints to ctx.Err, and returns 0 when the work was done or 1 when it was not.
 */
#include "cli/clisettings.h"

#include "cli/clibooks.h"
#include "core/broker.h"
#include "core/errors.h"
#include "workspace/settings.h"

#include <cstdio>

namespace tillora {

namespace {

const QString kAccount = QStringLiteral("--account");
const QString kCashBook = QStringLiteral("--cashbook");
const QString kDeposits = QStringLiteral("--deposits");
const QString kWithdrawals = QStringLiteral("--withdrawals");

// For commands that take options only. Of several stray words, just the first is named.
bool NoPlainArguments(const QStringList &plain, TCliContext &ctx)
{
    if (plain.isEmpty())
        return true;
    ctx.Err << "Unexpected argument " << plain.first() << "\n";
    return false;
}

// The kinds the command line offers, as the Bank Accounts page's pick list does.
bool KindOption(const QMap<QString, QString> &opt, const QString &name, QString &kind, TCliContext &ctx)
{
    // An option left out gives an empty kind, which passes the test below, so callers must expect
    // it. Blanks and case are evened out first: " g " becomes "G" and is accepted, while "GC" is
    // refused.
    kind = opt.value(name).trimmed().toUpper();
    if (kind.isEmpty() || kind == QLatin1String("G") || kind == QLatin1String("C") || kind == QLatin1String("S"))
        return true;
    ctx.Err << name << " takes G, C or S\n";
    return false;
}

} // namespace

int BanksList(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    QStringList plain;
    // The order around || matters: the plain arguments are looked at only once CliReadArguments
    // has succeeded.
    if (!CliReadArguments(args, CliBooksOptions(), {}, opt, plain, ctx) || !NoPlainArguments(plain, ctx))
        return 2;
    return CliWithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        ctx.Out << "Statement account\tCash book\tDescription\tWithdrawals\tDeposits\n";
        for (const TBankMapping &m : LoadBankMappings(connector))
            ctx.Out << m.StatementAccount << "\t" << m.LedgerCode << "\t" << m.LedgerDescription << "\t"
                    << m.WithdrawalKind << "\t" << m.DepositKind << "\n";
        return 0;
    });
}

int BanksLink(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    QStringList plain;
    if (!CliReadArguments(args, CliBooksOptions() + QStringList{kAccount, kCashBook, kDeposits, kWithdrawals}, {}, opt,
                          plain, ctx)
        || !NoPlainArguments(plain, ctx))
        return 2;
    // Trimming comes before the test below, so a value made of blanks counts as missing.
    const QString account = opt.value(kAccount).trimmed();
    const QString cashBook = opt.value(kCashBook).trimmed();
    if (account.isEmpty() || cashBook.isEmpty()) {
        ctx.Err << "banks link needs --account STATEMENT and --cashbook CODE\n";
        return 2;
    }
    QString deposits, withdrawals;
    if (!KindOption(opt, kDeposits, deposits, ctx) || !KindOption(opt, kWithdrawals, withdrawals, ctx))
        return 2;
    return CliWithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        try {
            // Withdrawals go before deposits here, the reverse of the checks above, and since both
            // are strings a swap would still compile. The confirmation is built from the returned
            // mapping, not from the options typed.
            const TBankMapping m = LinkBankAccount(connector, account, cashBook, withdrawals, deposits);
            ctx.Out << "Linked " << m.StatementAccount << " to " << m.LedgerCode;
            if (!m.LedgerDescription.isEmpty())
                ctx.Out << " " << m.LedgerDescription;
            ctx.Out << " (withdrawals " << m.WithdrawalKind << ", deposits " << m.DepositKind << ")\n";
            return 0;
        } catch (const TConfigError &e) {
            ctx.Err << e.Message() << "\n";
            return 1;
        }
    });
}

int BanksUnlink(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    QStringList plain;
    if (!CliReadArguments(args, CliBooksOptions() + QStringList{kAccount}, {}, opt, plain, ctx)
        || !NoPlainArguments(plain, ctx))
        return 2;
    const QString account = opt.value(kAccount).trimmed();
    if (account.isEmpty()) {
        ctx.Err << "banks unlink needs --account STATEMENT\n";
        return 2;
    }
    return CliWithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        // Any answer but mrYes leaves the mapping alone and returns 1, so a script can tell a kept
        // link from a removed one, which returns 0.
        if (AskYesNo(RemoveMappingQuestion(account), mkConfirmation) != mrYes) {
            ctx.Out << "Kept " << account << "\n";
            return 1;
        }
        const TMappingDeleteResult result = DeleteBankMapping(connector, account);
        // A refused delete arrives as an outcome with its message, not as the TConfigError that
        // linking has to catch.
        if (result.Outcome != TMappingDelete::Deleted) {
            ctx.Err << result.Message << "\n";
            return 1;
        }
        ctx.Out << "Removed " << account << "\n";
        return 0;
    });
}

int SettingsGet(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    QStringList plain;
    if (!CliReadArguments(args, CliBooksOptions(), {}, opt, plain, ctx))
        return 2;
    if (plain.size() != 1) {
        ctx.Err << "settings get takes one setting name\n";
        return 2;
    }
    // Checked before the books are opened, so a misspelt name is answered with the list of valid
    // ones whatever state the books are in.
    if (!IsBookSetting(plain.first())) {
        ctx.Err << plain.first() << " is not a setting of the settings window; the settings are: "
                << BookSettingNames().join(QStringLiteral(", ")) << "\n";
        return 2;
    }
    return CliWithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        ctx.Out << ReadBookSetting(connector, plain.first()) << "\n";
        return 0;
    });
}

int SettingsSet(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    QStringList plain;
    if (!CliReadArguments(args, CliBooksOptions(), {}, opt, plain, ctx))
        return 2;
    // A single word has to pass here, because a secret setting takes its value from elsewhere; for
    // other settings the missing value is caught further down.
    if (plain.isEmpty() || plain.size() > 2) {
        ctx.Err << "settings set takes a setting name and its value\n";
        return 2;
    }
    const QString name = plain.first();
    if (!IsBookSetting(name)) {
        ctx.Err << name << " is not a setting of the settings window; the settings are: "
                << BookSettingNames().join(QStringLiteral(", ")) << "\n";
        return 2;
    }
    QString value;
    if (IsSecretBookSetting(name)) {
        // Other users can read a command line; a password comes only on standard input.
        if (plain.size() == 2) {
            ctx.Err << name << " is read from standard input, never from the command line\n";
            return 2;
        }
        // readLine drops the line end but keeps blanks, so spaces around a password are part of
        // it.
        QTextStream in(stdin);
        value = in.readLine();
    } else if (plain.size() == 2) {
        // The branch goes by the number of words and not by their text, so an empty second word
        // still counts as a value.
        value = plain.at(1);
    } else {
        ctx.Err << "settings set " << name << " needs a value\n";
        return 2;
    }
    return CliWithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        try {
            // Only the write is guarded: a value refused with TConfigError ends here with 1,
            // before anything is printed as set.
            WriteBookSetting(connector, name, value);
        } catch (const TConfigError &e) {
            ctx.Err << e.Message() << "\n";
            return 1;
        }
        ctx.Out << name << " = " << ReadBookSetting(connector, name) << "\n";
        return 0;
    });
}

} // namespace tillora
