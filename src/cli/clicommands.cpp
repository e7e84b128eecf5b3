/*
 * Reads the command line of tillora-cli, finds the handler in a two-level table and returns its
 * exit code. RunCli installs the console broker before it calls a handler, so a question asked
 * deeper down meets the --yes or --no answer or the terminal. Handlers that work on books check
 * their own options first and pass a callback to WithBooks, which loads the configuration, sets
 * the package in the shared GlobalVars and runs the callback while the connection is open. Results
 * go to ctx.Out and messages to ctx.Err; a usage error gives 2, failed work mostly 1.
 */
#include "cli/clicommands.h"
#include "cli/clicheck.h"
#include "cli/clireport.h"

#include "cli/cliarchive.h"
#include "cli/clibooks.h"
#include "cli/clisettings.h"
#include "cli/clilocalbooks.h"
#include "cli/cliupdate.h"
#include "cli/clirules.h"

#include "core/broker.h"
#include "core/companylist.h"
#include "core/config.h"
#include "core/consolebroker.h"
#include "core/globals.h"
#include "core/logins.h"
#include "core/version.h"
#include "export/exportflow.h"
#include "import/bnkstream.h"
#include "import/detect.h"
#include "import/statementjson.h"
#include "import/textdecode.h"
#include "import/uimporter.h"
#include "store/dmmaindb.h"
#include "store/fbcreate.h"
#include "store/localcompany.h"
#include "workspace/rulestore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <QMap>

#include <functional>
#include <map>

#ifdef TILLORA_TEST_HOOKS
#include <csignal>
#endif

