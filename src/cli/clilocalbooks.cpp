/*
 * Carries out the commands that import a master file into local books and that list, add or remove
 * their accounts. Each command reads and checks its arguments first, returning 2 on a mistake, and
 * only then hands CliWithBooks a lambda that works on the opened books. Inside it LocalBooks
 * narrows the connector to TdmSage1, which has the master-file and account operations, and a null
 * result ends the command. Results go to ctx.Out and problems to ctx.Err.
 */
#include "cli/clilocalbooks.h"

#include "cli/clibooks.h"
#include "core/errors.h"
#include "store/fsage1database.h"

#include <QFileInfo>

namespace tillora {

const char *const CliLocalBooksUsage =
    "  masters import (--books FOLDER | --database PATH) --module N --kind ledger|customers|suppliers FILE\n"
    "  accounts list (--books FOLDER | --database PATH) --module N --kind G|C|S|T\n"
    "  accounts add (...) --kind G|C|S|T --name TEXT [--category TEXT] [--code CODE]\n"
    "  accounts remove (...) --kind G|C|S|T --code CODE\n"
    "    (N is 10 Sage One, 14 Xero or 15 stand-alone; FOLDER the company's folder)\n";

namespace {

const QString kKind = QStringLiteral("--kind");

// The result points at the caller's own connector, not a copy, so it must not be deleted or kept
// beyond the lambda. The type of the object decides, not the module number the user typed. The
// message for other books is written here, so a caller that gets null only has to return.
TdmSage1 *LocalBooks(TfdmdbBase &connector, TCliContext &ctx)
{
    auto *local = dynamic_cast<TdmSage1 *>(&connector);
    if (!local)
        ctx.Err << "These books keep no master files of their own: use --module 10, 14 or 15\n";
    return local;
}

// G, C, S or T as the connector's account kind; 0 with a message for anything else.
int AccountKindOption(const QMap<QString, QString> &opt, TCliContext &ctx)
{
    // A missing option reads as an empty string and falls through to the message. The 0 result can
    // mark an error only as long as no account kind has the value 0.
    const QString kind = opt.value(kKind).trimmed().toUpper();
    if (kind == QLatin1String("G"))
        return akLedger;
    if (kind == QLatin1String("C"))
        return akCustomer;
    if (kind == QLatin1String("S"))
        return akSupplier;
    if (kind == QLatin1String("T"))
        return akVatPayRefund;
    ctx.Err << "--kind takes G, C, S or T\n";
    return 0;
}

// Compares the number of plain arguments with what the command wants: 1 for the import, 0 for the
// account commands. plain.value(wanted) is the first one too many, so with wanted 0 and the
// arguments "a b" it names a. Too few can happen only where a file is wanted, hence the fixed text
// about FILE.
bool OnePlain(const QStringList &plain, int wanted, TCliContext &ctx)
{
    if (plain.size() == wanted)
        return true;
    ctx.Err << (plain.size() > wanted ? "Unexpected argument " + plain.value(wanted)
                                      : QStringLiteral("A FILE is needed"))
            << "\n";
    return false;
}

} // namespace

int MastersImport(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    QStringList plain;
    if (!CliReadArguments(args, CliBooksOptions() + QStringList{kKind}, {}, opt, plain, ctx)
        || !OnePlain(plain, 1, ctx))
        return 2;
    const QString kind = opt.value(kKind).trimmed().toLower();
    QString setting;
    // The ledger is list 0 here, while the account commands use akLedger for it, so the two
    // numbers must not be mixed.
    int list = 0;
    if (kind == QLatin1String("ledger")) {
        setting = QStringLiteral("MasterGlFile");
        list = 0;
    } else if (kind == QLatin1String("customers")) {
        setting = QStringLiteral("MasterCust");
        list = akCustomer;
    } else if (kind == QLatin1String("suppliers")) {
        setting = QStringLiteral("MasterSupp");
        list = akSupplier;
    } else {
        ctx.Err << "--kind takes ledger, customers or suppliers\n";
        return 2;
    }
    const QFileInfo source(plain.first());
    if (!source.isFile()) {
        ctx.Err << "No file " << plain.first() << "\n";
        return 2;
    }
    return CliWithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        TdmSage1 *books = LocalBooks(connector, ctx);
        if (!books)
            return 2;
        // The books keep their own copy, so a later reload reads the same file; a file that is
        // no master file of the kind is refused before anything is copied or changed.
        QString name;
        try {
            books->CheckMasterFile(source.absoluteFilePath(), list);
            name = books->CopyMasterFile(source.absoluteFilePath());
        } catch (const TImportError &e) {
            ctx.Err << "Error: " << e.Message() << "\n";
            return 1;
        }
        // The setting gets the name of the copy, not of the user's file. It is written before
        // ClearMasterList, which is given only the list number and no file name.
        books->WriteSetting(0, setting, name, QString());
        const QString table = list == akCustomer ? QStringLiteral("customers")
            : list == akSupplier                 ? QStringLiteral("suppliers")
                                                 : QStringLiteral("Account");
        // The table name is one of the three literals above, not text from the command line, so it
        // can be joined into the statement.
        const QString count = QStringLiteral("SELECT COUNT(*) FROM ") + table;
        const int before = books->QueryInteger(count);
        try {
            books->ClearMasterList(list);
        } catch (const TImportError &e) {
            ctx.Err << "Error: " << e.Message() << "\n";
            return 1;
        }
        // The net change in rows is reported as new: 120 ledger accounts before and 125 after
        // print "125 ledger accounts (5 new)".
        const int after = books->QueryInteger(count);
        const QString noun = list == akCustomer ? QStringLiteral("customers")
            : list == akSupplier                ? QStringLiteral("suppliers")
                                                : QStringLiteral("ledger accounts");
        ctx.Out << "imported " << source.fileName() << ": " << after << " " << noun << " (" << (after - before)
                << " new)\n";
        return 0;
    });
}

