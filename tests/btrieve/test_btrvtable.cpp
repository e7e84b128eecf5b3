#include "btrieve/btrvtable.h"
#include "btrieve/recmgr/btrcall.h"

#include "btrvfix.h"
#include "core/programfolders.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tillora;

namespace {

// GoogleTest appends this to the test's name in place of a number, so names must be unique within
// a suite and hold only letters, digits and underscores.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row> &info)
{
    return std::string(info.param.Name);
}

// The edge fixture written into <tmp>/company, with <tmp> holding what lies outside it.
class EdgeBooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before anything opens a file, and undoes a library name left behind by another
        // test.
        btrvfix::UseBuiltRecordManager();
        ASSERT_TRUE(FDir.isValid());
        FCompany = FDir.path() + QStringLiteral("/company");
        // The files must exist before the database connects to their folder.
        btrvfix::WriteFixtureFile(test::TestDataPath(QStringLiteral("btrieve/edge/edge.json")), FCompany);
        FDb.SetDatabaseName(FCompany);
        FDb.SetConnected(true);
    }

    // Every record of the table in the order the table walks them, as the values of one field.
    QStringList Walk(TBTRVTable &table, const QString &field)
    {
        QStringList seen;
        // The loop ends at the first false, which by itself doesn't say why; the scan test looks
        // at LastStatus for that.
        for (bool ok = table.First(); ok; ok = table.Next())
            seen << table.Value(field).toString();
        return seen;
    }

    // Declared before FDb, so it is destroyed after it: the database is gone before the folder is
    // deleted.
    QTemporaryDir FDir;
    QString FCompany;
    TBTRVDatabase FDb{QStringLiteral("EdgeDb")};
};

// A record of the Edge table by its code.
struct FieldRow {
    const char *Name;
    const char *Code;
    const char *Field;
    QVariant Expected; // invalid = null
};
// GoogleTest finds this by its name and prints the row with it in failure messages, instead of
// dumping the struct's raw bytes.
void PrintTo(const FieldRow &row, std::ostream *os) { *os << row.Name; }

// SetUp comes from EdgeBooks, so each row gets a folder of its own.
class EdgeFields : public EdgeBooks, public ::testing::WithParamInterface<FieldRow> {};

