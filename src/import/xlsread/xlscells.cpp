/*
 * Reads the first worksheet of a workbook through FreeXL and streams each result to a file handle
 * as it comes, so a reader can follow how far the reading got. WriteXlsCells opens the workbook,
 * lets WriteSteps run the library calls in a fixed order, and closes the stream with an end
 * record. All bytes pass through one TAnswer, which remembers a failed write and numbers the
 * distinct texts, so a cell refers to its text by index.
 */
#include "import/xlsread/xlscells.h"

#include <freexl.h>

#include <cstring>
#include <string>
#include <unordered_map>

namespace tillora::xlscells {

namespace {

class TAnswer {
public:
    explicit TAnswer(std::FILE *out) : FOut(out) { Put(KMagic, sizeof KMagic); }

    void Tag(TTag tag) { U8(tag); }
    void U8(std::uint8_t v) { Put(&v, 1); }
    void U16(std::uint16_t v)
    {
        // Shifts fix the byte order whatever the machine's own is: 0x1234 goes out as 34 12.
        const unsigned char b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
        Put(b, 2);
    }
    void U32(std::uint32_t v)
    {
        const unsigned char b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                    std::uint8_t(v >> 24)};
        Put(b, 4);
    }
    void I32(std::int32_t v) { U32(std::uint32_t(v)); }
    void F64(double v)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        U32(std::uint32_t(bits));
        U32(std::uint32_t(bits >> 32));
    }
    void Text(const char *text)
    {
        // A null text is written as length 0, so a reader can't tell it from an empty one.
        const std::size_t n = text ? std::strlen(text) : 0;
        U32(std::uint32_t(n));
        Put(text, n);
    }
    // The index of `text` in the answer's text list, written the first time it is met: a
    // shared string stands in many cells.
    std::uint32_t TextIndex(const char *text)
    {
        const std::string key = text ? text : "";
        // The size is taken before the insertion, so the first text gets index 0, the next new one
        // 1. Reader and writer agree on the numbers only because text records go out in this same
        // order.
        const auto [it, added] = FTexts.emplace(key, std::uint32_t(FTexts.size()));
        if (added) {
            Tag(TagText);
            Text(key.c_str());
        }
        return it->second;
    }
    bool Good() const { return FGood; }

private:
    void Put(const void *data, std::size_t n)
    {
        // The n > 0 test keeps the null pointer of an empty text away from fwrite. FGood never
        // turns true again, so one check at the end covers every write.
        if (n > 0 && std::fwrite(data, 1, n, FOut) != n)
            FGood = false;
    }

    std::FILE *FOut;
    bool FGood = true;
    std::unordered_map<std::string, std::uint32_t> FTexts;
};

// FreeXL hands dates and times over as formatted text, so these types are read from text_value
// too.
bool IsText(int type)
{
    return type == FREEXL_CELL_TEXT || type == FREEXL_CELL_SST_TEXT || type == FREEXL_CELL_DATE
        || type == FREEXL_CELL_DATETIME || type == FREEXL_CELL_TIME;
}

// The steps of the program's reading, in its order; false where it stops.
bool WriteSteps(const void *handle, TAnswer &answer, std::int64_t maxCells)
{
    unsigned int info = 0;
    int rc = freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info);
    answer.Tag(TagPassword);
    answer.I32(rc);
    answer.U32(info);
    // Only a successful answer that reports encryption stops here; a failed query is recorded and
    // the reading goes on.
    if (rc == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return false;

    unsigned int sheets = 0;
    rc = freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    answer.Tag(TagSheets);
    answer.I32(rc);
    answer.U32(sheets);
    if (rc != FREEXL_OK || sheets == 0)
        return false;

    const char *name = nullptr;
    rc = freexl_get_worksheet_name(handle, 0, &name);
    answer.Tag(TagName);
    answer.I32(rc);
    // The pointer is used only after success. A missing name doesn't stop the reading.
    answer.Text(rc == FREEXL_OK ? name : nullptr);

    rc = freexl_select_active_worksheet(handle, 0);
    answer.Tag(TagSelect);
    answer.I32(rc);
    if (rc != FREEXL_OK)
        return false;

    unsigned int rows = 0;
    unsigned short cols = 0;
    rc = freexl_worksheet_dimensions(handle, &rows, &cols);
    answer.Tag(TagDimensions);
    answer.I32(rc);
    answer.U32(rows);
    answer.U16(cols);
    // Widened to 64 bits before multiplying, so a huge row count can't wrap round to a small
    // product.
    if (rc != FREEXL_OK || std::uint64_t(rows) * cols > KMaxSheetCells)
        return false;

    std::int64_t cells = 0;
    for (unsigned int r = 0; r < rows && answer.Good(); ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                continue;
            const bool text = IsText(v.type);
            if (!text && v.type != FREEXL_CELL_INT && v.type != FREEXL_CELL_DOUBLE)
                continue;
            // An empty text is no cell to the program.
            if ((v.type == FREEXL_CELL_TEXT || v.type == FREEXL_CELL_SST_TEXT)
                && (!v.value.text_value || !*v.value.text_value))
                continue;
            // Counted before writing: with a cap of 2 the third usable cell writes the capped
            // record instead of itself.
            if (++cells > maxCells) {
                answer.Tag(TagCapped);
                return false;
            }
            // Must run before the cell's tag, since a new text writes a record of its own, which
            // would otherwise land inside the cell's record.
            const std::uint32_t textIndex = text ? answer.TextIndex(v.value.text_value) : 0;
            answer.Tag(TagCell);
            answer.U32(r);
            answer.U16(c);
            answer.U8(v.type);
            if (v.type == FREEXL_CELL_INT)
                answer.I32(v.value.int_value);
            else if (v.type == FREEXL_CELL_DOUBLE)
                answer.F64(v.value.double_value);
            else
                answer.U32(textIndex);
        }
    }
    return true;
}

} // namespace

bool WriteXlsCells(const char *path, std::int64_t maxCells, std::FILE *out)
{
    TAnswer answer(out);
    const void *handle = nullptr;
    const int rc = freexl_open(path, &handle);
    answer.Tag(TagOpen);
    answer.I32(rc);
    // The result isn't needed: where the steps stopped shows in the records already written.
    if (rc == FREEXL_OK)
        WriteSteps(handle, answer, maxCells);
    if (handle)
        freexl_close(handle);
    answer.Tag(TagEnd);
    // Buffered bytes may fail only when flushed, so success is decided after the flush.
    return answer.Good() && std::fflush(out) == 0;
}

} // namespace tillora::xlscells
