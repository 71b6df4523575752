// Directories and files, from creation to deletion, on every card.
#include <gmock/gmock.h>

#include "sim/common/random.h"
#include "sim/provider/caller_heap.h"
#include "tests/support/scenario.h"

namespace support {
namespace {

using sim::Bytes;
using sim::bytesOf;
using testing::Contains;
using testing::ElementsAre;
using testing::IsSupersetOf;

class Files : public ModelScenario {
 protected:
  Files() { sandbox.set("General", "Silent", 1); }  // or some cards would ask for the login that a test leaves out
};
FOR_EVERY_MODEL(Files);

TEST_P(Files, OfANewCardAreReadWithoutALogin) {
  EXPECT_EQ(*provider().readFile("cardid"), card().cardId());
  EXPECT_EQ(*provider().readFile("cardcf"), Bytes(6));
  EXPECT_THAT(*provider().listFiles(), IsSupersetOf({"cardid", "cardcf", "cardapps"}));
  EXPECT_THAT(*provider().listFiles("mscp"), Contains("cmapfile"));
}

TEST_P(Files, AreCreatedWrittenResizedListedAndDeleted) {
  ASSERT_OK(login());
  const DWORD freeAtFirst = provider().freeSpace()->dwBytesAvailable;
  ASSERT_OK(provider().createDirectory("notes"));
  for (const char* path : {"notes/abc", "notes/ab", "notes/12345678"}) ASSERT_OK(provider().createFile(path, 10));
  EXPECT_EQ(*provider().readFile("notes/ab"), Bytes(10));

  // Around the size of one command, and the same size twice.
  for (const size_t size : {10, 216, 217, 1500, 1500, 1}) {
    const Bytes contents = sim::randomBytes(size);
    ASSERT_OK(provider().writeFile("notes/ab", contents));
    EXPECT_EQ(card().namedFile("notes", "ab"), contents);
    EXPECT_EQ(*provider().readFile("notes/ab"), contents);
    EXPECT_EQ(provider().fileInfo("notes/ab")->cbFileSize, size);
  }
  EXPECT_LT(provider().freeSpace()->dwBytesAvailable, freeAtFirst);

  ASSERT_OK(provider().deleteFile("notes/ab"));
  EXPECT_THAT(*provider().listFiles("notes"), testing::UnorderedElementsAre("abc", "12345678"));
  EXPECT_STATUS(provider().readFile("notes/ab"), SCARD_E_FILE_NOT_FOUND);
  ASSERT_OK(provider().deleteFile("notes/abc"));
  EXPECT_THAT(*provider().listFiles("notes"), ElementsAre("12345678"));
  ASSERT_OK(provider().deleteFile("notes/12345678"));
  ASSERT_OK(provider().deleteDirectory("notes"));
  EXPECT_STATUS(provider().listFiles("notes"), SCARD_E_DIR_NOT_FOUND);
  EXPECT_EQ(provider().freeSpace()->dwBytesAvailable, freeAtFirst);
}

TEST_P(Files, HaveDirectoriesThatAreListedOnRequest) {
  constexpr DWORD kDirectories = 1;
  char* block = nullptr;
  DWORD size = 0;
  const auto list = [&](DWORD flags) {
    return provider().call(&CARD_DATA::pfnCardEnumFiles, nullptr, &block, &size, flags);
  };
  const auto names = [&] { return sim::caller_heap::take(block, size); };
  using namespace std::string_view_literals;

  ASSERT_OK(login());
  for (const char* name : {"notes", "longname"}) ASSERT_OK(provider().createDirectory(name));
  ASSERT_OK(list(kDirectories));
  EXPECT_EQ(names(), bytesOf("mscp\0notes\0longname\0\0"sv));
  ASSERT_OK(provider().deleteDirectory("notes"));
  ASSERT_OK(list(kDirectories));
  EXPECT_EQ(names(), bytesOf("mscp\0longname\0\0"sv));
  EXPECT_STATUS(list(kDirectories + 1), SCARD_E_INVALID_PARAMETER);
}

TEST_P(Files, AreRefusedWithTheReason) {
  EXPECT_STATUS(provider().createFile("mscp/note"), SCARD_W_SECURITY_VIOLATION);
  EXPECT_STATUS(provider().createDirectory("notes"), SCARD_W_SECURITY_VIOLATION);

  ASSERT_OK(login());
  ASSERT_OK(provider().createDirectory("notes"));
  ASSERT_OK(provider().putFile("notes/one", "kept"));
  EXPECT_STATUS(provider().createDirectory("notes"), ERROR_FILE_EXISTS);
  EXPECT_STATUS(provider().createFile("notes/one"), ERROR_FILE_EXISTS);
  EXPECT_STATUS(provider().createFile("notes"), ERROR_FILE_EXISTS);
  EXPECT_STATUS(provider().createFile("nowhere/one"), SCARD_E_DIR_NOT_FOUND);
  EXPECT_STATUS(provider().createFile("notes/huge", 0x7FF0), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(provider().writeFile("notes/huge", Bytes(0x7FF0)), SCARD_E_WRITE_TOO_MANY);
  EXPECT_STATUS(provider().readFile("nowhere/one"), SCARD_E_DIR_NOT_FOUND);
  EXPECT_STATUS(provider().writeFile("notes/two", "x"), SCARD_E_FILE_NOT_FOUND);
  EXPECT_STATUS(provider().deleteFile("notes/two"), SCARD_E_FILE_NOT_FOUND);
  EXPECT_STATUS(provider().deleteDirectory("notes"), ERROR_DIR_NOT_EMPTY);
  EXPECT_STATUS(provider().deleteDirectory("nowhere"), SCARD_E_DIR_NOT_FOUND);

  ASSERT_OK(provider().logout());
  EXPECT_STATUS(provider().writeFile("notes/one", "lost"), SCARD_W_SECURITY_VIOLATION);
  EXPECT_STATUS(provider().writeFile("notes/one", "lost, and longer"), SCARD_W_SECURITY_VIOLATION);
  EXPECT_STATUS(provider().deleteFile("notes/one"), SCARD_W_SECURITY_VIOLATION);
  EXPECT_EQ(*provider().readFile("notes/one"), bytesOf("kept"));
  EXPECT_THAT(*provider().listFiles("notes"), ElementsAre("one"));
}

TEST_P(Files, KeepTheirAccessCondition) {
  ASSERT_OK(login(ROLE_ADMIN));
  const std::pair<const char*, CARD_FILE_ACCESS_CONDITION> kFiles[] = {{"mscp/public", EveryoneReadUserWriteAc},
                                                                       {"mscp/issued", EveryoneReadAdminWriteAc},
                                                                       {"mscp/own", UserReadWriteAc},
                                                                       {"mscp/admin", AdminReadWriteAc}};
  for (const auto& [path, access] : kFiles) {
    ASSERT_OK(provider().putFile(path, "text", access)) << path;
    EXPECT_EQ(provider().fileInfo(path)->AccessCondition, access) << path;
  }
  ASSERT_OK(provider().createFile("mscp/blind", 0, UserWriteExecuteAc));
  ASSERT_OK(provider().writeFile("mscp/blind", "text"));
  EXPECT_STATUS(provider().readFile("mscp/blind"), SCARD_W_SECURITY_VIOLATION);
  EXPECT_OK(provider().readFile("mscp/admin"));

  ASSERT_OK(provider().logout(ROLE_ADMIN));
  EXPECT_OK(provider().readFile("mscp/issued"));
  EXPECT_STATUS(provider().readFile("mscp/own"), SCARD_W_SECURITY_VIOLATION);
  ASSERT_OK(login());
  EXPECT_EQ(*provider().readFile("mscp/own"), bytesOf("text"));
  EXPECT_STATUS(provider().readFile("mscp/admin"), SCARD_W_SECURITY_VIOLATION);
  EXPECT_STATUS(provider().writeFile("mscp/issued", "mine"), SCARD_W_SECURITY_VIOLATION);
}

TEST_P(Files, InTheAdministratorsDirectoryAreNotTheUsersToMake) {
  ASSERT_OK(login(ROLE_ADMIN));
  ASSERT_OK(provider().createDirectory("office", AdminCreateDeleteDirAc));
  ASSERT_OK(provider().logout(ROLE_ADMIN));

  ASSERT_OK(login());
  EXPECT_STATUS(provider().createFile("office/memo"), SCARD_W_SECURITY_VIOLATION);
  EXPECT_STATUS(provider().deleteDirectory("office"), SCARD_W_SECURITY_VIOLATION);
  ASSERT_OK(login(ROLE_ADMIN));
  EXPECT_OK(provider().createFile("office/memo"));
}

TEST_P(Files, WhoseNamesOnlyResembleOthersAreTheirOwn) {
  ASSERT_OK(login());
  const char* const kPaths[] = {"cardid2", "cardcf2", "mscp/msroots2", "mscp/xy", "mscp/x", "mscp_x"};
  for (const char* path : kPaths) ASSERT_OK(provider().putFile(path, sim::paddedTo(bytesOf(path), 16))) << path;
  for (const char* path : kPaths) EXPECT_EQ(*provider().readFile(path), sim::paddedTo(bytesOf(path), 16));
  EXPECT_EQ(*provider().readFile("cardid"), card().cardId());
}

TEST_P(Files, ThatOutgrowTheCardStayAsTheyWere) {
  ASSERT_OK(login());
  ASSERT_OK(provider().putFile("mscp/note", "kept"));
  for (int i = 0; card().freeMemory() > 12000; ++i) ASSERT_OK(provider().createFile("fill" + std::to_string(i), 9000));

  EXPECT_STATUS(provider().writeFile("mscp/note", Bytes(13000, 1)), SCARD_E_NO_MEMORY);
  EXPECT_STATUS(provider().createFile("mscp/other", 13000), SCARD_E_NO_MEMORY);
  EXPECT_EQ(card().namedFile("mscp", "note"), bytesOf("kept"));
  EXPECT_EQ(*provider().readFile("mscp/note"), bytesOf("kept"));
  EXPECT_THAT(*provider().listFiles("mscp"), testing::Not(Contains("other")));
}

TEST_P(Files, OfASwappedCardAreItsOwn) {
  ASSERT_OK(login());
  ASSERT_OK(provider().putFile("mscp/note", "first card"));
  ASSERT_OK(provider().readFile("cardid"));

  swapCard();
  EXPECT_EQ(*provider().readFile("cardid"), card().cardId());
  EXPECT_STATUS(provider().readFile("mscp/note"), SCARD_E_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace support
