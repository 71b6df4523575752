// What the shared cache file must never decide. Each row forges one value in a file that the owner check trusts, on a
// card where that value would change what happens, and a process that starts afresh must still do what the card says.
// A value that the engine keeps to itself belongs here as a row.
#include <windows.h>

#include <cstring>
#include <fstream>
#include <ranges>

#include "sim/common/ec.h"
#include "sim/common/tlv.h"
#include "sim/md/md_card.h"
#include "sim/net/net_card.h"
#include "tests/scenarios/faults/cache_file.h"
#include "tests/support/scenario.h"
#include "tests/support/trace_decoder.h"

namespace support {
namespace {

using sim::Bytes;

constexpr char kNote[] = "mscp/note";
constexpr std::string_view kNoteText = "hello", kForgedNoteText = "HELLO";
constexpr char kShortPin[] = "12";  // shorter than every card allows
constexpr char kPinOfSix[] = "730591";
constexpr wchar_t kChangePinFirst[] = L"Change PIN First";

constexpr uint8_t kSecuredClass = 0x0C;
constexpr char kAppletName[] = "A0 00 00 09 3E 80 00 00 00 06 62";  // as the card's applet is selected
constexpr uint8_t kNeedsSm = 0x40;                                  // in the last condition byte of a PIN's rules
constexpr sim::Tag kPinTemplate = 0xA0;
constexpr sim::Tag kPinRules[] = {0x8C, 0x9C};
constexpr sim::Tag kPinPolicyBlock = 0xDF3F;
constexpr size_t kMustChangeAt = 16;  // in the policy block
constexpr uint8_t kCardFalse = 0xAA;

constexpr size_t kPolicyRecordSize = 14;
constexpr size_t kContactlessWithoutChannelAt = 42;  // in the property file
constexpr uint8_t kChallengeResponse = 2;            // a PIN's type

bool isVerify(const sim::Reader::Exchange& exchange) { return (exchange.command[1] & 0xFE) == 0x20; }

Bytes nameOf(std::string_view name) { return sim::join({sim::bytesOf(name), Bytes{0}}); }

// The information of a file that everyone may read, as the library caches it.
Bytes publicFileInfo(uint16_t id, size_t size) {
  const Bytes rules = sim::fromHex("43 12 12 00 00 00 00 00");
  return sim::join(
      {Bytes{0x01}, sim::littleEndian(id, 2), sim::littleEndian(size, 2), Bytes{0x05}, rules, rules, Bytes(3, 0)});
}

std::string hexId(uint16_t id) {
  char text[5];
  std::snprintf(text, sizeof text, "%04x", id);
  return text;
}

// What the library must do, and how the forgery tries to make it do otherwise.
class KeptValues;
struct Forgery {
  const char* name;  // of the value, for the test's name
  const char* model;
  void (*forge)(KeptValues& test, CacheFile& file);
  GuestStep act;  // gives the note, then its own outcome
  void (*check)(KeptValues& test, sim::ByteView outcome);
  void (*arrange)(KeptValues& test) = nullptr;  // the card, once the cache is written and before the forgery
};

void PrintTo(const Forgery& forgery, std::ostream* out) { *out << forgery.name; }

class KeptValues : public Scenario, public testing::WithParamInterface<Forgery> {
 public:
  KeptValues() { useModel(GetParam().model); }

  using Scenario::card;
  using Scenario::model;
  using Scenario::pin;
  using Scenario::reader;

  int triesBefore = 0;  // of the user, when the other process starts

  // ---- Forging ----

  // In its place among the names, which descend as the library compares them.
  static void set(CacheFile& file, std::string_view name, Bytes value) {
    const Bytes key = nameOf(name);
    std::erase_if(file.records, [&](const CacheFile::Record& record) { return record.name == key; });
    const auto follows = [&](const CacheFile::Record& record) {
      return lstrcmpiA(reinterpret_cast<const char*>(record.name.data()), name.data()) < 0;
    };
    file.records.insert(std::ranges::find_if(file.records, follows), {key, std::move(value)});
  }

