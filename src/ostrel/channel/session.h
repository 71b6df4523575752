// The keys and the send sequence counter of the channel, which the tokens of a reader share in protected memory.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

inline constexpr size_t kSscSize = 16;
inline constexpr size_t kMaxSessionKeySize = kMaAes256;
using SessionKey = SecretBytes<kMaxSessionKeySize>;

// The plain copy for one command. It wipes itself.
struct SM_SESSION {
  SecretArray<kSscSize> ssc;
  SessionKey ksEnc;
  SessionKey ksMac;
};

// The length of the session keys; 0 for a card without mutual authentication.
size_t osr_getSmKeyType(TOKEN_CONTEXT& token);

// Switching off frees the counter and the keys.
void osr_smSetState(TOKEN_CONTEXT& token, bool on);

// The two keys are the first osr_getSmKeyType bytes of `key`.
Status osr_smSetSsc(TOKEN_CONTEXT& token, const ByteArray<kSscSize>& ssc);
Status osr_smSetKsEnc(TOKEN_CONTEXT& token, ByteView key);
Status osr_smSetKsMac(TOKEN_CONTEXT& token, ByteView key);

// kErrBufferTooSmall when what is stored has another length than expected.
Status osr_smGetSsc(TOKEN_CONTEXT& token, ByteArray<kSscSize>& ssc);
Status osr_smGetKsEnc(TOKEN_CONTEXT& token, SessionKey& key);
Status osr_smGetKsMac(TOKEN_CONTEXT& token, SessionKey& key);
Status osr_smGetSession(TOKEN_CONTEXT& token, SM_SESSION& session);

// Advances the stored counter, and copies it into `session`.
Status osr_smIncrementSsc(TOKEN_CONTEXT& token, SM_SESSION& session);

}  // namespace vornik
