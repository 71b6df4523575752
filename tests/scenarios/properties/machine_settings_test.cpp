// The settings that decide how a PIN travels. An account may write its own hive, and a value there must change none of
// them, in whichever of the user's places it stands; the same value in the machine's key does.
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "sim/md/files.h"
#include "sim/md/md_card.h"
#include "tests/scenarios/properties/values.h"
#include "tests/support/scenario.h"

namespace properties {
namespace {

using namespace sim;
using namespace support;

constexpr uint8_t kReadBinary = 0xB0;
constexpr uint32_t kGetFeatureRequest = 0x313520;

class MachineSettings;

struct MachineSetting {
  const char* name;
  int value;
  const char* model;
  const ReaderKind* reader;
  bool (MachineSettings::*takesEffect)();  // on a card that the library has not met yet
};

std::string programName() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  return std::filesystem::path(path).filename().string();
}

class MachineSettings : public Scenario, public testing::WithParamInterface<MachineSetting> {
 protected:
  MachineSettings() {
    useModel(GetParam().model);
    useReader(*GetParam().reader);
  }

  void setEverywhereForTheUser(const char* name, int value) const {
    const std::string general = "General";
    for (const char* root :
         {Sandbox::kSettingsRoot, R"(SOFTWARE\Hestrow\Vornik\Middleware\)",
          R"(SOFTWARE\Policies\Tralmor\Authentication\ZQV\)", R"(SOFTWARE\Policies\Hestrow\Vornik\Middleware\)"}) {
      sandbox.setValue(HKEY_CURRENT_USER, root + general, name, value);
      sandbox.setValue(HKEY_CURRENT_USER, root + general + "\\" + programName(), name, value);
    }
  }

  Provider& contextOnANewCard() {
    swapCard();
    return newProvider();
  }

 public:
  // The setting names the interface, so the card is not asked which one it is on. The interface is learnt when an
  // operation first needs it, as the login does.
  bool decidesTheInterface() {
    contextOnANewCard();
    static_cast<void>(login());
    return std::ranges::none_of(cardAs<md::MdCard>().log(), [](const md::LogEntry& entry) {
      return entry.command.ins == kReadBinary && entry.currentFile == md::file::kContactlessMarker;
    });
  }

  bool hidesTheKeypad() { return contextOnANewCard().pinInfo(ROLE_USER)->PinType == AlphaNumericPinType; }

  // What the first context learnt of the reader is not kept for the next.
  bool asksTheReaderEachTime() {
    EXPECT_TRUE(contextOnANewCard().pinInfo(ROLE_USER).ok());
    releaseProviders();
    reader().clearLog();
    EXPECT_TRUE(newProvider().pinInfo(ROLE_USER).ok());
    return std::ranges::any_of(reader().controlCalls(), [](const Reader::Exchange& exchange) {
      return exchange.controlCode == kGetFeatureRequest;
    });
  }

  bool offersNoSessionPin() {
    return *contextOnANewCard().getProperty(CP_CARD_PIN_STRENGTH_VERIFY, ROLE_USER) ==
           words({CARD_PIN_STRENGTH_PLAINTEXT});
  }
};

const MachineSetting kSettings[] = {
    {"ReaderType", 1, "contactless", &kPlainReader, &MachineSettings::decidesTheInterface},
    {"ReaderType", 2, "contactless", &kPlainReader, &MachineSettings::decidesTheInterface},
    {"NoPinPad", 1, "plus", &kPinPadReader, &MachineSettings::hidesTheKeypad},
    {"ReaderInfoCache", 2, "plus", &kPinPadReader, &MachineSettings::asksTheReaderEachTime},
    {"SingleLogon", 1, "plus", &kPlainReader, &MachineSettings::offersNoSessionPin},
    {"DisableSessionPin", 1, "plus", &kPlainReader, &MachineSettings::offersNoSessionPin},
};

INSTANTIATE_TEST_SUITE_P(, MachineSettings, testing::ValuesIn(kSettings),
                         [](const testing::TestParamInfo<MachineSetting>& info) {
                           return std::string(info.param.name) + std::to_string(info.param.value);
                         });

TEST_P(MachineSettings, AreTakenFromTheMachinesKeyAlone) {
  const auto& [name, value, model, reader, takesEffect] = GetParam();
  setEverywhereForTheUser(name, value);
  EXPECT_FALSE((this->*takesEffect)()) << "from the user's hive";
  sandbox.set("General", name, value);
  EXPECT_TRUE((this->*takesEffect)()) << "from the machine's key";
}

}  // namespace
}  // namespace properties
