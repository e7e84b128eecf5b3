// The manual page docs/tillora-cli.1 against what the program says of itself (`tillora-cli
// --help`): every command, every option of each command and every exit status the help names is
// in the page, under the command's own .SS heading, and the page names nothing the help does
// not. A failure says what to add or take out, so a new option is documented in a minute.
#include "support/testenv.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tillora;

namespace {

const char *const kPage = "docs/tillora-cli.1";

// "banks list|link|unlink ..." names the commands "banks list", "banks link" and "banks unlink";
// "import (--books ..." names "import".
QStringList CommandsOfHeading(const QString &heading)
{
    static const QRegularExpression head(
        QStringLiteral("^([a-z][a-z-]*)(?: ([a-z][a-z-]*(?:\\|[a-z][a-z-]*)*))?(?=\\s|$)"));
    const QRegularExpressionMatch m = head.match(heading);
    if (!m.hasMatch())
        return {};
    const QStringList subs = m.captured(2).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (subs.isEmpty())
        return {m.captured(1)};
    QStringList names;
    for (const QString &sub : subs)
        names << m.captured(1) + QLatin1Char(' ') + sub;
    return names;
}

QStringList OptionsIn(const QString &text)
{
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z0-9]*(?:-[a-z0-9]+)*"));
    QStringList found;
    for (auto it = option.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured();
        if (!found.contains(name))
            found << name;
    }
    return found;
}

// The numbers of every "exit status N when ..., M when ..." clause of one text, up to its semicolon.
QStringList ExitStatusesIn(const QString &text)
{
    QStringList found;
    const QString flat = text.simplified();
    static const QRegularExpression clause(QStringLiteral("exit status ([^;]*)"));
    static const QRegularExpression number(QStringLiteral("\\b\\d+\\b"));
    for (auto c = clause.globalMatch(flat); c.hasNext();)
        for (auto n = number.globalMatch(c.next().captured(1)); n.hasNext();) {
            const QString code = n.next().captured();
            if (!found.contains(code))
                found << code;
        }
    return found;
}

struct TCommandText {
    QString Heading;   // as written: "banks list|link|unlink (--books FOLDER ..."
    QStringList Names; // the commands it names
    QString Text;      // heading, synopsis and description
};

struct THelp {
    QString Global; // everything before the commands
    QList<TCommandText> Commands;
};

// The help lists each command on a line of its own indented by two spaces, its synopsis and
// description indented further below it; a blank line ends a list.
THelp ReadHelp(const QString &text)
{
    THelp help;
    bool inCommands = false;
    TCommandText *current = nullptr;
    static const QRegularExpression commandLine(QStringLiteral("^  [a-z]"));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line == QLatin1String("Commands:") || line == QLatin1String("More commands:")) {
            inCommands = true;
            current = nullptr;
        } else if (!inCommands) {
            help.Global += line + QLatin1Char('\n');
        } else if (line.trimmed().isEmpty()) {
            current = nullptr;
        } else if (commandLine.match(line).hasMatch()) {
            const QString heading = line.mid(2);
            help.Commands.append({heading, CommandsOfHeading(heading), heading + QLatin1Char('\n')});
            current = &help.Commands.last();
        } else if (current) {
            current->Text += line + QLatin1Char('\n');
        }
    }
    return help;
}

// Troff as plain text: font changes dropped, escaped minus signs and quotes of macro arguments
// made plain, a request's name taken off its line.
QString PlainLine(QString line)
{
    static const QRegularExpression font(QStringLiteral("\\\\f(?:\\[[A-Z]*\\]|\\([A-Z]{2}|[A-Z1-4])"));
    line.remove(font);
    line.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    line.replace(QStringLiteral("\\&"), QString());
    line.replace(QStringLiteral("\\e"), QStringLiteral("\\"));
    if (line.startsWith(QLatin1Char('.'))) {
        line = line.section(QLatin1Char(' '), 1);
        line.remove(QLatin1Char('"'));
    }
    return line;
}

struct TManPage {
    QMap<QString, QString> Sections; // .SH name -> its text
    QList<TCommandText> Commands;    // the .SS parts of COMMANDS
    QStringList ExitStatuses;        // the tags of EXIT STATUS
    QString All;
};

TManPage ReadManPage(const QString &troff)
{
    TManPage page;
    QString section;
    TCommandText *current = nullptr;
    bool tagNext = false;
    for (const QString &raw : troff.split(QLatin1Char('\n'))) {
        if (raw.startsWith(QLatin1String(".\\\"")))
            continue;
        const QString line = PlainLine(raw);
        if (raw.startsWith(QLatin1String(".SH"))) {
            section = line.trimmed();
            current = nullptr;
            continue;
        }
        if (raw.startsWith(QLatin1String(".SS")) && section == QLatin1String("COMMANDS")) {
            const QString heading = line.trimmed();
            page.Commands.append({heading, CommandsOfHeading(heading), heading + QLatin1Char('\n')});
            current = &page.Commands.last();
            continue;
        }
        if (section == QLatin1String("EXIT STATUS")) {
            if (tagNext)
                page.ExitStatuses << line.trimmed();
            tagNext = raw.startsWith(QLatin1String(".TP"));
        }
        page.Sections[section] += line + QLatin1Char('\n');
        page.All += line + QLatin1Char('\n');
        if (current)
            current->Text += line + QLatin1Char('\n');
    }
    return page;
}

class ManPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        QProcess cli;
        cli.start(test::CliPath(), {QStringLiteral("--help")});
        ASSERT_TRUE(cli.waitForFinished(30000));
        ASSERT_EQ(cli.exitCode(), 0);
        Help = ReadHelp(QString::fromUtf8(cli.readAllStandardOutput()));
        ASSERT_GE(Help.Commands.size(), 10) << "the help's commands were not found";

        QFile f(QStringLiteral(TILLORA_MAN_PAGE));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << TILLORA_MAN_PAGE;
        Page = ReadManPage(QString::fromUtf8(f.readAll()));
    }

    // The text of the page's parts for these commands.
    QString PageTextOf(const QStringList &names) const
    {
        QString text;
        for (const TCommandText &c : Page.Commands)
            if (std::any_of(names.begin(), names.end(), [&](const QString &n) { return c.Names.contains(n); }))
                text += c.Text;
        return text;
    }

    static std::string Report(const QStringList &problems)
    {
        return QStringLiteral("\n").append(problems.join(QLatin1Char('\n'))).toStdString();
    }

    THelp Help;
    TManPage Page;
};

} // namespace

TEST_F(ManPage, DescribesEveryCommandOfTheHelp)
{
    QStringList documented;
    for (const TCommandText &c : Page.Commands)
        documented << c.Names;
    QStringList problems;
    for (const TCommandText &c : Help.Commands)
        for (const QString &name : c.Names)
            if (!documented.contains(name))
                problems << QStringLiteral("%1 has no section for the command \"%2\" that tillora-cli --help lists: "
                                           "add .SS \"%2\" under .SH COMMANDS, with what --help says of it:\n  %3")
                                .arg(QLatin1String(kPage), name, c.Heading);
    EXPECT_TRUE(problems.isEmpty()) << Report(problems);
}

TEST_F(ManPage, NamesEveryOptionOfEachCommandInItsSection)
{
    QStringList problems;
    for (const TCommandText &c : Help.Commands) {
        const QString pageText = PageTextOf(c.Names);
        if (pageText.isEmpty())
            continue; // DescribesEveryCommandOfTheHelp names it
        const QStringList documented = OptionsIn(pageText);
        for (const QString &option : OptionsIn(c.Text))
            if (!documented.contains(option))
                problems << QStringLiteral(
                                "%1: the section .SS \"%2\" does not name %3, which tillora-cli --help gives "
                                "\"%4\": add it to the synopsis and say what it does")
                                .arg(QLatin1String(kPage), c.Names.join(QLatin1Char('|')), option, c.Heading);
    }
    const QStringList documented = OptionsIn(Page.Sections.value(QStringLiteral("OPTIONS")));
    for (const QString &option : OptionsIn(Help.Global))
        if (!documented.contains(option))
            problems << QStringLiteral("%1: .SH OPTIONS does not name %2, an option of tillora-cli itself in --help")
                            .arg(QLatin1String(kPage), option);
    EXPECT_TRUE(problems.isEmpty()) << Report(problems);
}

TEST_F(ManPage, NamesNoCommandOrOptionTheHelpDoesNot)
{
    QStringList helpCommands;
    QString helpText = Help.Global;
    for (const TCommandText &c : Help.Commands) {
        helpCommands << c.Names;
        helpText += c.Text;
    }
    const QStringList helpOptions = OptionsIn(helpText);
    QStringList problems;
    for (const TCommandText &c : Page.Commands)
        for (const QString &name : c.Names)
            if (!helpCommands.contains(name))
                problems << QStringLiteral("%1 describes the command \"%2\" (.SS \"%3\"), which tillora-cli --help "
                                           "does not list: take it out of the page, or add it to the help")
                                .arg(QLatin1String(kPage), name, c.Heading);
    for (const QString &option : OptionsIn(Page.All))
        if (!helpOptions.contains(option))
            problems << QStringLiteral("%1 names %2, which tillora-cli --help does not: take it out of the page, or "
                                       "add it to the help of its command")
                            .arg(QLatin1String(kPage), option);
    EXPECT_TRUE(problems.isEmpty()) << Report(problems);
}

TEST_F(ManPage, ListsEveryExitStatusTheHelpNames)
{
    QStringList named = ExitStatusesIn(Help.Global);
    for (const TCommandText &c : Help.Commands)
        for (const QString &code : ExitStatusesIn(c.Text))
            if (!named.contains(code))
                named << code;
    ASSERT_TRUE(named.contains(QStringLiteral("10"))) << "the help's exit statuses were not found";
    QStringList problems;
    for (const QString &code : named)
        if (!Page.ExitStatuses.contains(code))
            problems << QStringLiteral("%1: .SH \"EXIT STATUS\" has no .TP entry for %2, an exit status tillora-cli "
                                       "--help names")
                            .arg(QLatin1String(kPage), code);
    EXPECT_TRUE(problems.isEmpty()) << Report(problems);
}

// The pages as man shows them: groff reports a macro or escape it does not know.
TEST(ManPages, AreTroffThatGroffReadsWithoutAWarning)
{
    const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
    if (groff.isEmpty())
        GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
    for (const char *page : {TILLORA_MAN_PAGE, TILLORA_DESKTOP_MAN_PAGE}) {
        QProcess run;
        run.start(groff,
                  {QStringLiteral("-man"), QStringLiteral("-ww"), QStringLiteral("-z"), QString::fromUtf8(page)});
        ASSERT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitCode(), 0) << page;
        EXPECT_EQ(run.readAllStandardError().toStdString(), "") << page;
    }
}
