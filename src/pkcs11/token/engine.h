// What a card engine offers to the token core and the minidriver. The engines fill these tables.
#pragma once

#include <cstdint>

#include "pkcs11/cache/card_identity.h"
#include "pkcs11/reader/config_block.h"
#include "pkcs11/token/roles.h"
#include "tool/base/bytes.h"
#include "tool/base/format.h"
#include "tool/base/list.h"
#include "tool/base/vector.h"

namespace vornik {

struct ATT_NODE;
struct ATT_TEMPLATE;
struct CARDMD_ENGINE;
struct KEY_SIZE_INFO;
struct PKCS_OBJECT;
struct TOKEN_CONTEXT;
struct TOKEN_INFO_RECORD;

// class byte << 24 | key spec << 16 | index. 0 is no object.
using EngineHandle = uint32_t;

enum TokenKind : uint32_t {
  kTokenKindNone = 0,
  kTokenKindTokenReader = 1,
  kTokenKindJavaCard = 2,
  kTokenKindMd = 14,
  kTokenKindNet = 15,
};

struct CARD_TOKEN_CLASS {
  TokenKind kind;
  uint32_t classVersion;
  Status (*getCfgBlock)(TOKEN_CONTEXT& token, CfgBlock& block);  // optional
};

// A PKCS#11 mechanism, with the parameters of PSS and OAEP (zero for the others).
struct Mechanism {
  uint32_t type = 0;
  uint32_t hash = 0;
  uint32_t mgfHash = 0;
  uint32_t saltLength = 0;
  uint32_t labelLength = 0;
};

struct KeyPairHandles {
  EngineHandle publicKey = 0;
  EngineHandle privateKey = 0;
};

// What an unblock leaves on the card.
struct NewPin {
  ByteView pin;
  int retryCounter = kKeepRetryCount;
  bool toBeChange = false;
};

struct PinChange {
  ByteView oldPin;
  ByteView newPin;
};

// One kind of card. A slot marked optional may be null, and is tested before it is called. An empty PIN is "none
// given".
struct OSR_ENGINE {
  uint32_t version;
  const CARD_TOKEN_CLASS* cardTokenClass;
  const CARDMD_ENGINE* cardmdEngine;

  // Lifecycle.
  Status (*atrMatch)(ByteView atr);  // CKR_TOKEN_NOT_RECOGNIZED for another kind's
  Status (*init)(TOKEN_CONTEXT& token);
  Status (*postInit)(TOKEN_CONTEXT& token);  // optional
  Status (*final)(TOKEN_CONTEXT& token);
  Status (*lock)(TOKEN_CONTEXT& token);
  Status (*unlock)(TOKEN_CONTEXT& token);
  Status (*acquireContextHook)(TOKEN_CONTEXT& token);
  Status (*getEngineFlags)(TOKEN_CONTEXT& token, uint32_t& flags);  // optional

  // Information.
  Status (*getSN)(TOKEN_CONTEXT& token, CardSerial& serial);
  Status (*getMarker)(TOKEN_CONTEXT& token, CardMarker& marker);
  Status (*setMarker)(TOKEN_CONTEXT& token, const CardMarker& marker);
  Status (*getTokenFlag)(TOKEN_CONTEXT& token, uint32_t flag, bool& value);
  Status (*getTotalMemory)(TOKEN_CONTEXT& token, int32_t& bytes);
  Status (*getFreeMemory)(TOKEN_CONTEXT& token, int32_t& bytes);
  Status (*getHwVersion)(TOKEN_CONTEXT& token, uint16_t& version);
  Status (*getFwVersion)(TOKEN_CONTEXT& token, uint16_t& version);
  Status (*getModel)(TOKEN_CONTEXT& token, PathString& model);
  Status (*getManufacturer)(TOKEN_CONTEXT& token, FixedString<32>& manufacturer);
  Status (*getKeyInfo)(TOKEN_CONTEXT& token, EngineHandle key, KEY_SIZE_INFO& info);
  Status (*getTokenInfo)(TOKEN_CONTEXT& token, TOKEN_INFO_RECORD& info);
  Status (*getRandom)(TOKEN_CONTEXT& token, MutableBytes out);

