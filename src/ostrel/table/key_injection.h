// The vocabulary of secure key injection, which the server's side and the card's share.
#pragma once

#include <vornik/cardmod.h>

#include <string_view>

#include "ostrel/keys/session_keys.h"

namespace vornik {

// As a .NET card numbers them. Each is also a bit of its list of algorithms.
enum SessionKeyType : uint8_t {
  kSessionKey3Des = 1,
  kSessionKey3Des112 = 2,
  kSessionKeyAes = 4,
};

struct SessionAlgorithm {
  std::wstring_view name;
  SessionKeyType type;
  CARD_KEY_SIZES sizes;
};

inline constexpr SessionAlgorithm kSessionAlgorithms[] = {
    {BCRYPT_3DES_ALGORITHM, kSessionKey3Des, {CARD_KEY_SIZES_CURRENT_VERSION, 192, 192, 192, 0}},
    {BCRYPT_3DES_112_ALGORITHM, kSessionKey3Des112, {CARD_KEY_SIZES_CURRENT_VERSION, 128, 128, 128, 0}},
    {BCRYPT_AES_ALGORITHM, kSessionKeyAes, {CARD_KEY_SIZES_CURRENT_VERSION, 128, 128, 256, 64}},
};

// A key behind a BCRYPT_KEY_DATA_BLOB_HEADER, and one without.
inline constexpr std::wstring_view kKeyDataBlob = BCRYPT_KEY_DATA_BLOB;
inline constexpr std::wstring_view kRawKeyData = L"RawKeyData";
inline constexpr size_t kKeyDataHeaderSize = sizeof(BCRYPT_KEY_DATA_BLOB_HEADER);

inline constexpr uint8_t kFunctionAuthenticate = 2;
inline constexpr uint8_t kFunctionChangeAuthenticator = 3;

struct SecureFunction {
  std::wstring_view name;
  uint8_t number;
  size_t answerSize;
};

inline constexpr SecureFunction kSecureFunctions[] = {
    {CSF_IMPORT_KEYPAIR, kFunctionImportKeyPair, 0},
    {CSF_AUTHENTICATE, kFunctionAuthenticate, 3 * sizeof(DWORD)},
    {CSF_CHANGE_AUTHENTICATOR, kFunctionChangeAuthenticator, 2 * sizeof(DWORD)},
};

}  // namespace vornik
