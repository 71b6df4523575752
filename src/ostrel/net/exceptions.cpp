/*
 * Translates the exception names that a card's service sends, as pairs of hashes, into the
 * program's own status codes. A single constant table holds the pairs, and one lookup scans it
 * from the top, so no state is kept between calls.
 */
#include "ostrel/net/exceptions.h"

namespace vornik {
namespace {

struct NetException {
  uint32_t namespaceHash;
  uint16_t typeHash;
  Status status;
};

// No pair occurs twice, so the order of the rows has no effect. The row that gives
// kErrNotSupported is the only one that osrnet_methodMissing can recognise, and the rows that give
// kErrAccessDenied are those whose refusal is never cached as a marker.
constexpr NetException kExceptions[] = {
    {0x008D3B3D, 0xA1D2, CKR_FUNCTION_FAILED},
    {0x00964145, 0x31AF, kErrAccessDenied},
    {0x00964145, 0x67F1, kErrWrongPin},
    {0x00ACF53B, 0x8FEB, kErrWrongState},
    {kSystemNamespace, 0x048E, kErrWrongState},
    {kSystemNamespace, 0x0844, kErrWrongState},
    {kSystemNamespace, 0x6683, kErrWrongState},
    {kSystemNamespace, 0xDFCF, kErrWrongState},
    {kSystemNamespace, 0xF3BF, kErrWrongState},
    {kSystemNamespace, 0xF5F3, kErrWrongState},
    {kSystemNamespace, 0xFAB4, kErrWrongState},
    {kSystemNamespace, 0x0FAC, CKR_FUNCTION_FAILED},
    {kSystemNamespace, 0x20A0, kErrInvalidData},
    {kSystemNamespace, 0x3F88, kErrInvalidData},
    {kSystemNamespace, 0x530A, kErrInvalidData},
    {kSystemNamespace, 0xB1EA, kErrInvalidData},
    {kSystemNamespace, 0x20BB, kErrNotDefined},
    {kSystemNamespace, 0x7366, kErrNotDefined},
    {kSystemNamespace, 0x905B, kErrNotDefined},
    {kSystemNamespace, 0xB2AE, kErrNotDefined},
    {kSystemNamespace, 0x2138, kErrInvalidArgument},
    {kSystemNamespace, 0xAB8C, kErrInvalidArgument},
    {kSystemNamespace, 0xC5B8, kErrInvalidArgument},
    {kSystemNamespace, 0xD24F, kErrInvalidArgument},
    {kSystemNamespace, 0x28AC, kErrUnexpected},
    {kSystemNamespace, 0x3CE5, kErrNotSupported},
    {kSystemNamespace, 0x4697, kErrAccessDenied},
    {kSystemNamespace, 0x6B11, kErrBufferTooSmall},
    {kSystemNamespace, 0xBF1D, kErrBufferTooSmall},
    {kSystemNamespace, 0xAA74, kErrNoService},
    {kSystemNamespace, 0xD4B0, kErrFailed},
    {kSystemNamespace, 0xE14E, kErrCardFull},
    {0x00D5E6DB, 0x07EB, kErrNotFound},
    {0x00D5E6DB, 0x975A, kErrNotFound},
    {0x00D5E6DB, 0x3BBE, kErrAccessDenied},
    {0x00EB3DD9, 0xD52A, kErrCommunication},
};

}  // namespace

std::optional<Status> osrnet_exceptionStatus(uint32_t namespaceHash, uint16_t typeHash) {
  for (const NetException& known : kExceptions) {
    // Both hashes must agree. A known type hash under another namespace is an unknown exception,
    // which ProcessException turns into kErrUnexpected.
    if (known.namespaceHash == namespaceHash && known.typeHash == typeHash) return known.status;
  }
  return std::nullopt;
}

}  // namespace vornik
