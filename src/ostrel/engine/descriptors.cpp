/*
 * Builds the two tables of functions through which a card is driven, one for MD and one for .NET
 * cards. Both start from sharedOperations and then add what differs: the class, the card table,
 * the ATR match, start and end, and the queries about memory, model, keys and objects. All of this
 * happens at compile time, so the tables are constants before any code runs. The settings are
 * defined apart from that, by a call at run time.
 */
#include "ostrel/engine/descriptors.h"

#include "ostrel/engine/atr.h"
#include "ostrel/engine/card_id.h"
#include "ostrel/engine/card_memory.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/engine/lifecycle.h"
#include "ostrel/files/marker.h"
#include "ostrel/keys/key_sizes.h"
#include "ostrel/net/net_engine.h"
#include "ostrel/objects/enumeration.h"
#include "ostrel/objects/formats.h"
#include "ostrel/objects/key_operations.h"
#include "ostrel/objects/object_handlers.h"
#include "ostrel/objects/token_handlers.h"
#include "ostrel/roles/activation.h"
#include "ostrel/roles/change_handlers.h"
#include "ostrel/roles/login_handlers.h"
#include "ostrel/roles/operation_roles.h"
#include "ostrel/roles/pin_evaluation.h"
#include "ostrel/roles/pin_unblock.h"
#include "ostrel/table/tables.h"
#include "property/property.h"

namespace vornik {
namespace {

constexpr char kSettingsGroup[] = "OSR";

constexpr uint32_t kEngineVersion = 1;
constexpr uint32_t kClassVersion = 0x30262;

constexpr CARD_TOKEN_CLASS kMdClass{kTokenKindMd, kClassVersion, osr_fs_getCfgBlock};
// Null where the MD class has the function that reads the configuration block, so a caller must
// check before the call.
constexpr CARD_TOKEN_CLASS kNetClass{kTokenKindNet, kClassVersion, nullptr};

// What both kinds of card do through the same functions. An operation that neither this nor the
// builder for one kind sets stays as the empty engine has it.
consteval OSR_ENGINE sharedOperations() {
  OSR_ENGINE engine{};
  engine.version = kEngineVersion;
  // Neither of these two holds anything: they leave a trace and answer kOk. The hook below does
  // the same without the trace.
  engine.lock = osr_Lock;
  engine.unlock = osr_Unlock;
  engine.acquireContextHook = [](TOKEN_CONTEXT&) { return kOk; };

  engine.getSN = osr_getSN;
  engine.setMarker = osr_setMarker;
  engine.getTokenFlag = osr_getTokenFlag;
  engine.getHwVersion = osr_cardGetTokenHW;
  engine.getFwVersion = osr_cardGetTokenFW;
  engine.getManufacturer = osr_getManufacturer;
  engine.getTokenInfo = osr_getTokenInfoFlags;

  engine.checkLoginState = osr_checkLoginState;
  engine.getLoginStateRole = osr_getLoginStateRole;
  engine.loginUser = osr_loginUser;
  engine.loginSo = osr_loginSo;
  engine.loginSoKey = osr_loginSoKey;
  engine.loginRole = osr_loginRole;
  engine.logout = osr_logout;
  engine.ensureUserLogin = osr_ensureUserLogin;
  engine.ensureSoLogin = osr_ensureSoLogin;
  engine.getOperationLoginRole = osr_getOperationLoginRole;

  engine.initPin = osr_initPin;
  engine.initPinRole = osr_initPinRole;
  engine.setUserPin = osr_setUserPin;
  engine.setRolePin = osr_setRolePin;
  engine.setSoPin = osr_setSoPin;
  engine.setSoKey = osr_setSoKey;
  engine.setMustChangePassword = osr_setMustChangePassword;
  engine.unlockGetChallenge = osr_unlockGetChallenge;
  engine.unlockComplete = osr_unlockComplete;
  engine.checkPinHistory = [](TOKEN_CONTEXT&, ByteView, uint32_t) { return kOk; };  // the cards keep it themselves
  engine.evaluatePinRole = osr_evaluatePinRole;

  // Objects are read through the same functions for both kinds, but searched for differently, so
  // findObjects is set by each builder.
  engine.readObject = osr_formatReadObject;
  engine.getObjectSize = osr_formatGetObjectSize;
  engine.createObject = osr_createObject;
  engine.writeObject = osr_writeObject;
  engine.destroyObject = osr_destroyObject;

  // Only the RSA pair is shared; mdEngine adds the one for ECC.
  engine.genKeyPair = osr_genKeyPairRsa;
  engine.signFinal = osr_signFinal;
  engine.cryptFinal = osr_cryptFinal;
  return engine;
}

consteval OSR_ENGINE mdEngine() {
  OSR_ENGINE engine = sharedOperations();
  engine.cardTokenClass = &kMdClass;
  engine.cardmdEngine = &osrMdTable;
  engine.atrMatch = osr_atrMatch;
  // osr_Init leaves the state of a configured card alone if its applet was not disturbed.
  // Otherwise it resets the state, but does not load the configuration itself.
  engine.init = osr_Init;
  engine.final = osr_Final;
  engine.getMarker = osr_getMarker;
  engine.getTotalMemory = osr_getTotalMemory;
  engine.getFreeMemory = osr_getFreeMemory;
  engine.getModel = osr_getModelFamilyName;
  engine.getKeyInfo = osr_getKeyInfo;
  engine.getRandom = osr_getRandom;
  engine.findObjects = osr_findObjects;

  // What .NET cards lack.
  engine.postInit = osr_postInit;
  engine.rsa2ndAuthLogin = osr_Rsa2ndAuthLogin;
  engine.rsa2ndAuthLogout = osr_Rsa2ndAuthLogout;
  engine.repairLinkRole = osr_repairLinkRole;
  engine.activateApplet = osr_activateApplet;
  engine.genEccKeyPair = osr_genKeyPairEcc;
  engine.execECDH = osr_execECDH;
  return engine;
}

// Sets no postInit, second RSA login, link repair, activation or ECC operation. A caller that
// serves both kinds has to look whether such a member is there before it calls it.
consteval OSR_ENGINE netEngine() {
  OSR_ENGINE engine = sharedOperations();
  engine.cardTokenClass = &kNetClass;
  engine.cardmdEngine = &osrNetTable;
  engine.atrMatch = osrnet_atrMatch;
  engine.init = osrnet_init;
  engine.final = osrnet_final;
  engine.getMarker = osrnet_getMarker;
  engine.getTotalMemory = osrnet_getTotalMemory;
  engine.getFreeMemory = osrnet_getAvailableMemory;
  engine.getModel = osrnet_getModelName;
  engine.getKeyInfo = osrnet_getKeyInfo;
  engine.getRandom = osrnet_getRandom;
  engine.findObjects = osr_formatFindObjects;
  return engine;
}

}  // namespace

// constinit makes the compiler refuse a table that would need code at start-up, so other static
// objects can use these two while they are being built.
constinit const OSR_ENGINE osrMdEngine = mdEngine();
constinit const OSR_ENGINE osrNetEngine = netEngine();

Status osr_defineProperties() {
  // If this definition fails, its status is returned and the second setting is not defined.
  TRY(vkPropDefineInt(kSettingsGroup, kPropMutualAuthType, kPropModeMachineOnly, 0));
  return vkPropDefineInt(kSettingsGroup, kPropForcePinUser, kPropModeMachineOnly, 0);
}

}  // namespace vornik