namespace tillora {

namespace {

// Printed by --help and also after a missing or unknown command or global option. Only --help adds
// the archive, rules and local-books texts, so a command described just there does not show up
// after a mistyped one.
const char *const kUsage = "Usage: tillora-cli [--yes | --no] COMMAND [ARGUMENTS]\n"
                           "       tillora-cli --version\n"
                           "\n"
                           "Options:\n"
                           "  --yes, --no     answer every question of the command with Yes or No\n"
                           "                  (without them questions are asked at the terminal, or refused\n"
                           "                  when there is none)\n"
                           "  --version       print the program version\n"
                           "  --help          print this text\n"
                           "\n"
                           "Commands:\n"
                           "  config show     load bostand.cfg from the program data folder (creating it when\n"
                           "                  missing), save it, and print its path and content\n"
                           "  upgrade --module N (--database PATH | --books FOLDER) [--server HOST]\n"
                           "                  open the books of package N (creating a missing local Firebird\n"
                           "                  file), bring them to the current shape and print their version;\n"
                           "                  personal books (--module 0) take --books FOLDER and live in\n"
                           "                  FOLDER/obbnkdnl.dat, created when missing\n"
                           "  books list [--module N]\n"
                           "                  list the companies of a package (default: the chosen package)\n"
                           "  books add --module N --name NAME (--books FOLDER | --database PATH) [--server HOST]\n"
                           "                  add a company: personal books (0) in FOLDER, Firebird books at PATH\n"
                           "  books remove --module N --name NAME [--delete-data yes]\n"
                           "  books select --module N --name NAME [--auto-open yes|no]\n"
                           "                  make NAME the company the program opens, and N the chosen package;\n"
                           "                  with --auto-open yes the program opens it without asking\n"
                           "  detect FILE     print the statement layout code of FILE (60: not a known layout)\n"
                           "  rules add (--books FOLDER | --module N --database PATH [--server HOST])\n"
                           "            --text RULE --gcs G|C|S --account CODE [--tax CODE] [--apply TEXT]\n"
                           "                  save an auto-allocation rule (asks before replacing one with the\n"
                           "                  same text)\n"
                           "  rules list (--books FOLDER | --module N --database PATH [--server HOST])\n"
                           "                  print the rules and split templates in matching order, one per\n"
                           "                  line: kind, rule text, GCS, account, tax code, ledger text\n"
                           "  import (--books FOLDER | --module N --database PATH [--server HOST])\n"
                           "         [--account NUMBER] [--statement-account NUMBER] [--reconciled]\n"
                           "         [--leave-out-problem-lines] [--password-stdin] [--encoding NAME]\n"
                           "         [--date-order dmy|mdy] FILE...\n"
                           "                  import statement files into the books as the preview's Accept\n"
                           "                  would: per file the new lines, the lines already stored, the lines\n"
                           "                  allocated by rules and the batch; --account names the bank account\n"
                           "                  of a file that names none, --statement-account the account whose\n"
                           "                  lines are imported from a file of several accounts' statements\n"
                           "                  (default: the first; parse lists them), --reconciled marks new\n"
                           "                  lines reconciled; a line whose date or amount did not read is\n"
                           "                  named in a warning and stored as read, or left out with\n"
                           "                  --leave-out-problem-lines; --encoding and --date-order as for parse\n"
                           "  list (--books FOLDER | --module N --database PATH [--server HOST])\n"
                           "       [--account NUMBER] [--json]\n"
                           "                  print the bank transactions of the view (of one bank account and\n"
                           "                  its last imported period with --account)\n"
                           "  export (--books FOLDER | --module N --database PATH [--server HOST]) --type KEY\n"
                           "         [--account NUMBER] [--from YYYY-MM-DD --to YYYY-MM-DD] [--out FOLDER]\n"
                           "         [--name BASE] [--yes] [--direct [--user NAME]]\n"
                           "                  export the lines ticked for export in the view of the bank account\n"
                           "                  (default: the stored current account and its saved period) as the\n"
                           "                  export assistant does: KEY 1 Pastel, 2 QuickBooks, 10 Sage One,\n"
                           "                  11 MS Excel, 14 Xero, 15 statement CSV; prints \"wrote PATH\" per file\n"
                           "                  and \"N lines exported\"; exit status 1 when the run failed (no file\n"
                           "                  kept, no line marked), 2 on a usage error or a type without a writer;\n"
                           "                  --yes exports descriptions over 40 characters into Pastel anyway\n"
                           "                  --direct with KEY 3, 4, 6 or 7 posts the lines into the cash-book\n"
                           "                  batches of the Firebird package under the user --user NAME (default:\n"
                           "                  the user last chosen, else the first); prints \"posted into BATCH: N\n"
                           "                  lines\" per batch\n"
                           "                  KEY 9 posts them into Corvan Accounting's open cash-book batches of\n"
                           "                  that user; Corvan books are --module 9 --database COMPANY of the\n"
                           "                  books list\n"
                           "                  KEY 5 Palladium: XML documents as files, or with --direct handed to\n"
                           "                  the package's interface (refused items are printed, exit status 1);\n"
                           "                  Palladium books are --module 5 --database COMPANY of the books list\n"
                           "  banks list|link|unlink (--books FOLDER | --module N --database PATH [--server HOST])\n"
                           "        [--account STATEMENT --cashbook CODE] [--deposits G|C|S] [--withdrawals G|C|S]\n"
                           "                  list the statement accounts with their cash-book accounts and default\n"
                           "                  kinds, link a statement account to a bank account of the books (the\n"
                           "                  contra account of its exports), or remove one without transactions\n"
                           "  settings get|set (--books FOLDER | --module N --database PATH [--server HOST])\n"
                           "        NAME [VALUE]\n"
                           "                  print or change a setting of the books as the settings window does\n"
                           "                  (Date_Fmt, Date_Sep, NumDecPoint, NumGroupSep, NegDeposit, the\n"
                           "                  Email_Feed_ and Yodlee_ feed settings, Bankfeed_Station); the feed\n"
                           "                  password is read from standard input and never printed\n"
                           "  report NAME (--books FOLDER | --module N --database PATH [--server HOST])\n"
                           "         [--account NUMBER] [--from YYYY-MM-DD --to YYYY-MM-DD]\n"
                           "         [--deposits-only | --withdraws-only] (--pdf FILE | --html FILE)\n"
                           "                  print a report: listing, splits, account-balance, daily-balance,\n"
                           "                  expenses or cashflow (whose --from month starts its six months);\n"
                           "                  without dates the period the report dialogs printed last; the\n"
                           "                  time stamp follows SOURCE_DATE_EPOCH when it is set\n"
                           "  check (--books FOLDER | --module N --database PATH [--server HOST])\n"
                           "        [--account NUMBER]\n"
                           "                  list per bank account the statements stored (period, opening,\n"
                           "                  closing, lines) and each break between them: a balance that does\n"
                           "                  not carry on, or a stretch of days no statement covers; exit\n"
                           "                  status 0 without a break, 3 with one\n"
                           "  parse FILE [--layout N] [--statement-account NUMBER] [--statements]\n"
                           "        [--entry NAME] [--password-stdin] [--encoding NAME] [--date-order dmy|mdy]\n"
                           "                  read FILE with the reader of its layout (detected, or N) and print\n"
                           "                  the statement and its records as JSON; exit status 2 when the\n"
                           "                  layout is unknown; of a file of several accounts' statements (its\n"
                           "                  \"statementAccounts\"), the lines of account NUMBER, by default the\n"
                           "                  first; --statements prints every statement of the file instead\n"
                           "                  ({\"layout\", \"statements\": [...]}, each with its account, currency,\n"
                           "                  balances and records); --encoding reads the text in NAME (e.g.\n"
                           "                  CP852), --date-order the dates of a QIF file that cannot tell\n"
                           "                  day/month from month/day\n"
                           "  update check [--url SERVER]\n"
                           "                  ask the update server (default: the \"updateserver\" setting, https;\n"
                           "                  plain http only on the loopback address) for the newest version and\n"
                           "                  print it and whether it is newer; exit status 0 when up to date,\n"
                           "                  10 when newer, 1 when the check failed\n"
                           "\n"
                           "The program data folder is $TILLORA_DATA_DIR when set, else the user's data folder\n"
                           "+ Tillora/.\n";

// Loads, saves and then prints, so a file that was missing exists by the time its path is shown.
// What is printed comes from the document in memory, so it appears even when the save failed; then
// only status 1 and the broker's message tell the difference.
int ConfigShow(const QStringList &args, TCliContext &ctx)
{
    if (!args.isEmpty()) {
        ctx.Err << "config show takes no arguments\n";
        return 2;
    }
    LoadConfig();
    InitGlobals();
    // A failed save has said why through the broker.
    const bool saved = SaveConfig();
    ctx.Out << GlobalVars.ConfigFileName << "\n";
    ctx.Out << GlobalVars.ConfigDocument.toString(2);
    ctx.Out.flush();
    return saved ? 0 : 1;
}

// Reads "--name value" pairs; false (with a message) on anything else.
bool ReadOptions(const QStringList &args, const QStringList &known, QMap<QString, QString> &values, TCliContext &ctx)
{
    // Names and values alternate, and a value is taken whatever it looks like: "--text --gcs"
    // stores "--gcs" as the text. A name given twice keeps its last value, because insert replaces
    // the earlier one.
    for (int i = 0; i < args.size(); ++i) {
        const QString name = args.at(i);
        if (!known.contains(name) || i + 1 >= args.size()) {
            // Two mistakes share this branch: a known name at the very end lacks its value,
            // anything else here is not an option of the command. Values read before the mistake
            // stay in the map, so callers must not use it after false.
            ctx.Err << (known.contains(name) ? "Missing value for " : "Unknown option ") << name << "\n";
            return false;
        }
        values.insert(name, args.at(++i));
    }
    return true;
}

// What a command does with the books once they are open and brought to the current shape.
using TBooksWork = std::function<int(TfdmdbBase &connector)>;

// Opens the books as the desktop program does, on the main data module's connection for the
// package, lets the connector bring them to the current shape and runs `work` on them.
int OpenCompanyBooks(int module, const QDomElement &company, const QString &shown, TCliContext &ctx,
                     const TBooksWork &work)
{
    try {
        TdmMaindb dm; // reads the configuration again: the package is set after it
        SetMainDataModule(&dm);
        // Locals are destroyed in reverse order, so this guard clears the global pointer while dm
        // still exists, and it does so when an exception leaves the block as well. Declared before
        // dm, it would leave the pointer aimed at a destroyed object for a moment.
        const auto unset = qScopeGuard([] { SetMainDataModule(nullptr); });
        GlobalVars.ModuleType = TModuleType(module);
        dm.ConnectCompany(module, company);
        // The open state is checked besides the exceptions, so a connection that merely stays
        // closed also ends with status 1 and the connector is never given it.
        if (!dm.MainCon.isOpen()) {
            ctx.Err << "Could not open " << shown << "\n";
            return 1;
        }
        // Made only now because CreateConnector receives GlobalVars, which must already hold the
        // package and whatever ConnectCompany set. Being declared after dm, the connector is
        // destroyed before the connection it works on.
        std::unique_ptr<TfdmdbBase> connector = CreateConnector(GlobalVars);
        connector->SetConnection(dm.MainCon);
        connector->OpenDatabase();
        // The callback runs inside the try block, so a TTilloraError it lets out is reported with
        // the name of the books and becomes status 1. Commands need a handler of their own only
        // where they want to go on after an error, as the import does per file.
        return work(*connector);
    } catch (const TTilloraError &e) {
        ctx.Err << "Could not work on " << shown << ": " << e.Message() << "\n";
        return 1;
    }
}

// A company of the moment for books the command line names by folder or path.
QDomElement NamedCompany(const QString &database, const QString &server = QString())
{
    // An element points at its document without keeping it: the document outlives every use.
    static QDomDocument doc;
    QDomElement company = doc.createElement(QStringLiteral("company"));
    company.setAttribute(QStringLiteral("database"), database);
    // Left out when empty, so books without a server have no such attribute at all instead of an
    // empty one.
    if (!server.isEmpty())
        company.setAttribute(QStringLiteral("server"), server);
    return company;
}

// Serves both personal and Pastel books, which is why the package comes from GlobalVars and not
// from a parameter: the caller must have set it before, as WithBooks does.
int OpenPersonalBooks(const QString &folder, TCliContext &ctx, const TBooksWork &work)
{
    if (folder.isEmpty()) {
        ctx.Err << "Personal books need --books FOLDER\n";
        return 2;
    }
    // GetBooksDataFile is relied on to create a missing data file; the check after it turns a
    // failed creation into status 1 before a connection is tried.
    const QString file = GetBooksDataFile(folder + QLatin1Char('/'));
    if (!QFile::exists(file)) {
        ctx.Err << "Could not create " << file << "\n";
        return 1;
    }
    // The company is named by its folder, not by the data file inside it. The file path serves
    // only as the name shown in messages.
    return OpenCompanyBooks(GlobalVars.ModuleType, NamedCompany(folder), file, ctx, work);
}

// A Pastel company keeps the program's books beside its own files in the company folder.
int OpenPastelBooks(const QString &folder, TCliContext &ctx, const TBooksWork &work)
{
    // The folder is checked before the personal-books route is taken, because that route creates a
    // missing data file in whatever folder it gets. A mistyped folder is thus refused with nothing
    // written into it.
    if (folder.isEmpty() || !IsPastelFolder(folder)) {
        ctx.Err << "Pastel books need --books FOLDER of a Pastel company\n";
        return 2;
    }
    return OpenPersonalBooks(folder, ctx, work);
}

// Palladium books are a company of the books list (the selection window wrote its server,
// login and database); --database names it.
int OpenPalladiumBooks(const QString &name, TCliContext &ctx, const TBooksWork &work)
{
    QDomElement company;
    const QDomElement node = GetBooksNode(mtpallad);
    // There is no early exit, so of two companies with the same name the last in the list is
    // opened. An empty or blank name matches none, not even an entry whose own name is empty, and
    // ends in the message below.
    for (QDomElement c = node.firstChildElement(QStringLiteral("company")); !c.isNull();
         c = c.nextSiblingElement(QStringLiteral("company")))
        if (!name.trimmed().isEmpty()
            && c.attribute(QStringLiteral("name")).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            company = c;
    if (company.isNull()) {
        ctx.Err << "Palladium books need --database NAME of a company in the books list\n";
        return 2;
    }
    return OpenCompanyBooks(mtpallad, company, company.attribute(QStringLiteral("name")), ctx,
                            [&](TfdmdbBase &connector) {
                                // The connector needs the company code before the command's work
                                // starts, so the work is wrapped here instead of being passed on
                                // as it is. The code is read inside the callback, after the
                                // connection was made, and not when the lambda is built.
                                connector.CompanyCode = GlobalVars.CompanyCode;
                                return work(connector);
                            });
}

// Corvan books are a company of the books list too; they open as the desktop opens them,
// through the main data module's connection over the ledger library.
int OpenCorvanBooks(const QString &name, TCliContext &ctx, const TBooksWork &work)
{
    QDomElement company;
    const QDomElement node = GetBooksNode(mtCorvan);
    // Matches on the name or on the database attribute, both without regard to case, while the
    // Palladium lookup goes by the name alone. The last match wins here too, so an entry whose
    // database equals the name of an earlier one takes precedence over it.
    for (QDomElement c = node.firstChildElement(QStringLiteral("company")); !c.isNull();
         c = c.nextSiblingElement(QStringLiteral("company")))
        if (!name.trimmed().isEmpty()
            && (c.attribute(QStringLiteral("name")).compare(name.trimmed(), Qt::CaseInsensitive) == 0
                || c.attribute(QStringLiteral("database")).compare(name.trimmed(), Qt::CaseInsensitive) == 0))
            company = c;
    if (company.isNull()) {
        ctx.Err << "Corvan books need --database NAME of a company in the books list\n";
        return 2;
    }
    return OpenCompanyBooks(mtCorvan, company, name.trimmed(), ctx, work);
}

// The common start of the option lists of the commands that go through WithBooks; each adds its
// own names to it. WithBooks looks the values up under exactly these names, so a new way of naming
// books has to be added in both places.
const QStringList kBooksOptions = {QStringLiteral("--module"), QStringLiteral("--database"), QStringLiteral("--books"),
                                   QStringLiteral("--server")};

// Opens the books the options name (personal books in --books FOLDER, or package N's books at
// --database PATH), creating missing local books, and runs `work` on them.
int WithBooks(const QMap<QString, QString> &opt, TCliContext &ctx, const TBooksWork &work)
{
    // A folder without a package number means personal books. As soon as --module is given the
    // number decides, and --books is then just the folder for those packages that take one.
    if (!opt.contains(QStringLiteral("--module")) && opt.contains(QStringLiteral("--books"))) {
        LoadConfig();
        InitGlobals();
        GlobalVars.ModuleType = mtnone;
        return OpenPersonalBooks(opt.value(QStringLiteral("--books")), ctx, work);
    }
    bool ok = false;
    const int module = opt.value(QStringLiteral("--module")).toInt(&ok);
    // Tested before the cast to TModuleType, so no number outside the enumeration gets into
    // GlobalVars. A missing option fails here as well, because toInt on an empty string sets ok to
    // false.
    if (!ok || module < 0 || module >= ModuleTypeCount) {
        ctx.Err << "--module needs a package number from 0 to " << ModuleTypeCount - 1 << "\n";
        return 2;
    }
    LoadConfig();
    InitGlobals();
    // Set after the configuration is loaded, so that the package named on the command line
    // replaces the stored one. It changes the global only; nothing here saves it as the chosen
    // package.
    GlobalVars.ModuleType = TModuleType(module);
    // Personal and Pastel books go off before ConnectorAvailable is asked, since both open through
    // the data file in a folder. The other packages have to pass that check, and then Palladium
    // and Corvan leave for their look-up in the books list.
    if (module == mtnone)
        return OpenPersonalBooks(opt.value(QStringLiteral("--books")), ctx, work);
    if (module == mtPastel)
        return OpenPastelBooks(opt.value(QStringLiteral("--books")), ctx, work);
    if (!ConnectorAvailable(module)) {
        ctx.Err << BooksNotSupportedText(module) << " (package " << module << ")\n";
        return 2;
    }
    if (module == mtpallad)
        return OpenPalladiumBooks(opt.value(QStringLiteral("--database")), ctx, work);
    if (module == mtCorvan)
        return OpenCorvanBooks(opt.value(QStringLiteral("--database")), ctx, work);
    // What gets past this point is addressed by a database path. A package that has a connector
    // but belongs to neither family stops here with status 2, before a path is asked for or a file
    // is created.
    if (!IsOsfFamily(module) && !IsLocalMasterFamily(module)) {
        ctx.Err << "Books of " << ModuleDisplayName(module) << " (package " << module
                << ") cannot be opened by this build yet\n";
        return 2;
    }
    // An explicit --database wins over --books. For a local master-file package, --books
    // /data/Acme alone becomes /data/Acme/Company/tilloradata.fdb.
    QString database = opt.value(QStringLiteral("--database"));
    // Local master-file books are named by their company folder as well.
    if (database.isEmpty() && IsLocalMasterFamily(module) && !opt.value(QStringLiteral("--books")).isEmpty())
        database = QDir(opt.value(QStringLiteral("--books"))).filePath(QStringLiteral("Company/tilloradata.fdb"));
    if (database.isEmpty()) {
        ctx.Err << "Firebird books need --database PATH\n";
        return 2;
    }
    const QString server = opt.value(QStringLiteral("--server"));
    const TDbLogin login = FirebirdLogin();
    // A file is created only when no server was named: with a server the path belongs to that
    // machine, and its absence from the local disk says nothing. Naming even the local host with
    // --server therefore switches the creation off.
    if (server.isEmpty() && !QFile::exists(database)) {
        TFirebirdCreateParams p;
        p.Path = database;
        p.User = login.User;
        p.Password = login.Password;
        CreateFirebirdDatabase(p);
    }
    return OpenCompanyBooks(module, NamedCompany(database, server), database, ctx, work);
}

// Opening is the upgrade: by the time the callback runs, OpenDatabase has returned, so all that is
// left is to print the version the connector now holds. Failures on the way are reported by
// WithBooks and its helpers.
int Upgrade(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    if (!ReadOptions(args, kBooksOptions, opt, ctx))
        return 2;
    return WithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        ctx.Out << "version " << connector.DbVersion << "\n";
        return 0;
    });
}

// Every value is checked before the books are opened, so a faulty rule neither creates a missing
// database nor leads to a question about replacing an existing rule.
int RulesAdd(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    if (!ReadOptions(args,
                     kBooksOptions
                         + QStringList{QStringLiteral("--text"), QStringLiteral("--gcs"), QStringLiteral("--account"),
                                       QStringLiteral("--tax"), QStringLiteral("--apply")},
                     opt, ctx))
        return 2;
    // Trimmed before the length checks: blanks around the text do not count towards the 50
    // characters, and a text of blanks alone is refused as empty. The kind is put into upper case
    // too, so "g" passes as G.
    const QString text = opt.value(QStringLiteral("--text")).trimmed();
    const QString gcs = opt.value(QStringLiteral("--gcs")).trimmed().toUpper();
    const QString account = opt.value(QStringLiteral("--account")).trimmed();
    const QString tax = opt.value(QStringLiteral("--tax")).trimmed();
    const QString apply = opt.value(QStringLiteral("--apply")).trimmed();
    // The widths of the ObkParams columns the rule is stored in.
    if (text.isEmpty() || text.size() > 50 || apply.size() > 50) {
        ctx.Err << "--text needs a rule text of 1 to 50 characters, --apply at most 50\n";
        return 2;
    }
    if (gcs != QLatin1String("G") && gcs != QLatin1String("C") && gcs != QLatin1String("S")) {
        ctx.Err << "--gcs needs G, C or S\n";
        return 2;
    }
    if (account.isEmpty() || account.size() > 10 || tax.size() > 10) {
        ctx.Err << "--account needs an account code of 1 to 10 characters, --tax at most 10\n";
        return 2;
    }
    return WithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        // Stays true when the connector never calls back, which is the case of a rule with nothing
        // to replace. The flag is needed because the result of SaveRule is not used here: without
        // it a refused replacement would print as saved.
        bool confirmed = true;
        // The callback refers to locals of this block, so it is valid only until the block
        // returns. The connector is destroyed soon after, when OpenCompanyBooks leaves its own
        // scope.
        connector.OnCheckConfirmEditRule = [&](TfdmdbBase *, const QString &ruleText, int) {
            // Only "No" keeps the rule that is there.
            confirmed = AskYesNo(ConfirmRuleOverwriteText(ruleText), mkConfirmation) != mrNo;
            return confirmed;
        };
        // May call back into the lambda above while it runs, so both outcomes are known only after
        // it returns. Keeping the old rule gives status 1, which lets a script tell it from a
        // stored one.
        connector.SaveRule(gcs, account, text, apply, tax, QString(), RuleKindRule, 0);
        if (!confirmed) {
            ctx.Out << "Kept the rule that was there: " << text << "\n";
            return 1;
        }
        ctx.Out << "Saved rule: " << text << "\n";
        return 0;
    });
}

