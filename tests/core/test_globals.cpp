/*
 * Checks the program-wide helpers: the names and families of accounting package types, text
 * clean-up, date parsing that depends on the package, day serials, data folders and the clock.
 * Most tests walk a table of inputs and expected results. Several helpers read process-wide state,
 * namely GlobalVars.ModuleType, ProcessFormat(), the today and now providers and
 * SOURCE_DATE_EPOCH. The tests that change it therefore have to put it back: the two fixtures do
 * so in TearDown, the provider test with its last two calls.
 */
#include "core/globals.h"

#include "support/testenv.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tillora;

TEST(ModuleTable, NamesAndFamilies)
{
    // Module is a plain int so that the last two rows can pass 16 and -1, which get "unknown" and
    // an empty display name.
    struct Row {
        int Module;
        const char *Element;
        const char *Display;
    };
    const Row rows[] = {
        {mtnone, "personaltl", "Unknown Package"},
        {mtPastel, "pastel", "Pastel Accounting"},
        {mttc, "TurboCash", "TurboCASH"},
        {mtpallad, "palad", "Palladium Accounting"},
        {mtCorvan, "corvan", "Corvan Accounting"},
        {mtExcel, "Other Format", "Other Format"},
        {mtXml, "Other Format", ""},
        {mtXero, "Xero", "Xero Accounting"},
        {mtTillora, "Standalone", "Standalone"},
        {16, "unknown", ""},
        {-1, "unknown", ""},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(ModuleElementName(r.Module), QString::fromLatin1(r.Element)) << r.Module;
        EXPECT_EQ(ModuleDisplayName(r.Module), QString::fromLatin1(r.Display)) << r.Module;
    }
    for (int m = 0; m < ModuleTypeCount; ++m) {
        // Each answer counts as 0 or 1, so a sum of 2 means two families overlap. A sum of 0
        // passes, as a module may belong to none.
        const int families = IsOsfFamily(m) + IsLocalMasterFamily(m) + IsSqliteFamily(m);
        EXPECT_LE(families, 1) << "module " << m << " is in more than one family";
    }
    EXPECT_TRUE(IsOsfFamily(mtOsfDistro2));
    EXPECT_TRUE(IsLocalMasterFamily(mtTillora));
    EXPECT_TRUE(IsSqliteFamily(mtPastel));
    EXPECT_FALSE(IsSqliteFamily(mtquickb));
}

TEST(TextHelpers, GcsToAccountKind)
{
    // Only the first character counts, in either case: "Cust" gives 3 just as "c" does, while " C"
    // gives 1 because its blank is not skipped. Unknown letters get the same kind as "g".
    const std::pair<const char *, int> rows[] = {
        {"g", 1}, {"G", 1}, {"c", 3}, {"", 1}, {"s", 4}, {"T", 5}, {"v", 14}, {"x", 1}, {"Cust", 3}, {" C", 1},
    };
    for (const auto &[letter, kind] : rows)
        EXPECT_EQ(GcsToAccountKind(QString::fromLatin1(letter)), kind) << "letter '" << letter << "'";
    EXPECT_EQ(AccountKindName(GcsToAccountKind(QStringLiteral("V"))), QStringLiteral("Vat-Pay/Refund"));
}

TEST(TextHelpers, StripCleanJoin)
{
    // Outer blanks go as well as the zeros, text made of zeros alone ends up empty rather than
    // "0", and the inner zero of "1020" stays.
    EXPECT_EQ(StripLeadingZeros(QStringLiteral(" 00120 ")), QStringLiteral("120"));
    EXPECT_EQ(StripLeadingZeros(QStringLiteral("000")), QString());
    EXPECT_EQ(StripLeadingZeros(QStringLiteral("1020")), QStringLiteral("1020"));

    // "&amp;" goes before "&", so it leaves one blank, not "amp;".
    EXPECT_EQ(CleanReferenceText(QStringLiteral("A#1&amp;B&quot;C:D?E&F")), QStringLiteral("A 1 B C D E F"));

    const QStringList list{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // The number caps how many items are joined: 0 means no cap, and 9 on a list of three simply
    // takes all three.
    EXPECT_EQ(JoinStrings(list, 0), QStringLiteral("a,b,c"));
    EXPECT_EQ(JoinStrings(list, 2), QStringLiteral("a,b"));
    EXPECT_EQ(JoinStrings(list, 9), QStringLiteral("a,b,c"));
    EXPECT_TRUE(ReadFlag(QStringLiteral("1")));
    for (const char *no : {"", "false", "FALSE", "0", "no", "f", " F "})
        EXPECT_FALSE(ReadFlag(QString::fromLatin1(no))) << no;
}

// Fixes today at 14 December 2026, so that rows expecting the fallback day have a known answer,
// and saves the two globals that steer date parsing.
class PackageDates : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTodayProvider([] { return QDate(2026, 12, 14); });
        FOldModule = GlobalVars.ModuleType;
        FOldFormat = ProcessFormat();
    }
    void TearDown() override
    {
        // Left in place, the fixed day would win over the clock in the later tests of Today().
        SetTodayProvider(nullptr);
        GlobalVars.ModuleType = FOldModule;
        ProcessFormat() = FOldFormat;
    }
    TModuleType FOldModule;
    TProcessFormat FOldFormat;
};

