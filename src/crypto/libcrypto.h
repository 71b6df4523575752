// libcrypto as a guest of a library that can be unloaded: it registers no exit handler, keeps nothing for a thread
// between two calls, and draws its random numbers from ours.
#pragma once

#include "tool/base/status.h"

namespace vornik {

// Brackets every use of libcrypto. Declare it before the objects that it is to outlive.
class LibcryptoCall {
 public:
  LibcryptoCall();
  LibcryptoCall(const LibcryptoCall&) = delete;
  LibcryptoCall& operator=(const LibcryptoCall&) = delete;
  ~LibcryptoCall();

  // kErrNotSupported when libcrypto could not be started.
  Status status() const { return started_ ? kOk : kErrNotSupported; }

 private:
  bool started_;
};

// Frees all that libcrypto holds. It cannot be started again.
void libcryptoFinal();

}  // namespace vornik