int RulesList(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    if (!ReadOptions(args, kBooksOptions, opt, ctx))
        return 2;
    return WithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        // Loads the rules into the engine's own type and prints them by its index, so the list
        // follows the engine's order and not the order of the stored rows.
        TEvalstack engine;
        LoadRules(engine, connector);
        // Matching order: split templates (the last loaded first), then rules.
        for (int i = 0; i < engine.Count(); ++i) {
            const TExpr &rule = engine.Rule(i);
            // Seven fields parted by tabs, with empty ones kept, so the columns stay at the same
            // place on every line. The last field is the ledger text, given as --apply when a rule
            // is added.
            ctx.Out << (rule.Kind == RuleKindSplitTemplate ? "template" : "rule") << "\t" << rule.Text << "\t"
                    << rule.Gcs << "\t" << rule.Account << "\t" << rule.TaxCode << "\t" << rule.ApplyText << "\n";
        }
        return 0;
    });
}

// The package of a books command: --module N, else the one chosen last.
bool BooksModule(TCompanyList &list, const QMap<QString, QString> &opt, TCliContext &ctx)
{
    // Runs before the option is looked at, because without --module the package already in
    // GlobalVars after Init is the one used. An explicit number is written over it afterwards; the
    // other way round it could be lost.
    list.Init();
    if (!opt.contains(QStringLiteral("--module")))
        return true;
    bool ok = false;
    const int module = opt.value(QStringLiteral("--module")).toInt(&ok);
    if (!ok || module < 0 || module >= ModuleTypeCount) {
        ctx.Err << "--module needs a package number from 0 to " << ModuleTypeCount - 1 << "\n";
        return false;
    }
    GlobalVars.ModuleType = TModuleType(module);
    return true;
}

