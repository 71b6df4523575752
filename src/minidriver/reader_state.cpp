#include "minidriver/reader_state.h"

#include <vornik/cardmod.h>

#include "minidriver/bracket_trace.h"

namespace vornik {
namespace {

constexpr DWORD kQueryTimeoutMs = 1;
constexpr uint32_t kEventCounterMask = 0xFFFF0000;

void releaseContext(SCARDCONTEXT context) { SCardReleaseContext(context); }

Status queryReader(SCARDCONTEXT context, const char* reader, uint32_t& state) {
  SCARD_READERSTATEA rs{.szReader = reader, .dwCurrentState = SCARD_STATE_UNAWARE};
  const LONG rv = SCardGetStatusChangeA(context, kQueryTimeoutMs, &rs, 1);
  if (rv == SCARD_E_TIMEOUT) {
    kTrace.message("getScardState - timeout");
  } else if (rv != SCARD_S_SUCCESS) {
    kTrace.hex("rv", rv).message("SCardGetStatusChange failed");
  } else {
    kTrace.hex("rs.dwEventState", rs.dwEventState).message("SCardGetStatusChange");
    state = rs.dwEventState & (kEventCounterMask | SCARD_STATE_PRESENT);
  }
  return static_cast<Status>(rv);
}

uint32_t getScardState(const PkcsToken& token, uint32_t oldState) {
  uint32_t state = oldState;
  ignoreStatus(TraceScope(kBracketModule).run([&] {
    SCARDCONTEXT context = token.slot.pcsc.hContext;
    UniqueHandle<SCARDCONTEXT, releaseContext> ownContext;
    if (context == 0) {
      TRY(static_cast<Status>(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context)));
      ownContext.reset(context);
    }
    const PathString reader(token.slot.name.view().substr(0, token.readerNameLength));
    return queryReader(context, reader.c_str(), state);
  }));
  return state;
}

}  // namespace

void cmCheckCardPresent(PkcsToken& token) {
  const TraceScope trace(kBracketModule);
  trace.hex("token->scardState", token.scardState);
  trace.run([&] {
    const uint32_t oldState = std::exchange(token.scardState, getScardState(token, token.scardState));
    trace.hex("oldScardState", oldState).hex("token->scardState", token.scardState);
    trace.message("cmUpdateTransactionEx - new");
  });
}

bool cmReaderStateChanged(const PkcsToken& token) { return getScardState(token, token.scardState) != token.scardState; }

}  // namespace vornik
