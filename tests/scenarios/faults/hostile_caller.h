// A caller that gets one argument wrong. A call is written once, with every argument passed through the caller:
//
//   caller.call(&CARD_DATA::pfnCardDeleteDirectory, caller.text("pszDirectoryName", "extra"));
//
// An honest caller makes that call as it is written, and learns from it what can be done to each argument. Every
// further caller does one of those things. All memory ends at a page that cannot be touched.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "sim/common/bytes.h"
#include "sim/provider/provider.h"

namespace support {

class HostileCaller {
 public:
  enum class Use { kRequired, kOptional, kIgnored };
  enum class Place { kGood, kNull, kLow, kUnreadable, kWild, kTop, kHalfThere, kLastByteMissing, kReadOnly, kOdd };

  struct Argument {
    sim::Bytes contents{};
    uint64_t number = 0;  // of a buffer, the length that goes with it
    Place place = Place::kGood;
  };

  struct Distortion {
    std::string argument;
    std::string description;
    std::function<void(Argument&)> apply;
    bool mustBeRefused = false;
  };

  struct Buffer {
    BYTE* data;
    DWORD size;
  };

  // `entries` is a record with a full table, since the context's own may lack what its card cannot do.
  HostileCaller(sim::Context& context, const CARD_DATA& entries, std::optional<Distortion> distortion = {})
      : context_(context), entries_(entries), distortion_(std::move(distortion)) {}

  // What the call so far lends itself to, and the entries that it went through.
  const std::vector<Distortion>& distortions() const { return distortions_; }
  const std::vector<void*>& called() const { return called_; }

  // ---- Arguments, and the members of records ----

  // A version, an index, a count, flags or a handle.
  template <typename Number = DWORD>
  Number number(const char* name, std::type_identity_t<Number> value) {
    return static_cast<Number>(takeNumber(name, value, sizeof value));
  }

  template <typename Record>
  Record* record(const char* name, const Record& value = {}, Use use = Use::kRequired) {
    return static_cast<Record*>(takeRecord(name, sim::Input::of(value).bytes(), use));
  }

  template <typename Char>
  Char* text(const char* name, const Char* value, Use use = Use::kRequired) {
    const std::span characters(value, std::char_traits<Char>::length(value) + 1);
    const sim::ByteView bytes(reinterpret_cast<const uint8_t*>(value), characters.size_bytes());
    return static_cast<Char*>(takeText(name, bytes, sizeof(Char), use));
  }

  // Bytes with a length, as input or as room for output, and bytes whose length follows from their header.
  Buffer input(const char* name, const sim::Input& contents, Use use = Use::kRequired);
  Buffer output(const char* name, const sim::Input& preset, Use use = Use::kRequired);
  BYTE* blob(const char* name, const sim::Input& contents);

  // As `input`, where another call has tried the pointer already.
  Buffer value(const char* name, const sim::Input& contents);

  // A pointer to something that cannot be copied: a callback, or the library's token.
  template <typename Target>
  Target* address(const char* name, Target* value, Use use = Use::kRequired) {
    return reinterpret_cast<Target*>(takeAddress(name, reinterpret_cast<void*>(value), use));
  }

  // ---- Calls ----

  // Passes the given record, or else a copy of the context's.
  template <typename... Parameters>
  sim::ResultCode callWith(CARD_DATA* card, DWORD (*CARD_DATA::*entry)(CARD_DATA*, Parameters...),
                           std::type_identity_t<Parameters>... arguments) {
    called_.push_back(reinterpret_cast<void*>(entries_.*entry));
    const sim::Context::Transaction transaction(context_);
    return (entries_.*entry)(card, arguments...);
  }

  template <typename... Parameters>
  sim::ResultCode call(DWORD (*CARD_DATA::*entry)(CARD_DATA*, Parameters...),
                       std::type_identity_t<Parameters>... arguments) {
    return callWith(record("card", context_.data()), entry, arguments...);
  }

 private:
  struct FreePages {
    void operator()(BYTE* pages) const { VirtualFree(pages, 0, MEM_RELEASE); }
  };

  uint64_t takeNumber(const char* name, uint64_t value, size_t size);
  void* takeAddress(const char* name, void* value, Use use);
  void* takeRecord(const char* name, sim::ByteView bytes, Use use);
  void* takeText(const char* name, sim::ByteView bytes, size_t characterSize, Use use);

  void offer(const char* name, const std::string& description, std::function<void(Argument&)> apply,
             bool mustBeRefused = false);
  void offerPlace(const char* name, Place place, bool mustBeRefused = false);
  void offerAddresses(const char* name, Use use);
  void offerMemory(const char* name, Use use);
  void offerSizes(const char* name, size_t size);
  void offerContents(const char* name, size_t size);

  Argument distorted(const char* name, Argument argument) const;
  Buffer layBuffer(const char* name, const sim::Input& contents);
  BYTE* lay(const Argument& argument);

  sim::Context& context_;
  const CARD_DATA& entries_;
  const std::optional<Distortion> distortion_;
  std::vector<Distortion> distortions_;
  std::vector<void*> called_;
  std::list<std::unique_ptr<BYTE, FreePages>> memory_;
};

}  // namespace support