int BooksList(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    TCompanyList list;
    // The order of the two calls matters: BooksModule looks into the map that ReadOptions fills.
    // The first failure also skips the second call, so only one message is written.
    if (!ReadOptions(args, {QStringLiteral("--module")}, opt, ctx) || !BooksModule(list, opt, ctx))
        return 2;
    list.Fill();
    ctx.Out << "package " << int(GlobalVars.ModuleType) << " " << ModuleDisplayName(GlobalVars.ModuleType) << "\n";
    for (int i = 0; i < list.Rows().size(); ++i) {
        const TCompanyRow &r = list.Rows()[i];
        // The star marks the row whose index equals list.Selected. With an index outside the list
        // no row gets one, and each still starts with two characters so the names line up.
        ctx.Out << (i == list.Selected ? "* " : "  ") << r.Name << "\t" << r.Server << "\t" << r.Database << "\n";
    }
    return 0;
}

// Adds the company by one of three routes chosen by package, and only afterwards saves the list.
// The routes leave their new entry in added, whose name is printed at the end because it can
// differ from --name when it was made unique.
int BooksAdd(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    TCompanyList list;
    if (!ReadOptions(args,
                     {QStringLiteral("--module"), QStringLiteral("--name"), QStringLiteral("--books"),
                      QStringLiteral("--database"), QStringLiteral("--server")},
                     opt, ctx)
        || !BooksModule(list, opt, ctx))
        return 2;
    const QString name = opt.value(QStringLiteral("--name")).trimmed();
    if (name.isEmpty()) {
        ctx.Err << "books add needs --name NAME\n";
        return 2;
    }
    QDomElement added;
    if (GlobalVars.ModuleType == mtnone) {
        const QString folder = opt.value(QStringLiteral("--books"));
        if (folder.isEmpty()) {
            ctx.Err << "Personal books need --books FOLDER\n";
            return 2;
        }
        added = AddPersonalCompany(name, folder);
        // Called for its effect, the creation of a missing data file; the path it returns is
        // dropped. The folder comes from the new entry and not from the option, so file and list
        // agree on the place.
        GetBooksDataFile(added.attribute(QStringLiteral("database")) + QLatin1Char('/'));
    } else if (IsLocalMasterFamily(GlobalVars.ModuleType) && opt.value(QStringLiteral("--database")).isEmpty()) {
        // A new company of local books: its folders and embedded database in the data folder.
        TLocalCompany company;
        QString error;
        if (!CreateLocalCompany(GlobalVars.ModuleType, name, company, error)) {
            // The message may hold markup. Line breaks have to become blanks before the general
            // pattern removes the other tags, or words would run together: "Disk
            // full<br><b>Acme</b>" turns into "Disk full Acme", not "Disk fullAcme".
            ctx.Err << QString(error)
                           .replace(QStringLiteral("<br>"), QStringLiteral(" "))
                           .remove(QRegularExpression(QStringLiteral("<[^>]*>")))
                    << "\n";
            return 1;
        }
        added = RegisterLocalCompany(GlobalVars.ModuleType, company);
        ctx.Out << "books " << company.Folder << "\n";
    } else if (IsOsfFamily(GlobalVars.ModuleType) || IsLocalMasterFamily(GlobalVars.ModuleType)) {
        // A local master-file package comes here only with a --database of its own; without one
        // the branch above has already created a new company. Firebird packages have no such
        // default and must name the path.
        const QString database = opt.value(QStringLiteral("--database"));
        if (database.isEmpty()) {
            ctx.Err << "Firebird books need --database PATH\n";
            return 2;
        }
        // The name is made unique within the node of this package, so the same name may appear
        // under another package. Without --server the entry is given localhost.
        added = AddFirebirdCompany(MakeUniqueCompanyName(GetBooksNode(GlobalVars.ModuleType), name),
                                   opt.value(QStringLiteral("--server"), QStringLiteral("localhost")), database);
    } else {
        ctx.Err << "Companies of " << ModuleDisplayName(GlobalVars.ModuleType)
                << " cannot be added: the package's support is not installed in this build\n";
        return 2;
    }
    CleanCompanyList();
    // Nothing is added until the list is on disk; a failed save said why.
    if (!SaveConfig())
        return 1;
    ctx.Out << "added " << added.attribute(QStringLiteral("name")) << "\n";
    return 0;
}

// The row of --name in the package's list, or -1 with a message.
int BooksRow(TCompanyList &list, const QMap<QString, QString> &opt, TCliContext &ctx)
{
    // The list is filled for the package in GlobalVars, so BooksModule must have run before. The
    // result is an index into this very list and loses its meaning once the list is filled again.
    list.Fill();
    const int row = list.FindRow(opt.value(QStringLiteral("--name")));
    if (row < 0)
        ctx.Err << "No company named " << opt.value(QStringLiteral("--name")) << " in "
                << ModuleDisplayName(GlobalVars.ModuleType) << "\n";
    return row;
}

int BooksRemove(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    TCompanyList list;
    if (!ReadOptions(args, {QStringLiteral("--module"), QStringLiteral("--name"), QStringLiteral("--delete-data")}, opt,
                     ctx)
        || !BooksModule(list, opt, ctx))
        return 2;
    const int row = BooksRow(list, opt, ctx);
    if (row < 0)
        return 1;
    // Data goes only for personal books and only on the exact word "yes". With another package the
    // option is accepted but changes nothing, and any other value, "YES" included, keeps the file.
    const bool deleteData =
        GlobalVars.ModuleType == mtnone && opt.value(QStringLiteral("--delete-data")) == QLatin1String("yes");
    const bool deleted = RemoveCompany(list.Rows()[row].Element, deleteData);
    // The outcome of the save is asked for separately, because the result of RemoveCompany tells
    // something else: whether the data file was deleted too.
    if (!ConfigSaveError().isEmpty())
        return 1;
    // The list has not been filled again since the removal, so the row still holds the name to
    // print.
    ctx.Out << "removed " << list.Rows()[row].Name << (deleted ? " and its data file" : "") << "\n";
    return 0;
}

int BooksSelect(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    TCompanyList list;
    if (!ReadOptions(args, {QStringLiteral("--module"), QStringLiteral("--name"), QStringLiteral("--auto-open")}, opt,
                     ctx)
        || !BooksModule(list, opt, ctx))
        return 2;
    const int row = BooksRow(list, opt, ctx);
    if (row < 0)
        return 1;
    // The package is stored first and the company second, with a check after each. When the first
    // save fails the command stops, so the company selection is not touched.
    StorePackageChoice(GlobalVars.ModuleType);
    if (!ConfigSaveError().isEmpty())
        return 1;
    // Without the option the list keeps the value it already has, so a plain select does not
    // change whether the program opens the company unasked. Given, anything other than "yes" turns
    // it off.
    if (opt.contains(QStringLiteral("--auto-open")))
        list.AutoOpen = opt.value(QStringLiteral("--auto-open")) == QLatin1String("yes");
    list.Selected = row;
    list.SaveBooksSelection();
    if (!ConfigSaveError().isEmpty())
        return 1;
    ctx.Out << "selected " << list.Rows()[row].Name << "\n";
    return 0;
}

