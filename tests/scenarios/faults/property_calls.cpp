#include "tests/scenarios/faults/entry_calls.h"
#include "tests/scenarios/faults/errands.h"

namespace support {
namespace {

using enum EntryCall::Trait;

struct Property {
  const wchar_t* name;
  DWORD flags = 0;
};

constexpr Property kCardProperties[] = {{CP_CARD_FREE_SPACE},
                                        {CP_CARD_CAPABILITIES},
                                        {CP_CARD_KEYSIZES, AT_SIGNATURE},
                                        {CP_CARD_READ_ONLY},
                                        {CP_CARD_CACHE_MODE},
                                        {CP_SUPPORTS_WIN_X509_ENROLLMENT},
                                        {CP_CARD_GUID},
                                        {CP_CARD_SERIAL_NO},
                                        {CP_CARD_PIN_INFO, ROLE_USER},
                                        {CP_CARD_LIST_PINS},
                                        {CP_CARD_AUTHENTICATED_STATE},
                                        {CP_CARD_PIN_STRENGTH_VERIFY, ROLE_USER},
                                        {CP_CARD_PIN_STRENGTH_CHANGE, ROLE_USER},
                                        {CP_CARD_PIN_STRENGTH_UNBLOCK, ROLE_USER},
                                        {CP_PARENT_WINDOW},
                                        {CP_PIN_CONTEXT_STRING},
                                        {CP_KEY_IMPORT_SUPPORT},
                                        {CP_ENUM_ALGORITHMS, CARD_CIPHER_OPERATION},
                                        {CP_PADDING_SCHEMES, CARD_CIPHER_OPERATION},
                                        {CP_CHAINING_MODES},
                                        {L"Card Version"},
                                        {L"Card Free Memory"},
                                        {L"Card Last Error"},
                                        {L"Card PKI Off"},
                                        {L"Card Touch Sense Feature"},
                                        {L"Import Allowed"},
                                        {L"Import Change Allowed"},
                                        {L"PIN Information Extended", ROLE_USER},
                                        {L"PIN Policy", ROLE_USER},
                                        {L"PIN Check", ROLE_USER},
                                        {L"PIN Try Counter", ROLE_USER},
                                        {L"PIN to Process"},
                                        {L"Change PIN First", ROLE_USER},
                                        {L"Card Serialization"},
                                        {L"Card Deserialization"},
                                        {L"Card Zap Data"},
                                        {L"Card Data Everyone"},
                                        {L"Card Data User"},
                                        {L"Card Data Admin"},
                                        {L"Unblock FP Synchro"},
                                        {L"Card Cache"},
                                        {L"Container OBKG"}};

constexpr const wchar_t* kContainerProperties[] = {CCP_PIN_IDENTIFIER, CCP_ASSOCIATED_ECDH_KEY,
                                                   L"PIN Identifier Extended", L"Container OBKG", L"TS Container"};

std::string title(const char* entry, std::wstring_view property) {
  return std::string(entry) + " of \"" + std::string(property.begin(), property.end()) + '"';
}

// What the card has now is the likeliest value to be accepted.
sim::Input likelyValue(const sim::Result<sim::Bytes>& present) {
  return present.value.empty() ? sim::Input::of(DWORD{1}) : sim::Input(present.value);
}

EntryCall getter(Property property) {
  const auto make = [property](HostileCaller& caller, const Stage& stage) {
    const auto [data, size] =
        caller.value("pbData", likelyValue(stage.provider.getProperty(property.name, property.flags)));
    DWORD length = 0;
    return stage.provider.call(&CARD_DATA::pfnCardGetProperty, property.name, data, size, &length,
                               caller.number("dwFlags", property.flags));
  };
  return {title("CardGetProperty", property.name), make, kMayFail};
}

EntryCall setter(Property property) {
  const auto make = [property](HostileCaller& caller, const Stage& stage) {
    const auto [data, size] =
        caller.value("pbData", likelyValue(stage.provider.getProperty(property.name, property.flags)));
    return stage.provider.call(&CARD_DATA::pfnCardSetProperty, property.name, data, size,
                               caller.number("dwFlags", property.flags));
  };
  return {title("CardSetProperty", property.name), make, kMayFail | kAsAdmin | kChanges};
}

EntryCall containerGetter(const wchar_t* name) {
  const auto make = [name](HostileCaller& caller, const Stage& stage) {
    const auto [data, size] =
        caller.value("pbData", likelyValue(stage.provider.getContainerProperty(kRsaKey.container, name)));
    DWORD length = 0;
    return stage.provider.call(&CARD_DATA::pfnCardGetContainerProperty,
                               caller.number<BYTE>("bContainerIndex", kRsaKey.container), name, data, size, &length, 0);
  };
  return {title("CardGetContainerProperty", name), make, kMayFail};
}

EntryCall containerSetter(const wchar_t* name) {
  const auto make = [name](HostileCaller& caller, const Stage& stage) {
    const auto [data, size] =
        caller.value("pbData", likelyValue(stage.provider.getContainerProperty(kRsaKey.container, name)));
    return stage.provider.call(&CARD_DATA::pfnCardSetContainerProperty,
                               caller.number<BYTE>("bContainerIndex", kRsaKey.container), name, data, size, 0);
  };
  return {title("CardSetContainerProperty", name), make, kMayFail | kAsAdmin | kChanges};
}

}  // namespace

std::vector<EntryCall> propertyCalls() {
  std::vector<EntryCall> calls;
  for (const Property& property : kCardProperties) calls.insert(calls.end(), {getter(property), setter(property)});
  for (const wchar_t* name : kContainerProperties) {
    calls.insert(calls.end(), {containerGetter(name), containerSetter(name)});
  }
  return calls;
}

}  // namespace support
