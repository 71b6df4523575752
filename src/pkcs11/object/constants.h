// The PKCS#11 vocabulary of the token core, and our own additions to it (VK...). The results are in status.h,
// and the user types in roles.h.
#pragma once

#include <cstdint>

#include "pkcs11/object/attribute_types.h"
#include "pkcs11/token/roles.h"

namespace vornik {

#define VORNIK_ATTRIBUTE_CONSTANT(name, value, format) inline constexpr uint32_t name = value;
VORNIK_ATTRIBUTE_TYPES(VORNIK_ATTRIBUTE_CONSTANT)
#undef VORNIK_ATTRIBUTE_CONSTANT

// It has no format, so it is added to a template as four bytes.
inline constexpr uint32_t VKCKA_CONTAINER_INDEX = 0x80001229;

inline constexpr uint32_t CK_UNAVAILABLE_INFORMATION = 0xFFFFFFFF;

// Object classes.
inline constexpr uint32_t CKO_DATA = 0;
inline constexpr uint32_t CKO_CERTIFICATE = 1;
inline constexpr uint32_t CKO_PUBLIC_KEY = 2;
inline constexpr uint32_t CKO_PRIVATE_KEY = 3;
inline constexpr uint32_t CKO_SECRET_KEY = 4;
inline constexpr uint32_t CKO_HW_FEATURE = 5;
inline constexpr uint32_t CKO_MECHANISM = 7;
inline constexpr uint32_t CKO_OTP_KEY = 8;
inline constexpr uint32_t VKCKO_CONTAINER_KEY = 0x80005001;  // in a search: the private keys, logged in or not

// Hardware feature types.
inline constexpr uint32_t VKCKH_TOKEN_INFO = 0x80005002;
inline constexpr uint32_t VKCKH_PIN_POLICY = 0x80005003;
inline constexpr uint32_t VKCKH_PBA = 0x80005004;
inline constexpr uint32_t VKCKH_CACHE = 0x80005005;
inline constexpr uint32_t VKCKH_2NDAUTH = 0x80005006;
inline constexpr uint32_t VKCKH_PIN_CHARSET = 0x80005007;
inline constexpr uint32_t VKCKH_CAPI = 0x80005008;
inline constexpr uint32_t VKCKH_PARTITIONS = 0x80005009;
inline constexpr uint32_t VKCKH_PIN_CONFIG = 0x8000500A;
inline constexpr uint32_t VKCKH_SWYS = 0x8000500B;
inline constexpr uint32_t VKCKH_KEY_CONTAINERS = 0x8000500C;

// Certificate types and categories.
inline constexpr uint32_t CKC_X_509 = 0;
inline constexpr uint32_t CK_CERTIFICATE_CATEGORY_UNSPECIFIED = 0;
inline constexpr uint32_t CK_CERTIFICATE_CATEGORY_TOKEN_USER = 1;
inline constexpr uint32_t CK_CERTIFICATE_CATEGORY_AUTHORITY = 2;

// Key types.
inline constexpr uint32_t CKK_RSA = 0x00;
inline constexpr uint32_t CKK_EC = 0x03;
inline constexpr uint32_t CKK_GENERIC_SECRET = 0x10;
inline constexpr uint32_t CKK_RC2 = 0x11;
inline constexpr uint32_t CKK_RC4 = 0x12;
inline constexpr uint32_t CKK_DES = 0x13;
inline constexpr uint32_t CKK_DES2 = 0x14;
inline constexpr uint32_t CKK_DES3 = 0x15;
inline constexpr uint32_t CKK_AES = 0x1F;
inline constexpr uint32_t CKK_HOTP = 0x23;

// Mechanisms.
inline constexpr uint32_t CKM_RSA_PKCS_KEY_PAIR_GEN = 0x00;
inline constexpr uint32_t CKM_RSA_PKCS = 0x01;
inline constexpr uint32_t CKM_RSA_X_509 = 0x03;
inline constexpr uint32_t CKM_MD5_RSA_PKCS = 0x05;
inline constexpr uint32_t CKM_SHA1_RSA_PKCS = 0x06;
inline constexpr uint32_t CKM_RSA_PKCS_OAEP = 0x09;
inline constexpr uint32_t CKM_RSA_PKCS_PSS = 0x0D;
inline constexpr uint32_t CKM_SHA1_RSA_PKCS_PSS = 0x0E;
inline constexpr uint32_t CKM_SHA256_RSA_PKCS = 0x40;
inline constexpr uint32_t CKM_SHA384_RSA_PKCS = 0x41;
inline constexpr uint32_t CKM_SHA512_RSA_PKCS = 0x42;
inline constexpr uint32_t CKM_SHA256_RSA_PKCS_PSS = 0x43;
inline constexpr uint32_t CKM_SHA384_RSA_PKCS_PSS = 0x44;
inline constexpr uint32_t CKM_SHA512_RSA_PKCS_PSS = 0x45;
inline constexpr uint32_t CKM_SHA_1 = 0x220;
inline constexpr uint32_t CKM_SHA256 = 0x250;
inline constexpr uint32_t CKM_SHA384 = 0x260;
inline constexpr uint32_t CKM_SHA512 = 0x270;
inline constexpr uint32_t CKM_EC_KEY_PAIR_GEN = 0x1040;
inline constexpr uint32_t CKM_ECDSA = 0x1041;
inline constexpr uint32_t CKM_ECDSA_SHA1 = 0x1042;
inline constexpr uint32_t CKM_ECDH1_DERIVE = 0x1050;

// Token flags.
inline constexpr uint32_t CKF_RNG = 0x1;
inline constexpr uint32_t CKF_WRITE_PROTECTED = 0x2;
inline constexpr uint32_t CKF_LOGIN_REQUIRED = 0x4;
inline constexpr uint32_t CKF_USER_PIN_INITIALIZED = 0x8;
inline constexpr uint32_t CKF_PROTECTED_AUTHENTICATION_PATH = 0x100;
inline constexpr uint32_t CKF_TOKEN_INITIALIZED = 0x400;
inline constexpr uint32_t CKF_USER_PIN_COUNT_LOW = 0x10000;
inline constexpr uint32_t CKF_USER_PIN_FINAL_TRY = 0x20000;
inline constexpr uint32_t CKF_USER_PIN_LOCKED = 0x40000;
inline constexpr uint32_t CKF_USER_PIN_TO_BE_CHANGED = 0x80000;
inline constexpr uint32_t CKF_SO_PIN_COUNT_LOW = 0x100000;
inline constexpr uint32_t CKF_SO_PIN_FINAL_TRY = 0x200000;
inline constexpr uint32_t CKF_SO_PIN_LOCKED = 0x400000;

// The rules of a PIN policy: those to check, and those that a PIN breaks.
inline constexpr uint32_t VKCKF_PIN_MIN_LEN = 0x1;
inline constexpr uint32_t VKCKF_PIN_MIX_CHARS = 0x2;
inline constexpr uint32_t VKCKF_PIN_MAX_AGE = 0x4;
inline constexpr uint32_t VKCKF_PIN_MIN_AGE = 0x8;
inline constexpr uint32_t VKCKF_PIN_WARN_PERIOD = 0x10;
inline constexpr uint32_t VKCKF_PIN_HISTORY = 0x20;
inline constexpr uint32_t VKCKF_PIN_MUST_CHANGE = 0x40;
inline constexpr uint32_t VKCKF_PIN_MAX_REPEATED = 0x100;
inline constexpr uint32_t VKCKF_PIN_FORBIDDEN_NUMBERS = 0x200;
inline constexpr uint32_t VKCKF_PIN_FORBIDDEN_UPPER_CASE = 0x400;
inline constexpr uint32_t VKCKF_PIN_FORBIDDEN_LOWER_CASE = 0x800;
inline constexpr uint32_t VKCKF_PIN_FORBIDDEN_SPECIAL = 0x1000;
inline constexpr uint32_t VKCKF_PIN_ENFORCE_NUMBERS = 0x2000;
inline constexpr uint32_t VKCKF_PIN_ENFORCE_UPPER_CASE = 0x4000;
inline constexpr uint32_t VKCKF_PIN_ENFORCE_LOWER_CASE = 0x8000;
inline constexpr uint32_t VKCKF_PIN_ENFORCE_SPECIAL = 0x10000;
inline constexpr uint32_t VKCKF_PIN_MAX_LEN = 0x20000;
inline constexpr uint32_t VKCKF_PIN_FORBIDDEN_NON_ALPHANUMERIC = 0x40000;
inline constexpr uint32_t VKCKF_PIN_FORBIDDEN_NONASCII = 0x80000;
inline constexpr uint32_t VKCKF_PIN_ENFORCE_NON_ALPHANUMERIC = 0x100000;
inline constexpr uint32_t VKCKF_PIN_ENFORCE_NONASCII = 0x200000;

// No policy may allow a shorter PIN.
inline constexpr uint32_t kShortestPin = 4;

// What a PIN policy says of a class of characters.
inline constexpr uint32_t kPinCharsAllowed = 0;
inline constexpr uint32_t kPinCharsForbidden = 1;
inline constexpr uint32_t kPinCharsRequired = 2;

// Values of VKCKA_PIN_ENCODING.
inline constexpr uint32_t kPinEncodingBytes = 0;
inline constexpr uint32_t kPinEncodingUtf8 = 65001;

}  // namespace vornik
