/*
 * Builds a ZIP file from a list of entries, each optionally uncompressed or encrypted; a failed
 * step records a test failure and returns early, and the caller carries on.
 */
#include "workbookzip.h"

#include <QFile>

#include <gtest/gtest.h>
#include <zip.h>

namespace tillora::test {

void WriteZip(const QString &path, const std::vector<TEntry> &entries)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr) << error;
    for (const TEntry &e : entries) {
        // The bytes are not copied and stay the caller's; libzip reads them in zip_close, so the
        // entries must live until then.
        zip_source_t *src = zip_source_buffer(zip, e.Data.constData(), zip_uint64_t(e.Data.size()), 0);
        ASSERT_NE(src, nullptr);
        const zip_int64_t index = zip_file_add(zip, e.Name.toUtf8().constData(), src, ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0) << zip_strerror(zip);
        if (e.Store) {
            ASSERT_EQ(zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0), 0);
        }
        if (e.Encrypt) {
            ASSERT_EQ(zip_file_set_encryption(zip, zip_uint64_t(index), ZIP_EM_AES_256, "secret"), 0)
                << zip_strerror(zip);
        }
    }
    ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
}

} // namespace tillora::test
