// The commands that an MD card gets for its files, and what comes of its odd answers.
#include <gmock/gmock.h>

#include <set>

#include "sim/common/random.h"
#include "sim/md/file_directory.h"
#include "sim/md/md_card.h"
#include "tests/support/child_process.h"
#include "tests/support/scenario.h"

namespace support {
namespace {

using sim::Bytes;
using sim::bytesOf;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

constexpr uint8_t kReadBinary = 0xB0;
constexpr uint8_t kUpdateBinary = 0xD6;
constexpr uint8_t kCreateFile = 0xE0;
constexpr uint8_t kDeleteFile = 0xE4;

constexpr sim::md::FileId kMarkerFile = 0x0202;
constexpr sim::md::FileId kFirstNewFile = 0x0206;

class MdFiles : public Scenario {
 protected:
  MdFiles() { useModel("plus"); }
  sim::md::MdCard& md() { return cardAs<sim::md::MdCard>(); }

  // The offset and the size of each UPDATE BINARY since the last call.
  std::vector<std::pair<int, size_t>> updates() {
    std::vector<std::pair<int, size_t>> found;
    for (const auto& [command, file, status] : md().log()) {
      if (command.ins == kUpdateBinary) found.emplace_back(command.p1 << 8 | command.p2, command.data.size());
    }
    md().clearLog();
    return found;
  }
};

TEST_F(MdFiles, AWriteSendsOnlyWhatHasChanged) {
  Bytes contents = sim::randomBytes(300);
  ASSERT_OK(login());
  ASSERT_OK(provider().putFile("mscp/note", contents));
  md().clearLog();

  ASSERT_OK(provider().writeFile("mscp/note", contents));
  EXPECT_THAT(updates(), IsEmpty());
  ++contents[10];
  ++contents[250];
  ASSERT_OK(provider().writeFile("mscp/note", contents));
  EXPECT_THAT(updates(), ElementsAre(Pair(10, 216), Pair(226, 25)));
  EXPECT_EQ(card().namedFile("mscp", "note"), contents);
}

TEST_F(MdFiles, AnUpdateThatTheCardRefusesLeavesNoCopyThatDisagrees) {
  const Bytes contents = sim::randomBytes(300);
  ASSERT_OK(login());
  ASSERT_OK(provider().putFile("mscp/note", contents));
  Bytes changed = contents;
  changed.front() ^= 1;
  changed.back() ^= 1;

  // The first block goes in, the second not.
  int updates = 0;
  md().refuseCommands([&](const sim::Command& command) {
    return command.ins == kUpdateBinary && ++updates == 2 ? sim::sw::kOutOfMemory : sim::sw::kOk;
  });
  EXPECT_STATUS(provider().writeFile("mscp/note", changed), SCARD_E_NO_MEMORY);
  md().refuseCommands(nullptr);
  ASSERT_EQ(updates, 2);
  const Bytes onCard = *card().namedFile("mscp", "note");
  EXPECT_NE(onCard, contents);
  EXPECT_NE(onCard, changed);

  EXPECT_EQ(*provider().readFile("mscp/note"), onCard);
  EXPECT_EQ(inSecondProcess([](Guest& guest) { guest.output = *guest.provider.readFile("mscp/note"); }), onCard);
  ASSERT_OK(provider().writeFile("mscp/note", changed));
  EXPECT_EQ(card().namedFile("mscp", "note"), changed);
}

// Software that personalised the card may have named files as no caller could name them back.
TEST_F(MdFiles, AreListedOnlyByNamesThatACallerCanGiveBack) {
  ASSERT_OK(login());
  for (const char* name : {"one", "two", "three", "four"})
    ASSERT_OK(provider().putFile(std::string("mscp/") + name, "x"));
  const Bytes directory = *md().file(sim::md::file::kFileDirectory);  // which the entries' names point into
  std::vector<sim::md::DirectoryEntry> entries = sim::md::decodeFileDirectory(directory);
  for (auto& entry : entries) {
    if (entry.name == "two") entry.name = "a/b";
    if (entry.name == "three") entry.name = "c\\d";
    if (entry.name == "four") entry.name = "e:f";
  }
  md().setFile(sim::md::file::kFileDirectory, sim::md::encodeFileDirectory(entries));
  releaseProviders();
  sandbox.clearCaches();

  const std::vector<std::string> listed = *provider().listFiles("mscp");
  EXPECT_THAT(listed, testing::Contains("one"));
  for (const char* refused : {"a/b", "c\\d", "e:f"}) EXPECT_THAT(listed, testing::Not(testing::Contains(refused)));
}

TEST_F(MdFiles, AShortAnswerIsAnErrorAndIsNotCached) {
  const Bytes contents = sim::randomBytes(100);
  ASSERT_OK(login());
  ASSERT_OK(provider().createFile("mscp/note", 100));
  md().setFile(kFirstNewFile, contents);

  md().rewriteAnswers([](const sim::Command&, sim::Answer& answer) {
    if (answer.data.size() == 100) answer.data.pop_back();
  });
  EXPECT_STATUS(provider().readFile("mscp/note"), SCARD_F_INTERNAL_ERROR);
  md().rewriteAnswers(nullptr);
  EXPECT_EQ(*provider().readFile("mscp/note"), contents);
}

TEST_F(MdFiles, AFileThatNeverGoesAwayEndsTheResize) {
  ASSERT_OK(login());
  ASSERT_OK(provider().putFile("mscp/note", "old"));
  md().rewriteAnswers([&](const sim::Command& command, sim::Answer&) {
    if (command.ins == kDeleteFile) md().setFile(kFirstNewFile, bytesOf("old"));
  });
  md().clearLog();
  EXPECT_STATUS(provider().writeFile("mscp/note", "longer"), SCARD_F_INTERNAL_ERROR);
  EXPECT_EQ(md().countCommands(kDeleteFile), 20u);
}

TEST_F(MdFiles, AFullListRefusesBeforeAnythingIsWritten) {
  ASSERT_OK(login());
  sim::ResultCode status = ERROR_SUCCESS;
  for (int i = 0; status == ERROR_SUCCESS; ++i) {
    md().clearLog();
    status = provider().createFile("f" + std::to_string(i));
  }
  EXPECT_STATUS(status, SCARD_E_NO_MEMORY);
  EXPECT_EQ(md().countCommands(kUpdateBinary) + md().countCommands(kCreateFile), 0u);

  for (int i = 1; i < 16; ++i) ASSERT_OK(provider().createDirectory("d" + std::to_string(i)));
  EXPECT_STATUS(provider().createDirectory("d16"), SCARD_E_NO_MEMORY);
}

TEST_F(MdFiles, AReadOnlyCardGetsNoCreationOrDeletion) {
  md().setReadOnly(true);
  ASSERT_OK(login());
  EXPECT_NE(provider().createFile("mscp/note"), sim::ResultCode(ERROR_SUCCESS));
  EXPECT_NE(provider().createDirectory("notes"), sim::ResultCode(ERROR_SUCCESS));
  EXPECT_NE(provider().deleteFile("mscp/cmapfile"), sim::ResultCode(ERROR_SUCCESS));
  EXPECT_EQ(md().countCommands(kUpdateBinary) + md().countCommands(kCreateFile) + md().countCommands(kDeleteFile), 0u);
}

TEST_F(MdFiles, AMissingMarkerIsCreated) {
  md().removeFile(kMarkerFile);
  provider();
  EXPECT_EQ(md().file(kMarkerFile), Bytes(6));
}

TEST_F(MdFiles, TheIdentifierOfALaterAppletChangesWithoutTheIssuedOne) {
  useModel("cc");
  ASSERT_OK(login(ROLE_ADMIN));
  // The identifier has 16 bytes: a shorter one is padded with FF, and what is beyond is dropped.
  const std::pair<const char*, Bytes> kIds[] = {{"first identifier", bytesOf("first identifier")},
                                                {"abc", sim::paddedTo(bytesOf("abc"), 16, 0xFF)},
                                                {"other identifier, and more", bytesOf("other identifier")}};
  for (const auto& [written, stored] : kIds) {
    ASSERT_OK(provider().writeFile("cardid", written));
    EXPECT_EQ(*newProvider().readFile("cardid"), stored) << written;
  }
  EXPECT_EQ(card().namedFile("", "cardid"), card().cardId());
}

TEST_F(MdFiles, ACardThatWaitsForItsActivationIsNotBound) {
  md().requireActivation();
  EXPECT_STATUS(connect().acquire(), SCARD_F_INTERNAL_ERROR);
  EXPECT_EQ(md().countCommands(kReadBinary), 0u);
}

TEST_F(MdFiles, TheContainerMapHasALimitAndKeepsItsRoomWhenEmptied) {
  const size_t limit = model().containers * size_t{86};
  ASSERT_OK(login());
  EXPECT_STATUS(provider().writeFile("mscp/cmapfile", Bytes(limit + 1, 1)), SCARD_E_INVALID_VALUE);
  ASSERT_OK(provider().writeFile("mscp/cmapfile", Bytes(limit, 1)));
  ASSERT_OK(provider().writeFile("mscp/cmapfile", Bytes()));
  EXPECT_EQ(md().namedFile("mscp", "cmapfile"), Bytes(limit));
}

TEST_F(MdFiles, TheTestToolIsRefusedBeforeTheCardIsAsked) {
  if (ranAgainAs("cmck.exe")) return;
  ASSERT_OK(provider().readFile("cardid"));
  md().clearLog();
  EXPECT_STATUS(provider().writeFile("cardapps", Bytes(8)), SCARD_W_SECURITY_VIOLATION);
  EXPECT_STATUS(provider().createFile("mscp/note", 8), SCARD_W_SECURITY_VIOLATION);
  EXPECT_STATUS(provider().deleteFile("cardapps"), SCARD_W_SECURITY_VIOLATION);
  for (const uint8_t change : {kUpdateBinary, kCreateFile, kDeleteFile}) EXPECT_EQ(md().countCommands(change), 0u);
}

TEST_F(MdFiles, EachReaderOfACardLearnsItsOwnInterface) {
  constexpr sim::md::FileId kContactlessFile = 0x0010;
  useModel("contactless");
  provider();
  sim::Reader& other = addReader(model());
  const auto same = std::make_shared<sim::md::MdCard>(md());
  same->reset();
  same->clearLog();
  other.insert(same);
  ASSERT_OK(newProvider(other).login(pin()));  // the first operation that needs to know
  EXPECT_TRUE(std::ranges::any_of(same->log(), [&](const sim::md::LogEntry& entry) {
    return entry.command.ins == kReadBinary && entry.currentFile == kContactlessFile;
  }));
}

// The first use asks the card a dozen questions, to several of which "no" is a good answer that is cached.
class FirstUse : public ModelScenario {
 protected:
  // Binds a new card while the reader fails at the n-th command, and gives what a later context finds in the cache.
  std::optional<std::set<Bytes>> questionsAfterFailureAt(size_t command) {
    swapCard();
    reader().interruptAt(command, sim::Reader::Mishap::kPulled);
    static_cast<void>(connect().acquire());
    releaseProviders();
    if (reader().cancelInterruption()) return std::nullopt;
    reader().reinsert();
    provider();
    releaseProviders();
    return questions();
  }

  // Which files and objects the card has answered for or refused.
  std::set<Bytes> questions() {
    std::set<Bytes> asked;
    for (const auto& [command, file, status] : cardAs<sim::md::MdCard>().log()) {
      if (command.ins == 0xCA) asked.insert({command.p1, command.p2});
      if (command.ins == 0xCB || command.ins == 0xA4) asked.insert(command.data);
    }
    return asked;
  }
};
FOR_MODELS(FirstUse, model.name == "older" || model.name == "contactless");

TEST_P(FirstUse, TakesNoFailedExchangeForAnAnswer) {
  provider();
  releaseProviders();
  const std::set<Bytes> all = questions();
  for (size_t command = 1; const auto asked = questionsAfterFailureAt(command); ++command) {
    ASSERT_THAT(*asked, testing::IsSupersetOf(all)) << "after a failure at command " << command;
  }
}

}  // namespace
}  // namespace support
