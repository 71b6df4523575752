// The applet's version and parameters, and what follows from them.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

struct ATT_NODE;

// Whether the applet is 4.x with an x of at least `minor`.
constexpr bool osr_isApplet4From(const OSR_SHARED_STATE& osr, uint8_t minor) {
  return osr.appVersion.major == 4 && osr.appVersion.minor >= minor;
}
// 4.5, 4.7 and so on.
constexpr bool osr_isLatePlusApplet(const OSR_SHARED_STATE& osr) {
  return osr_isApplet4From(osr, 5) && osr.appVersion.minor % 2 == 1;
}
// The plus cards that have dropped the weaker algorithms. Unlike the above, a mobile card can be one.
constexpr bool isStrictPlusCard(const OSR_SHARED_STATE& osr) { return osr.isPlusCard && osr.appVersion.minor > 4; }
constexpr bool isApplet43(const OSR_SHARED_STATE& osr) {
  return osr.appVersion.major == 4 && osr.appVersion.minor == 3;
}
constexpr bool osr_isAppletVersion(const OSR_SHARED_STATE& osr, uint8_t major, uint8_t minor, uint8_t build) {
  return osr.appVersion.major == major && osr.appVersion.minor == minor && osr.appVersion.build == build;
}

// Sets the versions and the kind of the card in its state. A failure leaves them as they were.
Status osr_loadAppletVersion(TOKEN_CONTEXT& token);

struct APPLET_PARAMS {
  uint8_t auth_key_type = 0;
  uint8_t auth_ratification_count = 0;
  uint8_t max_ELC_AUT = 0;
  uint8_t max_KENC_KMAC = 0;
  uint8_t max_RSA_ECC = 0;
  uint8_t app_opt = 0;
};
Status osr_getAppletSpecificParams(TOKEN_CONTEXT& token, APPLET_PARAMS& params);

// False for an applet without the option, and when the parameters cannot be read.
bool osr_getAppOptFlag40(TOKEN_CONTEXT& token);  // a PIN pad is forced
bool osr_getAppOptFlag08(TOKEN_CONTEXT& token);  // the PIN is an EMV PIN
bool osr_getAppOptFlag20(TOKEN_CONTEXT& token);  // the card can be initialised anew

// Sets isFIPS and the FIPS level from the parameters.
Status osr_getAppletFipsConfig(TOKEN_CONTEXT& token);
// 0, 2 or 3.
inline uint8_t osr_getFipsLevel(const TOKEN_CONTEXT& token) { return token.osr.fipsLevel(); }
inline bool isFipsLevel3(const OSR_SHARED_STATE& osr) { return osr.isFIPS && osr.fipsLevel() == 3; }
// Answers `attribute` with the certification's name; with an empty text for a card that is not a FIPS card.
Status osr_getFipsLabel(TOKEN_CONTEXT& token, ATT_NODE& attribute);

}  // namespace vornik
