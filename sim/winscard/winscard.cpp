// A winscard.dll that knows no reader itself: it checks the caller's buffers and hands each call to a PcscServer.

#define WINSCARDAPI   // defined here, not imported
#define WINSCARDDATA  // likewise

#include <algorithm>
#include <atomic>

#include "sim/pcsc/messages.h"

namespace {

using sim::PcscOperation;
using sim::PcscReply;

constexpr DWORD kPollIntervalMs = 1;
constexpr DWORD kEventCounterMask = 0xFFFF0000;
constexpr DWORD kPresenceMask = SCARD_STATE_PRESENT | SCARD_STATE_EMPTY;

std::atomic<sim::PcscServer*> server;

PcscReply ask(PcscOperation operation, ULONG_PTR handle, DWORD argument = 0, sim::ByteView data = {},
              const char* reader = "") {
  sim::PcscServer* const current = server;
  if (current == nullptr) return sim::refusal(SCARD_E_NO_SERVICE);
  if (handle > UINT32_MAX) return sim::refusal(SCARD_E_INVALID_HANDLE);
  return current->serve({operation, static_cast<uint32_t>(handle), argument, {data.begin(), data.end()}, reader});
}

LONG statusOf(const PcscReply& reply) { return static_cast<LONG>(reply.status); }

// `size` is the buffer's capacity on entry, and the value's size afterwards. Without a buffer only the size is given.
template <typename Container>
LONG deliver(const Container& value, void* buffer, DWORD* size) {
  if (size == nullptr) return SCARD_S_SUCCESS;
  const DWORD capacity = *size;
  *size = static_cast<DWORD>(value.size());
  if (buffer == nullptr) return SCARD_S_SUCCESS;
  if (capacity < value.size()) return SCARD_E_INSUFFICIENT_BUFFER;
  std::ranges::copy(value, static_cast<typename Container::value_type*>(buffer));
  return SCARD_S_SUCCESS;
}

bool differs(DWORD known, DWORD actual) {
  const DWORD mask = (known & kEventCounterMask) != 0 ? kEventCounterMask | kPresenceMask : kPresenceMask;
  return (known & mask) != (actual & mask);
}

LONG refresh(SCARDCONTEXT context, SCARD_READERSTATEA& state) {
  const PcscReply reply = ask(PcscOperation::kGetState, context, 0, {}, state.szReader);
  if (reply.status != SCARD_S_SUCCESS) return statusOf(reply);
  state.dwEventState = reply.value | (differs(state.dwCurrentState, reply.value) ? SCARD_STATE_CHANGED : 0);
  state.cbAtr = sizeof state.rgbAtr;
  return deliver(reply.data, state.rgbAtr, &state.cbAtr);
}

}  // namespace

