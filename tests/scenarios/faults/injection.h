// A key pair on its way from a server to a card, under the shared key.
#pragma once

#include "sim/provider/provider.h"

namespace support {

sim::Result<CARD_KEY_HANDLE> sharedKey(sim::Provider& provider);

// `rsaKey()`, as the signature key of the free container.
sim::Bytes keyPairRecord();
sim::Result<sim::Bytes> encryptedKeyPair(sim::Provider& server);
sim::ResultCode injectKeyPair(sim::Provider& provider, sim::Input encrypted);

}  // namespace support
