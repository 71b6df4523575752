// What the stand-in winscard.dll asks of whoever holds the readers. Every call is one request and one reply, so that
// the readers can as well be in another process.
#pragma once

#include <windows.h>

#include <winscard.h>

#include <concepts>
#include <string>

#include "sim/card.h"

namespace sim {

enum class PcscOperation : uint32_t {
  kEstablishContext,
  kReleaseContext,
  kGetState,
  kConnect,
  kReconnect,
  kDisconnect,
  kBeginTransaction,
  kEndTransaction,
  kStatus,
  kTransmit,
  kControl,
};

struct PcscRequest {
  PcscOperation operation;
  uint32_t handle = 0;    // of a context or a card
  uint32_t argument = 0;  // a disposition, a protocol or a control code
  Bytes data{};
  std::string reader{};
};

struct PcscReply {
  DWORD status = SCARD_S_SUCCESS;
  uint32_t handle = 0;
  uint32_t value = 0;  // the protocol, or the reader's state
  Bytes data{};        // an answer or the ATR
  std::string reader{};
};

inline PcscReply refusal(std::integral auto status) { return {static_cast<DWORD>(status)}; }

class PcscServer {
 public:
  virtual ~PcscServer() = default;
  virtual PcscReply serve(const PcscRequest& request) = 0;
};

// The one export that Windows' winscard.dll lacks. With no server, every call gives SCARD_E_NO_SERVICE.
using SetPcscServer = void(PcscServer* server);
inline constexpr const char* kSetPcscServerExport = "SimSetServer";

}  // namespace sim
