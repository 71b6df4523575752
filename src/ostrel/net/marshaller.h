// The wire format of the remote calls to a .NET card's service: requests with typed arguments, and answers that hold a
// typed value or an exception.
#pragma once

#include <initializer_list>
#include <string_view>
#include <type_traits>

#include "tool/base/buffer.h"
#include "tool/base/vector.h"
#include "tool/pcsc/apdu.h"

namespace vornik {

inline constexpr std::string_view kNetServiceName = "MSCM";

enum class NetType : uint8_t {
  kVoid = 0,
  kBool = 1,
  kSignedByte = 2,
  kByte = 3,
  kInt = 7,
  kLong = 9,
  kString = 11,
  kBytes = 23,
  kInts = 27,
  kStrings = 31,
};

struct NetMethod {
  uint16_t hash;
  size_t maxRequestSize;
  NetType result;
  size_t maxAnswerSize = kApduMaxAnswer;  // a longer answer is malformed
};

// An argument travels as its C++ type says: a number in its own width, a text, or bytes. Bytes without a pointer are a
// missing array.
class NetArg {
 public:
  template <class Number>
  requires std::is_integral_v<Number> || std::is_enum_v<Number>
  constexpr NetArg(Number number) : number_(static_cast<uint64_t>(number)), width_(sizeof(Number)) {}
  NetArg(std::string_view text) : bytes_(asBytes(text)), isText_(true) {}
  constexpr NetArg(ByteView bytes) : bytes_(bytes) {}

  bool isTooLong() const;
  void write(ByteWriter& out) const;

 private:
  uint64_t number_ = 0;
  size_t width_ = 0;
  ByteView bytes_;
  bool isText_ = false;
};
using NetArgs = std::initializer_list<NetArg>;

inline constexpr size_t kNetHeaderSize = 18;

// kErrFailed for a text of more than 1024 bytes on the wire; kErrInvalidArgument for a request that is larger than its
// method allows.
Status osrnet_marshal(const NetMethod& method, NetArgs arguments, Buffer& request);

// The member that the method's result type names is filled.
struct NetResult {
  int64_t number = 0;
  bool missing = false;  // the card sent no text or array, which is not the same as an empty one
  Buffer bytes;          // an array, or a text without its terminator
  Vector<int32_t> ints;
  Vector<Buffer> strings;
  bool thrown = false;  // the failure stands for an exception that we know
};

// An exception gives the status that it stands for, or kErrUnexpected when we do not know it. kErrMarshalling for a
// malformed answer; kErrNoAnswerData for a malformed message of an exception.
Status osrnet_unmarshal(ByteView answer, NetType type, NetResult& result);

}  // namespace vornik
