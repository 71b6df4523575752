// The properties of the session keys and of their algorithms.

#include "minidriver/host_keys.h"
#include "minidriver/property_call.h"
#include "minidriver/property_entries.h"
#include "ostrel/table/key_injection.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

// As cmCopyOut, but with the status that these entries have for a short buffer.
template <class Record>
Status copyOutKeyValue(const Record& value, PropertyOut out) {
  return cmCopyOut(value, out) == kOk ? kOk : CKR_BUFFER_TOO_SMALL;
}

// With or without its terminator.
bool namesCbc(ByteView text) {
  const ByteView terminated = bytesOf(BCRYPT_CHAIN_MODE_CBC);
  return startsWith(text, terminated) || equalBytes(text, terminated.first(terminated.size() - sizeof(wchar_t)));
}

Status getBlockLength(PkcsToken& token, CARD_KEY_HANDLE key, PropertyOut out) {
  if (isCardKey(token, key, "SKI: CarGetKeyProperty called in wrong context!\n")) {
    return token.cardmdEngine->getKeyProperty(token, static_cast<uint8_t>(key), CKP_BLOCK_LENGTH, out.buffer,
                                              out.length);
  }
  DWORD blockLength = 0;
  TRY(hostKeyBlockLength(token, key, blockLength));
  return copyOutKeyValue(blockLength, out);
}

}  // namespace

DWORD WINAPI CardGetAlgorithmProperty(PCARD_DATA card, LPCWSTR pwszAlgId, LPCWSTR pwszProperty, PBYTE pbData,
                                      DWORD cbData, PDWORD pdwDataLen, DWORD dwFlags) {
  const CardCall call(kPropertyModule, card);
  call.wstr("pwszAlgId", pwszAlgId).wstr("pwszProperty", pwszProperty).hex("dwFlags", dwFlags);
  return call.run(Refresh::kUnlessServer, [&](PkcsToken& /*token*/) {
    std::wstring_view algorithmName;
    std::wstring_view name;
    TRY(callerText(pwszAlgId, algorithmName));
    TRY(callerText(pwszProperty, name));
    const auto* const algorithm = findRow(kSessionAlgorithms, algorithmName, &SessionAlgorithm::name);
    TRY(requireParameter(algorithm && name == CP_CARD_KEYSIZES && cbData != 0 && dwFlags == 0));
    return cmGetValue(name, {pbData, cbData, pdwDataLen},
                      [&](PropertyOut out) { return copyOutKeyValue(algorithm->sizes, out); });
  });
}

DWORD WINAPI CardGetKeyProperty(PCARD_DATA card, CARD_KEY_HANDLE hKey, LPCWSTR pwszProperty, PBYTE pbData, DWORD cbData,
                                PDWORD pdwDataLen, DWORD dwFlags) {
  const CardCall call(kPropertyModule, card);
  call.handle64("hKey", hKey).wstr("pwszProperty", pwszProperty).dec("cbData", cbData).hex("dwFlags", dwFlags);
  return call.run(Refresh::kUnlessServer, [&](PkcsToken& token) {
    std::wstring_view name;
    TRY(callerText(pwszProperty, name));
    TRY(requireParameter(hKey != 0 && name == CKP_BLOCK_LENGTH && cbData != 0 && dwFlags == 0));
    return cmGetValue(name, {pbData, cbData, pdwDataLen},
                      [&](PropertyOut out) { return getBlockLength(token, hKey, out); });
  });
}

DWORD WINAPI CardSetKeyProperty(PCARD_DATA card, CARD_KEY_HANDLE hKey, LPCWSTR pwszProperty, PBYTE pbInput,
                                DWORD cbInput, DWORD dwFlags) {
  const CardCall call(kPropertyModule, card);
  call.handle64("hKey", hKey).wstr("pwszProperty", pwszProperty).hex("dwFlags", dwFlags);
  call.buf("pbInput", {pbInput, cbInput});
  return call.run(Refresh::kUnlessServer, [&](PkcsToken& token) {
    std::wstring_view name;
    ByteView input;
    TRY(callerText(pwszProperty, name));
    TRY(callerBytes(pbInput, cbInput, input));
    const bool isMode = name == CKP_CHAINING_MODE && namesCbc(input);
    TRY(requireParameter(hKey != 0 && (isMode || name == CKP_INITIALIZATION_VECTOR) && !input.empty() && dwFlags == 0));

    if (isCardKey(token, hKey, "SKI: CarSetKeyProperty called in wrong context!\n")) {
      return token.cardmdEngine->setKeyProperty(token, static_cast<uint8_t>(hKey), name, input);
    }
    return isMode ? setHostKeyCbc(token, hKey) : setHostKeyIv(token, hKey, input);
  });
}

}  // namespace vornik
