#include "cli/clicommands.h"

#include "core/broker.h"
#include "core/config.h"
#include "core/consolebroker.h"
#include "core/globals.h"
#include "core/version.h"

#include <functional>
#include <map>

namespace tillora {

namespace {

const char *const kUsage =
    "Usage: tillora-cli [--yes | --no] COMMAND [ARGUMENTS]\n"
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
    "\n"
    "The program data folder is $TILLORA_DATA_DIR when set, else the user's data folder\n"
    "+ Tillora/.\n";

int ConfigShow(const QStringList &args, TCliContext &ctx)
{
    if (!args.isEmpty()) {
        ctx.Err << "config show takes no arguments\n";
        return 2;
    }
    LoadConfig();
    InitGlobals();
    const bool saved = SaveConfig();
    ctx.Out << GlobalVars.ConfigFileName << "\n";
    ctx.Out << GlobalVars.ConfigDocument.toString(2);
    ctx.Out.flush();
    if (!saved) {
        ctx.Err << "Could not write " << GlobalVars.ConfigFileName
                << ": the folder is not writable; the file on disk was left as it was\n";
        return 1;
    }
    return 0;
}

using TCommand = std::function<int(const QStringList &, TCliContext &)>;

const std::map<QString, std::map<QString, TCommand>> &Commands()
{
    static const std::map<QString, std::map<QString, TCommand>> commands = {
        {QStringLiteral("config"), {{QStringLiteral("show"), ConfigShow}}},
    };
    return commands;
}

} // namespace

int RunCli(const QStringList &argsIn, TCliContext &ctx)
{
    QStringList args = argsIn;
    int answer = 0;
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString opt = args.takeFirst();
        if (opt == QLatin1String("--version")) {
            ctx.Out << TILLORA_VERSION_TEXT << "\n";
            return 0;
        }
        if (opt == QLatin1String("--help")) {
            ctx.Out << kUsage;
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
    SetGuiBroker(std::make_unique<TConsoleBroker>(answer));

    if (args.isEmpty()) {
        ctx.Err << kUsage;
        return 2;
    }
    const auto group = Commands().find(args.first());
    if (group == Commands().end() || args.size() < 2) {
        ctx.Err << "Unknown command " << args.join(QLatin1Char(' ')) << "\n" << kUsage;
        return 2;
    }
    const auto cmd = group->second.find(args.at(1));
    if (cmd == group->second.end()) {
        ctx.Err << "Unknown command " << args.at(0) << " " << args.at(1) << "\n" << kUsage;
        return 2;
    }
    return cmd->second(args.mid(2), ctx);
}

} // namespace tillora
