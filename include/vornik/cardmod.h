// The Windows smart card minidriver interface, versions 4 to 7, as it is laid out on x64.
//
// The base provider and the library share these records, so their names, layout and values are the published ones and
// not ours to choose. The library's one export, CardAcquireContext, fills the operations of a CARD_DATA.

#pragma once

#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>
#include <winscard.h>

#include <cstddef>

// ---- Roles and PINs ----

using PIN_ID = DWORD;
using PPIN_ID = PIN_ID*;
using PIN_SET = DWORD;  // bit n stands for the PIN identifier n
using PPIN_SET = PIN_SET*;

// These are identifiers, that is bit positions, and not masks. ROLE_ADMIN is 2, while the set that
// holds it is 1 << 2 = 0x04.
inline constexpr PIN_ID ROLE_EVERYONE = 0;
inline constexpr PIN_ID ROLE_USER = 1;
inline constexpr PIN_ID ROLE_ADMIN = 2;
// Bounds the identifiers to 0 to 7. PIN_SET_ALL_ROLES has exactly those eight bits, so the two
// constants have to change together.
inline constexpr DWORD MAX_PINS = 8;

inline constexpr PIN_SET PIN_SET_NONE = 0x00;
inline constexpr PIN_SET PIN_SET_ALL_ROLES = 0xFF;

// The set of one PIN; empty for an identifier that no PIN can have.
constexpr PIN_SET CREATE_PIN_SET(PIN_ID id) { return id < MAX_PINS ? PIN_SET{1} << id : PIN_SET_NONE; }
// An identifier of 8 or more gives false for every set, even 0xFF, because its own set is empty.
// For the set 0x06, identifier 1 gives 0x06 & 0x02 = 0x02 and so true, while identifier 0 gives
// false.
constexpr bool IS_PIN_SET(PIN_SET set, PIN_ID id) { return (set & CREATE_PIN_SET(id)) != 0; }

// The roles as the operations before version 6 name them.
inline constexpr wchar_t wszCARD_USER_EVERYONE[] = L"anonymous";
// The operations take these names as LPWSTR, without const, so passing one of these arrays needs a
// cast.
inline constexpr wchar_t wszCARD_USER_USER[] = L"user";
inline constexpr wchar_t wszCARD_USER_ADMIN[] = L"admin";

// The fixed underlying type keeps the enumeration at four bytes inside PIN_INFO. It also lets a
// field hold a number that has no enumerator here, so a switch over a value from the other side
// needs a default.
enum SECRET_TYPE : DWORD {
  AlphaNumericPinType = 0,
  ExternalPinType = 1,
  ChallengeResponsePinType = 2,
  EmptyPinType = 3,
};

// Says what a PIN is for and is independent of its identifier: PrimaryCardPin is 5, but that does
// not make it bit 5 of a PIN_SET.
enum SECRET_PURPOSE : DWORD {
  AuthenticationPin = 0,
  DigitalSignaturePin = 1,
  EncryptionPin = 2,
  NonRepudiationPin = 3,
  AdministratorPin = 4,
  PrimaryCardPin = 5,
  UnblockOnlyPin = 6,
};

// The policies exclude one another and are compared as values: PinCacheAlwaysPrompt is 3, not a
// mix of 1 and 2.
enum PIN_CACHE_POLICY_TYPE : DWORD {
  PinCacheNormal = 0,
  PinCacheTimed = 1,
  PinCacheNone = 2,
  PinCacheAlwaysPrompt = 3,
};

inline constexpr DWORD PIN_CACHE_POLICY_CURRENT_VERSION = 6;

// Lies by value within PIN_INFO and carries a version of its own, so whoever fills a PIN_INFO has
// two versions to set. dwPinCachePolicyInfo qualifies the policy and matters for PinCacheTimed.
struct PIN_CACHE_POLICY {
  DWORD dwVersion;
  PIN_CACHE_POLICY_TYPE PinCachePolicyType;
  DWORD dwPinCachePolicyInfo;
};

inline constexpr DWORD PIN_INFO_CURRENT_VERSION = 6;
inline constexpr DWORD PIN_INFO_REQUIRE_SECURE_ENTRY = 1;

struct PIN_INFO {
  DWORD dwVersion;
  SECRET_TYPE PinType;
  SECRET_PURPOSE PinPurpose;
  // A set of the PINs that may do this, not a single identifier. If both user and administrator
  // may, it is 0x02 | 0x04 = 0x06.
  PIN_SET dwChangePermission;
  PIN_SET dwUnblockPermission;
  PIN_CACHE_POLICY PinCachePolicy;
  DWORD dwFlags;
};
using PPIN_INFO = PIN_INFO*;
// Five fields of four bytes make 20, the nested policy adds 12 and the flags 4. There is no
// pointer in it, hence no padding.
static_assert(sizeof(PIN_INFO) == 36);

// Flags of CardUnblockPin and CardChangeAuthenticator.
inline constexpr DWORD CARD_AUTHENTICATE_PIN_CHALLENGE_RESPONSE = 1;
// Tells how the authentication data of the call is to be read: as the response to a challenge, or
// as a PIN.
inline constexpr DWORD CARD_AUTHENTICATE_PIN_PIN = 2;

// Flags of CardAuthenticateEx.
inline constexpr DWORD CARD_AUTHENTICATE_GENERATE_SESSION_PIN = 0x10000000;
// Its own bit beside the one that asks for a session PIN: one flag requests such a PIN as output,
// this one says that the PIN passed in already is one.
inline constexpr DWORD CARD_AUTHENTICATE_SESSION_PIN = 0x20000000;
// The same bit as CRYPT_SILENT in wincrypt.h: no user interface may appear during the call.
inline constexpr DWORD CARD_PIN_SILENT_CONTEXT = 0x00000040;

// Flags of CardChangeAuthenticatorEx.
inline constexpr DWORD PIN_CHANGE_FLAG_UNBLOCK = 1;
// Selects between the two uses of one operation, in which the authenticating PIN and the target
// PIN are passed separately.
inline constexpr DWORD PIN_CHANGE_FLAG_CHANGEPIN = 2;

// Bits of CP_CARD_PIN_STRENGTH_VERIFY, _CHANGE and _UNBLOCK.
inline constexpr DWORD CARD_PIN_STRENGTH_PLAINTEXT = 1;
// A bit beside the plain one, so a card that takes both forms reports 1 | 2 = 3.
inline constexpr DWORD CARD_PIN_STRENGTH_SESSION_PIN = 2;

// ---- Files ----

