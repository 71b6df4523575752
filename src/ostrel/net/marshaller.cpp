/*
 * Builds the bytes of a call and takes its answer apart. A request is a fixed header, the
 * service's name and then the arguments in order, without any tag for their types, so the caller's
 * C++ types must match the method. The first byte of an answer decides whether a value or an
 * exception is read, and the expected type comes from the method's row. Readers share one
 * ByteReader, whose status is mostly examined once at the end and not after each read.
 */
#include "ostrel/net/marshaller.h"

#include "ostrel/net/exceptions.h"
#include "tool/base/byte_reader.h"
#include "tool/base/table.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

// What begins every request: the tag of a call, the service's port, and the tag of its target.
constexpr uint8_t kRequestStart[] = {0xD8, 0x00, 0x05, 0x6F};
constexpr uint32_t kServiceNamespace = 0x00C04B4E;
constexpr uint16_t kServiceType = 0x7FBD;

constexpr uint16_t kMissingText = 0xFFFF;
constexpr uint32_t kMissingArray = 0xFFFFFFFF;
// This counts encoded bytes: 341 characters from 0x80 on take 1023 and pass, while 342 take 1026
// and fail.
constexpr size_t kMaxTextSize = 1024;

// The first byte of an answer. That of a typed one belongs to its namespace.
constexpr uint8_t kTypedAnswer = 0x00;
constexpr uint8_t kPlainAnswer = 0x01;
constexpr uint8_t kExceptionAnswer = 0xFF;

struct TypeHash {
  NetType type;
  uint16_t hash;
};

// kVoid has no row, so a typed answer to a method without a result is handled as an exception.
constexpr TypeHash kTypeHashes[] = {
    {NetType::kBool, 0x2227},  {NetType::kSignedByte, 0x767E}, {NetType::kByte, 0x45A2},
    {NetType::kInt, 0x61C0},   {NetType::kLong, 0xDEFB},       {NetType::kString, 0x1127},
    {NetType::kBytes, 0x45A3}, {NetType::kInts, 0x61C1},       {NetType::kStrings, 0x1128},
};

// UTF-8.
constexpr uint8_t kFirstNonAscii = 0x80;
constexpr uint8_t kContinuation = 0x80;
constexpr uint8_t kContinuationBits = 0x3F;
constexpr uint8_t kTwoByteLead = 0xC0;
constexpr uint8_t kThreeByteLead = 0xE0;
constexpr uint8_t kFourByteLead = 0xF0;

// A character from 0x80 on travels as U+FF00 plus its value.
void writeText(ByteView text, ByteWriter& out) {
  constexpr uint8_t kLeadOfHighCharacter = 0xEF;
  constexpr uint8_t kMiddleOfHighCharacter = 0xBC;
  for (const uint8_t character : text) {
    if (character < kFirstNonAscii) {
      out.u8(character);
    } else {
      // The two high bits of the character go into the middle byte and the other six into the
      // last: 0xE9 becomes EF BF A9, which is U+FFE9.
      out.u8(kLeadOfHighCharacter).u8(kMiddleOfHighCharacter | character >> 6);
      out.u8(kContinuation | (character & kContinuationBits));
    }
  }
}

// Measures with the same writeText that later writes, so the length sent before a text agrees with
// its bytes.
size_t osrnet_utf8Length(ByteView text) {
  ByteWriter measure;
  writeText(text, measure);
  return measure.size();
}

// The low 8 bits of the next code point.
uint8_t readCharacter(ByteReader& in) {
  uint8_t upper = in.u8();
  if (upper < kFirstNonAscii) return upper;
  in.require(upper >= kTwoByteLead && upper < kFourByteLead);
  if (upper >= kThreeByteLead) upper = in.u8();
  // Only the two low bits of `upper` survive the cast, so the lead of a three-byte form can be
  // dropped. C3 A9 and EF BF A9 both give 0xE9.
  return static_cast<uint8_t>(upper << 6 | (in.u8() & kContinuationBits));
}

Status osrnet_utf8Decode(ByteView encoded, Buffer& text) {
  // Decoding never yields more bytes than it reads, so the encoded size is enough room until the
  // text is truncated.
  TRY(text.allocate(encoded.size()));
  ByteReader in(encoded, kErrMarshalling);
  ByteWriter out(text);
  while (!in.empty()) out.u8(readCharacter(in));
  text.truncate(out.size());
  return in.status();
}

Status readText(ByteReader& in, Buffer& text, bool& missing) {
  const uint16_t size = in.u16be();
  missing = size == kMissingText;
  TRY(osrnet_utf8Decode(in.bytes(missing ? 0 : size), text));
  // The decoder judges only the bytes it was handed; a length or text cut short shows in this
  // reader's status.
  return in.status();
}

// `elementSize` is the least that an element takes.
size_t readCount(ByteReader& in, size_t elementSize, bool& missing) {
  const uint32_t count = in.u32be();
  missing = count == kMissingArray;
  // The count comes from the card and is checked before anything is allocated for it. With 10
  // bytes left and elements of 4, at most 2 pass. Dividing avoids the overflow that multiplying
  // the count could cause.
  in.require(missing || count <= in.remaining() / elementSize);
  return in.ok() && !missing ? count : 0;
}

Status readInts(ByteReader& in, NetResult& result) {
  TRY(result.ints.allocate(readCount(in, sizeof(int32_t), result.missing)));
  for (int32_t& element : result.ints) element = static_cast<int32_t>(in.u32be());
  return kOk;
}

