// What other processes of the machine can tell the library: a cache file under a valid MAC, and the service's answers.
#include <fstream>

#include "tests/scenarios/faults/cache_file.h"
#include "tests/scenarios/faults/lying_scenario.h"
#include "tests/support/elevation.h"
#include "tests/support/trace_decoder.h"

namespace support {
namespace {

using sim::Bytes;

constexpr size_t kRounds = 20;

class LyingCacheFile : public LyingScenario {
 protected:
  // Lets the library cache all that it can read, and learns the key from what it tells the service.
  CacheFile recordCache() {
    sim::ClientService& service = startService();
    prepare();
    sim::mustSucceed(visit(readingErrandsFor(model())), "filling the cache");
    keepCard();

    const sim::ClientService::State told = service.state();
    stopService();
    path_ = std::filesystem::directory_iterator(sandbox.cacheFolder())->path();
    return {readSharedFile(path_), sim::join({told.markers.begin()->second, told.serials.begin()->second})};
  }

  // The sweep would prove nothing if the library threw the forgeries away.
  void expectForgeryToBeBelieved(CacheFile forged) {
    const Bytes note = *card().namedFile("mscp", "note");
    const Bytes other(note.size(), '?');
    for (CacheFile::Record& record : forged.records) {
      if (record.value == note) record.value = other;
    }
    freshCard();
    plant(forged.sealed(forged.image()));
    EXPECT_EQ(*provider().readFile(kNoteFile), other);
    releaseProviders();
  }

  void spoilRecord(std::vector<CacheFile::Record>& records) {
    CacheFile::Record& record = chance.pick(records);
    switch (chance.below(10)) {
      case 0: record.value = chance.pick(records).value; break;
      case 1: record.value.clear(); break;
      case 2: record.name = chance.pick(records).name; break;
      default: chance.spoil(record.value); break;
    }
    ++mutations;
  }

  void plant(const Bytes& file) const {
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::ssize(file));
  }

 private:
  std::filesystem::path path_;
};
FOR_MODELS(LyingCacheFile, !model.contactless && model.name != "net6");

TEST_P(LyingCacheFile, IsSurvived) {
  const CacheFile honest = recordCache();
  expectForgeryToBeBelieved(honest);
  sweep("cache records", kRounds, [&] {
    CacheFile forged = honest;
    do {
      spoilRecord(forged.records);
    } while (!chance.oneIn(6));
    Bytes image = forged.image();
    if (chance.oneIn(20)) chance.spoil(image);
    plant(forged.sealed(image));
  });
}

class LyingService : public LyingScenario {};
FOR_MODELS(LyingService, model.name == "plus" || model.name == "cc" || model.name == "net");

TEST_P(LyingService, IsSurvived) {
  sandbox.set("General", "SingleLogon", 1);
  sim::ClientService& service = startService();
  const ImportReplacement ordinaryUser(library(), "GetTokenInformation", ordinaryUsersToken);
  prepare();
  service.rewriteAnswers([this](const sim::ClientService::Request&, sim::ClientService::Answer& fields) {
    if (fields.empty() || !liesNow()) return;
    chance.oneIn(6) ? fields.resize(chance.below(fields.size())) : chance.spoil(chance.pick(fields));
  });
  sweep("answers", kRounds, [&] {
    service.edit([&](sim::ClientService::State& state) {
      state = {.pins = {{reader().name(), {sim::bytesOf(pin())}}}};
    });
  });
  stopService();
}

}  // namespace
}  // namespace support