inline constexpr char szCARD_IDENTIFIER_FILE[] = "cardid";
// File and directory names are narrow strings, unlike the role and property names. The file
// operations take them as LPSTR, so these constant arrays need a cast there.
inline constexpr char szCACHE_FILE[] = "cardcf";
inline constexpr char szAPPLICATION_FILE[] = "cardapps";
// A directory and not a file: it goes into pszDirectoryName, and a name such as "cmapfile" into
// pszFileName.
inline constexpr char szBASE_CSP_DIR[] = "mscp";
inline constexpr char szCONTAINER_MAP_FILE[] = "cmapfile";
inline constexpr char szROOT_STORE_FILE[] = "msroots";
// Only the beginning of a name. The container's index completes it, as in "ksc00", which ties the
// certificate to a record of the container map.
inline constexpr char szUSER_SIGNATURE_CERT_PREFIX[] = "ksc";
inline constexpr char szUSER_KEYEXCHANGE_CERT_PREFIX[] = "kxc";

// Zero is the invalid condition, so a zeroed variable does not pass for a granted right.
enum CARD_DIRECTORY_ACCESS_CONDITION : DWORD {
  InvalidDirAc = 0,
  UserCreateDeleteDirAc = 1,
  AdminCreateDeleteDirAc = 2,
};

// Numbered apart from the directory conditions: 2 means UserWriteExecuteAc here, but
// AdminCreateDeleteDirAc there. The two must not be converted into each other by value.
enum CARD_FILE_ACCESS_CONDITION : DWORD {
  InvalidAc = 0,
  EveryoneReadUserWriteAc = 1,
  UserWriteExecuteAc = 2,
  EveryoneReadAdminWriteAc = 3,
  UnknownAc = 4,
  UserReadWriteAc = 5,
  AdminReadWriteAc = 6,
};

inline constexpr DWORD CARD_FILE_INFO_CURRENT_VERSION = 1;

// The version is that of this small record and has nothing to do with dwVersion of CARD_DATA.
struct CARD_FILE_INFO {
  DWORD dwVersion;
  DWORD cbFileSize;
  CARD_FILE_ACCESS_CONDITION AccessCondition;
};
using PCARD_FILE_INFO = CARD_FILE_INFO*;
static_assert(sizeof(CARD_FILE_INFO) == 12);

inline constexpr DWORD CARD_FREE_SPACE_INFO_CURRENT_VERSION = 1;
// The largest DWORD, so it has to be tested for before any comparison or sum: taken as a number it
// looks like ample space, and adding 1 to it gives 0.
inline constexpr DWORD CARD_DATA_VALUE_UNKNOWN = 0xFFFFFFFF;

// Each of the three amounts can be unknown by itself, so a reader checks them one by one against
// CARD_DATA_VALUE_UNKNOWN.
struct CARD_FREE_SPACE_INFO {
  DWORD dwVersion;
  DWORD dwBytesAvailable;
  DWORD dwKeyContainersAvailable;
  DWORD dwMaxKeyContainers;
};
using PCARD_FREE_SPACE_INFO = CARD_FREE_SPACE_INFO*;
static_assert(sizeof(CARD_FREE_SPACE_INFO) == 16);

// The content of "cardcf".
struct CARD_CACHE_FILE_FORMAT {
  // The freshness fields are counters that show a cache to be stale. They wrap, the one for PINs
  // from 255 to 0, so they are compared for being equal and not for being greater.
  BYTE bVersion;
  BYTE bPinsFreshness;
  WORD wContainersFreshness;
  WORD wFilesFreshness;
};
// The two bytes put the first WORD at offset 2 and the second at 4, so the record has no padding
// and can be copied to and from the file as it is. Each WORD is stored least significant byte
// first.
static_assert(sizeof(CARD_CACHE_FILE_FORMAT) == 6);

// Counts characters without the terminating zero, hence the + 1 in the record. A GUID in braces
// takes 38.
inline constexpr size_t MAX_CONTAINER_NAME_LEN = 39;
inline constexpr BYTE CONTAINER_MAP_VALID_CONTAINER = 1;
// Added to the valid bit and not used in its place: the record of the default container has 1 | 2
// = 3. A test for validity therefore masks the flags instead of comparing them with 1.
inline constexpr BYTE CONTAINER_MAP_DEFAULT_CONTAINER = 2;

// One record of "mscp\cmapfile"; its position is the container's index.
struct CONTAINER_MAP_RECORD {
  WCHAR wszGuid[MAX_CONTAINER_NAME_LEN + 1];
  BYTE bFlags;
  BYTE bReserved;
  // In bits, one size for each of the two keys that a container can hold; 0 means that there is no
  // such key.
  WORD wSigKeySizeBits;
  WORD wKeyExchangeKeySizeBits;
};
// The name takes 40 * 2 = 80 bytes, the two flag bytes 2 and the sizes 4. Nothing pads the record,
// so the one with index n starts at 86 * n: index 2 at 172, and a map of three records is 258
// bytes long.
static_assert(sizeof(CONTAINER_MAP_RECORD) == 86);

// ---- Containers and keys ----

// The key specs beyond AT_KEYEXCHANGE (1) and AT_SIGNATURE (2) of wincrypt.h.
inline constexpr DWORD AT_ECDSA_P256 = 3;
// The key exchange specs repeat the order of the curves, so each is the signature spec plus 3:
// P-384 is 4 for signing and 7 for key exchange.
inline constexpr DWORD AT_ECDSA_P384 = 4;
inline constexpr DWORD AT_ECDSA_P521 = 5;
inline constexpr DWORD AT_ECDHE_P256 = 6;
inline constexpr DWORD AT_ECDHE_P384 = 7;
inline constexpr DWORD AT_ECDHE_P521 = 8;

// Flags of CardCreateContainer and CardCreateContainerEx.
inline constexpr DWORD CARD_CREATE_CONTAINER_KEY_GEN = 1;
// The key comes from the caller through pbKeyData, whereas with the flag above the card makes it.
inline constexpr DWORD CARD_CREATE_CONTAINER_KEY_IMPORT = 2;

inline constexpr DWORD CARD_CAPABILITIES_CURRENT_VERSION = 1;

// BOOL is the four-byte type of Windows. With bool in its place the record would shrink to 8
// bytes, and the assertion below would fail.
struct CARD_CAPABILITIES {
  DWORD dwVersion;
  BOOL fCertificateCompression;
  BOOL fKeyGen;
};
using PCARD_CAPABILITIES = CARD_CAPABILITIES*;
static_assert(sizeof(CARD_CAPABILITIES) == 12);

inline constexpr DWORD CARD_KEY_SIZES_CURRENT_VERSION = 1;

