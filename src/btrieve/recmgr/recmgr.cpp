// A small read-only record manager behind the Btrieve call interface, so the access layer can
// be loaded and exercised like the real thing. Files are read whole at Open; each position
// block carries its own cursor, so two clients (or two opens by one client) move independently.
#include "btrieve/recmgr/btrcall.h"
#include "btrieve/recmgr/btrfile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>

#if defined(_WIN32)
#define TRM_EXPORT extern "C" __declspec(dllexport)
#else
#define TRM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using namespace tillora;

struct TSegment {
    uint8_t type = 0;
    uint16_t offset = 0;
    uint16_t length = 0;
    uint16_t flags = 0;
};

struct TKey {
    std::vector<TSegment> segments;
    int Length() const
    {
        int n = 0;
        for (const auto &s : segments)
            n += s.length;
        return n;
    }
};

struct TOpenFile {
    std::string path;
    uint16_t recordLength = 0;
    uint16_t pageSize = 0;
    uint16_t fileFlags = 0;
    std::vector<TKey> keys;
    std::vector<char> data;              // all records, back to back
    std::vector<std::vector<int>> order; // per key: record numbers in key order
    bool exclusive = false;
    std::string client;

    int Count() const { return recordLength ? int(data.size() / recordLength) : 0; }
    const char *Record(int i) const { return data.data() + size_t(i) * recordLength; }
};

// Where a cursor stands, kept in the caller's position block.
struct TPosState {
    char magic[4];
    uint32_t handle;
    int32_t record;   // physical record number, -1 = none
    int32_t keyIndex; // index in the key order, -1 = none
    int8_t keyNumber; // key of the last keyed read, -1 = physical
};
static_assert(sizeof(TPosState) <= 32);

constexpr char PosMagic[4] = {'T', 'R', 'M', '1'};

std::mutex GLock;
std::map<uint32_t, TOpenFile> GFiles;
uint32_t GNextHandle = 1;

