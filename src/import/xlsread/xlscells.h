// The cells of an XLS workbook's first worksheet as the XLS library reads them, written as a
// small binary answer: what tillora-xlsread sends back to the program over a pipe. The library
// reads outside its buffers on some damaged files, so it never runs inside the program; the
// program reads this answer instead (spreadsheetxls.cpp) and trusts none of it.
//
// The answer is "TXL1" and then records, each a tag byte and its fields, little-endian:
//   'O' i32 rc                      opening the workbook; the answer ends unless rc is FREEXL_OK
//   'P' i32 rc, u32 value           the password information
//   'S' i32 rc, u32 count           the number of worksheets
//   'N' i32 rc, u32 length, bytes   the first worksheet's name in UTF-8 (length 0: none)
//   'A' i32 rc                      selecting the first worksheet
//   'D' i32 rc, u32 rows, u16 cols  its dimensions
//   'T' u32 length, bytes           the next text of the answer's text list (UTF-8)
//   'C' u32 row, u16 col, u8 type   a cell of FreeXL's type, then an i32 (INT), the eight bytes
//                                   of a double (DOUBLE) or a u32 index into the text list
//                                   (TEXT, SST_TEXT, DATE, DATETIME, TIME)
//   'X'                             more cells than the cap follow; none of them is written
//   'E'                             the end: an answer without it was cut short
// The answer stops (with 'E') after the first step whose result the program refuses.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tillora::xlscells {

inline constexpr char KMagic[4] = {'T', 'X', 'L', '1'};

enum TTag : std::uint8_t {
    TagOpen = 'O',
    TagPassword = 'P',
    TagSheets = 'S',
    TagName = 'N',
    TagSelect = 'A',
    TagDimensions = 'D',
    TagText = 'T',
    TagCell = 'C',
    TagCapped = 'X',
    TagEnd = 'E',
};

// An XLS worksheet has at most 65,536 rows of 256 columns; a larger claim is refused before the
// cells are walked.
inline constexpr std::uint64_t KMaxSheetCells = std::uint64_t(65536) * 256;

// Writes the answer for the workbook at `path` to `out`, at most `maxCells` cells of it.
// False when `out` could not take it.
bool WriteXlsCells(const char *path, std::int64_t maxCells, std::FILE *out);

} // namespace tillora::xlscells