// Describes a series of lengths: from the minimum in steps of the increment up to the maximum.
// With 1024, 2048 and a step of 512, these are 1024, 1536 and 2048 bits.
struct CARD_KEY_SIZES {
  DWORD dwVersion;
  DWORD dwMinimumBitlen;
  DWORD dwDefaultBitlen;
  DWORD dwMaximumBitlen;
  DWORD dwIncrementalBitlen;
};
using PCARD_KEY_SIZES = CARD_KEY_SIZES*;
static_assert(sizeof(CARD_KEY_SIZES) == 20);

inline constexpr DWORD CONTAINER_INFO_CURRENT_VERSION = 1;

// The caller frees both keys with pfnCspFree.
struct CONTAINER_INFO {
  DWORD dwVersion;
  DWORD dwReserved;
  DWORD cbSigPublicKey;
  PBYTE pbSigPublicKey;
  DWORD cbKeyExPublicKey;
  PBYTE pbKeyExPublicKey;
};
using PCONTAINER_INFO = CONTAINER_INFO*;
// The first three fields end at 12, and four bytes of padding bring pbSigPublicKey to 16. The same
// happens after the second length at 24, which puts pbKeyExPublicKey at 32. A build with four-byte
// pointers gives 24 bytes and fails here.
static_assert(sizeof(CONTAINER_INFO) == 40);

// ---- Private-key operations ----

// Flags of dwSigningFlags; CARD_BUFFER_SIZE_ONLY also serves CardDeriveKey.
inline constexpr DWORD CARD_PADDING_INFO_PRESENT = 0x40000000;
// Asks for the length of the result without the result, so that a caller can learn how much room
// it needs before the real operation.
inline constexpr DWORD CARD_BUFFER_SIZE_ONLY = 0x20000000;

// Values of dwPaddingType.
inline constexpr DWORD CARD_PADDING_NONE = 1;
// The padding types are single bits, so a set of them fits one DWORD: PKCS #1 and PSS together are
// 2 | 4 = 6. In dwPaddingType just one of them is expected.
inline constexpr DWORD CARD_PADDING_PKCS1 = 2;
inline constexpr DWORD CARD_PADDING_PSS = 4;
inline constexpr DWORD CARD_PADDING_OAEP = 8;

inline constexpr DWORD CARD_SIGNING_INFO_BASIC_VERSION = 1;
// Version 2 is what adds the two padding fields. The library has to look at dwVersion before it
// reads them, whatever the flags say.
inline constexpr DWORD CARD_SIGNING_INFO_CURRENT_VERSION = 2;

struct CARD_SIGNING_INFO {
  DWORD dwVersion;
  // One byte among four-byte fields: three bytes of padding follow, and dwKeySpec lies at 8. The
  // padding has no defined content, so records are not to be compared with memcmp.
  BYTE bContainerIndex;
  DWORD dwKeySpec;
  DWORD dwSigningFlags;
  ALG_ID aiHashAlg;
  // The input and its length belong to the caller; the signature goes to the separate pair below.
  PBYTE pbData;
  DWORD cbData;
  PBYTE pbSignedData;  // the caller frees it with pfnCspFree
  DWORD cbSignedData;
  // A record of version 1 ends here.
  LPVOID pPaddingInfo;
  // Decides which record of bcrypt.h pPaddingInfo points to, for instance BCRYPT_PSS_PADDING_INFO
  // for CARD_PADDING_PSS. It has to be looked at before the pointer is cast.
  DWORD dwPaddingType;
};
using PCARD_SIGNING_INFO = CARD_SIGNING_INFO*;
// The first assertion fixes the size of a version 1 record: cbSignedData ends at 52, and padding
// carries that to 56. The second covers the padding fields, with 8 bytes for the pointer, 4 for
// the type and 4 of padding at the end.
static_assert(offsetof(CARD_SIGNING_INFO, pPaddingInfo) == 56 && sizeof(CARD_SIGNING_INFO) == 72);

inline constexpr DWORD CARD_RSA_KEY_DECRYPT_INFO_VERSION_ONE = 1;
inline constexpr DWORD CARD_RSA_KEY_DECRYPT_INFO_VERSION_TWO = 2;
// Follows the constant for version 2, so a further version needs a constant of its own and a new
// value here.
inline constexpr DWORD CARD_RSA_KEY_DECRYPT_INFO_CURRENT_VERSION = CARD_RSA_KEY_DECRYPT_INFO_VERSION_TWO;

struct CARD_RSA_DECRYPT_INFO {
  DWORD dwVersion;
  BYTE bContainerIndex;
  DWORD dwKeySpec;
  PBYTE pbData;  // deciphered in place
  // The length of the buffer at pbData. As the plaintext overwrites the ciphertext, a caller that
  // may have to try again keeps a copy of the input.
  DWORD cbData;
  // A record of version 1 ends here.
  LPVOID pPaddingInfo;
  // Present from version 2 on, like the pointer before it; a version 1 caller has not allocated
  // these bytes.
  DWORD dwPaddingType;
};
using PCARD_RSA_DECRYPT_INFO = CARD_RSA_DECRYPT_INFO*;
// cbData ends at 28 and is padded to 32, the size of version 1. The pointer, the type and four
// bytes of padding make it 48.
static_assert(offsetof(CARD_RSA_DECRYPT_INFO, pPaddingInfo) == 32 && sizeof(CARD_RSA_DECRYPT_INFO) == 48);

// The record has a numbering of its own, and 2 here does not follow from the version of CARD_DATA.
inline constexpr DWORD CARD_DH_AGREEMENT_INFO_VERSION = 2;

struct CARD_DH_AGREEMENT_INFO {
  DWORD dwVersion;
  BYTE bContainerIndex;
  DWORD dwFlags;
  DWORD dwPublicKey;  // the length of pbPublicKey
  PBYTE pbPublicKey;
  PBYTE pbReserved;
  DWORD cbReserved;
  // The result of the agreement: not the secret itself but an index for it. The caller passes it
  // on in CARD_DERIVE_KEY and at last to pfnCardDestroyDHAgreement.
  BYTE bSecretAgreementIndex;
};
using PCARD_DH_AGREEMENT_INFO = CARD_DH_AGREEMENT_INFO*;
// The index is the byte at 36, and the pointers align the record to 8, so three bytes of padding
// bring it to 40.
static_assert(sizeof(CARD_DH_AGREEMENT_INFO) == 40);

using CARD_KEY_HANDLE = ULONG_PTR;
using PCARD_KEY_HANDLE = CARD_KEY_HANDLE*;

inline constexpr DWORD CARD_DERIVE_KEY_VERSION = 1;
inline constexpr DWORD CARD_DERIVE_KEY_VERSION_TWO = 2;
inline constexpr DWORD CARD_DERIVE_KEY_CURRENT_VERSION = CARD_DERIVE_KEY_VERSION_TWO;
// Asks for a handle in hKey instead of the bytes of the key. That field lies beyond the end of
// version 1, so the flag makes sense only with a version 2 record.
inline constexpr DWORD CARD_RETURN_KEY_HANDLE = 0x01000000;

