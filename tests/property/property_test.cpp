#include "property/property.h"

#include <gmock/gmock.h>

#include "property/credentials.h"
#include "sim/common/bytes.h"
#include "sim/credentials.h"
#include "tests/property/platform_layer.h"
#include "tests/support/module_heap.h"
#include "tests/support/trace_decoder.h"
#include "tests/support/windows_calls.h"

namespace vornik {
namespace {

using sim::Bytes;
using support::PlatformLayer;

const std::string kPlain = R"(SOFTWARE\Tralmor\Authentication\ZQV\)";
const std::string kLegacy = R"(SOFTWARE\Hestrow\Vornik\Middleware\)";
const std::string kPolicy = R"(SOFTWARE\Policies\Tralmor\Authentication\ZQV\)";
const std::string kLegacyPolicy = R"(SOFTWARE\Policies\Hestrow\Vornik\Middleware\)";
const std::string kApplication = R"(\platform_test.exe)";

class Settings : public testing::Test {
 protected:
  static std::string text(const char* name) {
    PropString value;
    EXPECT_EQ(vkPropGetStr(name, value), kOk);
    return value.c_str();
  }

  PlatformLayer platform;
};

TEST_F(Settings, EachPlaceOverridesThoseBehindIt) {
  const struct {
    HKEY hive;
    const std::string& current;
    const std::string& legacy;
  } weakestFirst[] = {{HKEY_LOCAL_MACHINE, kPlain, kLegacy},
                      {HKEY_CURRENT_USER, kPlain, kLegacy},
                      {HKEY_CURRENT_USER, kPolicy, kLegacyPolicy},
                      {HKEY_LOCAL_MACHINE, kPolicy, kLegacyPolicy}};
  EXPECT_EQ(vkPropGetIntValue(kPropPqMinLen), 8);
  int value = 100;
  for (const auto& [hive, current, legacy] : weakestFirst) {
    for (const std::string& path :
         {legacy + "PQ", current + "PQ", legacy + "PQ" + kApplication, current + "PQ" + kApplication}) {
      platform.setValue(hive, path, "pqMinLen", ++value);
      EXPECT_EQ(vkPropGetIntValue("PQMINLEN"), value) << path;
    }
  }
}

TEST_F(Settings, RunTimeValuesComeBeforeTheRegistry) {
  platform.set("General", "MultiSlotSupport", 1);
  EXPECT_EQ(vkPropGetIntValue(kPropMultiSlotSupport), 0);

  platform.set("General", "ReleaseSM", 5);
  ASSERT_EQ(vkPropSetThreadInt(kPropReleaseSM, 7), kOk);
  PlatformLayer::onThread([] {
    EXPECT_EQ(vkPropGetIntValue(kPropReleaseSM), 5);
    EXPECT_EQ(vkPropSetInt(kPropReleaseSM), kOk);
    EXPECT_EQ(vkPropGetIntValue(kPropReleaseSM), 0);
  });
  EXPECT_EQ(vkPropGetIntValue(kPropReleaseSM), 7);
}

TEST_F(Settings, APolicyCannotBeOverridden) {
  platform.setValue(HKEY_CURRENT_USER, kLegacyPolicy + "General", "ReleaseSM", 5);
  EXPECT_EQ(vkPropSetThreadInt(kPropReleaseSM, 0), kErrAccessDenied);
  EXPECT_EQ(vkPropGetIntValue(kPropReleaseSM), 5);

  platform.setValue(HKEY_LOCAL_MACHINE, kPolicy + "General", "Silent", 5);
  EXPECT_EQ(vkPropGetIntValue(kPropSilent), 0) << "it is a run-time setting";
  EXPECT_EQ(vkPropSetThreadInt(kPropSilent, 1), kOk);
}

// The registry's calls that `work` makes on this thread.
struct RegistryCalls {
  long long openings;
  long long reads;
};

template <class Work>
RegistryCalls registryCallsOf(Work work) {
  const support::WindowsCalls calls(support::thisProgram());
  work();
  return {calls.count(support::CallKind::kKeyOpening), calls.count(support::CallKind::kValueRead)};
}

TEST_F(Settings, AnEntryCallAsksTheRegistryOnceForEachKeyAndSetting) {
  platform.set("PQ", "pqMinLen", 12);
  const auto bothLengths = [] {
    EXPECT_EQ(vkPropGetIntValue(kPropPqMinLen), 12);
    EXPECT_EQ(vkPropGetIntValue(kPropPqMaxLen), 20);
  };
  const RegistryCalls outside = registryCallsOf(bothLengths);
  ASSERT_GT(outside.openings, 0);
  EXPECT_EQ(registryCallsOf(bothLengths).openings, outside.openings) << "outside a call nothing is kept";
  {
    const PropCallScope call;
    const RegistryCalls first = registryCallsOf(bothLengths);
    EXPECT_LT(first.openings, outside.openings) << "the second setting of a group opens no key again";
    {
      const PropCallScope nested;
      EXPECT_EQ(registryCallsOf(bothLengths).openings + registryCallsOf(bothLengths).reads, 0);
    }
    EXPECT_EQ(registryCallsOf(bothLengths).openings, 0) << "a nested scope keeps the call's memo";

    platform.set("PQ", "pqMaxLen", 25);
    EXPECT_EQ(vkPropGetIntValue(kPropPqMaxLen), 20) << "one call sees one state of the registry";
    PlatformLayer::onThread([] { EXPECT_EQ(vkPropGetIntValue(kPropPqMaxLen), 25) << "another thread has its own"; });
    ASSERT_EQ(vkPropSetThreadInt(kPropPqMaxLen, 30), kOk);
    EXPECT_EQ(vkPropGetIntValue(kPropPqMaxLen), 30) << "an override holds at once";
    EXPECT_EQ(vkPropGetIntValue(kPropReleaseSM), 1);
    ASSERT_EQ(vkPropSetInt(kPropReleaseSM), kOk);
    EXPECT_EQ(vkPropGetIntValue(kPropReleaseSM), 0) << "so does a process value";

    int32_t number = 0;
    EXPECT_EQ(vkPropGetInt("RSA-2048", number), kErrNotFound);
    EXPECT_EQ(vkPropGetInt("RSA-2048", number), kErrNotFound) << "a missing value stays missing, with no default";
  }
  platform.set("PQ", "pqMinLen", 13);
  EXPECT_EQ(vkPropGetIntValue(kPropPqMinLen), 13) << "the next call reads the registry anew";
}

TEST_F(Settings, ModesAndTypesAreEnforced) {
  int32_t number = 77;
  PropString string;
  ASSERT_EQ(vkPropDefineInt(nullptr, "Off", kPropModeDisabled, 1), kOk);
  EXPECT_EQ(vkPropGetInt("Off", number), kErrInvalidArgument);
  EXPECT_EQ(vkPropGetInt("Unheard", number), kErrNotDefined);
  EXPECT_EQ(vkPropGetInt("RSA-2048", number), kErrNotFound);
  EXPECT_EQ(vkPropGetInt(kPropDisableCrypto, number), kErrWrongType);
  EXPECT_EQ(number, 77);
  EXPECT_EQ(vkPropGetStr(kPropSilent, string), kErrWrongType);
  EXPECT_EQ(vkPropSetThreadInt(kPropDisableCrypto, 1), kErrWrongType);
  EXPECT_EQ(vkPropSetThreadInt("RunExternalDialog", 1), kErrWrongState);

  EXPECT_EQ(vkPropDefineInt("pq", "PQminlen", 0, 8), kOk);
  EXPECT_EQ(vkPropDefineInt("PQ", "pqMinLen", 0, 9), kErrAlreadyExists);
  EXPECT_EQ(vkPropDefineInt("PQ", "New", 64, 0), kErrInvalidArgument);
}

TEST_F(Settings, AMachineSettingIgnoresUsersAndPolicies) {
  ASSERT_EQ(vkPropDefineInt("OSR", kPropMutualAuthType, kPropModeMachineOnly, 0), kOk);
  platform.setValue(HKEY_CURRENT_USER, kPlain + "OSR", "MutualAuthType", 1);
  platform.setValue(HKEY_LOCAL_MACHINE, kPolicy + "OSR", "MutualAuthType", 1);
  EXPECT_EQ(vkPropCheckNoDefault(), kErrNotFound);
  platform.set("OSR" + kApplication, "MutualAuthType", 2);
  EXPECT_EQ(vkPropCheckNoDefault(), kOk);
  EXPECT_EQ(vkPropGetIntValue(kPropMutualAuthType), 2);
}

// Each decides how a PIN travels or which card is trusted, so a user may not choose it even for their own processes.
TEST_F(Settings, ThoseThatDecideHowAPinTravelsAreTheMachinesAlone) {
  const std::string userPlaces[] = {kPlain + "General", kPlain + "General" + kApplication, kLegacy + "General",
                                    kPolicy + "General", kLegacyPolicy + "General"};
  for (const char* name : {kPropReaderType, kPropNoPinPad, kPropReaderInfoCache, kPropSingleLogon,
                           kPropSingleLogonTimeout, kPropDisableSessionPin, kPropFullSMMode, kPropExplicitSMKeys}) {
    for (const std::string& path : userPlaces) platform.setValue(HKEY_CURRENT_USER, path, name, 2);
    EXPECT_EQ(vkPropGetIntValue(name), 0) << name;
    platform.set("General", name, 2);
    EXPECT_EQ(vkPropGetIntValue(name), 2) << name;
  }
}

TEST_F(Settings, AValueThatCannotBeUsedIsPassedOver) {
  platform.set("PQ", "pqMaxLen", 30);
  for (const support::RegistryValue& bad : {support::RegistryValue("1"), {"a long text"}, {Bytes{1, 0, 0, 0}}}) {
    platform.setValue(HKEY_CURRENT_USER, kPlain + "PQ", "pqMaxLen", bad);
    EXPECT_EQ(vkPropGetIntValue(kPropPqMaxLen), 30);
  }

  const std::pair<support::RegistryValue, std::string> texts[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"", ""},
      {sim::fromHex("61 00 62 00 63"), "ab"},
      {sim::fromHex("61 00 00 00 62 00"), "a"},
      {std::string(511, 'x'), std::string(511, 'x')},
      {std::string(510, 'x') + "\xC3\xA9", "Obsolete"},
      {1, "Obsolete"},
  };
  for (const auto& [stored, expected] : texts) {
    platform.set("Crypto", "Disable-Crypto", stored);
    EXPECT_EQ(text(kPropDisableCrypto), expected);
  }
}

TEST_F(Settings, ALackOfMemoryDoesNotPassForAMissingValue) {
  platform.set("General", "SMKeys", Bytes{1, 2, 3});
  Buffer keys;
  ASSERT_EQ(vkPropGetBinary(keys), kOk);
  EXPECT_TRUE(equalBytes(keys, Bytes{1, 2, 3}));

  const support::ModuleHeap heap(support::thisProgram());
  heap.failAt(1);
  EXPECT_EQ(vkPropGetBinary(keys), kErrNoMemory);
}

TEST(SettingsAtAttach, APolicyThatRefusesTheSingleSlotDoesNotFailTheAttach) {
  const PlatformLayer platform(
      [](const auto& sandbox) { sandbox.setValue(HKEY_LOCAL_MACHINE, kPolicy + "General", "MultiSlotSupport", 1); });
  EXPECT_EQ(moduleAttachStatus(), kOk);
  EXPECT_EQ(vkPropGetIntValue(kPropMultiSlotSupport), 1);
}

TEST(Credentials, ComeFromTheMachineKeyAloneAndStayOutOfTheTrace) {
  std::optional<sim::RsaKey> key;
  const PlatformLayer platform([&](const auto& sandbox) { key = support::switchTracingOn(sandbox); });
  const Bytes secret(24, 0x5C);
  Buffer value;
  platform.setValue(HKEY_CURRENT_USER, kPlain + "Credentials", "SharedKey", secret);
  platform.setValue(HKEY_LOCAL_MACHINE, kPolicy + "Credentials", "SharedKey", secret);
  platform.setValue(HKEY_LOCAL_MACHINE, kLegacy + "Credentials", "SharedKey", secret);
  platform.setValue(HKEY_LOCAL_MACHINE, kLegacyPolicy + "Credentials", "SharedKey", secret);
  platform.set("Credentials" + kApplication, "SharedKey", secret);
  EXPECT_EQ(readCredential(kCredentialSharedKey, 24, value), kErrNotFound);
  // Nor does a credential with a factory value take one from there.
  platform.setValue(HKEY_LOCAL_MACHINE, kLegacy + "Credentials", "DefaultPuk", Bytes{'1', '2'});
  Buffer factoryValue;
  ASSERT_EQ(readCredential(kCredentialDefaultPuk, kAnyCredentialSize, factoryValue), kOk);
  EXPECT_TRUE(equalBytes(factoryValue, sim::bytesOf(sim::kFactoryPuk)));

  platform.set("Credentials", "SharedKey", secret);
  EXPECT_EQ(readCredential(kCredentialSharedKey, 16, value), kErrInvalidData);
  EXPECT_TRUE(value.empty());
  ASSERT_EQ(readCredential(kCredentialSharedKey, 24, value), kOk);
  EXPECT_TRUE(equalBytes(value, secret));

  const support::TraceLog log = support::readTraces(platform, &*key);
  EXPECT_TRUE(log.has(R"(The setting Credentials\SharedKey is missing)"));
  EXPECT_TRUE(log.has(R"(The setting Credentials\SharedKey is malformed)"));
  for (const auto& record : log.records) {
    for (const auto& param : record.params) EXPECT_TRUE(param.data != secret && param.text() != sim::kFactoryPuk);
  }
}

TEST(Credentials, TheFactoryValuesHoldUntilTheyAreReplaced) {
  const PlatformLayer platform;
  Buffer value;
  ASSERT_EQ(readCredential(kCredentialDefaultAdminKey, 24, value), kOk);
  EXPECT_TRUE(equalBytes(value, sim::factoryAdminKey()));
  ASSERT_EQ(readCredential(kCredentialDefaultPuk, kAnyCredentialSize, value), kOk);
  EXPECT_EQ(asText(value), sim::kFactoryPuk);

  platform.set("Credentials", "DefaultPuk", "stored as text");
  EXPECT_EQ(readCredential(kCredentialDefaultPuk, kAnyCredentialSize, value), kErrInvalidData);
}

}  // namespace
}  // namespace vornik
