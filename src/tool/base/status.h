// The result of everything that can fail.
#pragma once

#include <cstdint>

namespace vornik {

// Three families share one 32-bit space: PKCS#11 return values, our own codes, and PC/SC codes, which pass through
// every layer unchanged. They become the base provider's codes only at the entries (cmMapError).
enum [[nodiscard]] Status : uint32_t{
    kOk = 0,

    CKR_HOST_MEMORY = 0x02,
    CKR_GENERAL_ERROR = 0x05,
    CKR_FUNCTION_FAILED = 0x06,
    CKR_ARGUMENTS_BAD = 0x07,
    CKR_ATTRIBUTE_READ_ONLY = 0x10,
    CKR_ATTRIBUTE_SENSITIVE = 0x11,
    CKR_ATTRIBUTE_TYPE_INVALID = 0x12,
    CKR_ATTRIBUTE_VALUE_INVALID = 0x13,
    CKR_DATA_INVALID = 0x20,
    CKR_DATA_LEN_RANGE = 0x21,
    CKR_DEVICE_ERROR = 0x30,
    CKR_DEVICE_MEMORY = 0x31,
    CKR_DEVICE_REMOVED = 0x32,
    CKR_ENCRYPTED_DATA_INVALID = 0x40,
    CKR_ENCRYPTED_DATA_LEN_RANGE = 0x41,
    CKR_FUNCTION_CANCELED = 0x50,
    CKR_FUNCTION_NOT_SUPPORTED = 0x54,
    CKR_KEY_HANDLE_INVALID = 0x60,
    CKR_KEY_SIZE_RANGE = 0x62,
    CKR_KEY_TYPE_INCONSISTENT = 0x63,
    CKR_MECHANISM_INVALID = 0x70,
    CKR_MECHANISM_PARAM_INVALID = 0x71,
    CKR_OBJECT_HANDLE_INVALID = 0x82,
    CKR_PIN_INCORRECT = 0xA0,
    CKR_PIN_INVALID = 0xA1,
    CKR_PIN_LEN_RANGE = 0xA2,
    CKR_PIN_EXPIRED = 0xA3,
    CKR_PIN_LOCKED = 0xA4,
    CKR_SESSION_CLOSED = 0xB0,
    CKR_SESSION_HANDLE_INVALID = 0xB3,
    CKR_SIGNATURE_INVALID = 0xC0,
    CKR_TEMPLATE_INCOMPLETE = 0xD0,
    CKR_TEMPLATE_INCONSISTENT = 0xD1,
    CKR_TOKEN_NOT_PRESENT = 0xE0,
    CKR_TOKEN_NOT_RECOGNIZED = 0xE1,
    CKR_TOKEN_WRITE_PROTECTED = 0xE2,
    CKR_USER_NOT_LOGGED_IN = 0x101,
    CKR_USER_PIN_NOT_INITIALIZED = 0x102,
    CKR_USER_TYPE_INVALID = 0x103,
    CKR_BUFFER_TOO_SMALL = 0x150,

    // RV_ERRORS, our own codes. Every failing Windows or PC/SC call is translated into one of them.
    kErrFailed = 0xFFFF0001,
    kErrUnexpected = 0xFFFF0002,
    kErrNotSupported = 0xFFFF0003,
    kErrInvalidArgument = 0xFFFF0004,
    kErrInvalidData = 0xFFFF0005,
    kErrBufferTooSmall = 0xFFFF0006,
    kErrNoMemory = 0xFFFF0007,
    kErrAccessDenied = 0xFFFF000A,
    kErrNotFound = 0xFFFF000B,
    kErrAlreadyExists = 0xFFFF000C,
    kErrNoMoreItems = 0xFFFF000D,
    kErrWrongType = 0xFFFF000E,
    kErrNotDefined = 0xFFFF000F,
    kErrWrongState = 0xFFFF0010,
    kErrCardFull = 0xFFFF0011,
    kErrWrongPin = 0xFFFF0012,
    kErrPinBlocked = 0xFFFF0013,
    kErrCardRemoved = 0xFFFF0014,
    kErrNoCard = 0xFFFF0015,
    kErrCancelled = 0xFFFF0016,
    kErrCommunication = 0xFFFF0017,
    kErrUnknownCard = 0xFFFF0018,
    kErrReaderUnavailable = 0xFFFF0019,
    kErrRevisionMismatch = 0xFFFF001A,
    kErrDirNotEmpty = 0xFFFF001B,
    kErrPinExpired = 0xFFFF001C,
    kErrBusy = 0xFFFF001E,
    kErrNoService = 0xFFFF001F,
    kErrCommandNotSupported = 0xFFFF0020,
    kErrEndOfData = 0xFFFF0021,
    kErrKeyNotTrusted = 0xFFFF0022,
    // The PIN wants the secure channel and none is open, or the way it would travel is plain: nothing was sent.
    kErrPinNeedsChannel = 0xFFFF0023,