// Second step of a key agreement: bSecretAgreementIndex has to come from a CARD_DH_AGREEMENT_INFO
// that the library has filled and whose agreement has not yet been destroyed.
struct CARD_DERIVE_KEY {
  DWORD dwVersion;
  DWORD dwFlags;
  LPWSTR pwszKDF;
  BYTE bSecretAgreementIndex;
  PVOID pParameterList;  // a BCryptBufferDesc
  PBYTE pbDerivedKey;    // the caller frees it with pfnCspFree
  DWORD cbDerivedKey;
  // A record of version 1 ends here.
  LPWSTR pwszAlgId;
  // Together with pwszAlgId it describes the key that hKey is to stand for.
  DWORD dwKeyLen;
  CARD_KEY_HANDLE hKey;
};
using PCARD_DERIVE_KEY = CARD_DERIVE_KEY*;
// cbDerivedKey ends at 44, so version 1 is 48 bytes long with its padding. The fields of version 2
// then lie at 48, 56 and 64.
static_assert(sizeof(CARD_DERIVE_KEY) == 72);

// ---- Properties ----

inline constexpr wchar_t CP_CARD_FREE_SPACE[] = L"Free Space";
// The strings are the keys by which a property is found, so their spaces and spelling are part of
// the interface. They pass as LPCWSTR and need no cast.
inline constexpr wchar_t CP_CARD_CAPABILITIES[] = L"Capabilities";
inline constexpr wchar_t CP_CARD_KEYSIZES[] = L"Key Sizes";
inline constexpr wchar_t CP_CARD_READ_ONLY[] = L"Read Only Mode";
inline constexpr wchar_t CP_CARD_CACHE_MODE[] = L"Cache Mode";
inline constexpr wchar_t CP_SUPPORTS_WIN_X509_ENROLLMENT[] = L"Supports Windows x.509 Enrollment";
inline constexpr wchar_t CP_CARD_GUID[] = L"Card Identifier";
inline constexpr wchar_t CP_CARD_SERIAL_NO[] = L"Card Serial Number";
// The answer is a PIN_INFO for one PIN, and the identifier of that PIN travels in dwFlags of the
// call.
inline constexpr wchar_t CP_CARD_PIN_INFO[] = L"PIN Information";
// The answer is a PIN_SET, to be taken apart with IS_PIN_SET. Of the identifiers 0 to 7, a value
// of 0x06 names 1 and 2.
inline constexpr wchar_t CP_CARD_LIST_PINS[] = L"PIN List";
inline constexpr wchar_t CP_CARD_AUTHENTICATED_STATE[] = L"Authenticated State";
inline constexpr wchar_t CP_CARD_PIN_STRENGTH_VERIFY[] = L"PIN Strength Verify";
inline constexpr wchar_t CP_CARD_PIN_STRENGTH_CHANGE[] = L"PIN Strength Change";
inline constexpr wchar_t CP_CARD_PIN_STRENGTH_UNBLOCK[] = L"PIN Strength Unblock";
// Goes from the caller to the library through pfnCardSetProperty, as does the context string after
// it.
inline constexpr wchar_t CP_PARENT_WINDOW[] = L"Parent Window";
inline constexpr wchar_t CP_PIN_CONTEXT_STRING[] = L"PIN Context String";
inline constexpr wchar_t CP_KEY_IMPORT_SUPPORT[] = L"Key Import Support";
inline constexpr wchar_t CP_ENUM_ALGORITHMS[] = L"Algorithms";
inline constexpr wchar_t CP_PADDING_SCHEMES[] = L"Padding Schemes";
inline constexpr wchar_t CP_CHAINING_MODES[] = L"Chaining Modes";

// The CCP_ names belong to the container operations, which take a container's index besides the
// name. This one fills a CONTAINER_INFO, with the ownership of the keys described there.
inline constexpr wchar_t CCP_CONTAINER_INFO[] = L"Container Info";
// The value is one PIN_ID and not a set; CREATE_PIN_SET makes a set of it.
inline constexpr wchar_t CCP_PIN_IDENTIFIER[] = L"PIN Identifier";
inline constexpr wchar_t CCP_ASSOCIATED_ECDH_KEY[] = L"Associated ECDH Key";

// The CKP_ names belong to a key handle and are spelled as in bcrypt.h, without spaces.
// "ChainingMode" is thus another property than "Chaining Modes" above.
inline constexpr wchar_t CKP_CHAINING_MODE[] = L"ChainingMode";
inline constexpr wchar_t CKP_INITIALIZATION_VECTOR[] = L"IV";
inline constexpr wchar_t CKP_BLOCK_LENGTH[] = L"BlockLength";

// Values of CP_CARD_CACHE_MODE.
inline constexpr DWORD CP_CACHE_MODE_GLOBAL_CACHE = 1;
// The modes are plain values and not bits: 3 means no cache, not both of the others.
inline constexpr DWORD CP_CACHE_MODE_SESSION_ONLY = 2;
inline constexpr DWORD CP_CACHE_MODE_NO_CACHE = 3;

// Bits of CP_KEY_IMPORT_SUPPORT.
inline constexpr DWORD CARD_KEY_IMPORT_PLAIN_TEXT = 1;
// These do combine: a card that takes both RSA and ECC key exchange keys reports 2 | 4 = 6.
inline constexpr DWORD CARD_KEY_IMPORT_RSA_KEYEST = 2;
inline constexpr DWORD CARD_KEY_IMPORT_ECC_KEYEST = 4;
inline constexpr DWORD CARD_KEY_IMPORT_SHARED_SYMMETRIC = 8;

// Flags of CP_ENUM_ALGORITHMS and CP_PADDING_SCHEMES.
inline constexpr DWORD CARD_CIPHER_OPERATION = 1;
// A single bit, so that one query can ask for both kinds with 1 | 2 = 3.
inline constexpr DWORD CARD_ASYMMETRIC_OPERATION = 2;

// ---- Secure key injection ----

// The flag of CardAcquireContext for server mode, in which there is no card.
inline constexpr DWORD CARD_SECURE_KEY_INJECTION_NO_CARD_MODE = 1;

// A flag of MDEncryptData and CardProcessEncryptedData.
inline constexpr DWORD CARD_BLOCK_PADDING = 1;

