/*
 * Lays down which attributes an object of each class and subtype has, and the rules for giving,
 * changing and defaulting them. The lists are built at compile time by extend, each from its own
 * rows and those of its parent, and objectClassTable ties one list to each pair of class and
 * subtype. classGetSubtypeAttr tells which attribute holds the subtype, and the value of that
 * attribute is what classFind expects along with the class. All of it is constant, so a returned
 * row stays valid as long as the module is loaded.
 */
#include <algorithm>
#include <array>

#include "pkcs11/object/object_class.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

// Short forms of the flags, joined with | in the rows below. A row of 0 sets none of them.
constexpr uint32_t kToCreate = kAttRequiredToCreate;
constexpr uint32_t kNotToCreate = kAttForbiddenToCreate;
constexpr uint32_t kToGenerate = kAttRequiredToGenerate;
constexpr uint32_t kNotToGenerate = kAttForbiddenToGenerate;
// For values that no template may bring, whether it creates or generates. CKA_LOCAL is one: it
// tells how the key came to be, which the caller has no say in.
constexpr uint32_t kNeverGiven = kNotToCreate | kNotToGenerate;
constexpr uint32_t kSensitive = kAttSensitive;
constexpr uint32_t kModifiable = kAttModifiable;
constexpr uint32_t kTrue = kAttDefaultTrue;
// Among the rows with this flag are a certificate's CKA_SUBJECT, CKA_ISSUER, CKA_SERIAL_NUMBER and
// CKA_CHECK_VALUE, which obReadCertificate works out from the DER value.
constexpr uint32_t kDerived = kAttDerived;
constexpr uint32_t kNoDefault = kAttNoDefault;

// A class's own attributes, followed by those that it inherits.
template <size_t kInherited, size_t kOwn>
consteval auto extend(const std::array<CLASS_ATTR, kInherited>& inherited, const CLASS_ATTR (&own)[kOwn]) {
  // The size follows from the arguments: kKey adds 8 rows to the 6 of kStorage and has 14.
  std::array<CLASS_ATTR, kOwn + kInherited> all{};
  // The inner copy returns the position behind the last own row, and the inherited rows go there.
  // Rows for the same attribute are not merged; a search from the front meets the class's own row
  // first.
  std::ranges::copy(inherited, std::ranges::copy(own, all.begin()).out);
  return all;
}

// clang-format off
constexpr std::array<CLASS_ATTR, 0> kNothing{};

// A row added here reaches the data, certificate and key lists, but no hardware feature and no
// mechanism. CKA_LABEL may be changed later; CKA_TOKEN and CKA_PRIVATE are settled when the object
// is made.
constexpr auto kStorage = extend(kNothing, {
    {CKA_TOKEN, 0},
    {CKA_PRIVATE, 0},
    {CKA_MODIFIABLE, kTrue},
    {VKCKA_DESTROYABLE, kTrue},
    {CKA_LABEL, kModifiable},
    {CKA_CLASS, kToCreate},
});

// Both rows are needed to create a feature, because the class alone does not pick a list:
// CKO_HW_FEATURE has eleven of them, told apart by CKA_HW_FEATURE_TYPE. Features do not extend
// kStorage, so one that has a label or CKA_MODIFIABLE lists it itself.
constexpr auto kFeature = extend(kNothing, {
    {CKA_HW_FEATURE_TYPE, kToCreate},
    {CKA_CLASS, kToCreate},
});

// CKA_KEY_TYPE is required on creation because it is the subtype by which classFind tells the key
// lists apart.
constexpr auto kKey = extend(kStorage, {
    {CKA_KEY_TYPE, kToCreate},
    {CKA_ID, kModifiable},
    {CKA_START_DATE, kModifiable},
    {CKA_END_DATE, kModifiable},
    {CKA_DERIVE, kModifiable},
    {CKA_ALLOWED_MECHANISMS, kDerived},
    {CKA_KEY_GEN_MECHANISM, kNeverGiven | kDerived},
    {CKA_LOCAL, kNeverGiven},
});

// The uses listed here default to true, so a template that does not mention them makes a key for
// all four. CKA_DERIVE comes from kKey without kTrue and has to be asked for.
constexpr auto kPublicKey = extend(kKey, {
    {CKA_SUBJECT, kModifiable},
    {CKA_ENCRYPT, kModifiable | kTrue},
    {CKA_VERIFY, kModifiable | kTrue},
    {CKA_VERIFY_RECOVER, kModifiable | kTrue},
    {CKA_WRAP, kModifiable | kTrue},
    {CKA_WRAP_TEMPLATE, kDerived},
    {CKA_TRUSTED, kModifiable},
});

