// The properties that say how keys may come onto the card: in the clear, or under which session keys.

#include "ostrel/channel/applet_version.h"
#include "ostrel/channel/send.h"
#include "ostrel/net/net_card.h"
#include "ostrel/table/key_injection.h"
#include "ostrel/table/property_tables.h"
#include "tool/base/byte_reader.h"

namespace vornik {
namespace {

constexpr uint8_t kNetPropKeyImport = 0x0E;
constexpr uint8_t kNetPropAlgorithms = 0x0F;
constexpr uint8_t kNetPropPaddings = 0x10;
constexpr uint8_t kNetPropChainingModes = 0x11;
constexpr uint8_t kNetPropImportAllowed = 0x90;
constexpr uint8_t kNetPropImportChangeAllowed = 0x91;

constexpr uint8_t kMdKeyImport = CARD_KEY_IMPORT_PLAIN_TEXT | CARD_KEY_IMPORT_RSA_KEYEST | CARD_KEY_IMPORT_ECC_KEYEST |
                                 CARD_KEY_IMPORT_SHARED_SYMMETRIC;

// A .NET card is asked for the first byte of `property`. For any other card, `value` stays as it is.
Status askNetCard(TOKEN_CONTEXT& token, uint8_t property, uint32_t flags, uint8_t& value) {
  if (!token.osr.isNet) return kOk;
  Buffer answer;
  TRY(osrnet_getCardProperty(token, property, static_cast<uint8_t>(flags), Caching::kOn, answer));
  value = ByteReader(answer).u8();
  return kOk;
}

Status tellNetCard(TOKEN_CONTEXT& token, uint8_t property, ByteView data) {
  return token.osr.isNet ? osrnet_setCardProperty(token, property, 0, data) : kScardInvalidParameter;
}

// A list of terminated texts, which an empty one ends.
class MultiString {
 public:
  void add(std::wstring_view text) {
    for (const wchar_t unit : text) out_.u16le(unit);
    out_.u16le(L'\0');
  }
  ByteView finish() { return out_.u16le(L'\0').written(); }

 private:
  ByteArray<64> storage_{};
  ByteWriter out_{storage_};
};

Status osr_getProperty_CP_CARD_IMPORT_ALLOWED(TOKEN_CONTEXT& token, uint32_t /*flags*/, PropertyOut out) {
  uint8_t allowed = TRUE;
  TRY(askNetCard(token, kNetPropImportAllowed, 0, allowed));
  return copyOutDword(allowed, out);
}

Status osr_setProperty_CP_CARD_IMPORT_ALLOWED(TOKEN_CONTEXT& token, uint32_t /*flags*/, ByteView data) {
  return tellNetCard(token, kNetPropImportAllowed, data);
}

Status osr_getProperty_CP_CARD_IMPORT_CHANGE_ALLOWED(TOKEN_CONTEXT& token, uint32_t /*flags*/, PropertyOut out) {
  uint8_t allowed = FALSE;
  TRY(askNetCard(token, kNetPropImportChangeAllowed, 0, allowed));
  return copyOutDword(allowed, out);
}

// Sets the value, whatever its name says.
Status osr_getProperty_CP_CARD_CHANGE_IMPORT_ALLOWED(TOKEN_CONTEXT& token, uint32_t /*flags*/, ByteView data) {
  return tellNetCard(token, kNetPropImportChangeAllowed, data);
}

Status osr_getProperty_CP_KEY_IMPORT_SUPPORT(TOKEN_CONTEXT& token, uint32_t flags, PropertyOut out) {
  uint8_t support = token.osr.isNet ? 0 : kMdKeyImport;
  TRY(osr_allowRefusal(token, askNetCard(token, kNetPropKeyImport, flags, support)));
  return copyOutDword(support, out);
}

Status osr_getProperty_CP_ENUM_ALGORITHMS(TOKEN_CONTEXT& token, uint32_t flags, PropertyOut out) {
  uint8_t types = kSessionKeyAes;
  TRY(askNetCard(token, kNetPropAlgorithms, flags, types));
  MultiString names;
  for (const SessionAlgorithm& algorithm : kSessionAlgorithms) {
    if ((types & algorithm.type) != 0) names.add(algorithm.name);
  }
  return osr_md_copyOut(names.finish(), out);
}

DWORD mdPaddingSchemes(const OSR_CARD_STATE& osr, uint32_t operation) {
  if (operation == CARD_CIPHER_OPERATION) return CARD_BLOCK_PADDING;
  if (operation != CARD_ASYMMETRIC_OPERATION) return 0;
  if (isStrictPlusCard(osr) && isFipsLevel3(osr)) return CARD_PADDING_OAEP;
  return CARD_PADDING_PKCS1 | CARD_PADDING_PSS | CARD_PADDING_OAEP;
}

Status osr_getProperty_CP_PADDING_SCHEMES(TOKEN_CONTEXT& token, uint32_t flags, PropertyOut out) {
  if (!token.osr.isNet) return copyOutDword(mdPaddingSchemes(token.osr, flags), out);
  ByteArray<sizeof(DWORD)> schemes{};
  TRY(osrnet_getCardProperty(token, kNetPropPaddings, static_cast<uint8_t>(flags), Caching::kOn, schemes));
  return osr_md_copyOut(schemes, out);
}

Status osr_getProperty_CP_CHAINING_MODES(TOKEN_CONTEXT& token, uint32_t flags, PropertyOut out) {
  uint8_t modes = kChainingModeCbc;
  TRY(askNetCard(token, kNetPropChainingModes, flags, modes));
  MultiString names;
  if ((modes & kChainingModeCbc) != 0) names.add(BCRYPT_CHAIN_MODE_CBC);
  return osr_md_copyOut(names.finish(), out);
}

constexpr CardProperty kTable[] = {
    {CP_CARD_IMPORT_ALLOWED, osr_getProperty_CP_CARD_IMPORT_ALLOWED, osr_setProperty_CP_CARD_IMPORT_ALLOWED},
    {CP_CARD_IMPORT_CHANGE_ALLOWED, osr_getProperty_CP_CARD_IMPORT_CHANGE_ALLOWED,
     osr_getProperty_CP_CARD_CHANGE_IMPORT_ALLOWED},
    {CP_KEY_IMPORT_SUPPORT, osr_getProperty_CP_KEY_IMPORT_SUPPORT, nullptr},
    {CP_ENUM_ALGORITHMS, osr_getProperty_CP_ENUM_ALGORITHMS, nullptr},
    {CP_PADDING_SCHEMES, osr_getProperty_CP_PADDING_SCHEMES, nullptr},
    {CP_CHAINING_MODES, osr_getProperty_CP_CHAINING_MODES, nullptr},
};

}  // namespace

constinit const PropertyTable kImportProperties = kTable;

}  // namespace vornik
