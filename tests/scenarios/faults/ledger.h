// Keeps account of the memory and the locks that the library holds, and refuses it memory on request. The library has
// four sources: the process heap (its own blocks and zlib's), the C runtime (libcrypto's), whole pages (protected
// buffers) and the caller's allocator.
#pragma once

#include <list>
#include <string>

#include "tests/support/import_replacement.h"
#include "vornik/cardmod.h"

namespace support {

// One at a time, for one thread.
class Ledger {
 public:
  enum class Source { kHeap, kRuntime, kPages, kCaller };
  enum class Shortage { kOnce, kLasting };

  static constexpr const char* kReplayVariable = "VORNIK_ALLOCATION";

  explicit Ledger(HMODULE library);

  // Makes the context's allocator one of the sources.
  static void watch(CARD_DATA& context);

  // Refuses the n-th request from now (1 is the next), and with a lasting shortage all that follow it.
  static void refuseAt(size_t n, Shortage shortage);
  static void stopRefusing();

  // Makes `refuseAt` pass over requests whose nearest callers are those of an earlier refusal.
  static void skipKnownPlaces();

  // The first refusal since `refuseAt`: its number, and its source with the library's part of the stack.
  static bool hasRefused();
  static size_t refusedNumber();
  static bool refusedFrom(Source source);
  static std::string refusal();

  // Not of the caller's heap, which keeps its own account.
  static size_t blocks(Source source);
  // Frees them, and says, in a replay, who had asked for each.
  static std::string reclaimBlocks();

  // Critical sections, libcrypto's locks, mutexes, file locks and card transactions.
  static int locks();

 private:
  std::list<ImportReplacement> replacements_;
};

}  // namespace support