// The secure functions. Each takes one of the three records below.
inline constexpr wchar_t CSF_IMPORT_KEYPAIR[] = L"Import Key Pair";
// Goes with CARD_CHANGE_AUTHENTICATOR, as the names before and after it go with
// CARD_IMPORT_KEYPAIR and CARD_AUTHENTICATE. The name tells the receiver how to read the decrypted
// bytes, so both sides have to pass the same one.
inline constexpr wchar_t CSF_CHANGE_AUTHENTICATOR[] = L"Change Authenticator";
inline constexpr wchar_t CSF_AUTHENTICATE[] = L"Authenticate";

struct CARD_ENCRYPTED_DATA {
  PBYTE pbEncryptedData;
  DWORD cbEncryptedData;
};
using PCARD_ENCRYPTED_DATA = CARD_ENCRYPTED_DATA*;
// The pointer and the length take 12 bytes; four more at the end keep the pointers aligned when
// the records form an array. Element n is at 16 * n.
static_assert(sizeof(CARD_ENCRYPTED_DATA) == 16);

inline constexpr DWORD CARD_IMPORT_KEYPAIR_CURRENT_VERSION = 7;

// The key blob follows the record.
struct CARD_IMPORT_KEYPAIR {
  DWORD dwVersion;
  BYTE bContainerIndex;
  PIN_ID PinId;
  DWORD dwKeySpec;
  DWORD dwKeySize;
  // The length of the blob alone, without the record. It is best compared with the size of the
  // input less 24: a DWORD sum of 24 and 0xFFFFFFF0 wraps to 8 and would seem to fit.
  DWORD cbInput;
};
// Also the offset at which the key blob begins. The byte for the index is padded to four, which
// makes six fields of four bytes.
static_assert(sizeof(CARD_IMPORT_KEYPAIR) == 24);

inline constexpr DWORD CARD_CHANGE_AUTHENTICATOR_CURRENT_VERSION = 7;

// The authenticating value follows the record, and the target value follows that.
struct CARD_CHANGE_AUTHENTICATOR {
  // The fields mirror the parameters of PFN_CARD_CHANGE_AUTHENTICATOR_EX, with the two pointers
  // left out because their data follows the record.
  DWORD dwVersion;
  DWORD dwFlags;
  PIN_ID dwAuthenticatingPinId;
  DWORD cbAuthenticatingPinData;
  PIN_ID dwTargetPinId;
  // The target value has no offset of its own: its place depends on cbAuthenticatingPinData, so
  // that length has to be checked first.
  DWORD cbTargetData;
  DWORD cRetryCount;
};
// The authenticating value starts at 28. If it has 8 bytes, the target value starts at 36, and
// with 6 bytes of its own it ends at 42.
static_assert(sizeof(CARD_CHANGE_AUTHENTICATOR) == 28);

inline constexpr DWORD CARD_AUTHENTICATE_CURRENT_VERSION = 7;

// The PIN follows the record.
struct CARD_AUTHENTICATE {
  DWORD dwVersion;
  DWORD dwFlags;
  PIN_ID PinId;
  // Counts bytes, and no terminating zero is implied, so the PIN is not to be read as a C string.
  DWORD cbPinData;
};
// The PIN starts at 16, so a PIN of six bytes makes an input of 22.
static_assert(sizeof(CARD_AUTHENTICATE) == 16);

// ---- The caller's callbacks ----

struct CARD_DATA;
using PCARD_DATA = CARD_DATA*;

using PFN_CSP_ALLOC = LPVOID(WINAPI*)(SIZE_T Size);
using PFN_CSP_REALLOC = LPVOID(WINAPI*)(LPVOID Address, SIZE_T Size);
using PFN_CSP_FREE = void(WINAPI*)(LPVOID Address);
using PFN_CSP_CACHE_ADD_FILE = DWORD(WINAPI*)(PVOID pvCacheContext, LPWSTR wszTag, DWORD dwFlags, PBYTE pbData,
                                              DWORD cbData);
using PFN_CSP_CACHE_LOOKUP_FILE = DWORD(WINAPI*)(PVOID pvCacheContext, LPWSTR wszTag, DWORD dwFlags, PBYTE* ppbData,
                                                 PDWORD pcbData);
using PFN_CSP_CACHE_DELETE_FILE = DWORD(WINAPI*)(PVOID pvCacheContext, LPWSTR wszTag, DWORD dwFlags);
// Gives the padded block least significant byte first, allocated with pfnCspAlloc.
using PFN_CSP_PAD_DATA = DWORD(WINAPI*)(PCARD_SIGNING_INFO pSigningInfo, DWORD cbMaxWidth, DWORD* pcbPaddedBuffer,
                                        PBYTE* ppbPaddedBuffer);
using PFN_CSP_UNPAD_DATA = DWORD(WINAPI*)(PCARD_RSA_DECRYPT_INFO pRSADecryptInfo, DWORD* pcbUnpaddedData,
                                          PBYTE* ppbUnpaddedData);
using PFN_CSP_GET_DH_AGREEMENT = DWORD(WINAPI*)(PCARD_DATA pCardData, PVOID hSecretAgreement,
                                                BYTE* pbSecretAgreementIndex, DWORD dwFlags);

// ---- The library's operations ----
//
// A buffer that an operation returns through a pointer is allocated with pfnCspAlloc and belongs to the caller.

using PFN_CARD_ACQUIRE_CONTEXT = DWORD(WINAPI*)(PCARD_DATA pCardData, DWORD dwFlags);
using PFN_CARD_DELETE_CONTEXT = DWORD(WINAPI*)(PCARD_DATA pCardData);
using PFN_CARD_QUERY_CAPABILITIES = DWORD(WINAPI*)(PCARD_DATA pCardData, PCARD_CAPABILITIES pCardCapabilities);

using PFN_CARD_AUTHENTICATE_PIN = DWORD(WINAPI*)(PCARD_DATA pCardData, LPWSTR pwszUserId, PBYTE pbPin, DWORD cbPin,
                                                 PDWORD pcAttemptsRemaining);
using PFN_CARD_GET_CHALLENGE = DWORD(WINAPI*)(PCARD_DATA pCardData, PBYTE* ppbChallengeData, PDWORD pcbChallengeData);
using PFN_CARD_AUTHENTICATE_CHALLENGE = DWORD(WINAPI*)(PCARD_DATA pCardData, PBYTE pbResponseData, DWORD cbResponseData,
                                                       PDWORD pcAttemptsRemaining);
using PFN_CARD_UNBLOCK_PIN = DWORD(WINAPI*)(PCARD_DATA pCardData, LPWSTR pwszUserId, PBYTE pbAuthenticationData,
                                            DWORD cbAuthenticationData, PBYTE pbNewPinData, DWORD cbNewPinData,
                                            DWORD cRetryCount, DWORD dwFlags);
