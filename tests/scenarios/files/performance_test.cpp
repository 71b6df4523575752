// What the suite's performance-counter library is told.
#include <gmock/gmock.h>

#include "tests/support/import_replacement.h"
#include "tests/support/scenario.h"

namespace support {
namespace {

struct Identity {
  char readerName[64];
  uint8_t atr[32];
  uint8_t atrLength;
  char model[32];
  char appletVersion[32];
  char certification[32];
  char chip[16];
};

std::vector<std::pair<uint32_t, uint32_t>> reports;  // the operation and its detail
Identity lastIdentity;

void count(uint32_t operation, uint32_t, uint32_t, uint32_t detail, uint32_t, const void*, const Identity* identity,
           int32_t) {
  reports.emplace_back(operation, detail);
  lastIdentity = *identity;
}

HMODULE WINAPI loadCounter(LPCSTR name, HANDLE file, DWORD flags) {
  if (std::string_view(name) != "ZQVPerfCounter.dll") return LoadLibraryExA(name, file, flags);
  EXPECT_EQ(flags, DWORD{LOAD_LIBRARY_SEARCH_DEFAULT_DIRS}) << "neither the current folder nor PATH is searched";
  return thisProgram();
}

FARPROC WINAPI findCounter(HMODULE module, LPCSTR name) {
  if (module != thisProgram()) return GetProcAddress(module, name);
  return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(count));
}

class PerformanceCounter : public Scenario {};

TEST_F(PerformanceCounter, LearnsTheCardOnceAndThenItsCommands) {
  using testing::Pair;
  useModel("fips");
  const ImportReplacement load(library(), "LoadLibraryExA", loadCounter);
  const ImportReplacement find(library(), "GetProcAddress", findCounter);
  ASSERT_OK(login());
  ASSERT_OK(provider().createFile("mscp/note", 10));

  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().first, 0x80FF0000);
  EXPECT_THAT(reports, testing::Contains(Pair(0x80FF0000, 0)).Times(1));
  EXPECT_THAT(reports, testing::IsSupersetOf({Pair(0x80210000u, 1), Pair(0x80A40000u, 0), Pair(0x80E00000u, 1)}));
  EXPECT_EQ(lastIdentity.readerName, reader().name());
  EXPECT_STREQ(lastIdentity.appletVersion, "Ostrel Java Applet 4.5.1.A");
  EXPECT_STREQ(lastIdentity.certification, "FIPS 140-2 L3");
  EXPECT_STREQ(lastIdentity.chip, "K452");
}

}  // namespace
}  // namespace support
