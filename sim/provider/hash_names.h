// What CryptoAPI, CNG and PKCS#1 call each hash.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "sim/common/hash.h"
#include "vornik/cardmod.h"

namespace sim {

// Signing and padding find a hash's row by one of its identifiers and read the others from the
// same row. The prefix is what stands before the hash value in a DER DigestInfo, so padding
// appends the digest straight to it.
struct HashNames {
  Hash hash;
  ALG_ID algId;
  const wchar_t* cngName;
  std::string_view digestInfoPrefix;  // hexadecimal
};

inline constexpr std::array<HashNames, 4> kHashNames = {{
    {Hash::kSha1, CALG_SHA1, BCRYPT_SHA1_ALGORITHM, "3021 3009 06052B0E03021A 0500 0414"},
    {Hash::kSha256, CALG_SHA_256, BCRYPT_SHA256_ALGORITHM, "3031 300D 0609608648016503040201 0500 0420"},
    {Hash::kSha384, CALG_SHA_384, BCRYPT_SHA384_ALGORITHM, "3041 300D 0609608648016503040202 0500 0430"},
    {Hash::kSha512, CALG_SHA_512, BCRYPT_SHA512_ALGORITHM, "3051 300D 0609608648016503040203 0500 0440"},
}};

// Needs a row for the given hash, since the search result is dereferenced as it is.
constexpr const HashNames& namesOf(Hash hash) { return *std::ranges::find(kHashNames, hash, &HashNames::hash); }

}  // namespace sim
