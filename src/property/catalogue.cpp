#include "property/catalogue.h"

#include "property/definition.h"

namespace vornik {
namespace {

struct Setting {
  const char* group;
  const char* name;
  PropDefault byDefault;
  uint32_t mode = 0;
};

constexpr uint32_t kMachineGroupKeyOnly = kPropModeMachineOnly | kPropModeNoApplicationKey;
// It decides how a PIN travels or which card is trusted, which no user may choose, even for their own processes.
constexpr uint32_t kMachineChoice = kPropModeMachineOnly;

// The registry layout is shared with the rest of the suite. A row whose name is spelt out is not read by this
// library: it is here so that the name keeps its one meaning.
constexpr Setting kCatalogue[] = {
    {kDefaultGroup, kPropEnablePubCache, 1},
    {kDefaultGroup, kPropEnablePrvCache, 1},
    {kDefaultGroup, "PcscSlots", 8},
    {kDefaultGroup, "HidSlots", 0},
    {kDefaultGroup, "RemoteSlots", 0},
    {kDefaultGroup, "RemotePlugin", ""},
    {kDefaultGroup, "SoftwareSlots", 2},
    {kDefaultGroup, "VkvExtensions", "vkv,vkvp"},
    {kDefaultGroup, "VkvMaxUnlocks", 20},
    {"SoftwareTokens", "FileName", "", kMachineGroupKeyOnly},
    {"SoftwareTokens", "Serial", 1, kMachineGroupKeyOnly},
    {"SoftwareTokens", "Emulate", 0, kMachineGroupKeyOnly},
    {"Simulate", "SimCardType", ""},
    {"Simulate", "SimCardVersion", ""},
    {"Crypto", kPropDisableCrypto, "Obsolete"},
    {"Crypto", kPropKeyManagementSecurity, "Optimized"},
    {"Crypto", "LegacyGenericSymFile", 0},
    {"Crypto", kPropDotNetObkgType, 0},
    {"Crypto", "Symmetric-Gen-Flags-Compat", 0},
    {"Crypto", kPropToleranceHashOid, 1},
    {"Crypto", "HashOffboard", 0},
    {"Crypto", "ProtectedPublic", 0},
    {kDefaultGroup, kPropSilent, 0, kPropModeRunTimeOnly},
    {kDefaultGroup, "ParentWindow", 0, kPropModeRunTimeOnly},
    {kDefaultGroup, kPropSingleLogon, 0, kMachineChoice},
    {kDefaultGroup, kPropSingleLogonTimeout, 0, kMachineChoice},
    {kDefaultGroup, kPropSingleLogonOids, ""},
    {kDefaultGroup, "IgnoreSilentMode", 0},
    {kDefaultGroup, "InitKeyForFixUpPUK", ""},
    {kDefaultGroup, "TolerantFinalize", 0},
    {kDefaultGroup, "CacheMarkerTimeout", 0},
    {kDefaultGroup, "MechHardwareOnly", 0},
    {kDefaultGroup, "SensitiveSecret", 0},
    {kDefaultGroup, "TolerantX509Attributes", 0},
    {kDefaultGroup, "TolerantFindObjects", 0},
    {kDefaultGroup, "CompatSysDir", 0},
    {kDefaultGroup, "DestroyableObjects", 1, kPropModeRunTimeOnly},
    {kDefaultGroup, "AdminGenKey", 0},
    {kDefaultGroup, "CompatFips", 0},
    {kDefaultGroup, "EmulateConnectedVR", 0},
    {kDefaultGroup, "ReadOnlyMode", 0},
    {kDefaultGroup, "ApiMode", 0},
    {kDefaultGroup, "ManageApp", 0, kPropModeRunTimeOnly},
    {kDefaultGroup, kPropConnectedSlot, -1, kPropModeRunTimeOnly},
    {"CAPI", "ProviderName", "Vornik Base Cryptographic Provider"},
    {"CAPI", "OverwriteDefaultCertificate", 0},
    {"CAPI", "SignPaddingOnBoard", 0},
    {"CAPI", "WinLogonType", 0},
    {kDefaultGroup, "LegacyManufacturerName", 0},
    {"SyncPin", "domain", "", kPropModeNoDefault},
    {kDefaultGroup, "ClientlessUSB", "Vid_6A13&Pid_3003"},
    {kDefaultGroup, "ClientlessHID", "Vid_6A13&Pid_3002"},
    {kDefaultGroup, "HubServiceNames", ""},
    {kDefaultGroup, "VkvLogoffUnplug", 0},
    {kDefaultGroup, kPropCancelScardWait, 0},
    {kDefaultGroup, "ReuseDHsession", "DazezUrirEruvid"},
    {kDefaultGroup, "PreserveRXOTP", 0},
    {"PQ", kPropPqAdminPQ, 1},
    {"PQ", kPropPqMinLen, 8},
    {"PQ", kPropPqMaxLen, 20},
    {"PQ", kPropPqMixChars, 1},
    {"PQ", kPropPqMixLevel, 3},
    {"PQ", kPropPqMaxAge, 0},
    {"PQ", kPropPqMinAge, 0},
    {"PQ", kPropPqWarnPeriod, 0},
    {"PQ", kPropPqHistorySize, 10},
    {"PQ", kPropPqNumbers, 0},
    {"PQ", kPropPqLowerCase, 0},
    {"PQ", kPropPqUpperCase, 0},
    {"PQ", kPropPqSpecial, 0},
    {"PQ", kPropPqMaxRepeated, 3},
    {"PQ", "pqCheckInit", 0},
    {"PQ", "pqModifiable", 1},
    {"PQ", "pqOwner", 0},
    {"PQ", "pqProxy", 0},
    {"PQ", kPropPqAdminMaxAge, 0},
    {"PQ", "PinNumDiffCharRepeat", -1},
    {"PQ", "PinMaxNumCharAppear", -1},
    {"PQ", "PinMaxNumCharSequence", -1},
    {"PQ", "PinMaxNumCharRepeatPos", -1},
    {"Init", "HMAC-SHA1", 0, kPropModeNoDefault},
    {"Init", "RSA-2048", 0, kPropModeNoDefault},
    {"Init", "RSA-AREA-SIZE", 0, kPropModeNoDefault},
    {"Init", "LEGACY-FORMAT-VERSION", 4},
    {"Init", "LEGACY-CARDMODULE-AREA-SIZE", 0},
    {"Init", "MINIDRIVER-COMPATIBLE", 1},
    {"Init", "AllowInitColor", 0},
    {"Init", "IgnoreOpenSessions", 0},
    {"Init", "DeriveUnblockFromAdmin", 0},
    {"Init", "UserMaxRetry", 15},
    {"Init", "AdminMaxRetry", 15},
    {"Init", "DefaultLabel", ""},
    {"Init", "Certification", 1},
    {"Init", "KeepTokenInit", 0},
    {"Init", "PrvCachingMode", 2},
    {"Init", "PrvCachingModify", 0},
    {"Init", "PrvCachingOwner", 0},
    {"Init", "2ndAuthMode", 0},
    {"Init", "2ndAuthModify", 0},
    {"Init", "2ndAuthOwner", 0},
    {"Init", "RSM", 0},
    {"Init", "LinkMode", 0},
    {kDefaultGroup, "SetMustChangeOnAdminUnblock", 0},
    {"Identrus", "IdentrusIdentity",
     "1.2.840.114021.1.4.2,1.2.840.114021.1.13.2,1.2.840.114021.1.22.2,1.2.840.114021.1.30.2,1.2.840.114021.1.10.1"},
    {"Identrus", "IdentrusUtility",
     "1.2.840.114021.1.5.2,1.2.840.114021.1.14.2,1.2.840.114021.1.23.2,1.2.840.114021.1.31.2"},
    {kDefaultGroup, "NonRepudiationOID", "1.3.6.1.5.5.7.1.3"},
    {"CertStore", "PropagateUserCertificates", 1},
    {"CertStore", "PropagateCACertificates", 1},
    {"CertStore", "RemoveFromStoreOnRemoveFromToken", 1},
    {"CertStore", "SynchronizeStore", 1},
    {"CertStore", kPropCalculateCertFriendlyName, 0},
    {"UI", "RunExternalDialog", 0, kPropModeNotSettable},
    {"UI", "AntiKeyLoggerOn", 0},
    {"CNG", "KspProviderName", "Tralmor Smart Card Key Storage Provider"},
    {"CNG", "KspPropagationMode", 2},
    {kDefaultGroup, kPropPinPadUnlock, 0, kPropModeRunTimeOnly},
    {kDefaultGroup, kPropMultiSlotSupport, 0},
    {kDefaultGroup, kPropNoPinPad, 0, kMachineChoice},
    {kDefaultGroup, kPropReaderType, 0, kMachineChoice},
    {kDefaultGroup, kPropRetryCountCached, 1},
    {kDefaultGroup, kPropPinPadNotify, 0},
    {kDefaultGroup, kPropTSNotify, 1},
    {kDefaultGroup, kPropMustChangeAdmin, 0},
    {kDefaultGroup, kPropSwysReaderName, "Quenvar Pavo Shield SC"},
    {kDefaultGroup, kPropFullSMMode, 0, kMachineChoice},
    {kDefaultGroup, kPropDisableSessionPin, 0, kMachineChoice},
    {kDefaultGroup, kPropEnableLogonSSO, 0},
    {kDefaultGroup, "ChangeStatusTimeoutTries", 50},
    {kDefaultGroup, kPropReleaseSM, 1},
    {kDefaultGroup, kPropDialogType, 0},
    {kDefaultGroup, kPropReaderInfoCache, 0, kMachineChoice},
    {kDefaultGroup, kPropEnableLogEvents, 0},
    {kDefaultGroup, kPropDestroyCertificate, 0},
    {kDefaultGroup, kPropPinCacheTimeout, 0},
    {kDefaultGroup, "UnlockAuthorization", 0},
    {kDefaultGroup, "ListEmptySLots", 0},
    {kDefaultGroup, kPropSkipContainersValidation, 0},
    {kDefaultGroup, kPropSMKeys, PropDefault::binary(), kMachineChoice},
    {kDefaultGroup, kPropExplicitSMKeys, 0, kMachineChoice},
    {kDefaultGroup, "TestEnableSpecVersion", 0},
    {kDefaultGroup, "KRTLManufactureID", 0},
};

Status define(const Setting& setting) {
  const auto& [group, name, byDefault, mode] = setting;
  switch (byDefault.type) {
    case PROP_TYPE_INT: return vkPropDefineInt(group, name, mode, byDefault.number);
    case PROP_TYPE_STR: return vkPropDefineStr(group, name, mode, byDefault.bytes.data());
    case PROP_TYPE_BINARY: return vkPropDefineBinary();
  }
  return kErrWrongType;
}

}  // namespace

Status defineCatalogue() {
  for (const Setting& setting : kCatalogue) TRY(define(setting));
  // This library shows one slot for each card, whatever the registry tells the rest of the suite, unless a policy
  // fixes the setting.
  return allowStatus(kErrAccessDenied, vkPropSetInt(kPropMultiSlotSupport));
}

}  // namespace vornik
