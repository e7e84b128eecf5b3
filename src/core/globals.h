// What the whole program shares: the accounting packages it speaks (TModuleType), the one
// process-wide state record GlobalVars, the process number and date format, the program data
// folder and the small text and date helpers that many units call.
#pragma once

#include "core/records.h"

#include <QDate>
#include <QDateTime>
#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace tillora {

// The accounting package of a set of books. Stored as a 32-bit number in bostand.cfg.
enum TModuleType : int32_t {
    mtnone = 0,
    mtPastel = 1,
    mtquickb = 2,
    mtosf = 3,
    mttc = 4,
    mtpallad = 5,
    mtOsfDistro1 = 6,
    mtOsfDistro2 = 7,
    mtaccPac = 8,
    mtCorvan = 9,
    mtSageOne = 10,
    mtExcel = 11,
    mtXml = 12,
    mtReserved = 13,
    mtXero = 14,
    mtTillora = 15,
};

constexpr int ModuleTypeCount = 16;

// The configuration element under `books` that holds a package's company list;
// "unknown" for a number outside the table.
QString ModuleElementName(int module);
// The package name shown in the books dialog's title.
QString ModuleDisplayName(int module);

// The package's own Firebird database also holds the program's tables.
bool IsOsfFamily(int module);
// A Firebird database made by the program holds copies of the package's master files.
bool IsLocalMasterFamily(int module);
// The program's tables live in obbnkdnl.dat in the company folder.
bool IsSqliteFamily(int module);

// The kind of an account list or lookup.
enum TAccountKind : int {
    akAllAccounts = 0,
    akLedgerAccounts = 1,
    akLedger = 2,
    akCustomer = 3,
    akSupplier = 4,
    akBankTransfer = 5,
    akStock = 6,
    akVatPayRefund = 7,
    akDocument = 8,
    akBudget = 9,
    akDutyCode = 10,
    akAbbreviation = 11,
    akProject = 12,
    akDocument2 = 13,
    akTaxAccount = 14,
};

QString AccountKindName(int kind);

// Numbers and dates as the program reads and writes them; the settings window may change them.
struct TProcessFormat {
    QChar ThousandSeparator = QLatin1Char(' ');
    QChar DecimalSeparator = QLatin1Char('.');
    QChar DateSeparator = QLatin1Char('/');
    bool DateYmd = false; // day-month-year unless the books say year first
    QString ShortDateFormat() const;
};

TProcessFormat &ProcessFormat();
// Called first thing at start-up: thousand separator a blank, decimal separator ".".
void SetProcessNumberFormat();

// The one clock of the program: every time stamp written into a file name or a file comes
// from Now(). When SOURCE_DATE_EPOCH holds seconds since 1970 UTC (the reproducible-builds
// convention) that instant is used instead of the present, in local time, so two runs of the
// same export give the same bytes. Tests may also replace the source outright.
QDateTime Now();
void SetNowProvider(std::function<QDateTime()> provider);
// Today's date: Now()'s date, unless a test fixed the day for date rules.
QDate Today();
void SetTodayProvider(std::function<QDate()> provider);

// The one process-wide state record. Copies share the configuration tree (QDom handles).
struct TGlobalVars {
    QString ConfigFileName;
    QDomDocument ConfigDocument; // owns the tree below
    QDomElement ConfigRoot;      // root `bo`; null until LoadConfig
    QDomElement ConfigDefaults;  // its `defaults` child
    TBankRecord CurrentBank;     // the bank account shown; account lists leave its ledger out
    QString AppVersion;
    bool CmdLineComplete = false;
    QString CmdLineFolder;
    QString CmdLinePk;
    int32_t CmdLineWh = 0;
    bool ClearScreen = false;
    bool ForceBooksDialog = false;
    bool CmdLineImport = false;
    bool NegDeposit = true;
    QDate OldestDate; // "date_oldest" of the open books: the reports start there
    QString InterfaceParams;
    TModuleType ModuleType = mtnone;
    QString CompanyCode;
    QString PalladiumCompany;
    int32_t SelectedBooksIndex = -1;
    bool NoSaveConfig = false;
    QString CorvanAppUser;
    QString CorvanAppPassword;
};

extern TGlobalVars GlobalVars;

// Initial state after LoadConfig: flags cleared, version from the build, clear-screen flag
// from the configuration.
void InitGlobals();

// Reads a configuration flag: false when empty, "false", "0", "no" or "f" (any case).
bool ReadFlag(const QString &text);

// The program data folder with a trailing "/": $TILLORA_DATA_DIR when set, else the user's
// data folder + "Tillora/". Created on demand.
QString GetProgramDataFolder();
// Program data folder + "dbData/".
QString GetPersonalBooksFolder();
// The directory part of `folder` (created when missing) + "obbnkdnl.dat", created empty
// when none exists.
QString GetBooksDataFile(const QString &folder);

QString StripLeadingZeros(const QString &text);
QString CleanReferenceText(const QString &text);
QString JoinStrings(const QStringList &list, int count);
int GcsToAccountKind(const QString &letter);

// Turns a date text of the current package into a date; today's date when it cannot.
QDate PackageTextToDate(const QString &text);
// "YMD" or "DMY" fixed-position dates; any other order falls back to PackageTextToDate.
// A failed conversion gives a null date.
QDate TextToDateAs(const QString &text, const QString &order);
// Reads a date written in the process short-date format; a null date when it does not convert.
QDate ShortTextToDate(const QString &text);

// Dates as day serials, day 0 being 30 December 1899.
int64_t DateToSerial(const QDate &date);
QDate SerialToDate(int64_t serial);

} // namespace tillora