  // Logins.
  Status (*checkLoginState)(TOKEN_CONTEXT& token, bool* user, bool* admin);
  Status (*getLoginStateRole)(TOKEN_CONTEXT& token, CK_USER_TYPE userType, LoginState& state);
  Status (*loginUser)(TOKEN_CONTEXT& token, ByteView pin);
  Status (*loginSo)(TOKEN_CONTEXT& token, ByteView pin);
  Status (*loginSoKey)(TOKEN_CONTEXT& token, ByteView response);
  Status (*loginRole)(TOKEN_CONTEXT& token, CK_USER_TYPE userType, ByteView pin);
  Status (*logout)(TOKEN_CONTEXT& token, CK_USER_TYPE userType);  // or kAllUsers
  Status (*ensureUserLogin)(TOKEN_CONTEXT& token);
  Status (*ensureSoLogin)(TOKEN_CONTEXT& token);
  Status (*rsa2ndAuthLogin)(TOKEN_CONTEXT& token, EngineHandle key, ByteView pin);  // optional
  Status (*rsa2ndAuthLogout)(TOKEN_CONTEXT& token);                                 // optional
  Status (*getOperationLoginRole)(TOKEN_CONTEXT& token, uint32_t operation, const ATT_TEMPLATE& privateKey,
                                  const ATT_TEMPLATE* publicKey, Vector<CK_USER_TYPE>& roles);

  // PIN changes and unblocks.
  Status (*initPin)(TOKEN_CONTEXT& token, const NewPin& newPin, ByteView puk);
  Status (*initPinRole)(TOKEN_CONTEXT& token, CK_USER_TYPE userType, const NewPin& newPin, ByteView puk);
  Status (*setUserPin)(TOKEN_CONTEXT& token, const PinChange& change, int maxRetries);
  Status (*setRolePin)(TOKEN_CONTEXT& token, CK_USER_TYPE userType, const PinChange& change, int maxRetries);
  Status (*setSoPin)(TOKEN_CONTEXT& token, const PinChange& change);
  Status (*setSoKey)(TOKEN_CONTEXT& token, ByteView newKey, ByteView response);
  Status (*setMustChangePassword)(TOKEN_CONTEXT& token, CK_USER_TYPE userType);
  Status (*unlockGetChallenge)(TOKEN_CONTEXT& token, ByteArray<kChallengeSize>& challenge);
  Status (*unlockComplete)(TOKEN_CONTEXT& token, ByteView response, const NewPin& newPin, CK_USER_TYPE userType);
  Status (*checkPinHistory)(TOKEN_CONTEXT& token, ByteView pin, uint32_t historySize);
  Status (*evaluatePinRole)(TOKEN_CONTEXT& token, PKCS_OBJECT* policy, ByteView pin, uint32_t& flags, int* quality);
  Status (*repairLinkRole)(TOKEN_CONTEXT& token, CK_USER_TYPE userType, const PinChange& own,
                           const PinChange& linked);                               // optional
  Status (*activateApplet)(TOKEN_CONTEXT& token, ByteView pin, bool counterOnly);  // optional

  // Objects.
  Status (*findObjects)(TOKEN_CONTEXT& token, const ATT_TEMPLATE& search, ValueList& found);
  Status (*readObject)(TOKEN_CONTEXT& token, EngineHandle object, ATT_TEMPLATE& attributes);
  Status (*getObjectSize)(TOKEN_CONTEXT& token, EngineHandle object, size_t& size);
  Status (*createObject)(TOKEN_CONTEXT& token, ATT_TEMPLATE& attributes, EngineHandle& created);
  Status (*writeObject)(TOKEN_CONTEXT& token, EngineHandle object, ATT_TEMPLATE& attributes);
  Status (*destroyObject)(TOKEN_CONTEXT& token, EngineHandle object);

  // Keys. `in` and `out` may be the same bytes.
  Status (*genKeyPair)(TOKEN_CONTEXT& token, size_t bits, ATT_TEMPLATE& privateKey, uint32_t publicExponent,
                       KeyPairHandles& created);
  Status (*genEccKeyPair)(TOKEN_CONTEXT& token, const char* curveOid, ATT_TEMPLATE& privateKey,
                          KeyPairHandles& created);  // optional
  Status (*execECDH)(TOKEN_CONTEXT& token, EngineHandle key, const char* curveOid, ByteView peerPoint, MutableBytes out,
                     size_t& length);  // optional
  Status (*signFinal)(TOKEN_CONTEXT& token, EngineHandle key, const Mechanism& mechanism, ByteView in, MutableBytes out,
                      size_t& length);
  Status (*cryptFinal)(TOKEN_CONTEXT& token, EngineHandle key, const Mechanism& mechanism, bool encrypt, ByteView in,
                       MutableBytes out, size_t& length);
};

}  // namespace vornik
