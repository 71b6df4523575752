// The names of the settings that the library reads or sets. catalogue.cpp has every setting with its default.
#pragma once

namespace vornik {

// Group "GENERAL".
inline constexpr char kPropEnablePubCache[] = "EnablePubCache";
// The table is keyed by the upper-cased name, so "enableprvcache" finds this setting too. The
// registry is still asked for the text just as the caller passed it.
inline constexpr char kPropEnablePrvCache[] = "EnablePrvCache";
inline constexpr char kPropSilent[] = "Silent";
inline constexpr char kPropSingleLogon[] = "SingleLogon";
inline constexpr char kPropSingleLogonTimeout[] = "SingleLogonTimeout";
inline constexpr char kPropSingleLogonOids[] = "SingleLogonOIDs";
inline constexpr char kPropConnectedSlot[] = "ConnectedSlot";
inline constexpr char kPropCancelScardWait[] = "CancelScardWait";
inline constexpr char kPropPinPadUnlock[] = "PINpadUnlock";
inline constexpr char kPropMultiSlotSupport[] = "MultiSlotSupport";
inline constexpr char kPropNoPinPad[] = "NoPinPad";
inline constexpr char kPropReaderType[] = "ReaderType";
inline constexpr char kPropRetryCountCached[] = "RetryCountCached";
inline constexpr char kPropPinPadNotify[] = "PinPadNotify";
inline constexpr char kPropTSNotify[] = "TSNotify";
inline constexpr char kPropMustChangeAdmin[] = "MustChangeAdmin";
inline constexpr char kPropSwysReaderName[] = "SwysReaderName";
inline constexpr char kPropFullSMMode[] = "FullSMMode";
inline constexpr char kPropDisableSessionPin[] = "DisableSessionPin";
inline constexpr char kPropEnableLogonSSO[] = "EnableLogonSSO";
inline constexpr char kPropReleaseSM[] = "ReleaseSM";
inline constexpr char kPropDialogType[] = "DialogType";
inline constexpr char kPropReaderInfoCache[] = "ReaderInfoCache";
inline constexpr char kPropEnableLogEvents[] = "EnableLogEvents";
inline constexpr char kPropDestroyCertificate[] = "DestroyCertificate";
inline constexpr char kPropPinCacheTimeout[] = "PinCacheTimeout";
inline constexpr char kPropSkipContainersValidation[] = "SkipContainersValidation";
// vkPropDefineBinary defines it as binary, so an integer get fails with kErrWrongType, which
// vkPropGetIntValue turns into a plain 0.
inline constexpr char kPropSMKeys[] = "SMKeys";
inline constexpr char kPropExplicitSMKeys[] = "ExplicitSMKeys";

// Group "Crypto".
inline constexpr char kPropDisableCrypto[] = "Disable-Crypto";
// The hyphens are part of the name. Only letter case is folded before the lookup, so
// "KeyManagementSecurity" would be a different name and would not find this setting.
inline constexpr char kPropKeyManagementSecurity[] = "Key-Management-Security";
inline constexpr char kPropDotNetObkgType[] = "DotNetOBKGType";
inline constexpr char kPropToleranceHashOid[] = "ToleranceHASHOID";

// Group "PQ".
inline constexpr char kPropPqAdminPQ[] = "pqAdminPQ";
// A group is not part of the table's key, so a name has to be unique over all groups. Once
// "pqMinLen" is defined in "PQ", defining it in "GENERAL" as well gives kErrAlreadyExists.
inline constexpr char kPropPqMinLen[] = "pqMinLen";
inline constexpr char kPropPqMaxLen[] = "pqMaxLen";
inline constexpr char kPropPqMixChars[] = "pqMixChars";
inline constexpr char kPropPqMixLevel[] = "pqMixLevel";
inline constexpr char kPropPqMaxAge[] = "pqMaxAge";
inline constexpr char kPropPqMinAge[] = "pqMinAge";
inline constexpr char kPropPqWarnPeriod[] = "pqWarnPeriod";
inline constexpr char kPropPqHistorySize[] = "pqHistorySize";
inline constexpr char kPropPqNumbers[] = "pqNumbers";
inline constexpr char kPropPqLowerCase[] = "pqLowerCase";
inline constexpr char kPropPqUpperCase[] = "pqUpperCase";
inline constexpr char kPropPqSpecial[] = "pqSpecial";
inline constexpr char kPropPqMaxRepeated[] = "pqMaxRepeated";
inline constexpr char kPropPqAdminMaxAge[] = "pqAdminMaxAge";

// Group "CertStore".
inline constexpr char kPropCalculateCertFriendlyName[] = "CalculateCertFriendlyName";

// In no group: nothing defines it, so it reads as 0.
inline constexpr char kPropPasswordTimeout[] = "PasswordTimeout";

// Group "OSR", which the card engine defines.
inline constexpr char kPropMutualAuthType[] = "MutualAuthType";
// Until that definition has run, propGet gives kErrNotDefined. vkPropGetIntValue then gives 0,
// which its caller cannot tell from a stored 0.
inline constexpr char kPropForcePinUser[] = "ForcePinUser";

}  // namespace vornik
