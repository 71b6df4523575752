// What goes over the wire to a .NET card, and what comes of its bad answers.
#include <gmock/gmock.h>

#include "sim/common/random.h"
#include "sim/provider/caller_heap.h"
#include "tests/support/scenario.h"

namespace support {
namespace {

using sim::Bytes;
using sim::bytesOf;
using sim::fromHex;
using sim::join;

constexpr uint8_t kInvoke = 0xC2;

// Each method goes over the wire as a two-byte number with the high byte first, so this one
// appears as E7 2B in the requests below.
constexpr uint16_t kGetFiles = 0xE72B;
constexpr uint16_t kReadFile = 0x744C;
constexpr uint16_t kGetContainer = 0x9B2E;
constexpr uint16_t kCreateDirectory = 0xACE9;

// A card whose answers to one method can be replaced whole, however many commands they take to fetch.
class ForgingCard final : public sim::Card {
 public:
  explicit ForgingCard(std::shared_ptr<sim::Card> card) : card_(std::move(card)) {}

  // `answer` ends in its status word.
  void forge(uint16_t method, Bytes answer) {
    // One method is forged at a time; a second call takes the place of the first.
    method_ = method;
    answer_ = std::move(answer);
  }
  void behave() { method_.reset(); }
  // Before the first command.
  void speak(sim::Protocol protocol) { protocol_ = protocol; }

  Bytes atr() const override { return card_->atr(); }
  sim::Protocol protocol() const override { return protocol_.value_or(card_->protocol()); }
  void reset() override { card_->reset(); }
  Bytes process(sim::ByteView command) override {
    // The method number follows the 5 bytes of the command's header and the 10 bytes that open
    // each request. Shorter commands fail the length check, which also keeps subspan() within
    // bounds, and go to the real card.
    constexpr size_t kMethodAt = 5 + 10;
    const bool forged = command.size() >= kMethodAt + 2 && sim::fromBigEndian(command.subspan(kMethodAt, 2)) == method_;
    return forged ? answer_ : card_->process(command);
  }

 private:
  std::shared_ptr<sim::Card> card_;
  // While this is empty it equals no number, so nothing is forged.
  std::optional<uint64_t> method_;
  Bytes answer_;
  std::optional<sim::Protocol> protocol_;
};

// Appends the status word for success. An empty string thus gives an answer of the status word
// alone.
Bytes answered(std::string_view hex) { return join({fromHex(hex), fromHex("90 00")}); }

// Writes 01, the count in four bytes, then each name after its length in two bytes. A single
// "mscp" gives 01 00000001 0004 6D736370 9000.
Bytes listingOf(const std::vector<std::string>& names) {
  Bytes answer = join({fromHex("01"), sim::bigEndian(names.size(), 4)});
  for (const std::string& name : names) sim::append(answer, join({sim::bigEndian(name.size(), 2), bytesOf(name)}));
  return join({answer, answered("")});
}

// Up to 900 names have three characters each, from "100" to "999". Each takes 5 bytes, so 900 of
// them make 5 + 4500 + 2 = 4507 bytes.
Bytes listing(size_t count) {
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) names.push_back(std::to_string(100 + i));
  return listingOf(names);
}

// A byte array of `size` bytes, in the plain form.
Bytes bytesAnswer(size_t size) {
  return join({fromHex("01"), sim::bigEndian(size, 4), Bytes(size, 0x61), answered("")});
}

class NetService : public ModelScenario {
 protected:
  // Members are initialised before the constructor's body runs, so the forger exists here although
  // it is declared at the end of the class.
  NetService() { reader().insert(forger); }

  std::vector<Bytes> requests() {
    std::vector<Bytes> sent;
    for (const auto& exchange : reader().commands()) {
      // Leaves out commands that carry no request, such as those that fetch the rest of an answer.
      if (exchange.command[1] == kInvoke) sent.push_back(exchange.command);
    }
    return sent;
  }

  // The same card with nothing cached.
  void startCold() {
    // The old provider goes first, so that neither its memory nor the caches can answer. Creating
    // the new one here keeps its start-up commands out of what a test counts or interrupts
    // afterwards.
    releaseProviders();
    sandbox.clearCaches();
    provider();
  }