// A file of no known layout is not a failure here: its code is printed like any other and the
// status is 0. Status 1 is kept for a file that cannot be read, and a caller that needs a known
// layout must look at the number.
int Detect(const QStringList &args, TCliContext &ctx)
{
    // There are no options to take, so a leading "--" is always a mistake. A file whose name
    // starts that way can still be given with a folder in front, as in ./--odd.csv.
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        ctx.Err << "detect takes one statement file\n";
        return 2;
    }
    try {
        ctx.Out << DetectFileFormat(args.first()) << "\n";
    } catch (const TTilloraError &e) {
        ctx.Err << "Could not read " << args.first() << ": " << e.Message() << "\n";
        return 1;
    }
    return 0;
}

// The options that say how a statement's text is read (--encoding NAME, --date-order dmy|mdy),
// for parse and import alike; false, with a message, on a date order that is neither.
const QStringList kTextOptions = {QStringLiteral("--encoding"), QStringLiteral("--date-order")};

// The encoding name is passed on unchecked, an empty one when the option is missing; only the date
// order is judged here. Both results are written before the check, so callers must not use them
// after false.
bool ReadTextOptions(const QMap<QString, QString> &options, QString *encoding, TDateOrder *order, TCliContext &ctx)
{
    *encoding = options.value(QStringLiteral("--encoding")).trimmed();
    const QString named = options.value(QStringLiteral("--date-order")).trimmed().toLower();
    *order = named == QLatin1String("dmy") ? TDateOrder::DayMonth
        : named == QLatin1String("mdy")    ? TDateOrder::MonthDay
                                           : TDateOrder::Undecided;
    // Undecided stands both for "not given" and for a word that was not understood, so the text
    // itself has to be asked as well: an empty one passes, "DMY" passes in lower case, and "ymd"
    // leaves Undecided with a text and is refused.
    if (named.isEmpty() || *order != TDateOrder::Undecided)
        return true;
    ctx.Err << "--date-order takes dmy (day/month) or mdy (month/day)\n";
    return false;
}

// parse --statements: every statement of the file, each load's warnings once.
void PrintAllStatements(const QString &fileName, int32_t layout, const QString &encoding, TDateOrder order,
                        TCliContext &ctx)
{
    QStringList warnings;
    QString used;
    // Warnings and the encoding are collected during the writing and printed after it, on the
    // error stream. Standard output thus carries nothing but JSON and can be piped into a reader.
    WriteFileStatementsJson(fileName, layout, encoding, order, ctx.Out, &warnings, &used);
    if (!used.isEmpty() && used != EncodingUtf8)
        ctx.Err << "Encoding: " << used << "\n";
    for (const QString &warning : warnings)
        ctx.Err << "Warning: " << warning << "\n";
}

// Sorts the arguments in three passes: the archive options are taken out first, then the file is
// parted from the option pairs, and ReadOptions checks the pairs last. The file is resolved
// through the archive helper before its layout is looked at, since a ZIP has none of its own.
int ParseStatement(const QStringList &argsIn, TCliContext &ctx)
{
    QStringList args = argsIn;
    TCliStatements archive;
    if (!archive.TakeOptions(args, true, ctx))
        return 2;
    // The file and the options in any order.
    QString fileName;
    QStringList optionArgs;
    bool extraFile = false;
    bool allStatements = false;
    for (int i = 0; i < args.size(); ++i) {
        // Handled ahead of the other options because it has no value. In the branch below it would
        // swallow the argument after it, which may well be the file.
        if (args.at(i) == QLatin1String("--statements")) {
            allStatements = true;
        } else if (args.at(i).startsWith(QLatin1String("--"))) {
            // The next argument is taken along unchecked and ReadOptions judges the pair later. A
            // name at the very end goes in alone: "a.csv --layout" leaves just --layout, which
            // gives the message about the missing value.
            optionArgs.append(args.at(i));
            if (i + 1 < args.size())
                optionArgs.append(args.at(++i));
        } else if (fileName.isEmpty()) {
            fileName = args.at(i);
        } else {
            extraFile = true;
        }
    }
    QMap<QString, QString> options;
    if (fileName.isEmpty() || extraFile
        || !ReadOptions(optionArgs,
                        QStringList{QStringLiteral("--layout"), QStringLiteral("--statement-account")} + kTextOptions,
                        options, ctx)) {
        ctx.Err << "parse takes one statement file, an optional --layout N and an optional --statement-account "
                   "NUMBER\n";
        return 2;
    }
    int archiveRc = 0;
    // The archive object was declared at function level and has to stay alive to the end, because
    // the path returned here may be one it extracted. An empty path means the message is already
    // written and archiveRc holds the status.
    const TCliStatement statement = archive.One(fileName, ctx, archiveRc);
    if (statement.Path.isEmpty())
        return archiveRc;
    const QString shown = statement.Shown;
    fileName = statement.Path;
    QString encoding;
    TDateOrder dateOrder = TDateOrder::Undecided;
    if (!ReadTextOptions(options, &encoding, &dateOrder, ctx))
        return 2;
    try {
        // A given code skips the detection entirely, which is how a wrongly detected file can be
        // read with another reader. Both ways then pass the same check that a reader exists, so an
        // invented number is refused like an unknown file.
        int32_t layout = LayoutUnknown;
        if (options.contains(QStringLiteral("--layout"))) {
            bool ok = false;
            layout = options.value(QStringLiteral("--layout")).toInt(&ok);
            if (!ok) {
                ctx.Err << "--layout takes a layout code\n";
                return 2;
            }
        } else {
            layout = DetectFileFormat(fileName);
        }
        if (BankStreamClassName(layout).isEmpty()) {
            ctx.Err << "Unknown statement layout " << layout << ": no reader reads " << shown << "\n";
            return 2;
        }
        if (allStatements) {
            // The wanted account is not passed on, since this form prints the statements of all
            // accounts. A --statement-account given beside --statements therefore has no effect.
            PrintAllStatements(fileName, layout, encoding, dateOrder, ctx);
            return 0;
        }
        TBnkImport import;
        import.WantedAccount = options.value(QStringLiteral("--statement-account")).trimmed();
        import.WantedEncoding = encoding;
        import.WantedDateOrder = dateOrder;
        import.LoadFromFile(fileName, layout);
        // Reached only when the load went through: a file that makes the load throw leaves no JSON
        // on the output, just the message in the handler below.
        WriteStatementJson(layout, *import.Reader(), ctx.Out);
        // Beside the records, not in them: the JSON is what a statement gives whatever its
        // encoding. Plain UTF-8 (and ASCII) is what a reader of the output expects anyway.
        const QString &encoding = import.Reader()->Encoding;
        if (!encoding.isEmpty() && encoding != EncodingUtf8)
            ctx.Err << "Encoding: " << encoding << "\n";
        for (const QString &warning : import.Reader()->Warnings)
            ctx.Err << "Warning: " << warning << "\n";
    } catch (const TTilloraError &e) {
        ctx.Err << "Could not read " << shown << ": " << e.Message() << "\n";
        return 1;
    }
    return 0;
}

// Splits "--name value" options, flags and plain arguments; false (with a message) on an
// unknown option or a missing value.
bool ReadArguments(const QStringList &args, const QStringList &known, const QStringList &flags,
                   QMap<QString, QString> &values, QStringList &plain, TCliContext &ctx)
{
    // Flags are tried first, then options with a value, then anything else that starts with two
    // dashes is refused and the rest is plain. "--account 12 a.csv --reconciled" gives --account =
    // 12, --reconciled = yes and the plain argument a.csv.
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (flags.contains(arg)) {
            // The stored "yes" only fills the map; callers ask with contains whether a flag was
            // given.
            values.insert(arg, QStringLiteral("yes"));
        } else if (known.contains(arg)) {
            if (i + 1 >= args.size()) {
                ctx.Err << "Missing value for " << arg << "\n";
                return false;
            }
            values.insert(arg, args.at(++i));
        } else if (arg.startsWith(QLatin1String("--"))) {
            ctx.Err << "Unknown option " << arg << "\n";
            return false;
        } else {
            // Only a double dash marks an option, so "-x" lands here and is later treated as a
            // file or as an unexpected argument. Order is kept, and import reads its files in it.
            plain.append(arg);
        }
    }
    return true;
}