TEST_F(PackageDates, ByPackage)
{
    const QDate today(2026, 12, 14);
    struct Row {
        TModuleType Module;
        const char *Text;
        QDate Expected;
    };
    // The package chooses the layout. The mtnone and mtPastel rows are read year first at fixed
    // positions, and a time after the day is ignored; mtosf and mtSageOne are read day first. The
    // mtpallad, mtquickb and mtExcel rows give today even for text that mtnone would accept.
    // Unreadable text is not reported, it also becomes today.
    const Row rows[] = {
        {mtnone, "2021-03-15 00:00:00", QDate(2021, 3, 15)},
        {mtPastel, "2021-03-15", QDate(2021, 3, 15)},
        {mtnone, "2021-3-15", today},  // not the fixed positions
        {mtnone, "2021-02-30", today}, // no such day
        {mtnone, "   ", today},
        {mtpallad, "2021-03-15 00:00:00", today},
        {mtquickb, "2021-03-15", today},
        {mtosf, "15/03/2021", QDate(2021, 3, 15)},
        {mtSageOne, "15-03-2021 10:00", QDate(2021, 3, 15)},
        {mtXero, "garbage", today},
        {mtExcel, "2021-03-15", today},
    };
    for (const Row &r : rows) {
        GlobalVars.ModuleType = r.Module;
        EXPECT_EQ(PackageTextToDate(QString::fromLatin1(r.Text)), r.Expected) << r.Module << " '" << r.Text << "'";
    }
    // The flag turns mtosf from day first to year first; TearDown restores the whole format.
    ProcessFormat().DateYmd = true;
    GlobalVars.ModuleType = mtosf;
    EXPECT_EQ(PackageTextToDate(QStringLiteral("2021/03/15")), QDate(2021, 3, 15));
}

TEST_F(PackageDates, TextToDateAs)
{
    // With an explicit layout a failure gives day zero of the serial count, not today. "15/03/21"
    // fails for its two-digit year, "2021-13-01" for its month.
    const QDate zero(1899, 12, 30);
    EXPECT_EQ(TextToDateAs(QStringLiteral("2021-03-15"), QStringLiteral("YMD")), QDate(2021, 3, 15));
    EXPECT_EQ(TextToDateAs(QStringLiteral("15/03/2021"), QStringLiteral("dmy")), QDate(2021, 3, 15));
    EXPECT_EQ(TextToDateAs(QStringLiteral("15/03/21"), QStringLiteral("DMY")), zero);
    EXPECT_EQ(TextToDateAs(QStringLiteral("2021-13-01"), QStringLiteral("YMD")), zero);
    // MDY is not taken at its word: under mtnone the text is still read year first, and unreadable
    // text now gives the fixed today instead of day zero.
    GlobalVars.ModuleType = mtnone;
    EXPECT_EQ(TextToDateAs(QStringLiteral("2021-03-15"), QStringLiteral("MDY")), QDate(2021, 3, 15));
    EXPECT_EQ(TextToDateAs(QStringLiteral("bad"), QStringLiteral("")), QDate(2026, 12, 14));
}

