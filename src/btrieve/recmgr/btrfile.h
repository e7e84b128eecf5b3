// The on-disk layout our record manager reads, shared with the fixture writer so the two
// cannot drift apart. All numbers are little-endian.
//
//   magic "TBTRV1\0\0" (8 bytes)
//   u16 record length, u16 page size, u16 file flags, u16 key segment count
//   per key segment (12 bytes): u8 key number, u8 data type (dictionary codes 0 string,
//     1 integer, 14 unsigned), u16 offset (0-based), u16 length, u16 flags (Btrieve index
//     flags: 0x10 segmented = another segment of the same key follows, 0x400 case-insensitive,
//     0x01 duplicates), u32 reserved
//   u32 record count, then the records, each exactly `record length` bytes
#pragma once

#include <cstdint>

namespace tillora::btrfile {

inline constexpr char Magic[8] = {'T', 'B', 'T', 'R', 'V', '1', 0, 0};
inline constexpr int HeaderSize = 16;
inline constexpr int SegmentSize = 12;

inline constexpr uint16_t SegDuplicates = 0x0001;
inline constexpr uint16_t SegSegmented = 0x0010;
inline constexpr uint16_t SegCaseInsensitive = 0x0400;

inline constexpr uint8_t KeyTypeString = 0;
inline constexpr uint8_t KeyTypeInteger = 1;
inline constexpr uint8_t KeyTypeUnsigned = 14;

} // namespace tillora::btrfile