int AccountsList(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    QStringList plain;
    if (!CliReadArguments(args, CliBooksOptions() + QStringList{kKind}, {}, opt, plain, ctx)
        || !OnePlain(plain, 0, ctx))
        return 2;
    const int kind = AccountKindOption(opt, ctx);
    if (kind == 0)
        return 2;
    return CliWithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        TdmSage1 *books = LocalBooks(connector, ctx);
        if (!books)
            return 2;
        books->SortColumn = 0;
        TQueryPtr q = kind == akCustomer ? books->OpenCustomers()
            : kind == akSupplier         ? books->OpenSuppliers()
            : kind == akLedger           ? books->OpenGLAccounts(QString())
                                         : books->OpenTaxCodes();
        if (!q->IsOpen())
            q->Open();
        ctx.Out << (kind == akVatPayRefund ? "Code\tDescription\tRate %\n"
                        : kind == akLedger ? "Code\tDescription\tCategory\n"
                                           : "Code\tDescription\n");
        while (q->Next()) {
            ctx.Out << q->Value(0).toString().trimmed() << "\t" << q->Value(1).toString().trimmed();
            // Column 2 is read for tax codes and ledger accounts only, in step with the headings
            // above. The rate passes through whole cents, so 14 becomes 1400 and prints as 14.00.
            if (kind == akVatPayRefund)
                ctx.Out << "\t" << QString::number(AmountToCents(q->Value(2)) / 100.0, 'f', 2);
            else if (kind == akLedger)
                ctx.Out << "\t" << q->Value(2).toString().trimmed();
            ctx.Out << "\n";
        }
        return 0;
    });
}

int AccountsAdd(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    QStringList plain;
    if (!CliReadArguments(
            args,
            CliBooksOptions()
                + QStringList{kKind, QStringLiteral("--name"), QStringLiteral("--category"), QStringLiteral("--code")},
            {}, opt, plain, ctx)
        || !OnePlain(plain, 0, ctx))
        return 2;
    const int kind = AccountKindOption(opt, ctx);
    if (kind == 0)
        return 2;
    TAccRecord record;
    record.Description = opt.value(QStringLiteral("--name")).trimmed();
    // Trimming comes before the cut, so leading blanks do not use up the 80 characters; a category
    // of 90 characters keeps its first 80.
    record.Category = opt.value(QStringLiteral("--category")).trimmed().left(80);
    record.Code = opt.value(QStringLiteral("--code")).trimmed();
    if (record.Description.isEmpty()) {
        ctx.Err << "accounts add needs --name TEXT\n";
        return 2;
    }
    return CliWithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        TdmSage1 *books = LocalBooks(connector, ctx);
        if (!books)
            return 2;
        // The code is chosen before the row is written, so the output names the one stored.
        if (record.Code.isEmpty())
            record.Code = books->NextFreeCode(kind);
        books->AddAccount(kind, record);
        // The code is still empty here if NextFreeCode had none to give, and then the name is
        // printed alone.
        if (record.Code.isEmpty())
            ctx.Out << "added " << record.Description << "\n";
        else
            ctx.Out << "added " << record.Code << "\t" << record.Description << "\n";
        return 0;
    });
}

int AccountsRemove(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    QStringList plain;
    if (!CliReadArguments(args, CliBooksOptions() + QStringList{kKind, QStringLiteral("--code")}, {}, opt, plain, ctx)
        || !OnePlain(plain, 0, ctx))
        return 2;
    const int kind = AccountKindOption(opt, ctx);
    if (kind == 0)
        return 2;
    const QString code = opt.value(QStringLiteral("--code")).trimmed();
    if (code.isEmpty()) {
        ctx.Err << "accounts remove needs --code CODE\n";
        return 2;
    }
    return CliWithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        TdmSage1 *books = LocalBooks(connector, ctx);
        if (!books)
            return 2;
        QString description;
        // ValidateAccount also fills in the description. It has to run before the delete, because
        // the closing message shows the description of an account that is gone by then.
        if (!books->ValidateAccount(QStringLiteral("ACCOUNT"), kind, code, description)) {
            ctx.Err << "No account " << code << "\n";
            return 1;
        }
        books->DeleteAccount(kind, code);
        ctx.Out << "removed " << code << " " << description << "\n";
        return 0;
    });
}

} // namespace tillora
