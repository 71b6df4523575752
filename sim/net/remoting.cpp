#include "sim/net/remoting.h"

#include <array>

#include "sim/common/bytes.h"

namespace sim::net {
namespace {

constexpr uint16_t kServicePort = 0x0005;
constexpr uint8_t kMethodCallTag = 0x6F;
constexpr TypeName kServiceType{0x00C04B4E, 0x7FBD};

constexpr uint32_t kMissingArray = 0xFFFFFFFF;
constexpr size_t kMaxStringSize = 1024;

constexpr uint8_t kPlainValueTag = 0x01;
constexpr uint8_t kPlainExceptionTag = 0xFF;

// The names of the result types in the system namespace, in the order of Result's alternatives.
constexpr std::array<uint16_t, std::variant_size_v<Result>> kResultTypes = {0,      0x2227, 0x45A2, 0x61C0,
                                                                            0x1127, 0x45A3, 0x61C1, 0x1128};

uint16_t readHalf(Cursor& in) { return static_cast<uint16_t>(fromBigEndian(in.take(2))); }

uint32_t readWord(Cursor& in) { return static_cast<uint32_t>(fromBigEndian(in.take(4))); }

std::string readString(Cursor& in) {
  const ByteView text = in.take(readHalf(in));
  demand(text.size() <= kMaxStringSize, kMalformedCall, "string too long");
  return {text.begin(), text.end()};
}

Array readArray(Cursor& in) {
  const uint32_t size = readWord(in);
  if (size == kMissingArray) return std::nullopt;
  return bytesOf(in.take(size));
}

Argument readArgument(Cursor& in, Type type) {
  switch (type) {
    case Type::kBool: return in.byte() != 0;
    case Type::kByte: return in.byte();
    case Type::kInt: return static_cast<int32_t>(readWord(in));
    case Type::kString: return readString(in);
    case Type::kArray: break;
  }
  return readArray(in);
}

struct Describer {
  std::string operator()(bool value) const { return value ? "true" : "false"; }
  std::string operator()(uint8_t value) const { return std::to_string(value); }
  std::string operator()(int32_t value) const { return std::to_string(value); }
  std::string operator()(const std::string& text) const { return '"' + text + '"'; }
  std::string operator()(const Array& array) const {
    return array ? '[' + std::to_string(array->size()) + ']' : "null";
  }
};

class Encoder {
 public:
  void put(Void /*nothing*/) {}
  void put(bool value) { number(value ? 1 : 0, 1); }
  void put(uint8_t value) { number(value, 1); }
  void put(int32_t value) { number(static_cast<uint32_t>(value), 4); }

  void put(TypeName type) {
    number(type.space, 4);
    number(type.name, 2);
  }

  void put(std::string_view text) {
    number(text.size(), 2);
    append(out_, bytesOf(text));
  }

  template <typename Element>
  void put(const std::vector<Element>& array) {
    number(array.size(), 4);
    for (const Element& element : array) put(element);
  }

  Bytes take() { return std::move(out_); }

 private:
  void number(uint64_t value, size_t size) { append(out_, bigEndian(value, size)); }

  Bytes out_;
};

}  // namespace

Arguments::Arguments(ByteView encoded, std::span<const Type> types) {
  Cursor in(encoded);
  for (const Type type : types) values_.push_back(readArgument(in, type));
  demand(in.empty(), kMalformedCall, "too many arguments");
}

const Bytes& Arguments::bytes(size_t index) const {
  const Array& value = array(index);
  if (!value) throw Exception{kBadArgument, "array missing"};
  return *value;
}

std::string Arguments::describe() const {
  std::string text;
  for (const Argument& value : values_) {
    if (!text.empty()) text += ", ";
    text += std::visit(Describer{}, value);
  }
  return text;
}

Request parseRequest(ByteView request) {
  Cursor in(request);
  demand(in.byte() == kRequestTag && readHalf(in) == kServicePort && in.byte() == kMethodCallTag, kMalformedCall,
         "not a method call");
  demand(readWord(in) == kServiceType.space && readHalf(in) == kServiceType.name, kMalformedCall, "unknown type");
  const uint16_t method = readHalf(in);
  demand(readString(in) == kServiceName, kMalformedCall, "unknown service");
  return {method, in.rest()};
}

Bytes encodeResult(const Result& result, AnswerForm form) {
  if (std::holds_alternative<Void>(result)) return {};
  Encoder out;
  if (form == AnswerForm::kTyped) {
    out.put(TypeName{kSystemSpace, kResultTypes.at(result.index())});
  } else {
    out.put(kPlainValueTag);
  }
  std::visit([&out](const auto& value) { out.put(value); }, result);
  return out.take();
}

Bytes encodeException(const Exception& exception, AnswerForm form) {
  Encoder out;
  if (form == AnswerForm::kPlain) out.put(kPlainExceptionTag);
  out.put(exception.type);
  out.put(exception.message);
  return out.take();
}

}  // namespace sim::net
