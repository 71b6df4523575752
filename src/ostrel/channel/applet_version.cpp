/*
 * Reads the applet's version text and parameter bytes, from a cache where possible, and turns them
 * into the flags in token.osr that tell the kinds of card apart. osr_loadAppletVersion has to run
 * before the rest: the option queries look at appVersion before they ask for the parameters, and
 * osr_getAppletFipsConfig refines an isFIPS first set from the version. Loading the version again
 * puts isFIPS back to what the version alone says.
 */
#include "ostrel/channel/applet_version.h"

#include "ostrel/channel/send.h"
#include "ostrel/engine/card_queries.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/engine/kept_values.h"
#include "ostrel/reader/reader_trace.h"
#include "pkcs11/object/attribute.h"
#include "tool/base/byte_reader.h"

namespace vornik {
namespace {

constexpr char kCacheVersion[] = "app_ver";
constexpr char kCacheParams[] = "app_params";

constexpr uint16_t kTagVersion = 0xDF30;
constexpr uint16_t kTagParams = 0xDF0A;

// The bits of app_opt.
constexpr uint8_t kOptFipsMask = 0x06;
constexpr uint8_t kOptFipsLevel2 = 0x04;
constexpr uint8_t kOptFipsLevel3 = 0x06;
constexpr uint8_t kOptEmvPin = 0x08;
constexpr uint8_t kOptReinit = 0x20;
constexpr uint8_t kOptForcePinPad = 0x40;

// The card's version runs ahead of its applet's by this much.
constexpr uint8_t kCardVersionOffset = 3;

constexpr char kMobileMark = 'M';

struct VersionText {
  CardVersion version;
  bool mobileForm = false;
  char buildCharacter = 0;  // 'M' on a mobile applet in the classic form
};

// "4.3.5.A" or "M4.3.1A", behind the tag and the length.
Status parseVersion(ByteView answer, VersionText& text) {
  ByteReader in(answer);
  // Two bytes of tag and one of length. Behind them, 4.3.5.A gives major 4, minor 3, build 5 and
  // letter 1; M4.3.1A gives 4, 3, 1 and 1, with no dot before the letter.
  in.skip(3);
  text.mobileForm = in.peek() == kMobileMark;
  if (text.mobileForm) in.skip(1);
  const auto digit = [&] { return static_cast<uint8_t>(in.u8() - '0'); };
  text.version.major = digit();
  in.skip(1);
  text.version.minor = digit();
  in.skip(1);
  // Peeked, not read, because the same character is also the build digit. For an M the build
  // becomes 77 - 48 = 29, so it cannot pass for build 0 in decideFamily.
  text.buildCharacter = static_cast<char>(in.peek());
  text.version.build = digit();
  if (!text.mobileForm) in.skip(1);
  text.version.letter = static_cast<uint8_t>(in.u8() - 'A' + 1);
  return in.status();
}

// The cache holds the card's raw answer, tag and length included, and it is parsed on each use. An
// entry that does not parse counts as missing, and a fresh answer is stored only once it has
// parsed.
Status readVersion(TOKEN_CONTEXT& token, VersionText& text) {
  // The version decides the card's profile, and with it whether every command is protected.
  if (Buffer cached;
      cacheGet(osr_cacheFor(token, kCacheVersion), kCacheVersion, cached) && parseVersion(cached, text) == kOk) {
    return kOk;
  }
  APDU apdu = osr_getDataCommand(token, kTagVersion, kLeMax);
  TRY(osr_apduSend(token, kSmCase2, apdu));
  TRY(parseVersion(apdu.answer(), text));
  cacheSet(osr_cacheFor(token, kCacheVersion), kCacheVersion, apdu.answer());
  return kOk;
}

void decideFamily(OSR_SHARED_STATE& osr, const VersionText& text) {
  if (text.mobileForm) {
    osr.isPlusCard = osr.isMobile = true;
    osr.isMAVBug = false;
    return;
  }
  // An odd minor under major 4 makes a plus card: 4.3.0 is one and gets both the MAV and the
  // memory flag, 4.5.1 is one with neither, and 4.2 is none.
  osr.isPlusCard = text.version.major == 4 && text.version.minor % 2 == 1;
  osr.isMAVBug = text.version.minor == 0 || text.version.minor == 3;
  if (osr.isPlusCard) {
    osr.isMobile = text.buildCharacter == kMobileMark;
    osr.hasMemoryBug = osr.hasMemoryBugCopy = text.version.build == 0;
  }
}

void decideProfile(OSR_SHARED_STATE& osr, const CardVersion& applet) {
  osr.appVersion = osr.version = applet;
  // Applet 4.3 gives card version 7.6, so the tests on osr.version below are shifted: major 7
  // means applet major 4, and a major above 5 means applet major 3 or more.
  osr.version.major += kCardVersionOffset;
  osr.version.minor += kCardVersionOffset;

  // Looks at appVersion, so it has to follow the assignment above.
  osr.isFIPS = !osr.isVirtual && osr_isAppletVersion(osr, 4, 1, 2);
  osr.isCC = osr.isStaticProfile = applet.major == 4 && applet.minor % 2 == 0;
  // 4.2 sets isCC alone, 4.4 sets isCC, isCCplus and isCCv44, and 4.5 sets only isCCv44, which
  // ignores whether the minor is even.
  osr.isCCplus = osr.isCC && applet.minor > 3;
  osr.isCCv44 = osr_isApplet4From(osr, 4);
  osr.smartCardType = osr.version.major == 7 ? kCardTypeJava7 : kCardTypeJava;
  osr.multiPinSupported = true;
  osr.enableGC = osr.version.major > 5;
}

void traceDecisions(const Trace& trace, const OSR_SHARED_STATE& osr) {
  trace.buf("token->osr.appVersion", bytesOf(osr.appVersion)).buf("token->osr.version", bytesOf(osr.version));
  trace.flag("token->osr.isPlusCard", osr.isPlusCard).flag("token->osr.isMAVBug", osr.isMAVBug);
  trace.flag("token->osr.isMobile", osr.isMobile).flag("token->osr.hasMemoryBug", osr.hasMemoryBug);
  trace.flag("token->osr.isStaticProfile", osr.isStaticProfile).flag("token->osr.isFIPS", osr.isFIPS);
  trace.flag("token->osr.isCC", osr.isCC).flag("token->osr.isCCplus", osr.isCCplus);
  trace.dec("token->osr.smartCardType", osr.smartCardType).flag("token->osr.multiPinSupported", osr.multiPinSupported);
  trace.flag("token->osr.enableGC", osr.enableGC);
}

using StoredParams = ByteArray<6>;

Status readParams(TOKEN_CONTEXT& token, StoredParams& stored) {
  if (cacheGetExact(osr_cacheFor(token, kCacheParams), kCacheParams, stored)) return kOk;
  APDU apdu;
  ByteView value;
  TRY(osr_getDataObject(token, kSmCase3, kTagParams, kLeMax, apdu, value));
  TRY(ByteReader(value).copyTo(stored));
  cacheSet(osr_cacheFor(token, kCacheParams), kCacheParams, stored);
  return kOk;
}

bool hasOption(TOKEN_CONTEXT& token, uint8_t option) {
  APPLET_PARAMS params;
  return osr_getAppletSpecificParams(token, params) == kOk && (params.app_opt & option);
}

// Exactly 4.3.6, or a 4.x from 4.5 on with an odd x; 4.3.7 and 4.6 are out. The callers test this
// first, so other applets are not asked for their parameters.
bool knowsPinOptions(const OSR_SHARED_STATE& osr) {
  return osr_isAppletVersion(osr, 4, 3, 6) || osr_isLatePlusApplet(osr);
}

}  // namespace

Status osr_loadAppletVersion(TOKEN_CONTEXT& token) {
  const TraceScope trace(kSpecialModule);
  return trace.run([&] {
    VersionText text;
    TRY(readVersion(token, text));
    decideFamily(token.osr, text);
    decideProfile(token.osr, text.version);
    traceDecisions(trace, token.osr);
    return kOk;
  });
}

Status osr_getAppletSpecificParams(TOKEN_CONTEXT& token, APPLET_PARAMS& params) {
  const TraceScope trace(kSpecialModule);
  return trace.run([&] {
    StoredParams stored{};
    TRY(readParams(token, stored));
    ByteReader in(stored);
    // A braced list is evaluated from left to right, so the six bytes land in the order of the
    // fields. A call with six arguments would not promise that.
    params = {in.u8(), in.u8(), in.u8(), in.u8(), in.u8(), in.u8()};

    trace.hex("appParams->auth_key_type", params.auth_key_type);
    trace.hex("appParams->auth_ratification_count", params.auth_ratification_count);
    trace.hex("appParams->max_ELC_AUT", params.max_ELC_AUT).hex("appParams->max_KENC_KMAC", params.max_KENC_KMAC);
    trace.hex("appParams->max_RSA_ECC", params.max_RSA_ECC).hex("appParams->app_opt", params.app_opt);
    trace.message("load applet application params");
    return kOk;
  });
}

bool osr_getAppOptFlag40(TOKEN_CONTEXT& token) {
  return knowsPinOptions(token.osr) && hasOption(token, kOptForcePinPad);
}
bool osr_getAppOptFlag08(TOKEN_CONTEXT& token) { return knowsPinOptions(token.osr) && hasOption(token, kOptEmvPin); }
bool osr_getAppOptFlag20(TOKEN_CONTEXT& token) {
  return osr_isApplet4From(token.osr, 5) && hasOption(token, kOptReinit);
}

Status osr_getAppletFipsConfig(TOKEN_CONTEXT& token) {
  const TraceScope trace(kSpecialModule);
  return trace.run([&] {
    APPLET_PARAMS params;
    TRY(osr_getAppletSpecificParams(token, params));
    // For an app_opt of 0x2C the mask leaves 0x04, which is level 2; the bits 0x08 and 0x20 belong
    // to other options and drop out.
    const uint8_t fips = params.app_opt & kOptFipsMask;
    if (token.osr.isVirtual) {
      // The last byte of identify holds the level. A virtual card's is cleared whatever the
      // parameters say, while its isFIPS is left alone.
      token.osr.identify.back() = 0;
    } else if (fips == kOptFipsLevel2 || fips == kOptFipsLevel3) {
      token.osr.isFIPS = true;
      token.osr.identify.back() = fips == kOptFipsLevel2 ? 2 : 3;
    }
    trace.flag("token->osr.isFIPS", token.osr.isFIPS).dec("token->osr.identify[12]", token.osr.fipsLevel());
    return kOk;
  });
}

Status osr_getFipsLabel(TOKEN_CONTEXT& token, ATT_NODE& attribute) {
  const uint8_t level = osr_getFipsLevel(token);
  std::string_view label;
  if (token.osr.isFIPS && (level == 2 || level == 3)) {
    label = level == 2 ? "FIPS 140-2 L2" : "FIPS 140-2 L3";
    // Such a chip goes by the name without a level. The key container query runs only for revision
    // B.
    if (osr_isRevisionBChip(token.osr) && osr_hasKeyContainerConfig(token)) label = "FIPS 140-2";
  }
  attCopyOut(attribute, asBytes(label));
  return kOk;
}

}  // namespace vornik