// CKA_SENSITIVE defaults to true and CKA_EXTRACTABLE does not, so a template silent on both makes
// a sensitive key that cannot be extracted. CKA_ALWAYS_SENSITIVE and CKA_NEVER_EXTRACTABLE speak
// of the key's whole past, and so no template may give them.
constexpr auto kPrivateKey = extend(kKey, {
    {VKCKA_IMPORT_PIN, kSensitive},
    {VKCKA_2NDAUTH_PIN, kSensitive},
    {VKCKA_ALWAYS_LOGIN_USER, kModifiable},
    {VKCKA_SECURE_IMPORT, kNotToGenerate},
    {CKA_SUBJECT, kModifiable},
    {CKA_SENSITIVE, kModifiable | kTrue},
    {CKA_DECRYPT, kModifiable | kTrue},
    {CKA_SIGN, kModifiable | kTrue},
    {CKA_SIGN_RECOVER, kModifiable | kTrue},
    {CKA_UNWRAP, kModifiable | kTrue},
    {CKA_EXTRACTABLE, kModifiable},
    {CKA_ALWAYS_SENSITIVE, kNeverGiven | kTrue},
    {CKA_NEVER_EXTRACTABLE, kNeverGiven},
    {CKA_ALWAYS_AUTHENTICATE, kDerived},
    {CKA_UNWRAP_TEMPLATE, kDerived},
    {CKA_WRAP_WITH_TRUSTED, 0},
    {VKCKA_PIN_ROLE_ID, kNoDefault},
});

// CKA_VALUE has no kSensitive here, though it has in kSecretKey and kEcPrivateKey. The flags
// belong to the row and not to the attribute type, so a check must use the list of the object's
// own class.
constexpr auto kData = extend(kStorage, {
    {CKA_APPLICATION, kModifiable},
    {CKA_OBJECT_ID, kModifiable},
    {CKA_VALUE, kModifiable},
    {VKCKA_PIN_ROLE_ID, kNoDefault},
});

// CKA_VALUE must be given, as the issuer, the serial number and the check value are taken from it.
// CKA_SUBJECT is both required and derived: a creating template has to name it, yet
// obReadCertificate answers it from the DER value.
constexpr auto kCertificate = extend(kStorage, {
    {CKA_CERTIFICATE_TYPE, kToCreate},
    {CKA_CERTIFICATE_CATEGORY, 0},
    {CKA_START_DATE, kModifiable},
    {CKA_END_DATE, kModifiable},
    {CKA_SUBJECT, kToCreate | kDerived},
    {CKA_ID, kModifiable},
    {CKA_ISSUER, kDerived},
    {CKA_SERIAL_NUMBER, kDerived},
    {CKA_VALUE, kToCreate},
    {CKA_URL, 0},
    {CKA_HASH_OF_SUBJECT_PUBLIC_KEY, 0},
    {CKA_HASH_OF_ISSUER_PUBLIC_KEY, 0},
    {CKA_JAVA_MIDP_SECURITY_DOMAIN, kModifiable},
    {CKA_TRUSTED, kModifiable},
    {CKA_CHECK_VALUE, kDerived},
    {VKCKA_IDENTRUS_IDENTITY_KEY, 0},
    {VKCKA_IDENTRUS_UTILITY_KEY, 0},
    {VKCKA_CERTIFICATE_FNAME, kModifiable},
    {VKCKA_CERTIFICATE_ARCHIVED, kModifiable},
    {VKCKA_FILE_ID, kNotToCreate},
    {VKCKA_CAPI_KEY_CONTAINER, kModifiable},
    {VKCKA_DEVICE_OBJECT, 0},
    {VKCKA_PIN_ROLE_ID, kNoDefault},
});

// Creation needs the modulus itself, generation only its size in CKA_MODULUS_BITS, since the
// modulus is then the result. A modulus of 256 bytes with its top bit set has 2048 bits. The
// public exponent may be given in both cases, because the caller can choose it for a new key pair.
constexpr auto kRsaPublicKey = extend(kPublicKey, {
    {CKA_MODULUS, kToCreate | kNotToGenerate},
    {CKA_MODULUS_BITS, kToGenerate | kDerived},
    {CKA_PUBLIC_EXPONENT, kToCreate},
    {VKCKA_IDENTRUS_IDENTITY_KEY, kDerived},
    {VKCKA_IDENTRUS_UTILITY_KEY, kDerived},
    {VKCKA_FILE_ID, kNeverGiven},
    {VKCKA_FILE_ID_PUBLIC_KEY, kNeverGiven},
    {VKCKA_KSP, kModifiable},
    {VKCKA_ALWAYS_LOGIN_USER, kModifiable},
    {VKCKA_CERTIFICATE_FNAME, kModifiable},
    {VKCKA_CERTIFICATE_ARCHIVED, kModifiable},
    {VKCKA_CAPI_KEY_CONTAINER, kModifiable},
    {VKCKA_KEY_TOUCH_SENSE_PROTECT, kNeverGiven | kNoDefault},
    {VKCKA_PIN_ROLE_ID, kNoDefault},
});