TEST_P(EdgeFields, DecodesTheStoredBytes)
{
    TBTRVTable table(&FDb, QStringLiteral("Edge"));
    table.Open();
    ASSERT_TRUE(table.Locate(QStringLiteral("Code"), QString::fromLatin1(GetParam().Code)));
    const QVariant got = table.Value(QString::fromLatin1(GetParam().Field));
    // Null is settled first, because the comparisons below would turn an invalid variant into 0 or
    // an empty text.
    if (!GetParam().Expected.isValid()) {
        EXPECT_FALSE(got.isValid()) << got.toString().toStdString();
        return;
    }
    ASSERT_TRUE(got.isValid());
    // Doubles are compared with a small tolerance. The rest is compared as text, so an integer
    // matches whatever width the table returns it in.
    if (GetParam().Expected.typeId() == QMetaType::Double)
        EXPECT_DOUBLE_EQ(got.toDouble(), GetParam().Expected.toDouble());
    else
        EXPECT_EQ(got.toString().toStdString(), GetParam().Expected.toString().toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Edge, EdgeFields,
    ::testing::Values(FieldRow{"Byte80IsCedilla", "B200", "Name", QStringLiteral("\u00c7afe")},
                      FieldRow{"StringRightTrimmed", "A100", "Name", QStringLiteral("alpha")},
                      FieldRow{"TrueNullSet", "A100", "Note", QVariant()},
                      FieldRow{"TrueNullClearZero", "C300", "Note", QVariant(qlonglong(0))},
                      FieldRow{"TrueNullClearValue", "B200", "Note", QVariant(qlonglong(5))},
                      FieldRow{"FieldAfterNullByte", "A100", "After", QVariant(qlonglong(778))},
                      FieldRow{"BitOneOfSharedByte", "B200", "Paid", QVariant(true)},
                      FieldRow{"BitOtherOfSharedByteClear", "B200", "Posted", QVariant(false)},
                      FieldRow{"BitOtherOfSharedByteSet", "A100", "Posted", QVariant(true)},
                      FieldRow{"BitFirstClearWhenSecondSet", "A100", "Paid", QVariant(false)},
                      FieldRow{"Date", "B200", "When", QVariant(QDate(2025, 3, 31))},
                      FieldRow{"ThirtyFirstFebruaryIsNoDate", "A100", "When", QVariant()},
                      FieldRow{"ZeroDateIsNoDate", "C300", "When", QVariant()},
                      FieldRow{"PackedMoney", "B200", "Amount", QVariant(1234.56)},
                      FieldRow{"PackedMoneyNegative", "A100", "Amount", QVariant(-0.05)},
                      FieldRow{"Double", "A100", "Rate", QVariant(-2.5)},
                      FieldRow{"ZStringWithoutTerminatorStopsAtFieldEnd", "A100", "Label", QStringLiteral("exactly8")},
                      FieldRow{"ZString", "B200", "Label", QStringLiteral("zeta")},
                      FieldRow{"LStringCut", "B200", "Short", QStringLiteral("abcde")},
                      FieldRow{"LStringLengthByteBeyondSizeCapped", "C300", "Short", QStringLiteral("ABCDE")},
                      FieldRow{"NegativeInteger", "B200", "Big", QVariant(qlonglong(-70000))}),
    RowName<FieldRow>);

TEST_F(EdgeBooks, ScansEndWithEndOfFileBothWays)
{
    TBTRVTable table(&FDb, QStringLiteral("Edge"));
    table.Open();
    // With no index set, the walk follows the order in the file, which isn't the order of the
    // codes.
    EXPECT_EQ(Walk(table, QStringLiteral("Code")), (QStringList{"B200", "A100", "C300"}));
    // Checked right after the walk, while the status is still that of the Next that failed.
    EXPECT_EQ(table.LastStatus(), btr::stEndOfFile);
    EXPECT_TRUE(table.Eof());
    // The last record stays current after the end is reached.
    EXPECT_EQ(table.Value(QStringLiteral("Code")).toString(), QStringLiteral("C300"));

    QStringList back;
    for (bool ok = table.Last(); ok; ok = table.Prior())
        back << table.Value(QStringLiteral("Code")).toString();
    // The exact reverse, with the same end-of-file status when Prior runs off the front.
    EXPECT_EQ(back, (QStringList{"C300", "A100", "B200"}));
    EXPECT_EQ(table.LastStatus(), btr::stEndOfFile);
    EXPECT_EQ(table.RecordCount(), 3);
}

TEST_F(EdgeBooks, EmptyFileEndsAtOnce)
{
    TBTRVTable table(&FDb, QStringLiteral("Empty"));
    table.Open();
    EXPECT_FALSE(table.First());
    EXPECT_EQ(table.LastStatus(), btr::stEndOfFile);
    // Without a current record even an existing field has no value.
    EXPECT_FALSE(table.Value(0).isValid());
}

TEST_F(EdgeBooks, IndexesOrderTheWalk)
{
    TBTRVTable table(&FDb, QStringLiteral("Edge"));
    // An index can be chosen by its number, written as text, or by the name the dictionary gives
    // it.
    table.SetIndexName(QStringLiteral("0"));
    table.Open();
    EXPECT_EQ(Walk(table, QStringLiteral("Code")), (QStringList{"A100", "B200", "C300"}));
    // The named index compares ignoring case: "alpha" < "Bravo" < "Çafe" (0x80 sorts last).
    table.SetIndexName(QStringLiteral("ByName"));
    // These are the codes in order of the names. A comparison by plain bytes would put "Bravo" (B
    // is 0x42) before "alpha" (a is 0x61) and give C300, A100, B200.
    EXPECT_EQ(Walk(table, QStringLiteral("Code")), (QStringList{"A100", "C300", "B200"}));
    EXPECT_THROW(table.SetIndexName(QStringLiteral("NoSuchIndex")), EBTRVException);
}

// In file order the records are B200, A100, C300. Each table must keep its own position, and
// closing one must not disturb the other.
TEST_F(EdgeBooks, TwoCursorsOnOneFileMoveApart)
{
    TBTRVTable first(&FDb, QStringLiteral("Edge"), QStringLiteral("first"));
    TBTRVTable second(&FDb, QStringLiteral("Edge"), QStringLiteral("second"));
    first.Open();
    second.Open();
    ASSERT_TRUE(first.First());
    ASSERT_TRUE(second.Last());
    ASSERT_TRUE(first.Next());
    EXPECT_EQ(first.Value(QStringLiteral("Code")).toString(), QStringLiteral("A100"));
    EXPECT_EQ(second.Value(QStringLiteral("Code")).toString(), QStringLiteral("C300"));
    second.Close();
    // Goes on from A100, where the first cursor stood before the second was closed.
    ASSERT_TRUE(first.Next());
    EXPECT_EQ(first.Value(QStringLiteral("Code")).toString(), QStringLiteral("C300"));
}

// Manual offsets come from the dictionary, which doesn't count the indicator byte in front of a
// true-null field. "After" lies behind one such byte, so its manual offset is one too small.
TEST_F(EdgeBooks, ManualOffsetsMissTheNullIndicatorByte)
{
    TBTRVTable table(&FDb, QStringLiteral("Edge"));
    table.SetOffsets(TBTRVTable::foManual);
    table.Open();
    ASSERT_TRUE(table.Locate(QStringLiteral("Code"), QStringLiteral("B200")));
    const int after = table.FieldIndex(QStringLiteral("After"));
    // The lambda opens a second table with the default offsets, to have the right position to
    // compare with.
    EXPECT_EQ(table.Field(after).Offset + 1, [&] {
        TBTRVTable autoTable(&FDb, QStringLiteral("Edge"));
        autoTable.Open();
        return autoTable.Field(after).Offset;
    }());
    EXPECT_NE(table.Value(after).toLongLong(), 777);
}

TEST_F(EdgeBooks, FieldPastTheRecordEndIsAnErrorNotARead)
{
    TBTRVTable table(&FDb, QStringLiteral("Tail"));
    table.Open();
    // The record is shorter than its fields: Id lies within the 8 bytes and Text reaches past
    // them.
    EXPECT_EQ(table.RecordLength(), 8);
    ASSERT_TRUE(table.First());
    EXPECT_EQ(table.Value(QStringLiteral("Id")).toLongLong(), 1);
    try {
        // Opening succeeds; the error comes only when the field is read.
        table.Value(QStringLiteral("Text"));
        FAIL() << "read past the record end";
    } catch (const EBTRVException &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("past the end of the record"))) << e.Message().toStdString();
    }
}