    // The input of a raw RSA operation is not below the modulus.
    kErrRsaInputTooLarge = 0x401,

    // Of the card engine.
    kErrAesAuthNotSupported = 0x80000001,
    kErrNoAnswerData = 0x80000002,
    kErrCredentialPacking = 0x80000002,
    kErrIncompatibleLink = 0x80000009,
    kErrMarshalling = 0xFFFFFFFF,

    // The verdicts of "PIN Check". Its callers know them by numbers that our own codes have too, so they get those
    // only at the entry.
    kVerdictTooShort = 0xFFFE0001,
    kVerdictTooLong = 0xFFFE0002,
    kVerdictForbiddenCharacter = 0xFFFE0003,
    kVerdictMissingCharacter = 0xFFFE0004,
    kVerdictComplexity1 = 0xFFFE0005,
    kVerdictComplexity2 = 0xFFFE0006,
    kVerdictRepeated = 0xFFFE0007,
    kVerdictSequence = 0xFFFE0009,
    kVerdictAdjacent = 0xFFFE000A,

    // CryptoAPI's NTE_BAD_LEN.
    kNteBadLength = 0x80090004,

    // The PC/SC codes that we give ourselves.
    kScardInternalError = 0x80100001,
    kScardInvalidHandle = 0x80100003,
    kScardInvalidParameter = 0x80100004,
    kScardNoMemory = 0x80100006,
    kScardInsufficientBuffer = 0x80100008,
    kScardUnknownCard = 0x8010000D,
    kScardInvalidValue = 0x80100011,
    kScardUnsupportedFeature = 0x80100022,
    kScardDirNotFound = 0x80100023,
    kScardFileNotFound = 0x80100024,
    kScardWriteTooMany = 0x80100028,
    kScardInvalidChv = 0x8010002A,
    kScardNoKeyContainer = 0x80100030,
    kScardSecurityViolation = 0x8010006A,
    kScardWrongChv = 0x8010006B,
    kScardChvBlocked = 0x8010006C,
    kScardCancelledByUser = 0x8010006E,
};

// The card has gone, or cannot be reached.
constexpr bool isCardLost(Status status) {
  return status == kErrCardRemoved || status == kErrNoCard || status == kErrCommunication ||
         status == CKR_DEVICE_REMOVED || status == CKR_TOKEN_NOT_PRESENT;
}

constexpr bool isOutOfMemory(Status status) { return status == kErrNoMemory || status == CKR_HOST_MEMORY; }

// For two steps that have both been taken.
constexpr Status firstFailure(Status first, Status second) { return first != kOk ? first : second; }

// Says that a failure here changes nothing for the caller.
constexpr void ignoreStatus(Status /*status*/) {}

// kOk in place of one failure that is as good as success: TRY(allowStatus(kErrNotFound, deleteFile(...))).
constexpr Status allowStatus(Status allowed, Status status) { return status == allowed ? kOk : status; }

}  // namespace vornik

// Returns from the enclosing function with the status of `call` unless that is kOk.
#define TRY(call)                                                                                \
  do {                                                                                           \
    if (const ::vornik::Status tryStatus = (call); tryStatus != ::vornik::kOk) return tryStatus; \
  } while (false)