  const std::shared_ptr<ForgingCard> forger = std::make_shared<ForgingCard>(newCard(model()));
};
FOR_MODELS(NetService, model.isNet());

TEST_P(NetService, GetsItsRequestsByteForByte) {
  const Bytes header = fromHex("D8 00 05 6F 00 C0 4B 4E 7F BD");
  const Bytes service = fromHex("00 04 4D 53 43 4D");
  const Bytes le = fromHex("00");
  forger->speak(sim::Protocol::kT1);  // T=0 has no room for Le
  ASSERT_OK(login());
  ASSERT_OK(provider().createFile("mscp/\xE9\x80"));
  // The length 0x12 is 10 bytes of header, 2 of method and 6 of service name. The next request has
  // 6 more for "root" with its length, hence 0x18.
  EXPECT_EQ(requests().front(), join({fromHex("80 C2 00 00 12"), header, fromHex("DE EC"), service, le}));
  EXPECT_THAT(requests(), testing::Contains(join({fromHex("80 C2 00 00 18"), header, fromHex("E7 2B"), service,
                                                  fromHex("00 04 72 6F 6F 74"), le})));

  // With its path and its length, this makes a request of 300 bytes.
  const Bytes contents = sim::randomBytes(265);
  // Each name byte above 0x7F is sent as a sign-extended 16-bit character in UTF-8: E9 becomes
  // U+FFE9, or EF BF A9. The path is therefore 5 + 6 = 11 bytes long, 0x0B.
  const Bytes request = join({header, fromHex("F2 0E"), service, fromHex("00 0B"), bytesOf("mscp\\"),
                              fromHex("EF BF A9 EF BE 80"), fromHex("00 00 01 09"), contents});
  ASSERT_OK(provider().writeFile("mscp/\xE9\x80", contents));
  const std::vector<Bytes> sent = requests();
  // The request goes out as 205 + 95 bytes, each part after 11 bytes of its own. Their total 0x11A
  // = 282 leaves out the first 18 bytes, up to the end of the service name. The first part carries
  // 205 - 18 = 187 = 0xBB of it, which is the offset of the second, and the remaining 95 are 0x5F.
  EXPECT_EQ(sent.end()[-2],
            join({fromHex("80 C2 00 00 D8 D8 FF FF 00 00 01 1A 00 00 00 BB"), sim::ByteView(request).first(205), le}));
  EXPECT_EQ(sent.end()[-1],
            join({fromHex("80 C2 00 00 6A D8 FF FF 00 00 00 BB 00 00 00 5F"), sim::ByteView(request).last(95), le}));
  EXPECT_THAT(*provider().listFiles("mscp"), testing::Contains("\xE9\x80"));
}

TEST_P(NetService, ABadListingIsAFailureAndIsNotRemembered) {
  const std::pair<const char*, Bytes> kAnswers[] = {
      {"empty", answered("")},
      {"cut in its count", answered("01 00 00")},
      {"cut in a name", answered("01 00000001 0004 6D73")},
      {"an impossible count", answered("01 7FFFFFFF 0004 6D736370")},
      {"no array", answered("01 FFFFFFFF")},
      {"more directories than there can be", listing(17)},
      {"longer than any answer", listing(900)},
      {"another type", answered("00 D2 5D 1C 61 C0 00000000")},
      {"an unknown exception", answered("FF 00 12 34 56 78 9A")},
      {"a status word", fromHex("6A 82")},
  };
  // Starts the provider while the card still answers truly, so that only the listing itself meets
  // the forged answers.
  provider();
  for (const auto& [what, answer] : kAnswers) {
    forger->forge(kGetFiles, answer);
    const sim::ResultCode status = provider().listFiles("mscp").status;
    // A "not found" would be wrong too, as the caller would take a garbled answer for a missing
    // file or directory.
    EXPECT_FALSE(status.ok() || status == SCARD_E_DIR_NOT_FOUND || status == SCARD_E_FILE_NOT_FOUND) << what;
  }
  forger->behave();
  EXPECT_THAT(*provider().listFiles("mscp"), testing::Contains("cmapfile"));
}

TEST_P(NetService, AFileOfAnotherSizeThanAnnouncedIsAFailure) {
  startService();  // which answers for the marker, so that the only read is that of the file
  ASSERT_OK(login());
  ASSERT_OK(provider().putFile("mscp/note", "abcd", UserReadWriteAc));

  // The file has 4 bytes. Each answer is well formed and agrees with its own length, so only the
  // comparison with the file's known size can reveal 5 or 3 bytes.
  forger->forge(kReadFile, answered("01 00000005 6162636465"));
  EXPECT_STATUS(provider().readFile("mscp/note"), ERROR_INSUFFICIENT_BUFFER);
  forger->forge(kReadFile, answered("01 00000003 616263"));
  EXPECT_STATUS(provider().readFile("mscp/note"), SCARD_F_INTERNAL_ERROR);
}

// Each is longer than any record of a command holds, and comes in many rounds of GET RESPONSE.
TEST_P(NetService, ATooLongAnswerIsAFailureButNoShortageOfMemory) {
  startService();  // which answers for the marker
  forger->forge(kGetFiles, listing(900));
  EXPECT_STATUS(provider().listFiles("mscp"), ERROR_INVALID_DATA) << "longer than any listing";
  forger->behave();
  ASSERT_OK(login());
  ASSERT_OK(provider().putFile("mscp/note", "abcd", UserReadWriteAc));

  forger->forge(kReadFile, bytesAnswer(6000));
  EXPECT_STATUS(provider().readFile("mscp/note"), ERROR_INSUFFICIENT_BUFFER) << "longer than the file";
  // More than the 65535 bytes that a two-byte size can express, so it fails with another status
  // than an answer that is merely longer than this file.
  forger->forge(kReadFile, bytesAnswer(70000));
  EXPECT_STATUS(provider().readFile("mscp/note"), ERROR_INVALID_DATA) << "longer than any file";
  forger->behave();
  EXPECT_EQ(*provider().readFile("mscp/note"), bytesOf("abcd"));
}

// Such a name would lead into another directory, or could not be given back.
TEST_P(NetService, ListsNoNameThatTheCallerCouldNotUse) {
  using namespace std::string_view_literals;
  char* block = nullptr;
  DWORD size = 0;
  forger->forge(kGetFiles, listingOf({"mscp", "a\\b", "note", "c/d", "", "e:f"}));
  EXPECT_THAT(*provider().listFiles("mscp"), testing::ElementsAre("mscp", "note"));
  ASSERT_OK(provider().call(&CARD_DATA::pfnCardEnumFiles, nullptr, &block, &size, DWORD{1}));
  // The suffix makes a string_view that keeps the inner zeros. Each name ends in a zero and the
  // list in one more.
  EXPECT_EQ(sim::caller_heap::take(block, size), bytesOf("mscp\0note\0\0"sv)) << "directories";
}

TEST_P(NetService, ARefusedDirectoryIsNotReportedAsCreated) {
  ASSERT_OK(login());
  // An exception still ends in 90 00, so the status word reports success and the refusal lies only
  // in the data.
  forger->forge(kCreateDirectory, answered("FF 00 D2 5D 1C 46 97"));
  EXPECT_STATUS(provider().createDirectory("notes"), SCARD_W_SECURITY_VIOLATION);
}

TEST_P(NetService, AUsedContainerNeverLooksEmptyButAnEmptyOneIsAskedForOnce) {
  const sim::KeySlot key{0, AT_KEYEXCHANGE};
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey(key, 2048));
  const Bytes publicKey = *provider().publicKey(key);

  // Pulls the card at the first command, then at the second, and so on, each time from a cold
  // start. The loop ends when the key is read before the interruption is due, which leaves it to
  // be cancelled.
  for (size_t command = 1;; ++command) {
    startCold();
    reader().interruptAt(command, sim::Reader::Mishap::kPulled);
    const sim::ResultCode status = provider().publicKey(key).status;
    if (reader().cancelInterruption()) break;
    // This status would make a caller take the container for free and perhaps overwrite its key.
    EXPECT_NE(status, sim::ResultCode(SCARD_E_NO_KEY_CONTAINER)) << command;
    reader().reinsert();
    ASSERT_EQ(*provider().publicKey(key), publicKey) << command;
  }

  EXPECT_STATUS(provider().publicKey({1, AT_KEYEXCHANGE}), SCARD_E_NO_KEY_CONTAINER);
  // The first query has told the library that container 1 is empty. The same status despite this
  // forged failure shows that the second query is answered from memory.
  forger->forge(kGetContainer, fromHex("6F 00"));
  EXPECT_STATUS(provider().publicKey({1, AT_KEYEXCHANGE}), SCARD_E_NO_KEY_CONTAINER);
}

}  // namespace
}  // namespace support