int ImportFiles(const QStringList &argsIn, TCliContext &ctx)
{
    QStringList args = argsIn;
    TCliStatements statements;
    // The false keeps --entry out: import takes every statement of an archive, so the option stays
    // in the list and ReadArguments refuses it as unknown.
    if (!statements.TakeOptions(args, false, ctx))
        return 2;
    QMap<QString, QString> opt;
    QStringList files;
    if (!ReadArguments(args,
                       kBooksOptions + QStringList{QStringLiteral("--account"), QStringLiteral("--statement-account")}
                           + kTextOptions,
                       {QStringLiteral("--reconciled"), QStringLiteral("--leave-out-problem-lines")}, opt, files, ctx))
        return 2;
    QString encoding;
    TDateOrder dateOrder = TDateOrder::Undecided;
    if (!ReadTextOptions(opt, &encoding, &dateOrder, ctx))
        return 2;
    if (files.isEmpty()) {
        ctx.Err << "import takes one or more statement files\n";
        return 2;
    }
    const QString account = opt.value(QStringLiteral("--account")).trimmed();
    const QString statementAccount = opt.value(QStringLiteral("--statement-account")).trimmed();
    // Archives are unpacked before the books open. One that failed has already been named, and its
    // status becomes the starting value of rc below, so the other statements are still imported
    // while the command does not end with 0.
    const int archiveRc = statements.Expand(files, ctx);
    return WithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        int rc = archiveRc;
        for (const TCliStatement &statement : statements.Statements()) {
            const QString &file = statement.Shown;
            try {
                // A new importer for each statement, so account, counts and warnings of one file
                // cannot reach the next. The options are set before LoadFile, which works from
                // them.
                TTilloraImporter importer(connector);
                importer.FileName = statement.Path;
                importer.LayoutCode = DetectFileFormat(statement.Path);
                importer.Reconciled = opt.contains(QStringLiteral("--reconciled"));
                importer.LeaveOutProblemLines = opt.contains(QStringLiteral("--leave-out-problem-lines"));
                importer.WantedAccount = statementAccount;
                importer.WantedEncoding = encoding;
                importer.WantedDateOrder = dateOrder;
                // Gives the --account value when the importer asks for an account. Without that
                // option the answer is an empty text, and a LoadFile that returns false is
                // reported below as a file that names no account.
                importer.OnMissingAccount = [&] { return account; };
                if (BankStreamClassName(importer.LayoutCode).isEmpty()) {
                    ctx.Err << file << ": Unable to import the selected file format\n";
                    rc = std::max(rc, 2);
                    continue;
                }
                if (!importer.LoadFile()) {
                    ctx.Err << file << ": the file names no bank account; give one with --account\n";
                    rc = std::max(rc, 2);
                    continue;
                }
                // Printed before the save, so the warnings are seen even when nothing can be
                // stored.
                for (const QString &warning : importer.Reader()->Warnings + importer.ContinuityWarnings)
                    ctx.Err << file << ": Warning: " << warning << "\n";
                if (!importer.Save()) {
                    ctx.Err << file << ": nothing was imported: " << importer.LastError << "\n";
                    rc = 1;
                    continue;
                }
                // The desktop lists the bank accounts that have a statement-account entry.
                TBankRecord bank;
                // Only the statement account is filled in for the lookup. When no entry is found,
                // one is written with the ledger code and description as the record holds them, so
                // the account shows up and can get its cash-book account later through "banks
                // link".
                bank.StatementAccount = importer.Account;
                if (!connector.LookupBankLedger(bank))
                    connector.WriteBankLedger(importer.Account, bank.Account.Code, bank.Account.Description);
                // NewLines includes the lines that were left out, so they are subtracted: 10 new
                // lines with 2 left out print "8 new" and, further on, "2 left out".
                ctx.Out << file << ": account " << importer.Account << ", " << importer.NewLines - importer.LeftOutLines
                        << " new, " << importer.StoredLines << " already stored, " << importer.RuleLines
                        << " allocated by rules, ";
                if (importer.LeftOutLines > 0)
                    ctx.Out << importer.LeftOutLines << " left out, ";
                // A file whose lines were all stored before adds no rows, so there is no batch to
                // name. This is a normal end and leaves the status alone.
                if (importer.RowsAdded)
                    ctx.Out << "batch " << importer.BatchId << "\n";
                else
                    ctx.Out << "no new batch\n";
            } catch (const TTilloraError &e) {
                ctx.Err << file << ": " << e.Message() << "\n";
                rc = 1;
            }
        }
        return rc;
    });
}

int ListTransactions(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    QStringList plain;
    if (!ReadArguments(args, kBooksOptions + QStringList{QStringLiteral("--account")}, {QStringLiteral("--json")}, opt,
                       plain, ctx))
        return 2;
    if (!plain.isEmpty()) {
        ctx.Err << "Unexpected argument " << plain.first() << "\n";
        return 2;
    }
    const QString account = opt.value(QStringLiteral("--account")).trimmed();
    return WithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        // Set even when empty. Without an account there is no filter either, and the list shows
        // what the view of the books holds for all accounts.
        connector.BankAccount = account;
        if (!account.isEmpty())
            connector.UserFilter = {QStringLiteral("SAccountCode=?"), {account}};
        connector.GridAscending = true;
        // Has to come after the account, filter and direction are set and before the query below,
        // which runs the statement text and parameters held in TransactionSql.
        connector.RefreshTransactions(QStringLiteral("DPostedDate"), 0, true);
        TQueryPtr q = connector.OpenQuery(connector.TransactionSql.Text, connector.TransactionSql.Params);
        auto text = [&](const char *column) {
            // Nulls become empty text and padding is cut off, so the tab-separated columns and the
            // JSON strings hold the bare value.
            const QVariant v = q->Value(QLatin1String(column));
            return v.isNull() ? QString() : v.toString().trimmed();
        };
        // Keeps ten characters, the length of YYYY-MM-DD, which drops a time that follows the
        // date.
        auto date = [&](const char *column) { return text(column).left(10); };
        // A null reads as 0 here, so the yes-or-no columns compared with 0 below come out as false
        // when nothing was stored.
        auto integer = [&](const char *column) { return q->Value(QLatin1String(column)).toLongLong(); };
        const bool json = opt.contains(QStringLiteral("--json"));
        QJsonArray rows;
        if (!json)
            ctx.Out << "Date\tBank account\tAmount\tGCS\tAccount\tTax\tReference\tBatch\tDescription\n";
        while (q->Next()) {
            // Both outputs start from whole cents, so they cannot round differently. 1234 cents
            // become 12.34 in JSON; the text form is made from the same integer.
            const TCents amount = AmountToCents(q->Value(QStringLiteral("FOriginAmt")));
            if (json) {
                QJsonObject o;
                o.insert(QStringLiteral("recordNo"), integer("WRecordNo"));
                o.insert(QStringLiteral("date"), date("DTransDate"));
                o.insert(QStringLiteral("bankAccount"), text("SAccountCode"));
                o.insert(QStringLiteral("transId"), text("STransID"));
                o.insert(QStringLiteral("amount"), double(amount) / 100.0);
                o.insert(QStringLiteral("description"), text("SMemo"));
                o.insert(QStringLiteral("ledgerDescription"), text("SDescription"));
                o.insert(QStringLiteral("gcs"), text("SACC"));
                o.insert(QStringLiteral("account"), text("SAllocate"));
                o.insert(QStringLiteral("accountDescription"), text("SAccountDesc"));
                o.insert(QStringLiteral("tax"), text("STaxAccount"));
                o.insert(QStringLiteral("reference"), text("SReference"));
                o.insert(QStringLiteral("batch"), integer("WBatchID"));
                o.insert(QStringLiteral("dayLine"), integer("WDaylineID"));
                o.insert(QStringLiteral("reconciled"), integer("BReconciled") != 0);
                o.insert(QStringLiteral("exported"), integer("BExported") != 0);
                o.insert(QStringLiteral("split"), integer("WSplited") != 0);
                o.insert(QStringLiteral("subTransaction"), integer("BSubTransact") != 0);
                rows.append(o);
            } else {
                ctx.Out << date("DTransDate") << "\t" << text("SAccountCode") << "\t" << CentsToSqlText(amount) << "\t"
                        << text("SACC") << "\t" << text("SAllocate") << "\t" << text("STaxAccount") << "\t"
                        << text("SReference") << "\t" << integer("WBatchID") << "\t" << text("SMemo") << "\n";
            }
        }
        // The array is written in one piece after the last row, so an account without transactions
        // still gives a valid empty array. The text form prints its header line in that case.
        if (json)
            ctx.Out << QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Indented));
        return 0;
    });
}

