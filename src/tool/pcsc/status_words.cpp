#include "tool/pcsc/status_words.h"

#include "tool/base/table.h"

namespace vornik {
namespace {

struct StatusWordRow {
  uint16_t status;
  Status result;
};

constexpr StatusWordRow kCardWords[] = {
    {kSwOk, kOk},
    {kSwEndOfFile, kErrEndOfData},
    {kSwExecutionError, kErrUnexpected},
    {kSwReferenceDataUnusable, kErrUnexpected},
    {kSwCommandNotAllowed, kErrUnexpected},
    {kSwAppletSelectionFailed, kErrUnexpected},
    {kSwSecurityNotSatisfied, kErrAccessDenied},
    {kSwMethodBlocked, kErrPinBlocked},
    {kSwWrongData, kErrInvalidArgument},
    {kSwFunctionNotSupported, kErrNotSupported},
    {kSwFileNotFound, kErrNotFound},
    {kSwRecordNotFound, kErrNotFound},
    {kSwDataNotFound, kErrNotFound},
    {kSwNotEnoughMemory, kErrCardFull},
    {kSwWrongP1P2, kErrCommandNotSupported},
    {kSwInsNotSupported, kErrCommandNotSupported},
    {kSwClaNotSupported, kErrCommandNotSupported},
    {kSwFileExists, kErrAlreadyExists},
    {kSwNameExists, kErrAlreadyExists},
};

}  // namespace

Status apduStatusToError(uint16_t status) {
  if (swIsTriesLeft(status)) return kErrWrongPin;
  const auto* const row = findRow(kCardWords, status, &StatusWordRow::status);
  return row ? row->result : kErrFailed;
}

Status apduPinPadStatusToError(bool isPlusCard, uint16_t status) {
  switch (status) {
    case kSwPinPadTimeout: return isPlusCard ? apduStatusToError(status) : kErrCancelled;
    case kSwPinPadCancelled:
    case kSwPinPadWrongLength: return CKR_FUNCTION_CANCELED;
    case kSwPinPadMismatch: return CKR_PIN_INVALID;
    default: return apduStatusToError(status);
  }
}

// The reader's own errors (65A0 to 65AC, 65AE and 6F00) have no meaning of their own, and so end as kErrFailed.
Status apduSwysStatusToError(bool isPlusCard, uint16_t status) {
  return status == kSwSigningCancelled ? CKR_FUNCTION_CANCELED : apduPinPadStatusToError(isPlusCard, status);
}

}  // namespace vornik