Status readStrings(ByteReader& in, NetResult& result) {
  TRY(result.strings.allocate(readCount(in, sizeof(kMissingText), result.missing)));
  // Kept apart from result.missing, which speaks of the whole array. A missing element just
  // becomes an empty one.
  bool missing = false;
  for (Buffer& element : result.strings) TRY(readText(in, element, missing));
  return kOk;
}

Status readValue(ByteReader& in, NetType type, NetResult& result) {
  switch (type) {
    case NetType::kBool: result.number = in.u8() != 0; break;
    case NetType::kSignedByte:
    case NetType::kByte: result.number = in.u8(); break;
    case NetType::kInt: result.number = static_cast<int32_t>(in.u32be()); break;
    case NetType::kLong: result.number = static_cast<int64_t>(in.u64be()); break;
    case NetType::kString: TRY(readText(in, result.bytes, result.missing)); break;
    case NetType::kBytes: TRY(result.bytes.assign(in.bytes(readCount(in, 1, result.missing)))); break;
    case NetType::kInts: TRY(readInts(in, result)); break;
    case NetType::kStrings: TRY(readStrings(in, result)); break;
    case NetType::kVoid: return kErrMarshalling;
  }
  return in.status();
}

Status ProcessException(ByteView answer, size_t offset, NetResult& result) {
  ByteReader in(answer.subspan(offset), kErrMarshalling);
  const uint32_t namespaceHash = in.u32be();
  const uint16_t typeHash = in.u16be();
  TRY(in.status());
  Buffer message;
  bool missing = false;
  // The message is optional. If it is malformed the exception is not looked up, and `thrown` stays
  // false.
  if (const Status rv = in.empty() ? kOk : readText(in, message, missing); rv != kOk) {
    return rv == kErrMarshalling ? kErrNoAnswerData : rv;
  }

  // A mistyped value comes here too, and may be a secret.
  kTrace.secret("answer->buffer", answer).dec("protocolOffset", offset).hex("exceptionName", typeHash);
  kTrace.hex("exceptionNamespace", namespaceHash).secretStr("chst", asText(message)).message("Invoke failed");
  const std::optional<Status> known = osrnet_exceptionStatus(namespaceHash, typeHash);
  // This separates an unknown exception from a known one that also stands for kErrUnexpected.
  result.thrown = known.has_value();
  return known.value_or(kErrUnexpected);
}

// Whether the answer begins with the name of `type`, which is then passed.
bool osrnet_checkAnswerHeader(ByteReader& in, NetType type) {
  const TypeHash* const expected = findRow(kTypeHashes, type, &TypeHash::type);
  return expected && in.u32be() == kSystemNamespace && in.u16be() == expected->hash;
}

}  // namespace

bool NetArg::isTooLong() const { return isText_ && osrnet_utf8Length(bytes_) > kMaxTextSize; }

void NetArg::write(ByteWriter& out) const {
  if (width_ != 0) {
    // High byte first. Only the low `width_` bytes are sent, so an int32_t of -2 goes as FF FF FF
    // FE.
    for (size_t byte = width_; byte-- > 0;) out.u8(static_cast<uint8_t>(number_ >> 8 * byte));
  } else if (isText_) {
    writeText(bytes_, out.u16be(static_cast<uint16_t>(osrnet_utf8Length(bytes_))));
  } else {
    // An empty view that has a pointer is sent as a count of 0, which differs from a missing
    // array.
    out.u32be(bytes_.data() ? static_cast<uint32_t>(bytes_.size()) : kMissingArray).bytes(bytes_);
  }
}

Status osrnet_marshal(const NetMethod& method, NetArgs arguments, Buffer& request) {
  if (std::ranges::any_of(arguments, &NetArg::isTooLong)) return kErrFailed;
  const Status rv = request.build([&](ByteWriter& out) {
    out.bytes(kRequestStart).u32be(kServiceNamespace).u16be(kServiceType).u16be(method.hash);
    // The header ends here: 4 + 4 + 2 + 2 bytes, then 2 for the length and 4 for the name make the
    // 18 of kNetHeaderSize. The chunking in sendRequest relies on that number, so a change to
    // either must be made in both.
    NetArg(kNetServiceName).write(out);
    for (const NetArg& argument : arguments) argument.write(out);
  });
  if (rv != kOk) {
    kTrace.message("Invoke - allocate memory failed");
    return rv;
  }
  return request.size() <= method.maxRequestSize ? kOk : kErrInvalidArgument;
}

Status osrnet_unmarshal(ByteView answer, NetType type, NetResult& result) {
  if (answer.empty()) return type == NetType::kVoid ? kOk : kErrMarshalling;
  ByteReader in(answer, kErrMarshalling);
  if (answer.front() == kTypedAnswer) {
    // The tag is not skipped, being the high byte of the namespace hash. The header check may
    // already have read some bytes, so the exception is read afresh from the whole answer.
    return osrnet_checkAnswerHeader(in, type) ? readValue(in, type, result) : ProcessException(answer, 0, result);
  }
  // A method without a result succeeds only with an empty answer; whatever else comes is read as
  // an exception.
  if (answer.front() == kExceptionAnswer || type == NetType::kVoid) return ProcessException(answer, 1, result);
  return in.u8() == kPlainAnswer ? readValue(in, type, result) : kErrMarshalling;
}

}  // namespace vornik
