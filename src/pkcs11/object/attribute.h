// One typed attribute: a value that is given, or a question and its answer.
#pragma once

#include <optional>

#include "pkcs11/object/constants.h"
#include "tool/base/buffer.h"
#include "tool/base/list.h"

namespace vornik {

enum ATT_FORMAT : uint8_t {
  ATT_FORMAT_NONE = 0,
  ATT_FORMAT_BOOL = 1,  // one byte
  ATT_FORMAT_LONG = 2,  // four bytes in native order
  ATT_FORMAT_TEXT = 4,  // not terminated
  ATT_FORMAT_BYTES = 5,
  ATT_FORMAT_SECRET = 6,
  ATT_FORMAT_BIGINT = 7,  // unsigned, big-endian
  ATT_FORMAT_SECRET_BIGINT = 8,
  ATT_FORMAT_ARRAY = 9,
};

struct ATT_TYPE_INFO {
  uint32_t type;
  ATT_FORMAT format;
  const char* name;
};

// Null, and ATT_FORMAT_NONE, for an unknown type.
const ATT_TYPE_INFO* attTypeInfo(uint32_t type);
ATT_FORMAT attGetFormat(uint32_t type);

inline constexpr char kTemplateSource[] = "PKCS11\\PkcsTemplate";

// The length of an attribute that could not be answered.
inline constexpr size_t kAttUnavailable = SIZE_MAX;

// It may point into itself, so it is neither copied nor moved. What it owns is wiped when it goes.
struct ATT_NODE : LIST_NODE {
  // A BOOL or LONG type starts as FALSE or 0. Any other starts without a buffer, and so asks for the length alone.
  explicit ATT_NODE(uint32_t attributeType = CKA_CLASS);
  // Asks for the value in the caller's `room`.
  ATT_NODE(uint32_t attributeType, MutableBytes room);
  ATT_NODE(const ATT_NODE&) = delete;
  ATT_NODE& operator=(const ATT_NODE&) = delete;
  ~ATT_NODE();

  bool hasBuffer() const { return buffer.data() != nullptr; }
  // Empty when there is no buffer, or the status is a failure.
  ByteView value() const { return status == kOk ? atMost(buffer, length) : ByteView{}; }

  uint32_t type;
  MutableBytes buffer;  // `small`, `owned` or the caller's; an answer does not change its size
  size_t length = 0;    // of the value, even one that did not fit
  Status status = kOk;  // CKR_ATTRIBUTE_SENSITIVE, CKR_ATTRIBUTE_TYPE_INVALID or CKR_BUFFER_TOO_SMALL
  bool answered = false;
  bool defaulted = true;  // cleared on an attribute that the template's builder insists on

  ByteArray<sizeof(uint32_t)> small{};
  Buffer owned;
};

// Giving a node its value.

// Leaves it unanswered and without a buffer.
void attFreeValue(ATT_NODE& node);
// `size` zero bytes. CKR_HOST_MEMORY leaves the node empty.
Status attAllocValue(ATT_NODE& node, size_t size);
// Only for a BOOL or LONG type.
void attSetULong(ATT_NODE& node, uint32_t value);

// A value of one or four bytes as an integer; otherwise 0.
uint32_t attGetULong(const ATT_NODE& node);

// Big integers are compared without their leading zeros, and serial numbers with or without their DER header. Arrays
// are never equal.
bool attCompare(const ATT_NODE& a, const ATT_NODE& b);

// Answering a node. None of these fails: a value that does not fit shows in the node's status.

// Keeps the strongest of sensitive, invalid and too small.
void attSetStatus(ATT_NODE& node, Status status);
void attCopyOut(ATT_NODE& node, ByteView bytes);
// One byte for a BOOL type, four for a LONG type, and an empty value for any other.
void attReturnULong(ATT_NODE& node, uint32_t value);
// Without leading zeros.
void attReturnBigEndian(ATT_NODE& node, uint32_t value);
void attReturnU16(ATT_NODE& node, uint16_t value);
void attReturnU64(ATT_NODE& node, uint64_t value);

// For trace.record("a", node, attTracePrinter).
void attTracePrinter(const ATT_NODE& node);
void attTraceLengthPrinter(const ATT_NODE& node);

// The digits YYYYMMDD of a time in seconds since 1970; nothing when it cannot be converted.
using CK_DATE = ByteArray<8>;
std::optional<CK_DATE> timeToCkDate(int64_t seconds);

}  // namespace vornik