// Creation takes all eight numbers of the key, and generation none, as they are its result or come
// from the public key's template. Six of them are kSensitive. The modulus and the public exponent
// are not, and obKeyMatchesCertificate depends on reading the modulus of a private key.
constexpr auto kRsaPrivateKey = extend(kPrivateKey, {
    {CKA_MODULUS, kToCreate | kNotToGenerate},
    {CKA_PUBLIC_EXPONENT, kToCreate | kNotToGenerate},
    {CKA_PRIVATE_EXPONENT, kToCreate | kNotToGenerate | kSensitive},
    {CKA_PRIME_1, kToCreate | kNotToGenerate | kSensitive},
    {CKA_PRIME_2, kToCreate | kNotToGenerate | kSensitive},
    {CKA_EXPONENT_1, kToCreate | kNotToGenerate | kSensitive},
    {CKA_EXPONENT_2, kToCreate | kNotToGenerate | kSensitive},
    {CKA_COEFFICIENT, kToCreate | kNotToGenerate | kSensitive},
    {VKCKA_USAGE_COUNTER, kModifiable},
    {VKCKA_FILE_ID, kNeverGiven},
    {VKCKA_FILE_ID_PRIVATE_KEY, kNeverGiven},
    {VKCKA_IDENTRUS_IDENTITY_KEY, kDerived},
    {VKCKA_IDENTRUS_UTILITY_KEY, kDerived},
    {VKCKA_IDSIGN, kNeverGiven},
    {VKCKA_IDENTRUS_IDENTITY_PROTECT, kNeverGiven},
    {VKCKA_KSP, kModifiable},
    {VKCKA_CERTIFICATE_FNAME, kModifiable},
    {VKCKA_CERTIFICATE_ARCHIVED, kModifiable},
    {VKCKA_CAPI_KEY_CONTAINER, kModifiable},
    {VKCKA_KEY_TOUCH_SENSE_PROTECT, kNeverGiven | kNoDefault},
    {VKCKA_CAPI_KEYSIGNATURE, kDerived},
});

// The curve in CKA_EC_PARAMS is needed in both cases, as a key pair cannot be generated without
// one. The point is the outcome of generation, and so may be given only on creation.
constexpr auto kEcPublicKey = extend(kPublicKey, {
    {CKA_EC_PARAMS, kToCreate | kToGenerate},
    {CKA_EC_POINT, kToCreate | kNotToGenerate},
    {VKCKA_KEY_TOUCH_SENSE_PROTECT, kNeverGiven | kNoDefault},
    {VKCKA_PIN_ROLE_ID, kNoDefault},
    {VKCKA_CAPI_KEY_CONTAINER, kModifiable},
});

// On generation the curve is named by the public key's template, and is forbidden here. The point
// is never given, but hasPoint reads it from container keys to match a certificate. CKA_VALUE is
// the private number, hence kSensitive.
constexpr auto kEcPrivateKey = extend(kPrivateKey, {
    {VKCKA_CAPI_KEY_CONTAINER, kModifiable},
    {CKA_EC_PARAMS, kToCreate | kNotToGenerate},
    {CKA_EC_POINT, kNeverGiven | kDerived},
    {CKA_VALUE, kToCreate | kNotToGenerate | kSensitive},
    {VKCKA_CAPI_KEYSIGNATURE, kDerived},
    {VKCKA_KSP, kModifiable},
    {VKCKA_IDSIGN, kNeverGiven},
    {VKCKA_KEY_TOUCH_SENSE_PROTECT, kNeverGiven | kNoDefault},
    {VKCKA_PIN_ROLE_ID, kNoDefault},
});

