// What the fuzz targets share: the application object some parts of Qt need (the SQL drivers
// are plugins), a private folder for the files a target writes, the refusal that makes the
// fuzzer keep an input, and the split of one input into named files.
#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace tillora::fuzz {

// Once per process: the application object, the file secret store, and a private program data
// folder (TILLORA_DATA_DIR) below the target's own folder.
void PrepareFuzzProcess();
// A folder of this process alone, made on first use and removed when the process ends.
QString PrivateFolder();
// Ends the run with the message, so that the fuzzer keeps the input as a finding.
[[noreturn]] void Differs(const char *target, const QString &what);

// An input of several files: each starts with the line "@@ NAME" (at the start of the input or
// of a line) and runs to the next such line. Bytes before the first one are left out.
std::vector<std::pair<QString, QByteArray>> SplitFiles(const QByteArray &input);

} // namespace tillora::fuzz
