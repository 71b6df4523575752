// With single logon on, the client service keeps the user's PIN for other processes.
#include "tests/scenarios/pins/pin_scenario.h"
#include "tests/support/certificates.h"
#include "tests/support/child_process.h"
#include "tests/support/elevation.h"
#include "tests/support/keys.h"

namespace support {
namespace {

ImportReplacement dropElevation() { return {sim::library(), "GetTokenInformation", ordinaryUsersToken}; }

void readAsElevatedUser(Guest& guest) { guest.output = guest.provider.readFile(kSecretFile).value; }

void readAsOrdinaryUser(Guest& guest) {
  const ImportReplacement ordinary = dropElevation();
  readAsElevatedUser(guest);
}

void askAsOrdinaryUser(Guest& guest) {
  const ImportReplacement ordinary = dropElevation();
  guest.output = {IS_PIN_SET(*guest.provider.authenticatedRoles(), ROLE_USER)};
}

class SingleLogon : public PinModelScenario {
 protected:
  SingleLogon() : service(startService()) { sandbox.set("General", "SingleLogon", 1); }

  void SetUp() override {
    ordinary_.emplace(library(), "GetTokenInformation", ordinaryUsersToken);
    ASSERT_OK(login());
    ASSERT_OK(provider().putFile(kSecretFile, "for the user", UserReadWriteAc));
    ASSERT_OK(provider().logout());
  }

  sim::Bytes storedPin() { return service.state().pins[reader().name()].pin; }

  void elevate() { ordinary_.reset(); }

  sim::ClientService& service;

 private:
  std::optional<ImportReplacement> ordinary_;
};
FOR_EVERY_MODEL(SingleLogon);

TEST_P(SingleLogon, LetsAnotherProcessInUnlessItIsElevatedOrLate) {
  sandbox.set("General", "SingleLogonTimeout", 60);
  // An account cannot lift the machine's limit for its own processes.
  sandbox.setValue(HKEY_CURRENT_USER, std::string(Sandbox::kSettingsRoot) + "General", "SingleLogonTimeout", 0);
  EXPECT_EQ(inSecondProcess(readAsElevatedUser), sim::Bytes());
  EXPECT_FALSE(card().isLoggedIn(sim::kUser));
  EXPECT_EQ(inSecondProcess(readAsOrdinaryUser), bytesOf("for the user"));

  ASSERT_OK(provider().logout());
  service.edit([&](sim::ClientService::State& state) { state.pins[reader().name()].storedAt -= 61; });
  EXPECT_EQ(inSecondProcess(readAsOrdinaryUser), sim::Bytes());
  EXPECT_EQ(storedPin(), sim::Bytes());
}

TEST_P(SingleLogon, FollowsTheUsersPinAndNoOther) {
  ASSERT_OK(provider().changePin(pin(), kNewPin));
  EXPECT_EQ(storedPin(), bytesOf(kNewPin));
  ASSERT_OK(provider().unblockAsAdmin(sim::factoryAdminKey(), "1948205"));
  EXPECT_EQ(storedPin(), bytesOf("1948205"));

  if (model().roles == sim::kLastRole) {
    ASSERT_OK(provider().unblockAsAdmin(sim::factoryAdminKey(), kNewPin, sim::kLastRole));
    ASSERT_STATUS(provider().login(kWrongPin, sim::kLastRole), SCARD_W_WRONG_CHV);
    EXPECT_EQ(storedPin(), bytesOf("1948205"));
  }
  ASSERT_STATUS(provider().login(kWrongPin), SCARD_W_WRONG_CHV);
  EXPECT_EQ(storedPin(), sim::Bytes());
}

TEST_P(SingleLogon, KeepsNoPinThatAnElevatedCallerHasChanged) {
  elevate();
  ASSERT_OK(provider().changePin(pin(), kNewPin));
  EXPECT_EQ(storedPin(), sim::Bytes());
}

TEST_P(SingleLogon, OnceWithdrawnLetsNobodyShareTheLoginOnTheCard) {
  ASSERT_OK(login());
  service.edit([&](sim::ClientService::State& state) { state.pins[reader().name()].pin.clear(); });
  EXPECT_EQ(inSecondProcess(askAsOrdinaryUser), sim::Bytes{false});
}

TEST_P(SingleLogon, TriesAStalePinOnce) {
  const int limit = card().triesLeft(sim::kUser);
  service.edit([&](sim::ClientService::State& state) { state.pins[reader().name()].pin = bytesOf(kWrongPin); });
  for (int round = 0; round < 3; ++round) EXPECT_STATUS(provider().readFile(kSecretFile), SCARD_W_SECURITY_VIOLATION);
  EXPECT_EQ(card().triesLeft(sim::kUser), limit - 1);
}

using UserPinCopy = PinScenario;

// Wine does not read principal names.
DWORD WINAPI principalName(const void*, DWORD, DWORD, void*, wchar_t* name, DWORD) {
  return static_cast<DWORD>(wcslen(wcscpy(name, L"ann@example.org")) + 1);
}

// A logon process hands the user's PIN to the client service when it signs with the logon certificate, which may be
// after another role has logged in.
TEST_F(UserPinCopy, OutlivesTheLoginOfAnotherRole) {
  if (ranAgainAs("lsass.exe")) return;
  useModel("plus");
  sandbox.set("General", "SingleLogon", 1);
  sim::ClientService& service = startService();
  const ImportReplacement upn(library(), "CertGetNameStringW", &principalName);
  ASSERT_OK(login());
  enrol(provider(), {0, AT_KEYEXCHANGE}, 2048, "logon", kForLogon);
  ASSERT_OK(login(sim::kLastRole));

  EXPECT_TRUE(signsWith(provider(), {0, AT_KEYEXCHANGE}));
  const auto stored = service.state().pins[reader().name()];
  EXPECT_EQ(stored.owner, "ann@example.org");
  EXPECT_EQ(stored.pin, bytesOf(pin()));
}

}  // namespace
}  // namespace support
