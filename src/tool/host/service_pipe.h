// The connection to the client service: one pipe for each request, and one request on the machine at a time.
#pragma once

#include <cstdint>

#include "tool/base/bytes.h"
#include "tool/host/pkcs_thread.h"

namespace vornik {

enum class SRV_OPCODE : uint32_t {
  kGetCachedSN = 2,
  kSetCachedSN = 3,
  kGetCachedMarker = 4,
  kSetCachedMarker = 5,
  kSingleLogonGetPin = 8,
  kSingleLogonSetPin = 9,
  kBalloonNotify = 104,
};

// kOk or kErrNoService. Asks anew every time, and never waits. A live mutex that no service account made is no service.
Status srvIsRunning();

// Waits for its turn, opens the worker's pipe and sends the header. After a success, srvEndRequest must follow.
// The mutexes and the pipe must belong to a service account, and the pipe's server must be the installed service
// (service_server.h) before anything is sent. The turn, the pipe and every transfer of the request end by `deadline`
// (a tick; see tool/base/wait_budget.h), and after a wait in vain the service counts as absent for a while and is not
// asked. This and the rest give kErrNoService for whatever goes wrong.
Status srvBeginRequest(PkcsThread& worker, SRV_OPCODE opcode, const char* key, int64_t deadline);
void srvEndRequest(PkcsThread& worker);

// Numbers are 4 bytes, little-endian. A blob is its length and its bytes; a string is a blob that ends in a NUL, and
// null is the empty one.
Status srvWriteInt(PkcsThread& worker, uint32_t value);
Status srvWriteBlob(PkcsThread& worker, ByteView bytes);
Status srvWriteString(PkcsThread& worker, const char* text);
Status srvReadInt(PkcsThread& worker, uint32_t& value);
// Fills all of `out`, part of which may be changed by a failure.
Status srvRead(PkcsThread& worker, MutableBytes out);

// At unload.
void srvFinal();

}  // namespace vornik