using PFN_CARD_CHANGE_AUTHENTICATOR = DWORD(WINAPI*)(PCARD_DATA pCardData, LPWSTR pwszUserId,
                                                     PBYTE pbCurrentAuthenticator, DWORD cbCurrentAuthenticator,
                                                     PBYTE pbNewAuthenticator, DWORD cbNewAuthenticator,
                                                     DWORD cRetryCount, DWORD dwFlags, PDWORD pcAttemptsRemaining);
using PFN_CARD_DEAUTHENTICATE = DWORD(WINAPI*)(PCARD_DATA pCardData, LPWSTR pwszUserId, DWORD dwFlags);
using PFN_CARD_GET_CHALLENGE_EX = DWORD(WINAPI*)(PCARD_DATA pCardData, PIN_ID PinId, PBYTE* ppbChallengeData,
                                                 PDWORD pcbChallengeData, DWORD dwFlags);
using PFN_CARD_AUTHENTICATE_EX = DWORD(WINAPI*)(PCARD_DATA pCardData, PIN_ID PinId, DWORD dwFlags, PBYTE pbPinData,
                                                DWORD cbPinData, PBYTE* ppbSessionPin, PDWORD pcbSessionPin,
                                                PDWORD pcAttemptsRemaining);
using PFN_CARD_CHANGE_AUTHENTICATOR_EX = DWORD(WINAPI*)(PCARD_DATA pCardData, DWORD dwFlags,
                                                        PIN_ID dwAuthenticatingPinId, PBYTE pbAuthenticatingPinData,
                                                        DWORD cbAuthenticatingPinData, PIN_ID dwTargetPinId,
                                                        PBYTE pbTargetData, DWORD cbTargetData, DWORD cRetryCount,
                                                        PDWORD pcAttemptsRemaining);
using PFN_CARD_DEAUTHENTICATE_EX = DWORD(WINAPI*)(PCARD_DATA pCardData, PIN_SET PinId, DWORD dwFlags);

using PFN_CARD_CREATE_DIRECTORY = DWORD(WINAPI*)(PCARD_DATA pCardData, LPSTR pszDirectoryName,
                                                 CARD_DIRECTORY_ACCESS_CONDITION AccessCondition);
using PFN_CARD_DELETE_DIRECTORY = DWORD(WINAPI*)(PCARD_DATA pCardData, LPSTR pszDirectoryName);
using PFN_CARD_CREATE_FILE = DWORD(WINAPI*)(PCARD_DATA pCardData, LPSTR pszDirectoryName, LPSTR pszFileName,
                                            DWORD cbInitialCreationSize, CARD_FILE_ACCESS_CONDITION AccessCondition);
using PFN_CARD_READ_FILE = DWORD(WINAPI*)(PCARD_DATA pCardData, LPSTR pszDirectoryName, LPSTR pszFileName,
                                          DWORD dwFlags, PBYTE* ppbData, PDWORD pcbData);
using PFN_CARD_WRITE_FILE = DWORD(WINAPI*)(PCARD_DATA pCardData, LPSTR pszDirectoryName, LPSTR pszFileName,
                                           DWORD dwFlags, PBYTE pbData, DWORD cbData);
using PFN_CARD_DELETE_FILE = DWORD(WINAPI*)(PCARD_DATA pCardData, LPSTR pszDirectoryName, LPSTR pszFileName,
                                            DWORD dwFlags);
using PFN_CARD_ENUM_FILES = DWORD(WINAPI*)(PCARD_DATA pCardData, LPSTR pszDirectoryName, LPSTR* pmszFileNames,
                                           LPDWORD pdwcbFileName, DWORD dwFlags);
using PFN_CARD_GET_FILE_INFO = DWORD(WINAPI*)(PCARD_DATA pCardData, LPSTR pszDirectoryName, LPSTR pszFileName,
                                              PCARD_FILE_INFO pCardFileInfo);
using PFN_CARD_QUERY_FREE_SPACE = DWORD(WINAPI*)(PCARD_DATA pCardData, DWORD dwFlags,
                                                 PCARD_FREE_SPACE_INFO pCardFreeSpaceInfo);

using PFN_CARD_CREATE_CONTAINER = DWORD(WINAPI*)(PCARD_DATA pCardData, BYTE bContainerIndex, DWORD dwFlags,
                                                 DWORD dwKeySpec, DWORD dwKeySize, PBYTE pbKeyData);
using PFN_CARD_CREATE_CONTAINER_EX = DWORD(WINAPI*)(PCARD_DATA pCardData, BYTE bContainerIndex, DWORD dwFlags,
                                                    DWORD dwKeySpec, DWORD dwKeySize, PBYTE pbKeyData, PIN_ID PinId);
using PFN_CARD_DELETE_CONTAINER = DWORD(WINAPI*)(PCARD_DATA pCardData, BYTE bContainerIndex, DWORD dwReserved);
using PFN_CARD_GET_CONTAINER_INFO = DWORD(WINAPI*)(PCARD_DATA pCardData, BYTE bContainerIndex, DWORD dwFlags,
                                                   PCONTAINER_INFO pContainerInfo);
using PFN_CARD_QUERY_KEY_SIZES = DWORD(WINAPI*)(PCARD_DATA pCardData, DWORD dwKeySpec, DWORD dwFlags,
                                                PCARD_KEY_SIZES pKeySizes);
using PFN_CARD_SIGN_DATA = DWORD(WINAPI*)(PCARD_DATA pCardData, PCARD_SIGNING_INFO pInfo);
using PFN_CARD_RSA_DECRYPT = DWORD(WINAPI*)(PCARD_DATA pCardData, PCARD_RSA_DECRYPT_INFO pInfo);
using PFN_CARD_CONSTRUCT_DH_AGREEMENT = DWORD(WINAPI*)(PCARD_DATA pCardData, PCARD_DH_AGREEMENT_INFO pAgreementInfo);
using PFN_CARD_DERIVE_KEY = DWORD(WINAPI*)(PCARD_DATA pCardData, PCARD_DERIVE_KEY pAgreementInfo);
using PFN_CARD_DESTROY_DH_AGREEMENT = DWORD(WINAPI*)(PCARD_DATA pCardData, BYTE bSecretAgreementIndex, DWORD dwFlags);

using PFN_CARD_GET_PROPERTY = DWORD(WINAPI*)(PCARD_DATA pCardData, LPCWSTR wszProperty, PBYTE pbData, DWORD cbData,
                                             PDWORD pdwDataLen, DWORD dwFlags);
using PFN_CARD_SET_PROPERTY = DWORD(WINAPI*)(PCARD_DATA pCardData, LPCWSTR wszProperty, PBYTE pbData, DWORD cbDataLen,
                                             DWORD dwFlags);