// Unlike in kPrivateKey, CKA_SENSITIVE does not default to true, so a secret key is sensitive only
// on request. There is no row for a length: the DES types that use this list as it stands have
// fixed sizes of 8, 16 and 24 bytes.
constexpr auto kSecretKey = extend(kKey, {
    {CKA_SENSITIVE, kModifiable},
    {CKA_ENCRYPT, kModifiable | kTrue},
    {CKA_DECRYPT, kModifiable | kTrue},
    {CKA_SIGN, kModifiable | kTrue},
    {CKA_VERIFY, kModifiable | kTrue},
    {CKA_WRAP, kModifiable | kTrue},
    {CKA_UNWRAP, kModifiable | kTrue},
    {CKA_EXTRACTABLE, kModifiable},
    {CKA_ALWAYS_SENSITIVE, kNeverGiven},
    {CKA_NEVER_EXTRACTABLE, kNeverGiven},
    {CKA_WRAP_WITH_TRUSTED, kModifiable},
    {CKA_WRAP_TEMPLATE, kDerived},
    {CKA_UNWRAP_TEMPLATE, kDerived},
    {VKCKA_SECURE_IMPORT, kNotToGenerate},
    {CKA_TRUSTED, kModifiable},
    {CKA_VALUE, kToCreate | kNotToGenerate | kSensitive},
    {VKCKA_PIN_ROLE_ID, kNoDefault},
});

// For types that leave the length open, such as AES with 16, 24 or 32 bytes. Generation must be
// told the length, while on creation it follows from CKA_VALUE and may not be given as well.
constexpr auto kSizedSecretKey = extend(kSecretKey, {
    {CKA_VALUE_LEN, kNotToCreate | kToGenerate},
});

// Most of these rows are barred from a generating template. The exceptions are CKA_OTP_COUNTER,
// VKCKA_OTP_DURATION and VKCKA_OTP_MAY_SET_DURATION. The length in CKA_VALUE_LEN is still required
// there, through kSizedSecretKey.
constexpr auto kOtpKey = extend(kSizedSecretKey, {
    {CKA_OTP_FORMAT, kNotToGenerate | kDerived},
    {CKA_OTP_LENGTH, kNotToGenerate | kDerived},
    {CKA_OTP_USER_FRIENDLY_MODE, kNotToGenerate | kTrue | kDerived},
    {CKA_OTP_CHALLENGE_REQUIREMENT, kNotToGenerate | kDerived},
    {CKA_OTP_TIME_REQUIREMENT, kNotToGenerate | kDerived},
    {CKA_OTP_COUNTER_REQUIREMENT, kNotToGenerate | kDerived},
    {CKA_OTP_PIN_REQUIREMENT, kNotToGenerate | kDerived},
    {CKA_OTP_COUNTER, kDerived},
    {CKA_OTP_TIME, kNotToGenerate | kDerived},
    {CKA_OTP_USER_IDENTIFIER, kNotToGenerate | kDerived},
    {CKA_OTP_SERVICE_IDENTIFIER, kNotToGenerate | kDerived},
    {CKA_OTP_SERVICE_LOGO, kNotToGenerate | kDerived},
    {CKA_OTP_SERVICE_LOGO_TYPE, kNotToGenerate | kDerived},
    {VKCKA_OTP_DURATION, kModifiable},
    {VKCKA_OTP_MAY_SET_DURATION, kTrue | kDerived},
});

// CKA_MECHANISM_TYPE is both required and forbidden on creation, so no template can meet the two
// rules at once. CKA_CLASS has its own row because this list has no parent to bring it.
constexpr auto kMechanism = extend(kNothing, {
    {CKA_MECHANISM_TYPE, kToCreate | kNotToCreate},
    {VKCKA_HW_GENERATE, kNotToCreate},
    {VKCKA_HW_HASH, kNotToCreate},
    {VKCKA_HW_ENCRYPT, kNotToCreate},
    {VKCKA_HW_DECRYPT, kNotToCreate},
    {VKCKA_HW_SIGN, kNotToCreate},
    {VKCKA_HW_VERIFY, kNotToCreate},
    {VKCKA_HW_WRAP, kNotToCreate},
    {VKCKA_HW_UNWRAP, kNotToCreate},
    {VKCKA_HW_PAD, kNotToCreate},
    {VKCKA_HW_SIGN_ONLY, kNotToCreate},
    {VKCKA_HW_UNWRAP_ONLY, kNotToCreate},
    {CKA_CLASS, kToCreate},
});