struct LocationRow {
    const char *Name;
    const char *Table;
    // True when Open must throw because the location leads out of the company folder.
    bool Refused;
};
void PrintTo(const LocationRow &row, std::ostream *os) { *os << row.Name; }

class EdgeLocations : public EdgeBooks, public ::testing::WithParamInterface<LocationRow> {};

TEST_P(EdgeLocations, OnlyInsideTheCompanyFolder)
{
    TBTRVTable table(&FDb, QString::fromLatin1(GetParam().Table));
    if (GetParam().Refused) {
        try {
            table.Open();
            FAIL() << "opened " << table.PhysicalFileName().toStdString();
        } catch (const EBTRVException &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("outside the company folder")))
                << e.Message().toStdString();
        }
        EXPECT_FALSE(table.Active());
        return;
    }
    table.Open();
    EXPECT_TRUE(table.PhysicalFileName().startsWith(FCompany + QLatin1Char('/')))
        << table.PhysicalFileName().toStdString();
    ASSERT_TRUE(table.First());
    EXPECT_GT(table.Value(QStringLiteral("Id")).toLongLong(), 0);
}

// "Mixed" and "mIxEd" must find the same table. A drive letter alone is no ground for refusal: the
// row with a drive path to this very folder has to open.
INSTANTIATE_TEST_SUITE_P(Edge, EdgeLocations,
                         ::testing::Values(LocationRow{"Bare", "Tail", false},
                                           LocationRow{"BackslashesAndOtherCase", "Mixed", false},
                                           LocationRow{"NameLookupIgnoresCase", "mIxEd", false},
                                           LocationRow{"DrivePathOfThisFolder", "OwnDrivePath", false},
                                           LocationRow{"DriveLetter", "Absolute", true},
                                           LocationRow{"OtherHost", "Unc", true},
                                           LocationRow{"ParentFolderEvenWhenTheFileExists", "Parent", true}),
                         RowName<LocationRow>);