using PFN_CARD_GET_CONTAINER_PROPERTY = DWORD(WINAPI*)(PCARD_DATA pCardData, BYTE bContainerIndex, LPCWSTR wszProperty,
                                                       PBYTE pbData, DWORD cbData, PDWORD pdwDataLen, DWORD dwFlags);
using PFN_CARD_SET_CONTAINER_PROPERTY = DWORD(WINAPI*)(PCARD_DATA pCardData, BYTE bContainerIndex, LPCWSTR wszProperty,
                                                       PBYTE pbData, DWORD cbDataLen, DWORD dwFlags);
using PFN_CARD_GET_ALGORITHM_PROPERTY = DWORD(WINAPI*)(PCARD_DATA pCardData, LPCWSTR pwszAlgId, LPCWSTR pwszProperty,
                                                       PBYTE pbData, DWORD cbData, PDWORD pdwDataLen, DWORD dwFlags);
using PFN_CARD_GET_KEY_PROPERTY = DWORD(WINAPI*)(PCARD_DATA pCardData, CARD_KEY_HANDLE hKey, LPCWSTR pwszProperty,
                                                 PBYTE pbData, DWORD cbData, PDWORD pdwDataLen, DWORD dwFlags);
using PFN_CARD_SET_KEY_PROPERTY = DWORD(WINAPI*)(PCARD_DATA pCardData, CARD_KEY_HANDLE hKey, LPCWSTR pwszProperty,
                                                 PBYTE pbInput, DWORD cbInput, DWORD dwFlags);

using PFN_MD_IMPORT_SESSION_KEY = DWORD(WINAPI*)(PCARD_DATA pCardData, LPCWSTR pwszBlobType, LPCWSTR pwszAlgId,
                                                 PCARD_KEY_HANDLE phKey, PBYTE pbInput, DWORD cbInput);
using PFN_MD_ENCRYPT_DATA = DWORD(WINAPI*)(PCARD_DATA pCardData, CARD_KEY_HANDLE hKey, LPCWSTR pwszSecureFunction,
                                           PBYTE pbInput, DWORD cbInput, DWORD dwFlags,
                                           PCARD_ENCRYPTED_DATA* ppEncryptedData, PDWORD pcEncryptedData);
using PFN_CARD_IMPORT_SESSION_KEY = DWORD(WINAPI*)(PCARD_DATA pCardData, BYTE bContainerIndex, LPVOID pPaddingInfo,
                                                   LPCWSTR pwszBlobType, LPCWSTR pwszAlgId, PCARD_KEY_HANDLE phKey,
                                                   PBYTE pbInput, DWORD cbInput, DWORD dwFlags);
using PFN_CARD_GET_SHARED_KEY_HANDLE = DWORD(WINAPI*)(PCARD_DATA pCardData, PBYTE pbInput, DWORD cbInput,
                                                      PBYTE* ppbOutput, PDWORD pcbOutput, PCARD_KEY_HANDLE phKey);
using PFN_CARD_DESTROY_KEY = DWORD(WINAPI*)(PCARD_DATA pCardData, CARD_KEY_HANDLE hKey);
using PFN_CARD_PROCESS_ENCRYPTED_DATA = DWORD(WINAPI*)(PCARD_DATA pCardData, CARD_KEY_HANDLE hKey,
                                                       LPCWSTR pwszSecureFunction, PCARD_ENCRYPTED_DATA pEncryptedData,
                                                       DWORD cEncryptedData, PBYTE pbOutput, DWORD cbOutput,
                                                       PDWORD pdwOutputLen, DWORD dwFlags);

// ---- The context ----

inline constexpr DWORD CARD_DATA_VERSION_FOUR = 4;
// Each version only appends to the record before it. A test such as dwVersion >=
// CARD_DATA_VERSION_SIX therefore answers whether a field exists.
inline constexpr DWORD CARD_DATA_VERSION_FIVE = 5;
inline constexpr DWORD CARD_DATA_VERSION_SIX = 6;
inline constexpr DWORD CARD_DATA_VERSION_SEVEN = 7;
// The newest version described here, which is not always the one in use: a caller may come with an
// older and shorter record, so dwVersion decides and not this constant.
inline constexpr DWORD CARD_DATA_CURRENT_VERSION = CARD_DATA_VERSION_SEVEN;

// A caller allocates only as much of the record as its version has: nothing beyond that may be touched.
struct CARD_DATA {
  // Filled by the caller. CardAcquireContext lowers the version to the one that it serves.
  DWORD dwVersion;
  // The answer to reset of the card and, after it, its length; together they let the library
  // recognise the card before it sends anything.
  PBYTE pbAtr;
  DWORD cbAtr;
  LPWSTR pwszCardName;
  // Whatever the library hands over has to come from here, because the caller releases it with
  // pfnCspFree. Memory from new or malloc would reach the wrong heap.
  PFN_CSP_ALLOC pfnCspAlloc;
  PFN_CSP_REALLOC pfnCspReAlloc;
  PFN_CSP_FREE pfnCspFree;
  PFN_CSP_CACHE_ADD_FILE pfnCspCacheAddFile;
  PFN_CSP_CACHE_LOOKUP_FILE pfnCspCacheLookupFile;
  PFN_CSP_CACHE_DELETE_FILE pfnCspCacheDeleteFile;
  // Opaque to the library, which passes it back as the first argument of the three cache
  // callbacks.
  PVOID pvCacheContext;
  // Pads according to the CARD_SIGNING_INFO that it is given. Where a card wants the most
  // significant byte first, the block has to be reversed before it is sent.
  PFN_CSP_PAD_DATA pfnCspPadData;
  // This handle and the next belong to the caller, who opened them. Both are as wide as a pointer
  // on x64, which the offsets below count on.
  SCARDCONTEXT hSCardCtx;
  SCARDHANDLE hScard;

