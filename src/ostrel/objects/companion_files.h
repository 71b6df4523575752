// The small files that PKCS#11 software keeps in "p11" beside a key or a certificate. A name is a prefix, a kind and an
// index of two hexadecimal digits: "pubpuk03".
#pragma once

#include <optional>

#include "pkcs11/token/token.h"

namespace vornik {

inline constexpr std::string_view kP11Dir = "p11";
inline constexpr std::string_view kPublicPrefix = "pub";
inline constexpr std::string_view kPrivatePrefix = "pri";

FileName objectFileName(std::string_view prefix, std::string_view kind, size_t index);
// The value of a name's last two characters. kErrInvalidData unless they are hexadecimal digits.
Status osr_parseFileNameIndex(std::string_view name, size_t& index);
// The same for a walk over a directory, which passes over such a name.
std::optional<size_t> indexOfListedFile(std::string_view name);

// The first name of a public key that is not taken. CKR_DEVICE_MEMORY when the card can list no more files.
Status osr_getEmptyObjectName(TOKEN_CONTEXT& token, std::string_view prefix, FileName& name, size_t& index);
// A public key's name. Without a container index it takes a free one, and tells which.
Status computeObjectNameData(TOKEN_CONTEXT& token, bool isPrivate, std::optional<size_t>& containerIndex,
                             FileName& name);
FileName computeObjectNamePrivateKey(bool isPrivate, size_t containerIndex);

// A file that is missing counts as deleted.
Status osr_deleteP11PubKeyObject(TOKEN_CONTEXT& token, EngineHandle handle);
Status osr_deleteP11PrivKeyObject(TOKEN_CONTEXT& token, EngineHandle handle);

}  // namespace vornik
