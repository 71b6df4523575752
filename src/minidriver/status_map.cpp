/*
 * Turns a Status into the caller's result code, by its upper 16 bits where those are enough and by
 * a table otherwise. The two tests on the upper half run first, so a status that they match does
 * not reach the table. Nothing here keeps state, and a status that matches neither a test nor a
 * row still gets a defined result.
 */
#include "minidriver/status_map.h"

#include "tool/base/table.h"

namespace vornik {
namespace {

constexpr WORD kScardFacility = 0x8010;
constexpr WORD kVerdictFacility = HIWORD(kVerdictTooShort);
constexpr WORD kCallersVerdictFacility = 0xFFFF;

struct StatusRow {
  Status status;
  // Signed, as the PC/SC codes are declared; the cast to DWORD in cmMapError keeps the bits.
  LONG result;
};

// Several statuses share one result, such as the four that become SCARD_W_REMOVED_CARD, so the
// status cannot be told from the result afterwards.
constexpr StatusRow kStatusMap[] = {
    {kOk, ERROR_SUCCESS},
    {CKR_HOST_MEMORY, ERROR_OUTOFMEMORY},
    {kErrNoMemory, ERROR_OUTOFMEMORY},
    {CKR_ARGUMENTS_BAD, SCARD_E_INVALID_PARAMETER},
    {kErrInvalidArgument, SCARD_E_INVALID_PARAMETER},
    {CKR_DATA_INVALID, ERROR_INVALID_DATA},
    {CKR_SIGNATURE_INVALID, ERROR_INVALID_DATA},
    {kErrInvalidData, ERROR_INVALID_DATA},
    {CKR_DATA_LEN_RANGE, ERROR_BAD_LENGTH},
    {kErrBufferTooSmall, ERROR_BAD_LENGTH},
    {CKR_DEVICE_MEMORY, SCARD_E_NO_MEMORY},
    {kErrCardFull, SCARD_E_NO_MEMORY},
    {CKR_DEVICE_REMOVED, SCARD_W_REMOVED_CARD},
    {CKR_SESSION_CLOSED, SCARD_W_REMOVED_CARD},
    {CKR_SESSION_HANDLE_INVALID, SCARD_W_REMOVED_CARD},
    {kErrCardRemoved, SCARD_W_REMOVED_CARD},
    {CKR_FUNCTION_CANCELED, SCARD_E_CANCELLED},
    {kErrCancelled, SCARD_E_CANCELLED},
    {CKR_MECHANISM_INVALID, SCARD_E_UNSUPPORTED_FEATURE},
    {CKR_PIN_INCORRECT, SCARD_W_WRONG_CHV},
    {kErrWrongPin, SCARD_W_WRONG_CHV},
    {CKR_PIN_INVALID, ERROR_PASSWORD_RESTRICTION},
    {CKR_PIN_LEN_RANGE, ERROR_PASSWORD_RESTRICTION},
    {CKR_PIN_EXPIRED, ERROR_PASSWORD_EXPIRED},
    {kErrPinExpired, ERROR_PASSWORD_EXPIRED},
    {CKR_PIN_LOCKED, SCARD_W_CHV_BLOCKED},
    {kErrPinBlocked, SCARD_W_CHV_BLOCKED},
    {CKR_TOKEN_NOT_PRESENT, SCARD_E_NO_SMARTCARD},
    {kErrNoCard, SCARD_E_NO_SMARTCARD},
    {CKR_TOKEN_NOT_RECOGNIZED, SCARD_E_UNKNOWN_CARD},
    {kErrUnknownCard, SCARD_E_UNKNOWN_CARD},
    {CKR_USER_NOT_LOGGED_IN, SCARD_W_SECURITY_VIOLATION},
    {kErrAccessDenied, SCARD_W_SECURITY_VIOLATION},
    {kErrPinNeedsChannel, SCARD_W_SECURITY_VIOLATION},
    {CKR_BUFFER_TOO_SMALL, ERROR_INSUFFICIENT_BUFFER},
    {kErrNotFound, SCARD_E_FILE_NOT_FOUND},
    {kErrAlreadyExists, ERROR_FILE_EXISTS},
    {kErrRevisionMismatch, ERROR_REVISION_MISMATCH},
    {kErrDirNotEmpty, ERROR_DIR_NOT_EMPTY},
    {kErrBusy, ERROR_BUSY},
};

}  // namespace

DWORD cmMapError(Status status) {
  if (HIWORD(status) == kScardFacility) return status;
  // Only the upper half is exchanged. The low word passes as it is, so a verdict with the low word
  // 0x0002 leaves as 0xFFFF0002.
  if (HIWORD(status) == kVerdictFacility) return MAKELONG(LOWORD(status), kCallersVerdictFacility);
  const auto* const row = findRow(kStatusMap, status, &StatusRow::status);
  return static_cast<DWORD>(row ? row->result : SCARD_F_INTERNAL_ERROR);
}

}  // namespace vornik