// kNotToCreate marks what the token reports of itself, and 0 what a creating template may choose:
// VKCKA_RETRY_USER_MAX can be given, but VKCKA_RETRY_USER cannot. Secrets such as VKCKA_PUK are
// kSensitive.
constexpr auto kTokenInfo = extend(kFeature, {
    {CKA_LABEL, kModifiable},
    {VKCKA_PRODUCT_NAME, kNotToCreate},
    {VKCKA_MODEL, kNotToCreate},
    {VKCKA_FW_REVISION, kNotToCreate},
    {VKCKA_HW_INTERNAL, kNotToCreate},
    {VKCKA_PRODUCTION_DATE, kNotToCreate},
    {VKCKA_CASE_MODEL, kNotToCreate},
    {VKCKA_TOKEN_ID, kNotToCreate},
    {VKCKA_CARD_ID, kNotToCreate},
    {VKCKA_CARD_TYPE, kNotToCreate},
    {VKCKA_CARD_VERSION, kNotToCreate},
    {VKCKA_COLOR, 0},
    {VKCKA_RETRY_USER, kNotToCreate},
    {VKCKA_RETRY_SO, kNotToCreate},
    {VKCKA_RETRY_USER_MAX, 0},
    {VKCKA_RETRY_SO_MAX, 0},
    {VKCKA_HAS_LCD, kNotToCreate},
    {VKCKA_HAS_SO, kNotToCreate},
    {VKCKA_FIPS, 0},
    {VKCKA_FIPS_CERTIFIED, kNotToCreate},
    {VKCKA_FIPS_LEVEL, kNotToCreate},
    {VKCKA_INIT_PIN_REQ, kNotToCreate},
    {VKCKA_RSA_2048, 0},
    {VKCKA_RSA_2048_SUPPORTED, kNotToCreate},
    {VKCKA_HMAC_SHA1, 0},
    {VKCKA_HMAC_SHA1_SUPPORTED, kNotToCreate},
    {VKCKA_REAL_COLOR, kNotToCreate},
    {VKCKA_MAY_INIT, kNotToCreate},
    {VKCKA_MASS_STORAGE_PRESENT, kNotToCreate},
    {VKCKA_MASS_STORAGE_SECURED, kNotToCreate},
    {VKCKA_VORNIK_DRIVE, kNotToCreate},
    {VKCKA_SUPPORT_CCID, kNotToCreate},
    {VKCKA_SUPPORT_HID, kNotToCreate},
    {VKCKA_ONE_FACTOR, 0},
    {VKCKA_VKV_TEMPORARY, 0},
    {VKCKA_INIT_PKI_VERSION, kNotToCreate},
    {VKCKA_ANYWHERE_VERSION, kNotToCreate},
    {VKCKA_OS_RELEASE_VERSION, kNotToCreate},
    {VKCKA_CARD_REVISION, kNotToCreate},
    {VKCKA_PIN_TIMEOUT, 0},
    {VKCKA_PIN_TIMEOUT_MAX, kNotToCreate},
    {VKCKA_CRYPTO_LOCK_MODE, 0},
    {VKCKA_CRYPTO_LOCK_STATE, kNotToCreate | kModifiable},
    {VKCKA_RSA_AREA_SIZE, 0},
    {VKCKA_FORMAT_VERSION, 0},
    {VKCKA_FIPS_SUPPORTED, kNotToCreate},
    {VKCKA_VASCO_SUPPORTED, kNotToCreate},
    {VKCKA_CC_CERTIFIED, kNotToCreate},
    {VKCKA_OVERRIDE_RETRY_MAX, kNotToCreate},
    {VKCKA_IDENTRUS_PIN_AGE, kNotToCreate},
    {VKCKA_IS_IDENTRUS, kNotToCreate},
    {VKCKA_USER_PIN_AGE, kNotToCreate},
    {VKCKA_USER_PIN_ITER, 0},
    {VKCKA_CARDMODULE_AREA_SIZE, 0},
    {VKCKA_RESERVED_RSA_KEYS_1024, 0},
    {VKCKA_RESERVED_RSA_KEYS_2048, 0},
    {VKCKA_HASHVAL, kNotToCreate},
    {VKCKA_OS_NAME, kNotToCreate},
    {VKCKA_UNBLOCK_SUPPORTED, kNotToCreate},
    {VKCKA_RESET_PIN_SUPPORTED, kNotToCreate},
    {VKCKA_FREE_MEMORY, kNotToCreate},
    {VKCKA_CC, 0},
    {VKCKA_RSM, 0},
    {VKCKA_PUK, kSensitive},
    {VKCKA_IMPORT_PIN, kSensitive},
    {VKCKA_RETRY_IMPORT_PIN, kNotToCreate},
    {VKCKA_RETRY_IMPORT_PIN_MAX, kNotToCreate},
    {VKCKA_RETRY_PUK, kNotToCreate},
    {VKCKA_RETRY_PUK_MAX, kNotToCreate},
    {VKCKA_UNLOCK_COUNT, kNotToCreate},
    {VKCKA_UNLOCK_MAX, kNotToCreate},
    {VKCKA_DERIVE_UNBLOCK_FROM_SO, 0},
    {VKCKA_MASK, 0},
    {VKCKA_MINIDRIVER_COMPATIBLE, 0},
    {VKCKA_PIN_ENCODING, 0},
    {VKCKA_OSR_CC_LINK, 0},
    {VKCKA_OSR_CURRENT_PUK, kSensitive},
    {VKCKA_OSR_FORCE_PINPAD_FW, kNotToCreate},
    {VKCKA_OSR_EMV_PIN, kNotToCreate},
    {VKCKA_OSR_HAS_REINIT, kNotToCreate},
    {VKCKA_OSR_REINIT_COUNT, kNotToCreate},
    {VKCKA_OSR_FULL_SM, kNotToCreate},
    {VKCKA_OSR_NEW_SO, kSensitive},
});

