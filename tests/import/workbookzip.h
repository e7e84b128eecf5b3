// Writes ZIP archives (XLSX and ODS workbooks) from their entries, for the workbook tests.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace tillora::test {

struct TEntry {
    QString Name;
    QByteArray Data;
    bool Encrypt = false;
    bool Store = false; // uncompressed, so that damage lands in the XML itself
};

// Workbooks are assembled from their XML parts, so each test shows what it reads.
void WriteZip(const QString &path, const std::vector<TEntry> &entries);

} // namespace tillora::test