// The period the view shows, for the one run: the stored one is put back afterwards.
class TScopedViewPeriod {
public:
    // The two settings carry the account in their name, so for account 123 they are saveAsFROM_123
    // and saveAsTo_123 and the periods of other accounts stay untouched.
    TScopedViewPeriod(TfdmdbBase &connector, const QString &account, const QDate &from, const QDate &to)
        : FConnector(connector), FFromName(QStringLiteral("saveAsFROM_") + account),
          FToName(QStringLiteral("saveAsTo_") + account)
    {
        // An invalid start date means no period was asked for: nothing is read or written, FSet
        // stays false and the destructor does nothing. Only the start is tested, so the caller
        // must pass two valid dates or none.
        if (!from.isValid())
            return;
        // Both old values are read before the first write, as text, so they can go back exactly as
        // they were read.
        FOldFrom = connector.ReadSetting(1, FFromName);
        FOldTo = connector.ReadSetting(1, FToName);
        FSet = true;
        connector.WriteDateSetting(1, FFromName, from);
        connector.WriteDateSetting(1, FToName, to);
    }
    // Runs on every way out of the block, an exception included, so a failed export does not leave
    // its period behind in the books. A killed process does not get here.
    ~TScopedViewPeriod()
    {
        if (FSet) {
            FConnector.WriteSetting(1, FFromName, FOldFrom, QString());
            FConnector.WriteSetting(1, FToName, FOldTo, QString());
        }
    }

private:
    // Held by reference, so the connector must outlive this object; in ExportLines it does,
    // because it belongs to the caller of the callback.
    TfdmdbBase &FConnector;
    QString FFromName, FToName, FOldFrom, FOldTo;
    bool FSet = false;
};

// Settles type, writer and dates before the books are opened, so a usage error ends with 2 and
// touches nothing. The callback then points the view at one account, fills a TExportFlow, runs it
// and translates its result into output lines and an exit status.
int ExportLines(const QStringList &args, TCliContext &ctx)
{
    QMap<QString, QString> opt;
    QStringList plain;
    if (!ReadArguments(args,
                       kBooksOptions
                           + QStringList{QStringLiteral("--type"), QStringLiteral("--account"),
                                         QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--out"),
                                         QStringLiteral("--name"), QStringLiteral("--user")},
                       {QStringLiteral("--yes"), QStringLiteral("--direct")}, opt, plain, ctx))
        return 2;
    if (!plain.isEmpty()) {
        ctx.Err << "Unexpected argument " << plain.first() << "\n";
        return 2;
    }
    bool ok = false;
    const int key = opt.value(QStringLiteral("--type")).toInt(&ok);
    if (!ok) {
        ctx.Err << "export needs --type KEY (1, 2, 10, 11, 14 or 15)\n";
        return 2;
    }
    // The types that only post into the package do so; the Firebird packages' batches are
    // written only when --direct asks for it, and Palladium documents go to files unless
    // --direct hands them to the package's interface.
    if (opt.contains(QStringLiteral("--direct")) && !CanPostDirect(key)) {
        ctx.Err << "Export type " << key << " cannot post into the package's cash book\n";
        return 2;
    }
    // Direct without the flag applies to a type that can post and has a writer even when direct is
    // not asked for. Key 5 is held back because it also writes files. A type with no writer in
    // that mode stays indirect, and the next check asks for the flag when its direct writer is the
    // Firebird one.
    const bool direct = opt.contains(QStringLiteral("--direct"))
        || (key != 5 && CanPostDirect(key) && WriterOfType(key, false) != TExportWriter::None);
    if (!direct && WriterOfType(key, true) == TExportWriter::FirebirdBatch) {
        ctx.Err << "Export type " << key << " posts into the package's cash-book batches: give --direct\n";
        return 2;
    }
    if (const QString reason = NoWriterReason(key, direct); !reason.isEmpty()) {
        ctx.Err << HtmlToPlainText(reason) << "\n";
        return 2;
    }
    const bool hasFrom = opt.contains(QStringLiteral("--from")), hasTo = opt.contains(QStringLiteral("--to"));
    const QDate from = QDate::fromString(opt.value(QStringLiteral("--from")), Qt::ISODate);
    const QDate to = QDate::fromString(opt.value(QStringLiteral("--to")), Qt::ISODate);
    // One date without the other is refused by the first comparison. The dates themselves are
    // tested only when given, since missing ones are invalid on purpose and later mean "keep the
    // saved period". The same day twice is accepted as a period of one day.
    if (hasFrom != hasTo || (hasFrom && (!from.isValid() || !to.isValid() || to < from))) {
        ctx.Err << "--from and --to go together, as YYYY-MM-DD, --to not before --from\n";
        return 2;
    }
    const bool yes = opt.contains(QStringLiteral("--yes"));
    return WithBooks(opt, ctx, [&](TfdmdbBase &connector) {
        // The --account option wins over the stored current account. With neither there is nothing
        // the view could be limited to, so this counts as a usage error although the books are
        // already open.
        QString account = opt.value(QStringLiteral("--account")).trimmed();
        if (account.isEmpty())
            account = connector.ReadSetting(0, QStringLiteral("Main_AccountNbr")).trimmed();
        if (account.isEmpty()) {
            ctx.Err << "No bank account is stored as the current one; give one with --account\n";
            return 2;
        }
        // The whole saved period of the account, as the desktop shows it before a batch or a
        // cleared screen narrows it.
        GlobalVars.ClearScreen = false;
        connector.ShowLastBatchOnly = false;
        connector.BankAccount = account;
        connector.UserFilter = {QStringLiteral("SAccountCode=?"), {account}};
        GlobalVars.CurrentBank = {};
        GlobalVars.CurrentBank.StatementAccount = account;
        connector.LookupBankLedger(GlobalVars.CurrentBank);
        connector.RefreshTransactions(QStringLiteral("DPostedDate"), 0, true);
        // Lives to the end of the callback, so it covers the run below, and it is put back while
        // the connector is still open.
        const TScopedViewPeriod period(connector, account, from, to);

        TExportFlow flow(connector);
        flow.TypeKey = key;
        flow.Direct = direct;
        flow.Folder = opt.contains(QStringLiteral("--out")) ? opt.value(QStringLiteral("--out"))
                                                            : DefaultExportFolder(connector, GlobalVars.ModuleType);
        flow.FileName = opt.contains(QStringLiteral("--name")) ? opt.value(QStringLiteral("--name"))
                                                               : DefaultExportFileName(CurrentBankCode());
        // Answers without asking: no --yes means no, and the run ends as Cancelled. This is the
        // --yes written after the command; the one before the command goes to the broker and does
        // not count here.
        flow.OnLongDescriptions = [yes] { return yes; };
        // Only these two writers post under a user of the package. For the others flow.User stays
        // unset, which is why the Done branch tests it before printing a name.
        if (const TExportWriter writer = WriterOfType(key, direct);
            writer == TExportWriter::FirebirdBatch || writer == TExportWriter::Corvan)
            flow.User = FindPostingUser(connector, opt.value(QStringLiteral("--user")));
#ifdef TILLORA_TEST_HOOKS
        // Tests kill the run at a named stage, as a crash or a power cut would, to see what the
        // next run makes of what it left.
        if (const QString stage = qEnvironmentVariable("TILLORA_TEST_KILL_EXPORT_AT"); !stage.isEmpty())
            flow.AtStage = [stage](TExportStage at) {
                // SIGKILL cannot be caught, so no destructor runs and no buffer is flushed; even
                // the saved view period stays as the run had set it.
                if (ExportStageName(at) == stage)
                    ::raise(SIGKILL);
            };
#endif
        const TExportResult result = flow.Run();
        // Work left by an earlier run is reported before the outcome of this one and whatever that
        // outcome is, as the run may have completed old files and then failed on its own.
        for (const QString &file : result.Finished)
            ctx.Out << "finished an interrupted export: wrote " << file << "\n";
        for (const QString &problem : result.Interrupted)
            ctx.Err << "An interrupted export could not be finished: " << problem << "\n";
        // A run that could not be finished needs the user, whatever this run did.
        const int interrupted = result.Interrupted.isEmpty() ? 0 : 1;
        switch (result.Status) {
        case TExportResult::Done:
            for (const QString &file : result.Files)
                ctx.Out << "wrote " << file << "\n";
            if (flow.User)
                ctx.Out << "user " << flow.User->Name << "\n";
            for (const QString &batch : result.Batches)
                ctx.Out << "posted into " << batch << "\n";
            if (result.AlreadyPosted > 0)
                ctx.Out << result.AlreadyPosted << " lines were already in their batch\n";
            ctx.Out << result.Lines << " lines exported\n";
            for (const QString &line : result.Rejected)
                ctx.Err << "refused: " << line << "\n";
            // A refused item gives 1 straight away. Otherwise an older run that could not be
            // finished still makes the status 1, even though the lines of this run were exported.
            return result.Rejected.isEmpty() ? interrupted : 1;
        case TExportResult::Cancelled:
            ctx.Err << "Nothing was exported: descriptions are longer than 40 characters (give --yes to export "
                       "them anyway)\n";
            return 1;
        case TExportResult::NoWriter:
            ctx.Err << HtmlToPlainText(result.Message) << "\n";
            return 2;
        // Lines did go out in this case, so their number is printed although the status is 1. The
        // message for a failed run, that nothing was kept or marked, must not appear here.
        case TExportResult::Unfinished:
            ctx.Out << result.Lines << " lines exported\n";
            ctx.Err << HtmlToPlainText(TExportFlow::UnfinishedMessage(result.Message)) << "\n";
            return 1;
        // Leaves the switch for the message below it, which states that nothing was kept; all
        // other cases have returned before it.
        case TExportResult::Failed:
            break;
        }
        ctx.Err << "The export failed: no file was kept and no line was marked exported.\n"
                << HtmlToPlainText(result.Message) << "\n";
        return 1;
    });
}

