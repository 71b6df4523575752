/*
 * Reads and writes properties of the card and its containers as plain bytes. Reads offer a large
 * buffer and cut it to the size the library reports, and the typed getters turn those bytes into
 * records.
 */
#include "sim/provider/provider.h"

namespace sim {
namespace {

constexpr DWORD kPropertyCapacity = 0x4000;

}  // namespace

Result<Bytes> Provider::getProperty(const wchar_t* name, DWORD flags, const Input& preset) {
  Bytes value = preset.bytes();
  // The buffer serves as input and output: a preset is seen by the library and sets the capacity,
  // while without one there is room for 0x4000 bytes.
  if (value.empty()) value.resize(kPropertyCapacity);
  DWORD size = 0;
  const ResultCode status =
      call(&CARD_DATA::pfnCardGetProperty, name, value.data(), static_cast<DWORD>(value.size()), &size, flags);
  value.resize(status.ok() ? size : 0);
  return {status, value};
}

ResultCode Provider::setProperty(const wchar_t* name, Input value, DWORD flags) {
  return call(&CARD_DATA::pfnCardSetProperty, name, value.data(), value.size(), flags);
}

Result<Bytes> Provider::getContainerProperty(BYTE container, const wchar_t* name) {
  Bytes value(kPropertyCapacity);
  DWORD size = 0;
  const ResultCode status =
      call(&CARD_DATA::pfnCardGetContainerProperty, container, name, value.data(), kPropertyCapacity, &size, 0);
  value.resize(status.ok() ? size : 0);
  return {status, value};
}

ResultCode Provider::setContainerProperty(BYTE container, const wchar_t* name, Input value) {
  return call(&CARD_DATA::pfnCardSetContainerProperty, container, name, value.data(), value.size(), 0);
}

Result<PIN_INFO> Provider::pinInfo(PIN_ID role) {
  // The role travels in the flags, and the preset carries the record's version, which the library
  // reads first.
  return as<PIN_INFO>(getProperty(CP_CARD_PIN_INFO, role, Input::of(PIN_INFO{PIN_INFO_CURRENT_VERSION})));
}

Result<PIN_SET> Provider::authenticatedRoles() { return as<PIN_SET>(getProperty(CP_CARD_AUTHENTICATED_STATE)); }

}  // namespace sim
