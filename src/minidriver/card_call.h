// The frame around every card operation: trace scope, exception filter, call bracket and status map. An entry reads:
//
//   DWORD WINAPI CardDeleteDirectory(PCARD_DATA card, LPSTR pszDirectoryName) {
//     const CardCall call(kModule, card);
//     call.str("pszDirectoryName", pszDirectoryName);
//     return call.run(Refresh::kAlways, [&](PkcsToken& token) { ... });
//   }
#pragma once

#include <vornik/cardmod.h>

#include "minidriver/bracket.h"
#include "minidriver/status_map.h"
#include "tool/base/exception_filter.h"
#include "tool/base/stack.h"
#include "tool/trace/trace.h"

namespace vornik {

class CardCall : public TraceScope {
 public:
  // Logs "card". `name` also becomes the token's lastCallName.
  CardCall(TraceModule module, PCARD_DATA card, const char* name = __builtin_FUNCTION())
      : TraceScope(module, name), card_(card), name_(name) {
    handle("card", card);
  }

  // Runs `body(PkcsToken&)` inside the bracket, and gives its Status as the base provider expects it. The body runs
  // only when cmEnter succeeded, so both engine tables are bound; see Refresh for the exceptions.
  template <class Body>
  DWORD run(Refresh refresh, Body body) const {
    return runUnbracketed([&] {
      const Bracket bracket(card_, refresh, name_);
      return cmMapError(bracket.status() == kOk ? body(bracket.token()) : bracket.status());
    });
  }

  // For the entries that create and destroy the token. `body()` gives the final result.
  template <class Body>
  DWORD runUnbracketed(Body body) const {
    const DWORD result = TraceScope::run([&] { return static_cast<Status>(runGuarded(name_, body)); });
    wipeUsedStack();
    return result;
  }

 private:
  PCARD_DATA card_;
  const char* name_;
};

}  // namespace vornik