// VKCKA_PIN_ROLE_ID is modifiable here, while the key, data and certificate lists that have it
// mark it kNoDefault. CKA_MODIFIABLE is an own row without the kTrue of kStorage, so that default
// does not apply to a policy.
constexpr auto kPinPolicy = extend(kFeature, {
    {CKA_MODIFIABLE, 0},
    {VKCKA_OWNER, 0},
    {VKCKA_PIN_PROXY, 0},
    {VKCKA_PIN_POLICY_TYPE, kToCreate},
    {VKCKA_PIN_MIN_LEN, kModifiable},
    {VKCKA_PIN_MIX_CHARS, kModifiable},
    {VKCKA_PIN_MIX_LEVEL, kModifiable},
    {VKCKA_PIN_MAX_AGE, kModifiable},
    {VKCKA_PIN_SO_MAX_AGE, kModifiable},
    {VKCKA_PIN_MIN_AGE, kModifiable},
    {VKCKA_PIN_WARN_PERIOD, kModifiable},
    {VKCKA_PIN_HISTORY_SIZE, kModifiable},
    {VKCKA_PIN_MAX_REPEATED, kModifiable},
    {VKCKA_PIN_NUMBERS, kModifiable},
    {VKCKA_PIN_UPPER_CASE, kModifiable},
    {VKCKA_PIN_LOWER_CASE, kModifiable},
    {VKCKA_PIN_SPECIAL, kModifiable},
    {VKCKA_PIN_MAX_LEN, kModifiable},
    {VKCKA_PIN_ALPHA, kModifiable},
    {VKCKA_PIN_NON_ALPHA, kModifiable},
    {VKCKA_PIN_ONE_CHR_APPEAR, kModifiable},
    {VKCKA_PIN_MAX_SEQUENCE, kModifiable},
    {VKCKA_PIN_MAX_ADJACENT, kModifiable},
    {VKCKA_PIN_ROLE_ID, kModifiable},
    {VKCKA_PIN_SSO, kModifiable},
});

// VKCKA_CACHE_PRIVATE is the only row that may change after creation; the owner stays as it was
// given.
constexpr auto kCache = extend(kFeature, {
    {CKA_MODIFIABLE, 0},
    {VKCKA_OWNER, 0},
    {VKCKA_CACHE_PRIVATE, kModifiable},
});

constexpr auto kSecondAuth = extend(kFeature, {
    {CKA_MODIFIABLE, 0},
    {VKCKA_OWNER, 0},
    {VKCKA_2NDAUTH_CREATE, kModifiable},
});

// No row is modifiable. Mechanism, iteration count and salt together determine the derived key, so
// a change to one of them would yield a different key from the same password.
constexpr auto kPba = extend(kFeature, {
    {VKCKA_PBA_MECHANISM, 0},
    {VKCKA_PBA_ITERATION, 0},
    {VKCKA_PBA_SALT, 0},
});

// Shares the four character rows and their flags with kPinPolicy, but VKCKA_PIN_MIX_LEVEL can be
// modified only there.
constexpr auto kPinCharset = extend(kFeature, {
    {CKA_MODIFIABLE, 0},
    {VKCKA_PIN_MIX_LEVEL, 0},
    {VKCKA_PIN_NUMBERS, kModifiable},
    {VKCKA_PIN_UPPER_CASE, kModifiable},
    {VKCKA_PIN_LOWER_CASE, kModifiable},
    {VKCKA_PIN_SPECIAL, kModifiable},
});