using TCommand = std::function<int(const QStringList &, TCliContext &)>;

// Maps a command to its sub-commands. An empty sub-command name marks a command that takes its
// options directly, and RunCli looks for it first, so a group must not hold both the empty name
// and others: the others would never be reached. The table is built on the first call and then
// shared.
const std::map<QString, std::map<QString, TCommand>> &Commands()
{
    static const std::map<QString, std::map<QString, TCommand>> commands = {
        {QStringLiteral("config"), {{QStringLiteral("show"), ConfigShow}}},
        {QStringLiteral("upgrade"), {{QString(), Upgrade}}},
        {QStringLiteral("detect"), {{QString(), Detect}}},
        {QStringLiteral("parse"), {{QString(), ParseStatement}}},
        {QStringLiteral("import"), {{QString(), ImportFiles}}},
        {QStringLiteral("list"), {{QString(), ListTransactions}}},
        {QStringLiteral("export"), {{QString(), ExportLines}}},
        {QStringLiteral("update"), {{QStringLiteral("check"), UpdateCheckCommand}}},
        {QStringLiteral("rules"),
         {{QStringLiteral("add"), RulesAdd},
          {QStringLiteral("list"), RulesList},
          {QStringLiteral("export"), RulesExport},
          {QStringLiteral("import"), RulesImport},
          {QStringLiteral("delete"), RulesDelete},
          {QStringLiteral("test"), RulesTest},
          {QStringLiteral("apply"), RulesApply}}},
        {QStringLiteral("split"), {{QString(), SplitRecord}}},
        {QStringLiteral("report"), {{QString(), ReportCommand}}},
        {QStringLiteral("check"), {{QString(), CheckCommand}}},
        {QStringLiteral("books"),
         {{QStringLiteral("list"), BooksList},
          {QStringLiteral("add"), BooksAdd},
          {QStringLiteral("remove"), BooksRemove},
          {QStringLiteral("select"), BooksSelect}}},
        {QStringLiteral("banks"),
         {{QStringLiteral("list"), BanksList},
          {QStringLiteral("link"), BanksLink},
          {QStringLiteral("unlink"), BanksUnlink}}},
        {QStringLiteral("settings"), {{QStringLiteral("get"), SettingsGet}, {QStringLiteral("set"), SettingsSet}}},
        {QStringLiteral("masters"), {{QStringLiteral("import"), MastersImport}}},
        {QStringLiteral("accounts"),
         {{QStringLiteral("list"), AccountsList},
          {QStringLiteral("add"), AccountsAdd},
          {QStringLiteral("remove"), AccountsRemove}}},
    };
    return commands;
}

} // namespace

// This and the other functions with the Cli prefix hand the helpers above to command files outside
// this one, CheckCommand for instance, so that they name and open books in the same way.
QStringList CliBooksOptions() { return kBooksOptions; }

bool CliReadArguments(const QStringList &args, const QStringList &known, const QStringList &flags,
                      QMap<QString, QString> &values, QStringList &plain, TCliContext &ctx)
{
    return ReadArguments(args, known, flags, values, plain, ctx);
}

// Plain arguments are collected first and refused afterwards, so "x --foo" complains about the
// unknown option --foo and not about x. The empty flag list means that every option accepted here
// takes a value.
bool CliReadBooksAndAccount(const QStringList &args, QMap<QString, QString> &values, TCliContext &ctx)
{
    QStringList plain;
    if (!ReadArguments(args, kBooksOptions + QStringList{QStringLiteral("--account")}, {}, values, plain, ctx))
        return false;
    if (plain.isEmpty())
        return true;
    ctx.Err << "Unexpected argument " << plain.first() << "\n";
    return false;
}

int CliWithBooks(const QMap<QString, QString> &options, TCliContext &ctx, const TCliBooksWork &work)
{
    // Can be passed straight through because TCliBooksWork and TBooksWork name the same
    // std::function type; a change to one needs the other changed as well.
    return WithBooks(options, ctx, work);
}

// Takes the global options off the front, installs the broker and hands the remaining arguments to
// the handler from Commands. The result is the handler's own status, or 2 when none was found.
int RunCli(const QStringList &argsIn, TCliContext &ctx)
{
    QStringList args = argsIn;
    // Zero means no fixed answer, which leaves the question to the console broker. Given both
    // --yes and --no, the later one counts.
    int answer = 0;
    // Stops at the first argument without two dashes, which is the command. Options after it
    // belong to the handler, so "export --yes" and "--yes export" reach different places.
    // --version and --help end the program at once, but an unknown option before them is refused
    // first.
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString opt = args.takeFirst();
        if (opt == QLatin1String("--version")) {
            ctx.Out << TILLORA_VERSION_TEXT << "\n";
            return 0;
        }
        if (opt == QLatin1String("--help")) {
            ctx.Out << kUsage << "\nStatement archives:\n"
                    << CliArchiveUsage << "\nMore commands:\n"
                    << CliRulesUsage << CliLocalBooksUsage;
            return 0;
        }
        if (opt == QLatin1String("--yes")) {
            answer = mrYes;
        } else if (opt == QLatin1String("--no")) {
            answer = mrNo;
        } else {
            ctx.Err << "Unknown option " << opt << "\n" << kUsage;
            return 2;
        }
    }
    // Has to be in place before a handler runs, because questions such as the one about replacing
    // a rule and the reason for a failed save go through the broker.
    SetGuiBroker(std::make_unique<TConsoleBroker>(answer));

    if (args.isEmpty()) {
        ctx.Err << kUsage;
        return 2;
    }
    const auto group = Commands().find(args.first());
    if (group == Commands().end()) {
        ctx.Err << "Unknown command " << args.join(QLatin1Char(' ')) << "\n" << kUsage;
        return 2;
    }
    // A command without sub-commands takes its options straight after its name.
    if (const auto single = group->second.find(QString()); single != group->second.end())
        return single->second(args.mid(1), ctx);
    // A group named without a sub-command takes the end iterator, so "books" alone gets the same
    // message as "books foo" and args.at(1) is never read past the end.
    const auto cmd = args.size() < 2 ? group->second.end() : group->second.find(args.at(1));
    if (cmd == group->second.end()) {
        ctx.Err << "Unknown command " << args.join(QLatin1Char(' ')) << "\n" << kUsage;
        return 2;
    }
    // Both words are cut off: from "books add --name Acme" the handler gets just --name and Acme.
    return cmd->second(args.mid(2), ctx);
}

bool CliReadOptions(const QStringList &args, const QStringList &known, QMap<QString, QString> &values, TCliContext &ctx)
{
    return ReadOptions(args, known, values, ctx);
}

} // namespace tillora
