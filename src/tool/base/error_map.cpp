#include "tool/base/error_map.h"

#include <windows.h>

#include <span>

#include "tool/base/table.h"

namespace vornik {
namespace {

struct ErrorMapping {
  LONG code;
  Status status;
};

constexpr ErrorMapping kWin32Errors[] = {
    {ERROR_SUCCESS, kOk},
    {ERROR_FILE_NOT_FOUND, kErrNotFound},
    {ERROR_PATH_NOT_FOUND, kErrNotFound},
    {ERROR_NOT_FOUND, kErrNotFound},
    {CRYPT_E_NOT_FOUND, kErrNotFound},
    {ERROR_ACCESS_DENIED, kErrAccessDenied},
    {E_ACCESSDENIED, kErrAccessDenied},
    {ERROR_NOT_ENOUGH_MEMORY, kErrNoMemory},
    {ERROR_OUTOFMEMORY, kErrNoMemory},
    {E_OUTOFMEMORY, kErrNoMemory},
    {ERROR_INVALID_DATA, kErrInvalidData},
    {CRYPT_E_UNEXPECTED_ENCODING, kErrInvalidData},
    {ERROR_NOT_READY, kErrBusy},
    {ERROR_BUSY, kErrBusy},
    {ERROR_FILE_EXISTS, kErrAlreadyExists},
    {ERROR_ALREADY_EXISTS, kErrAlreadyExists},
    {CRYPT_E_EXISTS, kErrAlreadyExists},
    {ERROR_INVALID_PASSWORD, kErrWrongPin},
    {ERROR_INVALID_PARAMETER, kErrInvalidArgument},
    {E_INVALIDARG, kErrInvalidArgument},
    {ERROR_INSUFFICIENT_BUFFER, kErrBufferTooSmall},
    {ERROR_MORE_DATA, kErrBufferTooSmall},
    {CRYPT_E_BAD_LEN, kErrBufferTooSmall},
    {ERROR_DIR_NOT_EMPTY, kErrDirNotEmpty},
    {ERROR_NO_MORE_ITEMS, kErrNoMoreItems},
    {ERROR_REVISION_MISMATCH, kErrRevisionMismatch},
    {ERROR_PASSWORD_EXPIRED, kErrPinExpired},
    {CRYPT_E_UNKNOWN_ALGO, kErrWrongType},
};

constexpr ErrorMapping kSCardErrors[] = {
    {ERROR_SUCCESS, kOk},
    {ERROR_NO_MEDIA_IN_DRIVE, kErrNoCard},
    {ERROR_DEVICE_NOT_CONNECTED, kErrNoCard},
    {SCARD_E_NO_SMARTCARD, kErrNoCard},
    {SCARD_E_SYSTEM_CANCELLED, kErrNoCard},
    {SCARD_E_NO_SERVICE, kErrNoCard},
    {SCARD_E_SERVICE_STOPPED, kErrNoCard},
    {SCARD_E_NO_READERS_AVAILABLE, kErrNoCard},
    {SCARD_E_CANCELLED, kErrCancelled},
    {SCARD_W_CANCELLED_BY_USER, kErrCancelled},
    {SCARD_E_INVALID_HANDLE, kErrInvalidArgument},
    {SCARD_E_INVALID_PARAMETER, kErrInvalidArgument},
    {SCARD_E_UNKNOWN_READER, kErrInvalidArgument},
    {SCARD_E_INVALID_VALUE, kErrInvalidArgument},
    {SCARD_E_NO_MEMORY, kErrNoMemory},
    {SCARD_E_INSUFFICIENT_BUFFER, kErrBufferTooSmall},
    {SCARD_E_TIMEOUT, kErrCommunication},
    {SCARD_E_SHARING_VIOLATION, kErrCommunication},
    {SCARD_E_NOT_READY, kErrCommunication},
    {SCARD_F_COMM_ERROR, kErrCommunication},
    {SCARD_E_COMM_DATA_LOST, kErrCommunication},
    {SCARD_W_UNRESPONSIVE_CARD, kErrCommunication},
    {SCARD_W_UNPOWERED_CARD, kErrCommunication},
    {SCARD_W_RESET_CARD, kErrCommunication},
    {SCARD_E_UNKNOWN_CARD, kErrUnknownCard},
    {SCARD_E_PROTO_MISMATCH, kErrUnknownCard},
    {SCARD_W_UNSUPPORTED_CARD, kErrUnknownCard},
    {SCARD_E_READER_UNAVAILABLE, kErrReaderUnavailable},
    {SCARD_E_UNSUPPORTED_FEATURE, kErrNotSupported},
    {SCARD_W_REMOVED_CARD, kErrCardRemoved},
};

Status lookUp(std::span<const ErrorMapping> table, uint32_t code) {
  const ErrorMapping* const row = findRow(table, static_cast<LONG>(code), &ErrorMapping::code);
  return row ? row->status : kErrUnexpected;
}

}  // namespace

Status mapWin32Error(uint32_t code) { return lookUp(kWin32Errors, code); }
Status mapSCardError(uint32_t code) { return lookUp(kSCardErrors, code); }

}  // namespace vornik