TEST_F(EdgeBooks, UnknownDictionaryTypeNamesFieldAndCode)
{
    TBTRVTable table(&FDb, QStringLiteral("Strange"));
    try {
        // The type is refused on opening, before a record is read. The fixture can hold such a
        // type because its writer accepts bare numbers.
        table.Open();
        FAIL() << "opened a table with an unknown type";
    } catch (const EBTRVException &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Unknown data type.\r\nField name   :Odd\r\nDDF data type:99")))
            << e.Message().toStdString();
    }
}

struct OpenFailRow {
    const char *Name;
    // Runs between creating the table and opening it, and spoils one thing in an otherwise working
    // setup. It may change or delete files, since the folder belongs to this test alone.
    std::function<void(TBTRVTable &, const QString &company)> Arrange;
    const char *Message;
};
void PrintTo(const OpenFailRow &row, std::ostream *os) { *os << row.Name; }

class EdgeOpenFails : public EdgeBooks, public ::testing::WithParamInterface<OpenFailRow> {};

TEST_P(EdgeOpenFails, WithItsMessage)
{
    TBTRVTable table(&FDb, QStringLiteral("Edge"), QStringLiteral("tblEdge"));
    GetParam().Arrange(table, FCompany);
    try {
        table.Open();
        FAIL() << "opened";
    } catch (const EBTRVException &e) {
        // The message starts with the name given to the table object, not the one in the
        // dictionary, which tells apart several tables open on one file.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("tblEdge: "))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QString::fromLatin1(GetParam().Message))) << e.Message().toStdString();
    }
    EXPECT_FALSE(table.Active());
}

INSTANTIATE_TEST_SUITE_P(
    Edge, EdgeOpenFails,
    ::testing::Values(OpenFailRow{"NotInDictionary",
                                  [](TBTRVTable &t, const QString &) { t.SetTableName(QStringLiteral("Nowhere")); },
                                  "Can't find record for Nowhere in File.ddf"},
                      OpenFailRow{
                          "DataFileMissing",
                          [](TBTRVTable &, const QString &c) { QFile::remove(c + QStringLiteral("/edge.dat")); },
                          "doesn't exists"},
                      OpenFailRow{"OwnerOfNineCharacters",
                                  [](TBTRVTable &t, const QString &) { t.SetFileOwner(QStringLiteral("123456789")); },
                                  "Length of the FileOwner can't be more than 8 characters"},
                      // A folder opens as a stream and fails only when read: the record manager
                      // answers with a status instead of letting the read's exception out.
                      OpenFailRow{"LocationNamesAFolder",
                                  [](TBTRVTable &, const QString &c) {
                                      ASSERT_TRUE(QFile::remove(c + QStringLiteral("/edge.dat")));
                                      ASSERT_TRUE(QDir().mkdir(c + QStringLiteral("/edge.dat")));
                                  },
                                  "InternalOpen: Status 12"},
                      OpenFailRow{"NotARecordManagerFile",
                                  [](TBTRVTable &, const QString &c) {
                                      QFile f(c + QStringLiteral("/edge.dat"));
                                      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                                      f.write("plain text, not records");
                                  },
                                  "InternalOpen: Status 30"}),
    RowName<OpenFailRow>);

