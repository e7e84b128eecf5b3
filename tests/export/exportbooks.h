// Personal books for the export tests, served by a connector that also answers what a
// package would: the financial period of a date and the names of tax codes. Lines are added
// with the columns the writers read; the folder for the run's files is a temporary one.
#pragma once

#include "export/exportflow.h"
#include "support/personalbooks.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

// Failed checks print the text itself.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace tillora::test {

// The package answers: periods by date range, tax code descriptions.
class TPackageStubConnector : public TdmSQL3 {
public:
    struct TPeriod {
        QDate From, To;
        int Number = 0;
    };
    QList<TPeriod> Periods;
    QHash<QString, QString> TaxNames;

    int GetPeriodOfDate(TPeriodInfo &info, const QDate &date) override;
    bool ValidateAccount(const QString &tableName, int kind, const QString &code, QString &description) override;

    // The package's document counter: the next number handed out; 0 makes the counter refuse.
    int NextDocNumber = 1;
    int NextExportDocNumber() override;
};

struct TLine {
    qint64 RecordNo = 0;
    QString Date;   // posted and transaction date, YYYY-MM-DD
    QString Amount; // signed decimal text, as stored
    QString Description;
    QString Acc = QStringLiteral("G");
    QString Allocate;
    QString Reference;
    QString Tax;
    QString TaxAmount = QStringLiteral("0");
    QString CostCode;
    QString DiscTax;
    QString Discount = QStringLiteral("0");
    QString Payee;
    QString AccountDesc;
    QString Extra;
    QString Project;
    QString TransId; // default "T" + record number
    int CanExport = 1;
    int LineType = 0;
    int Splited = 0;
    int SubTransact = 0;
    int DayLine = 0; // default: the record number
    QString Account = QStringLiteral("111");

    // Reads the keys of a fixture line ("date", "amount", "acc", "allocate", ...).
    static TLine FromJson(const QJsonObject &o, qint64 recordNo);
};

// Adds the line to the books' DnlBanks with the columns the writers read.
void InsertLine(const QSqlDatabase &db, const TLine &line);

class TExportBooks {
public:
    TExportBooks();
    ~TExportBooks();

    void Add(const TLine &line);
    // A statement balance row: the opening balance of the account from `from`.
    void AddBalance(const QString &account, const QString &from, const QString &to, const QString &open);
    // Shows the account in the view, as the main window does when it is selected.
    void SelectAccount(const QString &account, const QString &ledgerCode = QString());
    // The record numbers marked exported (BExported 1, BCanExport 0, BUSEFORBATCH -1).
    QList<qint64> Marked();
    // The files in the output folder, by name.
    QStringList OutputFiles() const;

    TPersonalBooks Books;
    std::unique_ptr<TPackageStubConnector> Connector;
    QTemporaryDir Out;
};

QByteArray ReadAll(const QString &path);

// The outcome of a run as the fixtures spell it ("done", "failed", ...).
QString ExportStatusName(TExportResult::TStatus status);

} // namespace tillora::test
