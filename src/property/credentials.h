// The keys and passwords that the library needs. Each is a binary setting of the group "Credentials" in the machine's
// key, which cannot be overridden and is never traced. Numbers are big-endian.
#pragma once

#include <cstddef>

#include "tool/base/buffer.h"

namespace vornik {

// X, Y.
inline constexpr char kCredentialIssuerKeyP256[] = "IssuerKeyP256";
inline constexpr char kCredentialIssuerKeyP384[] = "IssuerKeyP384";
inline constexpr char kCredentialIssuerKeyP521[] = "IssuerKeyP521";

inline constexpr char kCredentialHostCertificateP256[] = "HostCertificateP256";
inline constexpr char kCredentialHostCertificateP384[] = "HostCertificateP384";
inline constexpr char kCredentialHostCertificateP521[] = "HostCertificateP521";

// X, Y, private scalar.
inline constexpr char kCredentialHostKeyP256[] = "HostKeyP256";
inline constexpr char kCredentialHostKeyP384[] = "HostKeyP384";
inline constexpr char kCredentialHostKeyP521[] = "HostKeyP521";

inline constexpr char kCredentialHostReference[] = "HostReference";  // 8 bytes
inline constexpr char kCredentialKeyStoreKey[] = "KeyStoreKey";      // RSA-2048 as a PRIVATEKEYBLOB
inline constexpr char kCredentialSharedKey[] = "SharedKey";          // 24 bytes

// These alone have defaults: the cards' factory values, and the PIN of the simulated token.
inline constexpr char kCredentialDefaultAdminKey[] = "DefaultAdminKey";  // 24 bytes
inline constexpr char kCredentialDefaultPuk[] = "DefaultPuk";
inline constexpr char kCredentialDefaultPin[] = "DefaultPin";
inline constexpr char kCredentialSimulationPin[] = "SimulationPin";

inline constexpr size_t kAnyCredentialSize = 0;

// kErrNotFound when the setting is missing; kErrInvalidData when it is empty, not binary, or not of `size` bytes.
// Either way a trace message names it.
Status readCredential(const char* name, size_t size, Buffer& value);

// For a credential that was read but proves malformed: traces its name and gives kErrInvalidData.
Status rejectCredential(const char* name);

// Part of prop_Init.
Status defineCredentials();

}  // namespace vornik