TEST(DaySerials, ZeroIsThirtiethOfDecember1899)
{
    // Counting from 30 December 1899 as 0 makes 31 December 1 and 1 January 1900 2.
    EXPECT_EQ(DateToSerial(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(DateToSerial(QDate(1900, 1, 1)), 2);
    EXPECT_EQ(DateToSerial(QDate(2021, 3, 15)), 44270);
    EXPECT_EQ(SerialToDate(44270), QDate(2021, 3, 15));
}

TEST(ProgramFolders, DataFolderAndBooksFile)
{
    test::TScopedDataDir data;
    EXPECT_EQ(GetProgramDataFolder(), data.Path());
    EXPECT_EQ(GetPersonalBooksFolder(), data.Path() + QStringLiteral("dbData/"));

    const QString folder = GetPersonalBooksFolder() + QStringLiteral("Loc_Prev_db/");
    // The call does more than build a path: afterwards the file exists and is empty.
    const QString file = GetBooksDataFile(folder);
    EXPECT_EQ(file, folder + QStringLiteral("obbnkdnl.dat"));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(QFileInfo(file).size(), 0);

    // An existing books file is never touched.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("books");
    f.close();
    GetBooksDataFile(folder);
    EXPECT_EQ(QFileInfo(file).size(), 5);
}

// The clock behind every time stamp written into an export file or its name.
struct TPinnedClockCase {
    const char *Name;
    const char *Value; // SOURCE_DATE_EPOCH, null for unset
    qint64 Seconds;    // -1: the present
};

class PinnedClock : public ::testing::TestWithParam<TPinnedClockCase> {
protected:
    void SetUp() override
    {
        FOld = qgetenv("SOURCE_DATE_EPOCH");
        // Kept apart from the value because qgetenv returns an empty array both for an unset
        // variable and for one set to nothing, and TearDown must restore the two differently.
        FHadOld = qEnvironmentVariableIsSet("SOURCE_DATE_EPOCH");
    }
    void TearDown() override
    {
        if (FHadOld)
            qputenv("SOURCE_DATE_EPOCH", FOld);
        else
            qunsetenv("SOURCE_DATE_EPOCH");
    }
    QByteArray FOld;
    bool FHadOld = false;
};

TEST_P(PinnedClock, NowAndToday)
{
    const TPinnedClockCase &c = GetParam();
    if (c.Value)
        qputenv("SOURCE_DATE_EPOCH", c.Value);
    else
        qunsetenv("SOURCE_DATE_EPOCH");
    const QDateTime now = Now();
    EXPECT_EQ(now.timeSpec(), Qt::LocalTime) << "file names show local time";
    if (c.Seconds >= 0) {
        EXPECT_EQ(now.toSecsSinceEpoch(), c.Seconds);
        // The expected day goes through local time too, since second 0 is still 31 December 1969
        // in zones west of Greenwich.
        EXPECT_EQ(Today(), QDateTime::fromSecsSinceEpoch(c.Seconds, Qt::UTC).toLocalTime().date());
        EXPECT_EQ(Now(), now) << "a pinned clock does not move";
    } else {
        EXPECT_LE(std::abs(now.secsTo(QDateTime::currentDateTime())), 5) << now.toString(Qt::ISODate).toStdString();
    }
}

// "0" is a valid pin, which is why -1 and not 0 marks the rows that expect the present time.
INSTANTIATE_TEST_SUITE_P(
    Clock, PinnedClock,
    ::testing::Values(TPinnedClockCase{"Unset", nullptr, -1}, TPinnedClockCase{"Pinned", "1709388309", 1709388309},
                      TPinnedClockCase{"PinnedWithBlanks", " 1709388309\n", 1709388309},
                      TPinnedClockCase{"Epoch", "0", 0}, TPinnedClockCase{"NotANumberIgnored", "yesterday", -1},
                      TPinnedClockCase{"NegativeIgnored", "-5", -1}, TPinnedClockCase{"EmptyIgnored", "", -1}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(Clock, TestProviderWinsAndTodayFollowsNow)
{
    SetNowProvider([] { return QDateTime(QDate(2024, 3, 2), QTime(14, 5, 9)); });
    EXPECT_EQ(Now(), QDateTime(QDate(2024, 3, 2), QTime(14, 5, 9)));
    EXPECT_EQ(Today(), QDate(2024, 3, 2));
    // Today() asks its own provider first and otherwise takes the day of Now(), as the check
    // before this line shows.
    SetTodayProvider([] { return QDate(2026, 1, 1); });
    EXPECT_EQ(Today(), QDate(2026, 1, 1)) << "a fixed day for date rules still wins";
    SetTodayProvider(nullptr);
    SetNowProvider(nullptr);
}
