// Files of a .NET card as large as the card holds them, read back from the card itself.
#include <gmock/gmock.h>

#include <algorithm>

#include "sim/common/random.h"
#include "sim/net/net_card.h"
#include "tests/support/scenario.h"

namespace support {
namespace {

using sim::Bytes;

constexpr size_t kLargestWrite = 0x7FEF;   // CardWriteFile refuses more
constexpr size_t kLargestFile = 0xFFFF;    // a file's properties cannot tell more
constexpr size_t kRoomForTheEntry = 1024;  // which the file costs beside its data

class NetFiles : public ModelScenario {
 protected:
  // Without a cache, so that the card must give the whole file.
  Bytes readCold(std::string_view path) {
    releaseProviders();
    sandbox.clearCaches();
    sim::Result<Bytes> contents = provider().readFile(path);
    EXPECT_OK(contents) << path;
    return contents.value;
  }

  size_t largest(size_t limit) { return std::min(limit, card().freeMemory() - kRoomForTheEntry); }
};
FOR_MODELS(NetFiles, model.isNet());

TEST_P(NetFiles, OfEverySizeThatIsWrittenAreReadBackWhole) {
  ASSERT_OK(login());
  for (const size_t size : {size_t{6000}, largest(kLargestWrite)}) {
    const Bytes contents = sim::randomBytes(size);
    ASSERT_OK(provider().createFile("mscp/large"));  // empty, so that the contents may take all the room
    ASSERT_OK(provider().writeFile("mscp/large", contents)) << size;
    EXPECT_EQ(readCold("mscp/large"), contents) << size;
    ASSERT_OK(login());
    ASSERT_OK(provider().deleteFile("mscp/large"));
  }
}

TEST_P(NetFiles, AsLargeAsOtherSoftwareCanWriteThemAreReadBackWhole) {
  provider();
  const Bytes contents = sim::randomBytes(largest(kLargestFile));
  sim::net::FileSystem& files = cardAs<sim::net::NetCard>().service().storage.files;
  files.createFile(sim::net::pathOf("mscp", "large"), {sim::net::kUserWritable, contents}, sim::net::kAdminBit);
  EXPECT_EQ(readCold("mscp/large"), contents);
}

}  // namespace
}  // namespace support