TEST_F(EdgeBooks, DictionaryMissingRefusesTheTable)
{
    QFile::remove(FCompany + QStringLiteral("/INDEX.DDF"));
    // A second database is needed because FDb connected while the dictionary was still complete.
    TBTRVDatabase db;
    db.SetDatabaseName(FCompany);
    db.SetConnected(true);
    // One of the three files missing is enough. Connecting itself doesn't fail; opening a table
    // does.
    EXPECT_FALSE(db.DictionaryExists());
    TBTRVTable table(&db, QStringLiteral("Edge"));
    EXPECT_THROW(table.Open(), EBTRVException);
}

TEST_F(EdgeBooks, RecordManagerThatCannotLoadAnswersInactive)
{
    // Changes the library for the whole process, so it has to be set back before the test ends.
    TBtrieveApi::SetLibraryName(FDir.path() + QStringLiteral("/libnothere.so"));
    EXPECT_FALSE(TBtrieveApi::IsLoaded());
    EXPECT_FALSE(TBtrieveApi::LoadError().isEmpty());
    TBTRVTable table(&FDb, QStringLiteral("Edge"));
    try {
        table.Open();
        FAIL() << "opened without a record manager";
    } catch (const EBTRVException &e) {
        // The missing library reaches the caller as an ordinary status from the open, not as a
        // different kind of error.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("InternalOpen: Status 20"))) << e.Message().toStdString();
    }
    // A file that is a library but not a record manager is no better.
    TBtrieveApi::SetLibraryName(QStringLiteral("libz.so.1"));
    // zlib may well load, but it lacks the record manager's entry point.
    EXPECT_FALSE(TBtrieveApi::IsLoaded());
    btrvfix::UseBuiltRecordManager();
    // The same table object now opens, so an earlier failed load must not be remembered.
    table.Open();
    EXPECT_TRUE(table.First());
}

// The record manager a program loads by default is the one installed with it, in the library
// folder of its layout, before a copy beside it and before the system's library path.
TEST(RecordManagerLookup, TheProgramsOwnLibraryFolderComesFirst)
{
    QTemporaryDir root;
    const QString bin = root.path() + QStringLiteral("/usr/bin");
    const QString lib = ProgramLibraryFolder(bin);
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(lib));
    EXPECT_TRUE(lib.startsWith(root.path() + QStringLiteral("/usr/lib/"))) << lib.toStdString();
    EXPECT_TRUE(lib.endsWith(QStringLiteral("/tillora"))) << lib.toStdString();

    EXPECT_EQ(TBtrieveApi::DefaultLibraryFor(bin), QStringLiteral("tillorabtrv")) << "none installed";
    const QString beside = bin + QStringLiteral("/libtillorabtrv.so");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TILLORA_TEST_BTRIEVE_LIB), beside));
    EXPECT_EQ(TBtrieveApi::DefaultLibraryFor(bin), beside);
    const QString installed = lib + QStringLiteral("/libtillorabtrv.so");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TILLORA_TEST_BTRIEVE_LIB), installed));
    EXPECT_EQ(TBtrieveApi::DefaultLibraryFor(bin), installed);

    // The override names another; an empty one is no override.
    qputenv("TILLORA_BTRIEVE_LIB", QByteArrayLiteral("/opt/other/libtillorabtrv.so"));
    TBtrieveApi::SetLibraryName(QString());
    EXPECT_EQ(TBtrieveApi::LibraryName(), QStringLiteral("/opt/other/libtillorabtrv.so"));
    qputenv("TILLORA_BTRIEVE_LIB", QByteArray());
    EXPECT_EQ(TBtrieveApi::LibraryName(), TBtrieveApi::DefaultLibraryFor(ExecutableFolder()));
    qunsetenv("TILLORA_BTRIEVE_LIB");
}