uint16_t U16(const unsigned char *p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

int64_t SignedValue(const unsigned char *p, int len)
{
    uint64_t v = 0;
    for (int i = len - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    if (len < 8 && len > 0 && (p[len - 1] & 0x80))
        v |= ~uint64_t(0) << (len * 8);
    return int64_t(v);
}

uint64_t UnsignedValue(const unsigned char *p, int len)
{
    uint64_t v = 0;
    for (int i = len - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

int CompareSegment(const TSegment &s, const unsigned char *a, const unsigned char *b)
{
    const int len = s.length;
    if (s.type == btrfile::KeyTypeInteger && len <= 8) {
        const int64_t x = SignedValue(a, len), y = SignedValue(b, len);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (s.type == btrfile::KeyTypeUnsigned && len <= 8) {
        const uint64_t x = UnsignedValue(a, len), y = UnsignedValue(b, len);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    for (int i = 0; i < len; ++i) {
        int x = a[i], y = b[i];
        if (s.flags & btrfile::SegCaseInsensitive) {
            x = std::toupper(x);
            y = std::toupper(y);
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Builds the key value of a record: the segments one after another.
std::string KeyOf(const TKey &key, const char *record)
{
    std::string k;
    for (const auto &s : key.segments)
        k.append(record + s.offset, s.length);
    return k;
}

int CompareKey(const TKey &key, const unsigned char *a, const unsigned char *b)
{
    int at = 0;
    for (const auto &s : key.segments) {
        if (int c = CompareSegment(s, a + at, b + at))
            return c;
        at += s.length;
    }
    return 0;
}

// The whole file, or the status that says why not. A folder opens as a stream but fails at the
// first read, so only a regular file is read at all.
int16_t ReadWholeFile(const std::string &path, std::vector<char> &bytes)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return btr::stFileNotFound;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return btr::stFileNotFound;
    bytes.clear();
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    return in.bad() ? btr::stIoError : btr::stOk;
}

int16_t LoadFile(const std::string &path, TOpenFile &file)
{
    std::vector<char> bytes;
    if (const int16_t st = ReadWholeFile(path, bytes))
        return st;
    if (bytes.size() < size_t(btrfile::HeaderSize) + 4 || std::memcmp(bytes.data(), btrfile::Magic, 8) != 0)
        return btr::stNotBtrieveFile;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    file.recordLength = U16(p + 8);
    file.pageSize = U16(p + 10);
    file.fileFlags = U16(p + 12);
    const int segCount = U16(p + 14);
    size_t at = btrfile::HeaderSize;
    if (bytes.size() < at + size_t(segCount) * btrfile::SegmentSize + 4 || file.recordLength == 0)
        return btr::stNotBtrieveFile;
    for (int i = 0; i < segCount; ++i, at += btrfile::SegmentSize) {
        const int keyNo = p[at];
        TSegment s{p[at + 1], U16(p + at + 2), U16(p + at + 4), U16(p + at + 6)};
        if (s.length == 0 || s.offset + s.length > file.recordLength)
            return btr::stNotBtrieveFile;
        if (keyNo >= int(file.keys.size()))
            file.keys.resize(keyNo + 1);
        file.keys[keyNo].segments.push_back(s);
    }
    const uint32_t count = U32(p + at);
    at += 4;
    if (bytes.size() - at != size_t(count) * file.recordLength)
        return btr::stNotBtrieveFile;
    file.data.assign(bytes.begin() + long(at), bytes.end());
    file.path = path;
    for (const auto &key : file.keys) {
        std::vector<int> order(file.Count());
        for (int i = 0; i < file.Count(); ++i)
            order[i] = i;
        // Stable, so duplicates keep the order they were inserted in.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const std::string ka = KeyOf(key, file.Record(a)), kb = KeyOf(key, file.Record(b));
            return CompareKey(key, reinterpret_cast<const unsigned char *>(ka.data()),
                              reinterpret_cast<const unsigned char *>(kb.data()))
                < 0;
        });
        file.order.push_back(std::move(order));
    }
    return btr::stOk;
}

int16_t CopyOut(const char *src, size_t len, void *buffer, uint32_t *bufferLength)
{
    const size_t room = *bufferLength;
    const size_t n = std::min(room, len);
    std::memcpy(buffer, src, n);
    *bufferLength = uint32_t(n);
    return n < len ? btr::stDataBufferTooShort : btr::stOk;
}

class TCall {
public:
    TCall(uint16_t op, void *pos, void *data, uint32_t *dataLen, void *key, uint8_t keyLen, int8_t keyNo,
          const uint8_t *client)
        : FOp(op), FPos(static_cast<unsigned char *>(pos)), FData(data), FDataLen(dataLen),
          FKey(static_cast<unsigned char *>(key)), FKeyLen(keyLen), FKeyNo(keyNo),
          FClient(client ? std::string(reinterpret_cast<const char *>(client), btr::ClientIdSize) : std::string())
    {
    }

    int16_t Run()
    {
        std::lock_guard<std::mutex> guard(GLock);
        if (FOp == btr::opStop)
            return Stop();
        if (!FPos)
            return btr::stInvalidOperation;
        if (FOp == btr::opOpen)
            return Open();
        TOpenFile *file = OpenFile();
        if (!file)
            return btr::stFileNotOpen;
        switch (FOp) {
        case btr::opClose:
            GFiles.erase(State().handle);
            std::memset(FPos, 0, btr::PosBlockSize);
            return btr::stOk;
        case btr::opStat:
            return Stat(*file);
        case btr::opStepFirst:
            return StepTo(*file, 0);
        case btr::opStepLast:
            return StepTo(*file, file->Count() - 1);
        case btr::opStepNext:
        case btr::opStepPrevious:
            if (State().record < 0)
                return btr::stInvalidPositioning;
            return StepTo(*file, State().record + (FOp == btr::opStepNext ? 1 : -1));
        case btr::opGetFirst:
        case btr::opGetLast:
        case btr::opGetNext:
        case btr::opGetPrevious:
        case btr::opGetEqual:
        case btr::opGetGreater:
        case btr::opGetGreaterOrEqual:
        case btr::opGetLess:
        case btr::opGetLessOrEqual:
            return KeyedGet(*file);
        case btr::opAbortTransaction:
            return btr::stTransactionNotActive;
        default:
            return btr::stInvalidOperation;
        }
    }

private:
    TPosState &State() { return *reinterpret_cast<TPosState *>(FPos); }

    TOpenFile *OpenFile()
    {
        if (std::memcmp(State().magic, PosMagic, 4) != 0)
            return nullptr;
        auto it = GFiles.find(State().handle);
        return it == GFiles.end() ? nullptr : &it->second;
    }

    int16_t Open()
    {
        if (!FKey || FKeyLen == 0)
            return btr::stInvalidOperation;
        const std::string path(reinterpret_cast<const char *>(FKey),
                               strnlen(reinterpret_cast<const char *>(FKey), FKeyLen));
        if (FKeyNo != 0 && FKeyNo != -1 && FKeyNo != -2 && FKeyNo != -3 && FKeyNo != -4)
            return btr::stInvalidOperation;
        const bool exclusive = FKeyNo == -4;
        for (const auto &[h, f] : GFiles)
            if (f.path == path && (f.exclusive || exclusive))
                return btr::stIncompatibleMode;
        TOpenFile file;
        if (int16_t st = LoadFile(path, file))
            return st;
        file.exclusive = exclusive;
        file.client = FClient;
        const uint32_t handle = GNextHandle++;
        GFiles.emplace(handle, std::move(file));
        std::memset(FPos, 0, btr::PosBlockSize);
        std::memcpy(State().magic, PosMagic, 4);
        State().handle = handle;
        State().record = -1;
        State().keyIndex = -1;
        State().keyNumber = -1;
        return btr::stOk;
    }

    int16_t Stop()
    {
        for (auto it = GFiles.begin(); it != GFiles.end();)
            it = (FClient.empty() || it->second.client == FClient) ? GFiles.erase(it) : std::next(it);
        return btr::stOk;
    }

    int16_t Stat(const TOpenFile &file)
    {
        if (!FData || !FDataLen)
            return btr::stInvalidOperation;
        std::vector<unsigned char> out(16);
        auto put16 = [&](size_t at, uint16_t v) {
            out[at] = v & 0xff;
            out[at + 1] = v >> 8;
        };
        put16(0, file.recordLength);
        put16(2, file.pageSize);
        out[4] = uint8_t(file.keys.size());
        out[5] = 0x60;
        const uint32_t count = uint32_t(file.Count());
        for (int i = 0; i < 4; ++i)
            out[6 + i] = (count >> (8 * i)) & 0xff;
        put16(10, file.fileFlags);
        for (const auto &key : file.keys) {
            for (const auto &s : key.segments) {
                const size_t at = out.size();
                out.resize(at + 16);
                put16(at, uint16_t(s.offset + 1));
                put16(at + 2, s.length);
                put16(at + 4, s.flags);
                out[at + 10] = s.type;
            }
        }
        return CopyOut(reinterpret_cast<const char *>(out.data()), out.size(), FData, FDataLen);
    }

    int16_t Deliver(const TOpenFile &file, int record)
    {
        if (!FData || !FDataLen)
            return btr::stInvalidOperation;
        State().record = record;
        return CopyOut(file.Record(record), file.recordLength, FData, FDataLen);
    }

    int16_t StepTo(const TOpenFile &file, int record)
    {
        if (record < 0 || record >= file.Count())
            return btr::stEndOfFile;
        State().keyIndex = -1;
        State().keyNumber = -1;
        return Deliver(file, record);
    }

    int16_t KeyedGet(const TOpenFile &file)
    {
        if (FKeyNo < 0 || FKeyNo >= int(file.keys.size()))
            return btr::stInvalidKeyNumber;
        const TKey &key = file.keys[FKeyNo];
        const auto &order = file.order[FKeyNo];
        if (!FKey || FKeyLen < key.Length())
            return btr::stKeyBufferTooShort;
        int at = -1;
        if (FOp == btr::opGetNext || FOp == btr::opGetPrevious) {
            if (State().keyIndex < 0)
                return btr::stInvalidPositioning;
            if (State().keyNumber != FKeyNo)
                return btr::stKeyNumberChanged;
            at = State().keyIndex + (FOp == btr::opGetNext ? 1 : -1);
            if (at < 0 || at >= int(order.size()))
                return btr::stEndOfFile;
        } else if (FOp == btr::opGetFirst || FOp == btr::opGetLast) {
            if (order.empty())
                return btr::stEndOfFile;
            at = FOp == btr::opGetFirst ? 0 : int(order.size()) - 1;
        } else {
            at = Search(file, key, order);
            if (at < 0)
                return FOp == btr::opGetEqual ? btr::stKeyNotFound : btr::stEndOfFile;
        }
        State().keyIndex = at;
        State().keyNumber = FKeyNo;
        const int record = order[at];
        const std::string k = KeyOf(key, file.Record(record));
        std::memcpy(FKey, k.data(), k.size());
        return Deliver(file, record);
    }

    // The key-order index the comparison operation lands on, -1 when none.
    int Search(const TOpenFile &file, const TKey &key, const std::vector<int> &order)
    {
        auto cmp = [&](int record) {
            const std::string k = KeyOf(key, file.Record(record));
            return CompareKey(key, reinterpret_cast<const unsigned char *>(k.data()), FKey);
        };
        const int n = int(order.size());
        switch (FOp) {
        case btr::opGetEqual:
            for (int i = 0; i < n; ++i)
                if (cmp(order[i]) == 0)
                    return i;
            return -1;
        case btr::opGetGreater:
        case btr::opGetGreaterOrEqual:
            for (int i = 0; i < n; ++i) {
                const int c = cmp(order[i]);
                if (c > 0 || (c == 0 && FOp == btr::opGetGreaterOrEqual))
                    return i;
            }
            return -1;
        default:
            for (int i = n - 1; i >= 0; --i) {
                const int c = cmp(order[i]);
                if (c < 0 || (c == 0 && FOp == btr::opGetLessOrEqual))
                    return i;
            }
            return -1;
        }
    }

    uint16_t FOp;
    unsigned char *FPos;
    void *FData;
    uint32_t *FDataLen;
    unsigned char *FKey;
    uint8_t FKeyLen;
    int8_t FKeyNo;
    std::string FClient;
};

} // namespace

// No exception leaves the C interface: a caller of it has no way to catch one, so whatever goes
// wrong inside a call (a file that cannot be read, memory that runs out) is answered as a status.
TRM_EXPORT int16_t BTRCALLID(uint16_t operation, void *posBlock, void *dataBuffer, uint32_t *dataLength,
                             void *keyBuffer, uint8_t keyLength, int8_t keyNumber, const uint8_t *clientId) noexcept
{
    try {
        return TCall(operation, posBlock, dataBuffer, dataLength, keyBuffer, keyLength, keyNumber, clientId).Run();
    } catch (...) {
        return btr::stIoError;
    }
}

TRM_EXPORT int16_t BTRCALL(uint16_t operation, void *posBlock, void *dataBuffer, uint32_t *dataLength, void *keyBuffer,
                           uint8_t keyLength, int8_t keyNumber) noexcept
{
    return BTRCALLID(operation, posBlock, dataBuffer, dataLength, keyBuffer, keyLength, keyNumber, nullptr);
}