// When the card has no such object, obReadCapiProxy answers these four. VKCKA_CNG_DEFAULT_KC alone
// lacks kModifiable.
constexpr auto kCapi = extend(kFeature, {
    {VKCKA_CNG_DEFAULT_KC, 0},
    {VKCKA_CAPI_DEFAULT_KC, kModifiable},
    {VKCKA_CAPI_ENROLL_KC, kModifiable},
    {VKCKA_CAPI_AUX_KC, kModifiable},
});

// With 0 throughout, these rows neither demand nor forbid an attribute, and do not mark any as
// modifiable.
constexpr auto kPartitions = extend(kFeature, {
    {VKCKA_PARTITION_PROTECTION_MODE, 0},
    {VKCKA_DVD_UPDATABLE, 0},
    {VKCKA_DVD_SIZE, 0},
    {VKCKA_HD_SIZE, 0},
    {VKCKA_HIDDEN_SIZE, 0},
    {VKCKA_DVD_DRIVE_LETTER, 0},
    {VKCKA_HD_DRIVE_LETTER, 0},
    {VKCKA_DVD_DRIVE_PATH, 0},
    {VKCKA_HD_DRIVE_PATH, 0},
    {VKCKA_HD_SECURE, 0},
    {VKCKA_DVD_UPDATE_KEY, 0},
    {VKCKA_HIDDEN_CLEAR_PIN, 0},
    {VKCKA_PARTITION_PIN, 0},
    {VKCKA_DVD_ISO_VERSION, 0},
    {VKCKA_HIDDEN_SECTOR_SIZE, 0},
    {VKCKA_HD_BOOTABLE, 0},
    {VKCKA_DVD_UPDATE_URL, 0},
    {VKCKA_SUPPRESS_DEVICE_RESET, 0},
    {VKCKA_REPARTITION_REQUIRES_RESET, 0},
    {VKCKA_TOTAL_SIZE, 0},
    {VKCKA_DBG_FAT32_HEADER_SIZE, 0},
    {VKCKA_DBG_FAT32_HEADER_HASH, 0},
    {VKCKA_DBG_SCSI_PATH, 0},
    {VKCKA_DBG_SCSI_BLOCK, 0},
    {VKCKA_DBG_SCSI_HD_OFFSET, 0},
    {VKCKA_DBG_SCSI_DVD_OFFSET, 0},
});

// Whether a PIN is verified, changed or entered externally is not for a creating template to say,
// hence kNotToCreate on those three rows. The retry counters carry no flag at all.
constexpr auto kPinConfig = extend(kFeature, {
    {CKA_MODIFIABLE, 0},
    {VKCKA_PIN_INITIALIZED, kModifiable},
    {VKCKA_PIN_OWNERS, 0},
    {VKCKA_PIN_LINK, 0},
    {VKCKA_PIN_TYPE, kModifiable},
    {VKCKA_PIN_AUTH, kNotToCreate},
    {VKCKA_PIN_CHANGE, kNotToCreate},
    {VKCKA_PIN_EXTERNAL_REQUIRED, kNotToCreate},
    {VKCKA_PIN_PURPOSE, kModifiable},
    {VKCKA_PIN_CACHE, kModifiable},
    {VKCKA_PIN_CACHE_INFO, kModifiable},
    {VKCKA_PIN_FLAGS, kModifiable},
    {VKCKA_PIN_NAME, 0},
    {VKCKA_PIN_DESCRIPTION, 0},
    {VKCKA_PIN_RETRY, 0},
    {VKCKA_PIN_RETRY_MAX, 0},
    {VKCKA_PIN_RETRY_MAX_LIMIT, 0},
    {VKCKA_PIN_ROLE_ID, kNoDefault},
});

// Version, type, hash mechanism and data must all be given. The character table, the hidden data
// and the certificate may be left out, and kNoDefault then keeps a default from being filled in.
constexpr auto kSwys = extend(kFeature, {
    {VKCKA_SWYS_VERSION, kToCreate},
    {VKCKA_SWYS_TYPE, kToCreate},
    {VKCKA_SWYS_HASH_MECHANISM, kToCreate},
    {VKCKA_SWYS_CHARTABLE, kNoDefault},
    {VKCKA_SWYS_DATA, kToCreate},
    {VKCKA_SWYS_HIDDEN_DATA, kNoDefault},
    {VKCKA_SWYS_HASH, 0},
    {VKCKA_SWYS_PADDING, 0},
    {VKCKA_SWYS_CERTIFICATE, kNoDefault},
});