extern "C" {

const SCARD_IO_REQUEST g_rgSCardT0Pci = {SCARD_PROTOCOL_T0, sizeof(SCARD_IO_REQUEST)};
const SCARD_IO_REQUEST g_rgSCardT1Pci = {SCARD_PROTOCOL_T1, sizeof(SCARD_IO_REQUEST)};

void SimSetServer(sim::PcscServer* next) { server = next; }

LONG WINAPI SCardEstablishContext(DWORD /*scope*/, LPCVOID /*reserved1*/, LPCVOID /*reserved2*/,
                                  LPSCARDCONTEXT context) {
  if (context == nullptr) return SCARD_E_INVALID_PARAMETER;
  const PcscReply reply = ask(PcscOperation::kEstablishContext, 0);
  *context = reply.handle;
  return statusOf(reply);
}

LONG WINAPI SCardReleaseContext(SCARDCONTEXT context) { return statusOf(ask(PcscOperation::kReleaseContext, context)); }

LONG WINAPI SCardGetStatusChangeA(SCARDCONTEXT context, DWORD timeout, LPSCARD_READERSTATEA states, DWORD count) {
  for (const ULONGLONG start = GetTickCount64();; Sleep(kPollIntervalMs)) {
    bool changed = false;
    for (SCARD_READERSTATEA& state : std::span(states, count)) {
      if (const LONG status = refresh(context, state); status != SCARD_S_SUCCESS) return status;
      changed |= (state.dwEventState & SCARD_STATE_CHANGED) != 0;
    }
    if (changed) return SCARD_S_SUCCESS;
    if (GetTickCount64() - start >= timeout) return SCARD_E_TIMEOUT;
  }
}

// Every connection is shared, and runs the one protocol that its card speaks.
LONG WINAPI SCardConnectA(SCARDCONTEXT context, LPCSTR reader, DWORD /*sharing*/, DWORD /*protocols*/,
                          LPSCARDHANDLE card, LPDWORD protocol) {
  if (reader == nullptr || card == nullptr) return SCARD_E_INVALID_PARAMETER;
  const PcscReply reply = ask(PcscOperation::kConnect, context, 0, {}, reader);
  *card = reply.handle;
  if (protocol != nullptr) *protocol = reply.value;
  return statusOf(reply);
}

LONG WINAPI SCardReconnect(SCARDHANDLE card, DWORD /*sharing*/, DWORD /*protocols*/, DWORD disposition,
                           LPDWORD protocol) {
  const PcscReply reply = ask(PcscOperation::kReconnect, card, disposition);
  if (protocol != nullptr) *protocol = reply.value;
  return statusOf(reply);
}

LONG WINAPI SCardDisconnect(SCARDHANDLE card, DWORD disposition) {
  return statusOf(ask(PcscOperation::kDisconnect, card, disposition));
}

LONG WINAPI SCardBeginTransaction(SCARDHANDLE card) { return statusOf(ask(PcscOperation::kBeginTransaction, card)); }

LONG WINAPI SCardEndTransaction(SCARDHANDLE card, DWORD disposition) {
  return statusOf(ask(PcscOperation::kEndTransaction, card, disposition));
}

LONG WINAPI SCardStatusA(SCARDHANDLE card, LPSTR names, LPDWORD namesSize, LPDWORD state, LPDWORD protocol, LPBYTE atr,
                         LPDWORD atrSize) {
  const PcscReply reply = ask(PcscOperation::kStatus, card);
  if (reply.status != SCARD_S_SUCCESS) return statusOf(reply);
  if (state != nullptr) *state = SCARD_SPECIFIC;
  if (protocol != nullptr) *protocol = reply.value;
  // The names are a list of one: a NUL ends the name, and another the list.
  const LONG status = deliver(reply.reader + std::string(2, '\0'), names, namesSize);
  return status != SCARD_S_SUCCESS ? status : deliver(reply.data, atr, atrSize);
}

LONG WINAPI SCardTransmit(SCARDHANDLE card, LPCSCARD_IO_REQUEST protocol, LPCBYTE command, DWORD commandSize,
                          LPSCARD_IO_REQUEST /*received*/, LPBYTE answer, LPDWORD answerSize) {
  if (protocol == nullptr || command == nullptr || answer == nullptr || answerSize == nullptr) {
    return SCARD_E_INVALID_PARAMETER;
  }
  const PcscReply reply = ask(PcscOperation::kTransmit, card, protocol->dwProtocol, {command, commandSize});
  return reply.status != SCARD_S_SUCCESS ? statusOf(reply) : deliver(reply.data, answer, answerSize);
}

LONG WINAPI SCardControl(SCARDHANDLE card, DWORD code, LPCVOID input, DWORD inputSize, LPVOID output, DWORD capacity,
                         LPDWORD outputSize) {
  if (outputSize == nullptr || (input == nullptr && inputSize != 0)) return SCARD_E_INVALID_PARAMETER;
  const PcscReply reply = ask(PcscOperation::kControl, card, code, {static_cast<const BYTE*>(input), inputSize});
  if (reply.status != SCARD_S_SUCCESS) return statusOf(reply);
  *outputSize = capacity;
  return deliver(reply.data, output, outputSize);
}

}  // extern "C"
