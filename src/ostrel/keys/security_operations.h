// The commands by which an MD card uses a private key: choosing the key and the algorithm, then the operation itself.
// Each sequence first logs the key's role in where it can. CKR_FUNCTION_CANCELED when a key got no touch.
#pragma once

#include "ostrel/channel/send.h"
#include "ostrel/keys/algorithms.h"
#include "ostrel/keys/key_id.h"

namespace vornik {

struct SignRequest {
  HashData data;
  // The card refuses a long DigestInfo with the status word of a lost channel. With this set, that is taken at its word
  // and gives CKR_DATA_INVALID.
  bool fromRawBlock = false;
  ATT_TEMPLATE* swys = nullptr;  // for a signing reader
};

// CKR_PIN_EXPIRED when the role's PIN must be changed first.
Status signOnCard(TOKEN_CONTEXT& token, const CardKey& key, const SignRequest& request, Buffer& signature);

// The card removes the padding that `reference` names.
Status decipherOnCard(TOKEN_CONTEXT& token, const CardKey& key, uint8_t reference, ByteView cryptogram, Buffer& plain);

// `peerPoint` is X and Y.
Status agreeOnCard(TOKEN_CONTEXT& token, const CardKey& key, ByteView peerPoint, Buffer& secret);

}  // namespace vornik