TEST_F(EdgeBooks, ChangingTheClientClosesTheTables)
{
    TBTRVTable table(&FDb, QStringLiteral("Edge"));
    table.Open();
    // The record manager keeps open files by client, so a table opened under the old number can't
    // carry on under the new one. The cast is needed because the sum is an int.
    FDb.SetClientID(quint16(FDb.ClientID() + 100));
    EXPECT_FALSE(table.Active());
    table.Open();
    EXPECT_TRUE(table.First());
    FDb.SetConnected(false);
    EXPECT_FALSE(table.Active());
}

// ---- client identity ------------------------------------------------------------------------

TEST(BtrieveClient, DatabasesCreatedInTurnGetTheirOwnNumbers)
{
    TBTRVDatabase a, b;
    EXPECT_NE(a.ClientID(), b.ClientID());
    // Numbers rise in the order of creation, which is more than being different.
    EXPECT_GT(b.ClientID(), a.ClientID());
}

struct ClientAppRow {
    const char *Name;
    const char *Given;
    const char *Kept;
};
void PrintTo(const ClientAppRow &row, std::ostream *os) { *os << row.Name; }

class BtrieveClientApp : public ::testing::TestWithParam<ClientAppRow> {};

TEST_P(BtrieveClientApp, TwoLettersAtLeastA)
{
    TBTRVDatabase db;
    db.SetClientApp(QString::fromLatin1(GetParam().Given));
    EXPECT_EQ(db.ClientApp().toStdString(), GetParam().Kept);
}

// Longer names are cut to two letters and missing ones filled with A. A character below A is
// raised to it: in "1z" the 1 (0x31) becomes A and the z stays.
INSTANTIATE_TEST_SUITE_P(Names, BtrieveClientApp,
                         ::testing::Values(ClientAppRow{"TwoLetters", "PX", "PX"}, ClientAppRow{"Longer", "TLX", "TL"},
                                           ClientAppRow{"OneLetter", "T", "TA"}, ClientAppRow{"Empty", "", "AA"},
                                           ClientAppRow{"BelowA", "1z", "Az"}),
                         RowName<ClientAppRow>);

TEST(BtrieveClient, IdentityBlockLayout)
{
    TBTRVDatabase db;
    db.SetClientApp(QStringLiteral("PX"));
    db.SetClientID(0x1234);
    const QByteArray id = db.ClientIdentity();
    EXPECT_EQ(id.toHex().toStdString(),
              "000000000000000000000000"
              "5058"
              "3412");
}

// ---- the record manager's own answers -------------------------------------------------------

class RecordManager : public EdgeBooks {
protected:
    // Each call gets fresh data and key buffers, and their contents afterwards stay in FData and
    // FKey for the test to look at. Only `pos` carries state from one call to the next, so a test
    // must pass the same block to stay in the same file.
    int Call(int op, QByteArray &pos, int keyNumber, QByteArray key = QByteArray(255, '\0'))
    {
        FData = QByteArray(512, '\0');
        quint32 len = quint32(FData.size());
        FKey = key;
        return TBtrieveApi::Call(op, pos.data(), FData.data(), &len, FKey.data(), FKey.size(), keyNumber, FClient);
    }
    // An open takes the zero-terminated path in the key buffer and the mode in place of the key
    // number.
    int OpenFile(QByteArray &pos, const QString &file, int mode)
    {
        QByteArray path = QFile::encodeName(FCompany + QLatin1Char('/') + file);
        path.append('\0');
        return Call(btr::opOpen, pos, mode, path);
    }
    QByteArray FData, FKey;
    QByteArray FClient = QByteArray(16, '\0');
};

