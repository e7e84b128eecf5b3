// The C entry points of a Btrieve-style record manager, as the access layer resolves them at
// run time. Every call answers a Btrieve status number; 0 is success.
#pragma once

#include <cstdint>

extern "C" {
typedef int16_t (*TBtrCallFn)(uint16_t operation, void *posBlock, void *dataBuffer, uint32_t *dataLength,
                              void *keyBuffer, uint8_t keyLength, int8_t keyNumber);
typedef int16_t (*TBtrCallIdFn)(uint16_t operation, void *posBlock, void *dataBuffer, uint32_t *dataLength,
                                void *keyBuffer, uint8_t keyLength, int8_t keyNumber, const uint8_t *clientId);
}

namespace tillora::btr {

inline constexpr int PosBlockSize = 128;
inline constexpr int ClientIdSize = 16;

enum TOperation : uint16_t {
    opOpen = 0,
    opClose = 1,
    opGetEqual = 5,
    opDelete = 4,
    opGetNext = 6,
    opGetPrevious = 7,
    opGetGreater = 8,
    opGetGreaterOrEqual = 9,
    opGetLess = 10,
    opGetLessOrEqual = 11,
    opGetFirst = 12,
    opGetLast = 13,
    opStat = 15,
    opAbortTransaction = 21,
    opGetDirect = 23,
    opStepNext = 24,
    opStop = 25,
    opStepFirst = 33,
    opStepLast = 34,
    opStepPrevious = 35,
    opGetPercentage = 45
};

enum TStatus : int16_t {
    stOk = 0,
    stInvalidOperation = 1,
    stIoError = 2,
    stFileNotOpen = 3,
    stKeyNotFound = 4,
    stInvalidKeyNumber = 6,
    stKeyNumberChanged = 7,
    stInvalidPositioning = 8,
    stEndOfFile = 9,
    stFileNotFound = 12,
    stRecordManagerInactive = 20,
    stKeyBufferTooShort = 21,
    stDataBufferTooShort = 22,
    stNotBtrieveFile = 30,
    stTransactionNotActive = 39,
    stAccessDenied = 46,
    stIncompatibleMode = 88
};

} // namespace tillora::btr
