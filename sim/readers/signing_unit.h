// The part of a signing reader that holds certificates, shows data to the person in front of it and signs them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/common/command.h"

namespace sim {

struct SigningUnit {
  static constexpr uint8_t kClass = 0xD0;

  // What the person saw and confirmed.
  struct Transaction {
    Bytes shown;
    Bytes hidden;
    Bytes signature;
  };

  std::string serial = "SR0000000042";
  uint8_t capabilities = 0x03;  // either of the two lowest bits says that the reader signs

  // By index, as the reader gives them out: plain, compressed or, for an authority's, a PKCS#7 bundle.
  std::map<uint8_t, Bytes> deviceCertificates;
  std::map<uint8_t, Bytes> authorityCertificates;

  // The reader's key, which signs the shown data followed by the hidden. Without one the reader refuses to sign.
  std::function<Bytes(ByteView data)> key;
  bool personConfirms = true;
  std::vector<Transaction> transactions;

  // Runs a command of the class above and gives the answer's data, or throws a Refusal.
  Bytes run(const Command& command);
};

}  // namespace sim