TEST_F(RecordManager, StatusesOfMisuse)
{
    QByteArray pos(btr::PosBlockSize, '\0');
    EXPECT_EQ(Call(btr::opGetFirst, pos, 0), btr::stFileNotOpen);
    EXPECT_EQ(OpenFile(pos, QStringLiteral("nothere.dat"), 0), btr::stFileNotFound);
    ASSERT_TRUE(QDir().mkdir(FCompany + QStringLiteral("/folder.dat")));
    EXPECT_EQ(OpenFile(pos, QStringLiteral("folder.dat"), 0), btr::stFileNotFound);
    EXPECT_EQ(OpenFile(pos, QString(), 0), btr::stFileNotFound); // the company folder itself
    ASSERT_EQ(OpenFile(pos, QStringLiteral("edge.dat"), -2), btr::stOk);
    EXPECT_EQ(Call(btr::opStepNext, pos, 0), btr::stInvalidPositioning);
    EXPECT_EQ(Call(btr::opGetFirst, pos, 7), btr::stInvalidKeyNumber);

    QByteArray key(255, '\0');
    key.replace(0, 6, "Z999  ");
    EXPECT_EQ(Call(btr::opGetEqual, pos, 0, key), btr::stKeyNotFound);
    key.replace(0, 6, "B200  ");
    EXPECT_EQ(Call(btr::opGetEqual, pos, 0, key), btr::stOk);
    EXPECT_EQ(Call(btr::opGetNext, pos, 1), btr::stKeyNumberChanged);
    key.replace(0, 6, "B000  ");
    EXPECT_EQ(Call(btr::opGetLess, pos, 0, key), btr::stOk);
    EXPECT_EQ(FData.left(4), QByteArray("A100"));
    EXPECT_EQ(Call(btr::opGetPrevious, pos, 0), btr::stEndOfFile);

    QByteArray other(btr::PosBlockSize, '\0');
    EXPECT_EQ(OpenFile(other, QStringLiteral("edge.dat"), -4), btr::stIncompatibleMode);
    EXPECT_EQ(Call(btr::opAbortTransaction, pos, 0), btr::stTransactionNotActive);
    EXPECT_EQ(Call(btr::opClose, pos, 0), btr::stOk);
    EXPECT_EQ(Call(btr::opStepFirst, pos, 0), btr::stFileNotOpen);
    EXPECT_EQ(TBtrieveApi::Call(btr::opStepFirst, nullptr, nullptr, nullptr, nullptr, 0, 0), btr::stInvalidOperation);
}

TEST_F(RecordManager, ShortDataBufferGetsThePartAndStatus22)
{
    QByteArray pos(btr::PosBlockSize, '\0');
    ASSERT_EQ(OpenFile(pos, QStringLiteral("edge.dat"), -2), btr::stOk);
    // Room for just the start of the record. The call still fills it, with the "B200" that begins
    // the first record in the file, and reports the shortage through its status.
    QByteArray data(4, '\0');
    quint32 len = 4;
    QByteArray key(255, '\0');
    EXPECT_EQ(TBtrieveApi::Call(btr::opStepFirst, pos.data(), data.data(), &len, key.data(), key.size(), 0, FClient),
              btr::stDataBufferTooShort);
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(data, QByteArray("B200"));
    Call(btr::opClose, pos, 0);
}

TEST_F(RecordManager, StopEndsOnlyThatClientsFiles)
{
    QByteArray mine(btr::PosBlockSize, '\0'), theirs(btr::PosBlockSize, '\0');
    ASSERT_EQ(OpenFile(mine, QStringLiteral("edge.dat"), -2), btr::stOk);
    const QByteArray myClient = FClient;
    // The client number sits in the last two bytes of the identity, so changing byte 15 makes the
    // following calls come from another client.
    FClient[15] = 9;
    ASSERT_EQ(OpenFile(theirs, QStringLiteral("tail.dat"), -2), btr::stOk);
    // Stop applies to the client as a whole, so it needs no position block.
    QByteArray none;
    EXPECT_EQ(Call(btr::opStop, none, 0), btr::stOk);
    EXPECT_EQ(Call(btr::opStepFirst, theirs, 0), btr::stFileNotOpen);
    FClient = myClient;
    // The first client's file is still open, although the other client's were closed by the stop.
    EXPECT_EQ(Call(btr::opStepFirst, mine, 0), btr::stOk);
    Call(btr::opClose, mine, 0);
}

} // namespace