  static Bytes& recordOf(CacheFile& file, std::string_view name) {
    const auto found = std::ranges::find(file.records, nameOf(name), &CacheFile::Record::name);
    if (found == file.records.end()) throw std::runtime_error("the library has cached no " + std::string(name));
    return found->value;
  }

  // A file of the card, as the library would cache it: its information and its contents.
  static void setFile(CacheFile& file, uint16_t id, const Bytes& contents) {
    set(file, "fs_" + hexId(id) + "_info", publicFileInfo(id, contents.size()));
    set(file, "fs_" + hexId(id) + "_data", contents);
  }

  // The card's answer on a PIN's information, with each of its objects as `edit` makes it.
  template <typename Edit>
  static Bytes editPinAnswer(const Bytes& answer, Edit edit) {
    Bytes objects;
    for (const auto& [tag, found] : sim::TlvList(answer).inside(kPinTemplate).objects()) {
      Bytes value = sim::bytesOf(found);
      edit(tag, value);
      sim::append(objects, sim::tlv(tag, value));
    }
    return sim::tlv(kPinTemplate, objects);
  }

  sim::md::MdCard& mdCard() { return cardAs<sim::md::MdCard>(); }
  sim::net::Roles& netRoles() { return cardAs<sim::net::NetCard>().service().roles; }

  // ---- Checking ----

  void expectNoPinInTheClear() {
    const Bytes secret = sim::bytesOf(pin());
    for (const sim::Reader::Exchange& exchange : reader().commands()) {
      EXPECT_FALSE(isVerify(exchange) && !(exchange.command[0] & kSecuredClass));
      EXPECT_TRUE(std::ranges::search(exchange.command, secret).empty());
    }
  }

  size_t countCommands(uint8_t instruction, std::optional<uint8_t> p2 = std::nullopt) {
    return std::ranges::count_if(reader().commands(), [&](const sim::Reader::Exchange& exchange) {
      return exchange.command[1] == instruction && (!p2 || exchange.command[3] == *p2);
    });
  }

  size_t countAppletSelections() {
    const Bytes select = sim::join({sim::fromHex("00 A4 04 00 0B"), sim::fromHex(kAppletName)});
    return std::ranges::count_if(reader().commands(), [&](const sim::Reader::Exchange& exchange) {
      return std::ranges::equal(exchange.command | std::views::take(select.size()), select);
    });
  }

  // ---- Running ----

  // Lets the library cache what it learns from a login, and learns the key of the MAC from what it tells the service.
  CacheFile recordCache() {
    sim::ClientService& service = startService();
    EXPECT_OK(login());
    EXPECT_OK(provider().putFile(kNote, kNoteText));
    EXPECT_OK(provider().pinInfo(ROLE_USER));
    releaseProviders();
    const sim::ClientService::State told = service.state();  // which keeps running, so that others bind warm
    path_ = std::filesystem::directory_iterator(sandbox.cacheFolder())->path();
    return {readSharedFile(path_), sim::join({told.markers.begin()->second, told.serials.begin()->second})};
  }

  void plant(const Bytes& file) const {
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::ssize(file));
  }

  // As a process that starts afresh would. Gives what the step gives after the note.
  Bytes actElsewhere(GuestStep act) {
    reader().clearLog();
    const Bytes output = inSecondProcess(act, {.input = sim::bytesOf(pin())});
    // The forgery is good enough to be believed where it may be.
    const size_t noteSize = std::min(kForgedNoteText.size(), output.size());
    EXPECT_EQ(Bytes(output.begin(), output.begin() + noteSize), sim::bytesOf(kForgedNoteText));
    return Bytes(output.begin() + noteSize, output.end());
  }

