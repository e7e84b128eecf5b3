/*
 * Checks how program arguments are turned into setup values, a list of statement files to preview
 * and a single file to import. The setup cases are a table: a row holds the arguments and the
 * result expected from ReadSetupCommandLine, and one parameterised test runs them. A separate test
 * covers ParseSetupCommandLine, which writes its result to the process-wide GlobalVars and so has
 * to put the old values back.
 */
#include "core/commandline.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace tillora;

namespace {

// The rows below are filled by position, so a field added or moved here shifts the meaning of the
// values in them.
struct SetupRow {
    const char *Name;
    QStringList Args;
    bool SetupMode;
    const char *Database;
    const char *BooksName;
    const char *Server;
    const char *Folder;
    int Wh;
    bool Complete;
};

// GoogleTest finds this overload through the row's type and prints the case name, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const SetupRow &row, std::ostream *os) { *os << row.Name; }

class SetupCommandLine : public ::testing::TestWithParam<SetupRow> {};

QStringList L(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *i : items)
        list << QString::fromUtf8(i);
    return list;
}

} // namespace

TEST_P(SetupCommandLine, Reads)
{
    const SetupRow &r = GetParam();
    const TSetupCommandLine cl = ReadSetupCommandLine(r.Args);
    EXPECT_EQ(cl.SetupMode, r.SetupMode);
    // QString treats null and empty as equal, so "" in a row matches a value left unset as well as
    // one set to nothing.
    EXPECT_EQ(cl.Database, QString::fromUtf8(r.Database));
    EXPECT_EQ(cl.BooksName, QString::fromUtf8(r.BooksName));
    EXPECT_EQ(cl.Server, QString::fromUtf8(r.Server));
    EXPECT_EQ(cl.Folder, QString::fromUtf8(r.Folder));
    EXPECT_EQ(cl.Wh, r.Wh);
    EXPECT_EQ(cl.Complete, r.Complete);
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupCommandLine,
    ::testing::Values(
        SetupRow{"SwitchAlone", L({"-su"}), true, "", "", "", "", 0, false},
        SetupRow{"SlashAndCase",
                 L({"/SU", "-db", "/home/susan/books.fdb", "-bo", " Acme ", "-pk", "k", "-fd", "/opt/osf", "-sv",
                    "localhost", "-wh", "12"}),
                 true, "/home/susan/books.fdb", "Acme", "localhost", "/opt/osf", 12, true},
        SetupRow{"MissingPkIsIncomplete", L({"-su", "-db", "/d/a.fdb", "-bo", "Acme", "-fd", "/opt"}), true, "/d/a.fdb",
                 "Acme", "", "/opt", 0, false},
        SetupRow{"DbLastGetsNothing", L({"-su", "-bo", "Acme", "-db"}), true, "", "Acme", "", "", 0, false},
        SetupRow{"SwitchAfterSwitchIsNoValue", L({"-su", "-db", "-bo", "Acme"}), true, "", "Acme", "", "", 0, false},
        SetupRow{"PathsAreValuesNotSwitches", L({"-su", "-db", "/home/susan/db.fdb", "-fd", "/opt/su-files"}), true,
                 "/home/susan/db.fdb", "", "", "/opt/su-files", 0, false},
        SetupRow{"DashedNamesAreValues", L({"-su", "-bo", "-Acme-", "-sv", "-db-host"}), true, "", "-Acme-", "-db-host",
                 "", 0, false},
        SetupRow{"BadWhIsZero", L({"-su", "-wh", "12x"}), true, "", "", "", "", 0, false},
        SetupRow{"WithoutSetupValuesAreIgnored", L({"-db", "/d/a.fdb", "-bo", "Acme"}), false, "", "", "", "", 0,
                 false},
        SetupRow{"UserFolderIsNotTheSwitch", L({"/home/susan/x.ofx"}), false, "", "", "", "", 0, false}),
    [](const ::testing::TestParamInfo<SetupRow> &info) { return std::string(info.param.Name); });

TEST(SetupCommandLineGlobals, ParseKeepsPackageValues)
{
    // EXPECT checks carry on after a failure, so the restore on the last line is still reached.
    const TGlobalVars saved = GlobalVars;
    // There is no -sv here and the line still counts as complete, while the table row without -pk
    // does not.
    ParseSetupCommandLine(L({"-su", "-db", "/d/a.fdb", "-bo", "Acme", "-pk", "7", "-fd", "/opt/osf", "-wh", "3"}));
    EXPECT_TRUE(GlobalVars.CmdLineComplete);
    EXPECT_EQ(GlobalVars.CmdLineFolder, QStringLiteral("/opt/osf"));
    EXPECT_EQ(GlobalVars.CmdLinePk, QStringLiteral("7"));
    EXPECT_EQ(GlobalVars.CmdLineWh, 3);
    GlobalVars = saved;
}

TEST(PreviewCommandLine, FindsStatementFilesInAnyCase)
{
    // The matches come back in the order given and with their spelling unchanged; only notes.txt
    // drops out.
    EXPECT_EQ(FindPreviewFiles(
                  L({"/home/u/Statement.ofx", "notes.txt", "C:/Bank/JUNE.OFC", "x.OfX", "web.qfx", "D:/EXPORT.QFX"})),
              L({"/home/u/Statement.ofx", "C:/Bank/JUNE.OFC", "x.OfX", "web.qfx", "D:/EXPORT.QFX"}));
    EXPECT_TRUE(FindPreviewFiles(L({"statement.csv", "-su"})).isEmpty());
}

TEST(ImportCommandLine, NamesTheFileToImportOnceBooksAreOpen)
{
    EXPECT_EQ(FindImportFile(L({"--import", "/home/u/June statement.csv"})),
              QStringLiteral("/home/u/June statement.csv"));
    // The joined form, where the path follows the equals sign within the same argument.
    EXPECT_EQ(FindImportFile(L({"--import=/home/u/web.QFX"})), QStringLiteral("/home/u/web.QFX"));
    // A name relative to where the program was started.
    EXPECT_EQ(FindImportFile(L({"--import", "june.ofx"})),
              QDir::current().absoluteFilePath(QStringLiteral("june.ofx")));
    // A desktop entry's %f without a file leaves the switch alone; a switch is no file.
    EXPECT_TRUE(FindImportFile(L({"--import"})).isEmpty());
    EXPECT_TRUE(FindImportFile(L({"--import="})).isEmpty());
    EXPECT_TRUE(FindImportFile(L({"--import", "-su"})).isEmpty());
    EXPECT_TRUE(FindImportFile(L({"/home/u/Statement.ofx"})).isEmpty()) << "a file alone is previewed";
}

TEST(ImportCommandLine, TheSwitchWithOrWithoutAFileTurnsThePreviewOff)
{
    EXPECT_TRUE(HasImportSwitch(L({"--import", "/home/u/Statement.ofx"})));
    EXPECT_TRUE(HasImportSwitch(L({"--import"})));
    EXPECT_TRUE(HasImportSwitch(L({"--import=/home/u/a.ofc"})));
    // "--imported.ofx" begins with the same letters, so comparing only the start of the argument
    // would wrongly match it.
    EXPECT_FALSE(HasImportSwitch(L({"/home/u/Statement.ofx", "--imported.ofx"})));
    // A single dash does not make the import switch, unlike -su and the other setup switches.
    EXPECT_FALSE(HasImportSwitch(L({"-import", "/home/u/Statement.ofx"})));
}