// Neither list of containers can be given on creation, and neither gets a default.
constexpr auto kKeyContainers = extend(kFeature, {
    {VKCKA_KEY_CONTAINERS_SIGN, kNotToCreate | kNoDefault},
    {VKCKA_KEY_CONTAINERS_EXCH, kNotToCreate | kNoDefault},
});

// clang-format on

constexpr OBJECT_CLASS_INFO objectClassTable[] = {
    {CKO_DATA, 0, 0, kData},
    {CKO_CERTIFICATE, CKA_CERTIFICATE_TYPE, CKC_X_509, kCertificate},
    {CKO_PUBLIC_KEY, CKA_KEY_TYPE, CKK_RSA, kRsaPublicKey},
    {CKO_PRIVATE_KEY, CKA_KEY_TYPE, CKK_RSA, kRsaPrivateKey},
    {CKO_PUBLIC_KEY, CKA_KEY_TYPE, CKK_EC, kEcPublicKey},
    {CKO_PRIVATE_KEY, CKA_KEY_TYPE, CKK_EC, kEcPrivateKey},
    {CKO_SECRET_KEY, CKA_KEY_TYPE, CKK_DES, kSecretKey},
    {CKO_SECRET_KEY, CKA_KEY_TYPE, CKK_DES2, kSecretKey},
    {CKO_SECRET_KEY, CKA_KEY_TYPE, CKK_DES3, kSecretKey},
    {CKO_SECRET_KEY, CKA_KEY_TYPE, CKK_AES, kSizedSecretKey},
    {CKO_SECRET_KEY, CKA_KEY_TYPE, CKK_RC4, kSizedSecretKey},
    {CKO_SECRET_KEY, CKA_KEY_TYPE, CKK_GENERIC_SECRET, kSizedSecretKey},
    {CKO_OTP_KEY, CKA_KEY_TYPE, CKK_HOTP, kOtpKey},
    {CKO_HW_FEATURE, CKA_HW_FEATURE_TYPE, VKCKH_TOKEN_INFO, kTokenInfo},
    {CKO_HW_FEATURE, CKA_HW_FEATURE_TYPE, VKCKH_PIN_POLICY, kPinPolicy},
    {CKO_HW_FEATURE, CKA_HW_FEATURE_TYPE, VKCKH_CACHE, kCache},
    {CKO_HW_FEATURE, CKA_HW_FEATURE_TYPE, VKCKH_2NDAUTH, kSecondAuth},
    {CKO_HW_FEATURE, CKA_HW_FEATURE_TYPE, VKCKH_PBA, kPba},
    {CKO_HW_FEATURE, CKA_HW_FEATURE_TYPE, VKCKH_PIN_CHARSET, kPinCharset},
    {CKO_HW_FEATURE, CKA_HW_FEATURE_TYPE, VKCKH_CAPI, kCapi},
    {CKO_HW_FEATURE, CKA_HW_FEATURE_TYPE, VKCKH_PARTITIONS, kPartitions},
    {CKO_HW_FEATURE, CKA_HW_FEATURE_TYPE, VKCKH_PIN_CONFIG, kPinConfig},
    {CKO_HW_FEATURE, CKA_HW_FEATURE_TYPE, VKCKH_SWYS, kSwys},
    {CKO_HW_FEATURE, CKA_HW_FEATURE_TYPE, VKCKH_KEY_CONTAINERS, kKeyContainers},
    {CKO_MECHANISM, 0, 0, kMechanism},
};

}  // namespace

uint32_t classGetSubtypeAttr(uint32_t objectClass) {
  // One row of the class is enough, because all rows of a class name the same subtype attribute; a
  // new row has to keep to that. The result is 0 both for an unknown class and for one without
  // subtypes, such as CKO_DATA, and classFind tells the two apart.
  const auto* row = findRow(objectClassTable, objectClass, &OBJECT_CLASS_INFO::objectClass);
  return row ? row->subtypeAttribute : 0;
}

const OBJECT_CLASS_INFO* classFind(uint32_t objectClass, uint32_t subtype) {
  for (const OBJECT_CLASS_INFO& row : objectClassTable) {
    // A row without a subtype attribute matches whatever subtype is passed. CKO_SECRET_KEY with
    // CKK_AES passes over the DES rows and gets kSizedSecretKey, while CKO_PRIVATE_KEY with
    // CKK_AES matches no row and gives null. Each pair occurs once, so the order of the rows does
    // not matter.
    if (row.objectClass == objectClass && (row.subtypeAttribute == 0 || row.subtype == subtype)) return &row;
  }
  return nullptr;
}

}  // namespace vornik
