// A sound call of every entry of the library, for a hostile caller to spoil.
#pragma once

#include "sim/models.h"
#include "tests/scenarios/faults/hostile_caller.h"

namespace support {

// What the calls work with. The card is a furnished one.
struct Stage {
  const sim::Model& model;
  sim::Provider& provider;  // the context that is called: the card's, or the server's
  sim::Provider& server;
};

struct EntryCall {
  enum Trait {
    kChanges = 1,  // once it has run, the stage must be set anew
    kAsAdmin = 2,
    kMdOnly = 4,
    kServerOnly = 8,
    kAlsoOnServer = 16,
    kMayFail = 32,  // not every card has it
  };

  std::string name;
  std::function<sim::ResultCode(HostileCaller&, const Stage&)> make;
  int traits = 0;

  bool has(Trait trait) const { return (traits & trait) != 0; }
};

// Every argument of these passes through the caller. `entryCalls` is the four others together.
std::vector<EntryCall> entryCalls();
std::vector<EntryCall> contextAndFileCalls();
std::vector<EntryCall> pinCalls();
std::vector<EntryCall> keyCalls();
std::vector<EntryCall> propertyAndSessionKeyCalls();

// The value and the flags of each property in turn.
std::vector<EntryCall> propertyCalls();

// ---- What several calls have ----

inline constexpr size_t kDigestSize = 32;

template <typename Record>
Record* versioned(HostileCaller& caller) {
  return caller.record("the record", Record{caller.number("dwVersion", 1)});
}

inline DWORD flags(HostileCaller& caller, DWORD value = 0) { return caller.number("dwFlags", value); }

inline BYTE container(HostileCaller& caller, BYTE index) { return caller.number<BYTE>("bContainerIndex", index); }

}  // namespace support