  // Filled by the library, as is all that follows but the two pfnCsp callbacks.
  PVOID pvVendorSpecific;
  // Ends what CardAcquireContext began. State that hangs on pvVendorSpecific has to be released in
  // it, as the record gives the library no later occasion.
  PFN_CARD_DELETE_CONTEXT pfnCardDeleteContext;
  PFN_CARD_QUERY_CAPABILITIES pfnCardQueryCapabilities;
  PFN_CARD_DELETE_CONTAINER pfnCardDeleteContainer;
  PFN_CARD_CREATE_CONTAINER pfnCardCreateContainer;
  PFN_CARD_GET_CONTAINER_INFO pfnCardGetContainerInfo;
  PFN_CARD_AUTHENTICATE_PIN pfnCardAuthenticatePin;
  PFN_CARD_GET_CHALLENGE pfnCardGetChallenge;
  PFN_CARD_AUTHENTICATE_CHALLENGE pfnCardAuthenticateChallenge;
  // Unlike pfnCardChangeAuthenticator, it has no parameter for the attempts that remain, so a
  // caller learns of a failure from the return value alone.
  PFN_CARD_UNBLOCK_PIN pfnCardUnblockPin;
  PFN_CARD_CHANGE_AUTHENTICATOR pfnCardChangeAuthenticator;
  PFN_CARD_DEAUTHENTICATE pfnCardDeauthenticate;
  PFN_CARD_CREATE_DIRECTORY pfnCardCreateDirectory;
  PFN_CARD_DELETE_DIRECTORY pfnCardDeleteDirectory;
  // This slot and the next hold a place of eight bytes each. Without them pfnCardCreateFile would
  // move from 240 to 224, and every later call would go to the wrong function.
  LPVOID pvUnused3;
  LPVOID pvUnused4;
  PFN_CARD_CREATE_FILE pfnCardCreateFile;
  PFN_CARD_READ_FILE pfnCardReadFile;
  PFN_CARD_WRITE_FILE pfnCardWriteFile;
  PFN_CARD_DELETE_FILE pfnCardDeleteFile;
  // Returns the names as one block through pmszFileNames, each ended by a zero and the whole by
  // another, so its length counts and not the first zero.
  PFN_CARD_ENUM_FILES pfnCardEnumFiles;
  PFN_CARD_GET_FILE_INFO pfnCardGetFileInfo;
  PFN_CARD_QUERY_FREE_SPACE pfnCardQueryFreeSpace;
  PFN_CARD_QUERY_KEY_SIZES pfnCardQueryKeySizes;
  PFN_CARD_SIGN_DATA pfnCardSignData;
  PFN_CARD_RSA_DECRYPT pfnCardRSADecrypt;
  // The last slot of version 4: it lies at 320 and ends at 328. The way to derive a key from the
  // agreement comes only with version 5.
  PFN_CARD_CONSTRUCT_DH_AGREEMENT pfnCardConstructDHAgreement;

  // From version 5.
  PFN_CARD_DERIVE_KEY pfnCardDeriveKey;
  // Takes the index that the agreement was given. After this call the index must not be used for a
  // derivation.
  PFN_CARD_DESTROY_DH_AGREEMENT pfnCardDestroyDHAgreement;
  // A callback of the caller amid the library's operations, so filling the operations has to leave
  // it alone. It turns the caller's handle of an agreement into the index that the library knows.
  PFN_CSP_GET_DH_AGREEMENT pfnCspGetDHAgreement;

  // From version 6.
  PFN_CARD_GET_CHALLENGE_EX pfnCardGetChallengeEx;
  // Names the PIN by identifier, where the older operation takes a role as text. A session PIN
  // that it returns is a buffer under the ownership rule above.
  PFN_CARD_AUTHENTICATE_EX pfnCardAuthenticateEx;
  PFN_CARD_CHANGE_AUTHENTICATOR_EX pfnCardChangeAuthenticatorEx;
  // Takes a PIN_SET, although its parameter is called PinId. For the user,
  // CREATE_PIN_SET(ROLE_USER) = 0x02 is right; ROLE_USER itself, being 1, would stand for
  // ROLE_EVERYONE.
  PFN_CARD_DEAUTHENTICATE_EX pfnCardDeauthenticateEx;
  PFN_CARD_GET_CONTAINER_PROPERTY pfnCardGetContainerProperty;
  PFN_CARD_SET_CONTAINER_PROPERTY pfnCardSetContainerProperty;
  // The caller provides the buffer and its size here, and pdwDataLen receives the length, unlike
  // the operations that allocate their result.
  PFN_CARD_GET_PROPERTY pfnCardGetProperty;
  PFN_CARD_SET_PROPERTY pfnCardSetProperty;

  // From version 7.
  PFN_CSP_UNPAD_DATA pfnCspUnpadData;
  PFN_MD_IMPORT_SESSION_KEY pfnMDImportSessionKey;
  // Gives an array of CARD_ENCRYPTED_DATA and the number of its elements, which is not a number of
  // bytes.
  PFN_MD_ENCRYPT_DATA pfnMDEncryptData;
  PFN_CARD_IMPORT_SESSION_KEY pfnCardImportSessionKey;
  PFN_CARD_GET_SHARED_KEY_HANDLE pfnCardGetSharedKeyHandle;
  PFN_CARD_GET_ALGORITHM_PROPERTY pfnCardGetAlgorithmProperty;
  PFN_CARD_GET_KEY_PROPERTY pfnCardGetKeyProperty;
  PFN_CARD_SET_KEY_PROPERTY pfnCardSetKeyProperty;
  // Ends the life of a handle, which is a number as wide as a pointer and which the caller cannot
  // release by freeing memory.
  PFN_CARD_DESTROY_KEY pfnCardDestroyKey;
  // The counterpart of pfnMDEncryptData: it takes the array and its count, with the same name of
  // the secure function.
  PFN_CARD_PROCESS_ENCRYPTED_DATA pfnCardProcessEncryptedData;
  // Adds a PinId as last parameter to those of pfnCardCreateContainer, which has no way to say
  // which PIN guards the new key.
  PFN_CARD_CREATE_CONTAINER_EX pfnCardCreateContainerEx;
};
// Four fields lie before it, at 0, 8, 16 and 24, as each DWORD is padded up to the pointer that
// follows.
static_assert(offsetof(CARD_DATA, pfnCspAlloc) == 32);
static_assert(offsetof(CARD_DATA, hSCardCtx) == 96);
// The first operation comes after the two handles at 96 and 104 and pvVendorSpecific at 112.
static_assert(offsetof(CARD_DATA, pfnCardDeleteContext) == 120);
static_assert(offsetof(CARD_DATA, pfnCardCreateFile) == 240);
// The offset of the first field of a version is also the size of the one before it, so clearing or
// copying a version 4 record must stop at 328 bytes.
static_assert(offsetof(CARD_DATA, pfnCardDeriveKey) == 328, "the size at version 4");
static_assert(offsetof(CARD_DATA, pfnCardGetChallengeEx) == 352, "the size at version 5");
// Version 6 adds eight pointers to version 5: 352 + 8 * 8 = 416.
static_assert(offsetof(CARD_DATA, pfnCspUnpadData) == 416, "the size at version 6");
// Version 7 adds eleven: 416 + 11 * 8 = 504. A caller with an older version has allocated less
// than this, so sizeof(CARD_DATA) is no measure of the record behind its pointer.
static_assert(sizeof(CARD_DATA) == 504, "the size at version 7");

// Binds the record to the card behind hScard and fills in the operations that its version has.
extern "C" DWORD WINAPI CardAcquireContext(PCARD_DATA pCardData, DWORD dwFlags);
