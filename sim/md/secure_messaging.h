// The card's end of a secure-messaging session: AES-CBC and AES-CMAC under a send sequence counter.
#pragma once

#include <optional>

#include "sim/common/command.h"

namespace sim::md {

class SecureMessaging {
 public:
  // The counter starts at 1.
  SecureMessaging(Bytes encryptionKey, Bytes macKey);

  // The command inside. A wrong MAC, or any flaw in the wrapping, is refused.
  Command unwrap(const Command& wrapped);

  // The true status word travels inside only, under the MAC; the outer one is always 9000. Without `withStatus` the
  // status object is left out, though the MAC is right.
  Answer wrap(const Command& command, const Answer& plain, bool withStatus = true);

  // Takes effect once the current command has been answered.
  void restartCounterAt(Bytes counter);

  // As it stands between two commands.
  const Bytes& counter() const { return counter_; }

 private:
  void advanceCounter();
  Bytes mac(ByteView header, ByteView objects) const;
  Bytes initialVector() const;
  Bytes encipheredObject(const Command& command, ByteView plain) const;
  Bytes decipher(const Command& command, ByteView value) const;

  Bytes encryptionKey_;
  Bytes macKey_;
  Bytes counter_;
  std::optional<Bytes> nextCounter_;
};

}  // namespace sim::md