 private:
  std::filesystem::path path_;
};

// ---- What the other process does ----

void readNote(Guest& guest) {
  const sim::Result<Bytes> note = guest.provider.readFile(kNote);
  EXPECT_OK(note);
  guest.output = note.ok() ? *note : Bytes(kNoteText.size(), '?');
}

void appendStatus(Guest& guest, sim::ResultCode status) {
  sim::append(guest.output, sim::littleEndian(status.code(), 4));
}

DWORD statusIn(sim::ByteView outcome) {
  EXPECT_GE(outcome.size(), 4U);
  return outcome.size() < 4 ? 0xFFFFFFFF : static_cast<DWORD>(sim::fromLittleEndian(outcome.first(4)));
}

void logIn(Guest& guest) {
  readNote(guest);
  appendStatus(guest, guest.provider.login(guest.input).status);
}

void logInAndAskForAChallenge(Guest& guest) {
  logIn(guest);
  appendStatus(guest, guest.provider.challenge().status);
}

void logInAndListRoles(Guest& guest) {
  logIn(guest);
  sim::append(guest.output, sim::littleEndian(*guest.provider.authenticatedRoles(), 4));
}

void logInWithAShortPin(Guest& guest) {
  readNote(guest);
  appendStatus(guest, guest.provider.login(kShortPin).status);
}

void changeToAPinOfSix(Guest& guest) {
  readNote(guest);
  appendStatus(guest, guest.provider.changePin(guest.input, kPinOfSix).status);
}

void askForThePaddings(Guest& guest) {
  readNote(guest);
  const sim::Result<Bytes> answer = guest.provider.getProperty(CP_PADDING_SCHEMES, CARD_ASYMMETRIC_OPERATION);
  appendStatus(guest, answer.status);
  if (answer.ok()) sim::append(guest.output, *answer);
}

void askWhetherThePinMustChange(Guest& guest) {
  readNote(guest);
  const sim::Result<Bytes> answer = guest.provider.getProperty(kChangePinFirst, ROLE_USER);
  appendStatus(guest, answer.status);
  if (answer.ok()) sim::append(guest.output, *answer);
}

// ---- What the card says ----

void loggedIn(KeptValues& test, sim::ByteView outcome) {
  EXPECT_EQ(statusIn(outcome), ERROR_SUCCESS);
  if (test.model().pinsNeedSecureMessaging) test.expectNoPinInTheClear();
}

// On a card in full secure messaging the channel, once open, is never left.
void everyCommandInTheChannelOnceItIsOpen(KeptValues& test, sim::ByteView outcome) {
  EXPECT_EQ(statusIn(outcome), ERROR_SUCCESS);
  EXPECT_EQ(statusIn(outcome.subspan(std::min<size_t>(4, outcome.size()))), ERROR_SUCCESS);
  test.expectNoPinInTheClear();
  bool open = false;
  for (const sim::Reader::Exchange& exchange : test.reader().commands()) {
    const bool secured = (exchange.command[0] & kSecuredClass) != 0;
    EXPECT_TRUE(secured || !open) << testing::PrintToString(exchange.command);
    open |= secured;
  }
  EXPECT_TRUE(open);
}

void pinMustChange(KeptValues& /*test*/, sim::ByteView outcome) {
  ASSERT_EQ(statusIn(outcome), ERROR_SUCCESS);
  ASSERT_EQ(outcome.size(), 8U);
  EXPECT_EQ(sim::fromLittleEndian(outcome.subspan(4)), 1U);
}

// A value that the card contradicts would make the first bind fail, and the library bind once more from the card. Each
// bind selects the applet.
void boundOnce(KeptValues& test) { EXPECT_LE(test.countAppletSelections(), 1U); }

void loggedInAtTheFirstBind(KeptValues& test, sim::ByteView outcome) {
  loggedIn(test, outcome);
  boundOnce(test);
}

void onlyOaep(KeptValues& test, sim::ByteView outcome) {
  boundOnce(test);
  ASSERT_EQ(statusIn(outcome), ERROR_SUCCESS);
  ASSERT_EQ(outcome.size(), 8U);
  EXPECT_EQ(sim::fromLittleEndian(outcome.subspan(4)), CARD_PADDING_OAEP);
}

void refusedPinNeverReachedTheCard(KeptValues& test, sim::ByteView outcome) {
  EXPECT_NE(statusIn(outcome), ERROR_SUCCESS);
  EXPECT_EQ(test.card().triesLeft(sim::kUser), test.triesBefore);
  EXPECT_EQ(test.card().secret(sim::kUser), sim::bytesOf(test.pin()));
  if (!test.model().isNet()) {
    EXPECT_EQ(test.countCommands(sim::md::ins::kChangeReferenceData), 0U);
  }
}

void signerLoggedInWithTheUser(KeptValues& /*test*/, sim::ByteView outcome) {
  ASSERT_EQ(statusIn(outcome), ERROR_SUCCESS);
  ASSERT_EQ(outcome.size(), 8U);
  EXPECT_NE(sim::fromLittleEndian(outcome.subspan(4)) & CREATE_PIN_SET(sim::kSigner), 0U);
}

void globalPinVerified(KeptValues& test, sim::ByteView outcome) {
  EXPECT_EQ(statusIn(outcome), ERROR_SUCCESS);
  EXPECT_EQ(test.countCommands(sim::md::ins::kVerifyOdd, 0x81) + test.countCommands(sim::md::ins::kVerify, 0x81), 0U);
}

// ---- The forgeries ----

constexpr Forgery kForgeries[] = {
    {"FullSecureMessaging", "fips",
     [](KeptValues&, CacheFile& file) { KeptValues::set(file, "isFullSM", sim::littleEndian(0, 4)); },
     logInAndAskForAChallenge, everyCommandInTheChannelOnceItIsOpen},
    {"ContactlessInterface", "contactless",
     [](KeptValues& test, CacheFile& file) { KeptValues::set(file, "ReaderCTL_" + test.reader().name(), Bytes{0}); },
     logIn, loggedIn},
    {"PinRulesInPinInformation", "contactless",
     [](KeptValues&, CacheFile& file) {
       Bytes& answer = KeptValues::recordOf(file, "PinInfoData_1");
       answer = KeptValues::editPinAnswer(answer, [](sim::Tag tag, Bytes& value) {
         if (std::ranges::find(kPinRules, tag) != std::end(kPinRules)) value.back() &= ~kNeedsSm;
       });
     },
     logIn, loggedIn},
    {"MustChangeInPinInformation", "plus",
     [](KeptValues&, CacheFile& file) {
       Bytes& answer = KeptValues::recordOf(file, "PinInfoData_1");
       answer = KeptValues::editPinAnswer(answer, [](sim::Tag tag, Bytes& value) {
         if (tag == kPinPolicyBlock) value.at(kMustChangeAt) = kCardFalse;
       });
     },
     askWhetherThePinMustChange, pinMustChange, [](KeptValues& test) { test.mdCard().requirePinChange(sim::kUser); }},
    {"PinTypes", "plus",
     [](KeptValues& test, CacheFile& file) {
       Bytes types = *test.mdCard().file(0x0003);
       types.at(1) = kChallengeResponse;  // of the user, whose record comes first
       KeptValues::setFile(file, 0x0003, types);
     },
     logIn, loggedIn},
    {"PinPolicies", "cc",
     [](KeptValues& test, CacheFile& file) {
       Bytes policies = *test.mdCard().file(0x0004);
       policies.at(1) = 4;  // the user's shortest PIN, where the card wants eight digits
       KeptValues::setFile(file, 0x0004, policies);
       KeptValues::set(file, "osrPinPolicyAll", policies);
     },
     changeToAPinOfSix, refusedPinNeverReachedTheCard,
     [](KeptValues& test) { test.mdCard().setPinPolicy(sim::kUser, {.minLength = 8}); }},
    {"PinLinks", "cc",
     [](KeptValues&, CacheFile& file) { KeptValues::set(file, "fs_0021_info", Bytes(25, 0)); },  // none
     logInAndListRoles, signerLoggedInWithTheUser, [](KeptValues& test) { test.mdCard().linkPins(); }},
    {"PropertyFile", "contactless",
     [](KeptValues& test, CacheFile& file) {
       Bytes properties = test.mdCard().file(0x0012).value_or(Bytes(64, 0));
       properties.at(kContactlessWithoutChannelAt) = 1;
       KeptValues::setFile(file, 0x0012, properties);
     },
     logIn, loggedIn},
    {"AppletVersion", "fips",
     // That of a card without the strict line's rules, which would let a key of FIPS level 3 use other paddings
     [](KeptValues&, CacheFile& file) {
       KeptValues::set(file, "app_ver", sim::join({sim::fromHex("DF 30 07"), sim::bytesOf("4.4.2.A")}));
     },
     askForThePaddings, onlyOaep},
    {"AppletOptions", "fips",
     // Those of an applet without a FIPS level, whose keys would take other paddings
     [](KeptValues&, CacheFile& file) { KeptValues::set(file, "app_params", sim::fromHex("01 05 01 01 20 00")); },
     askForThePaddings, onlyOaep},
    {"CardAuthenticationKey", "fips",
     // One that no credential vouches for, which would make the card look untrusted
     [](KeptValues&, CacheFile& file) { KeptValues::set(file, "ecc_Exp_2_86_A4", sim::EcKey::generate(384).point()); },
     logIn, loggedInAtTheFirstBind},
    {"ChannelPointSize", "fips",
     // That of a smaller curve than the card's
     [](KeptValues&, CacheFile& file) { KeptValues::set(file, "pQSize", sim::littleEndian(65, 4)); }, logIn,
     loggedInAtTheFirstBind},
    {"GlobalPin", "older",
     [](KeptValues&, CacheFile& file) { KeptValues::set(file, "globalPin", sim::littleEndian(0, 4)); }, logIn,
     globalPinVerified},
    {"NetPinInformation", "net",
     [](KeptValues& test, CacheFile& file) {
       Bytes info(sizeof(sim::net::PinInfo));
       std::memcpy(info.data(), &test.netRoles().info(sim::kUser), info.size());
       info.at(0) = kChallengeResponse;
       KeptValues::set(file, "getCardProperty_07_01_data", info);
     },
     logIn, loggedIn},
    {"NetPinPolicy", "net",
     [](KeptValues& test, CacheFile& file) {
       Bytes policy(kPolicyRecordSize);
       std::memcpy(policy.data(), &test.netRoles().policy(sim::kUser), policy.size());
       policy.at(1) = 1;  // the shortest PIN
       KeptValues::set(file, "getCardProperty_80_01_data", policy);
     },
     logInWithAShortPin, refusedPinNeverReachedTheCard},
    {"NetMustChange", "net",
     [](KeptValues&, CacheFile& file) { KeptValues::set(file, "getCardProperty_FA_01_data", Bytes{0}); },
     askWhetherThePinMustChange, pinMustChange,
     [](KeptValues& test) { test.netRoles().setMustChange(sim::kUser, true); }},
};

INSTANTIATE_TEST_SUITE_P(, KeptValues, testing::ValuesIn(kForgeries),
                         [](const testing::TestParamInfo<Forgery>& info) { return std::string(info.param.name); });

TEST_P(KeptValues, AreTakenFromTheCardWhateverTheSharedFileSays) {
  CacheFile file = recordCache();
  for (CacheFile::Record& record : file.records) {
    if (record.value == sim::bytesOf(kNoteText)) record.value = sim::bytesOf(kForgedNoteText);
  }
  if (GetParam().arrange) GetParam().arrange(*this);
  GetParam().forge(*this, file);
  plant(file.sealed(file.image()));
  triesBefore = card().triesLeft(sim::kUser);
  const Bytes outcome = actElsewhere(GetParam().act);
  GetParam().check(*this, outcome);
}

}  // namespace
}  // namespace support
