// Cards and readers that lie: on the wire, inside secure messaging, and in the card's files.
#include "sim/md/md_card.h"
#include "sim/md/protocol.h"
#include "sim/net/net_card.h"
#include "tests/scenarios/faults/lying_scenario.h"
#include "tests/support/child_process.h"

namespace support {
namespace {

constexpr size_t kRounds = 40;
constexpr size_t kStatusWordSize = 2;
constexpr size_t kInstructionOffset = 1;

class LyingWire : public LyingScenario {
 protected:
  void sweepWire() {
    prepare();
    reader().rewriteAnswers([this](sim::Reader::Exchange& exchange) {
      const bool isCommand = !exchange.controlCode;
      if (isCommand) lieInAnswer(exchange.answer);
      // Control calls have no status word, and now and then a reader loses a card's.
      if ((!isCommand || chance.oneIn(10)) && liesNow()) chance.spoil(exchange.answer);
    });
    sweep("answers", kRounds, [] {});
  }

 private:
  void lieInAnswer(sim::Bytes& unit) {
    const auto status = unit.end() - kStatusWordSize;
    sim::Answer answer{{unit.begin(), status}, static_cast<sim::StatusWord>(sim::fromBigEndian({status, unit.end()}))};
    lie(answer);
    unit = sim::encodeAnswer(answer);
  }
};
FOR_EVERY_MODEL(LyingWire);

TEST_P(LyingWire, IsSurvived) { sweepWire(); }

class LyingReader : public LyingWire {};
FOR_MODELS(LyingReader, model.name == "plus" || model.name == "net");

TEST_P(LyingReader, WithAPinPadIsSurvived) {
  useReader(sim::kPinPadReader);
  onPinPad = true;
  sweepWire();
}

TEST_P(LyingReader, ThatSignsIsSurvived) {
  useReader(sim::kSigningReader);
  onPinPad = true;
  sweepWire();
}

TEST_P(LyingReader, OfATokenIsSurvived) {
  useReader(sim::kTokenReader);
  sweepWire();
}

// Every answer comes a byte at a time, and there is always one more. Each call may fail, but it must end within fewer
// commands than the largest answer of a command unit has bytes, which a byte a round would take.
class DribblingWire : public LyingScenario {};
FOR_EVERY_MODEL(DribblingWire);

TEST_P(DribblingWire, KeepsNoCallForLong) {
  constexpr size_t kBytesOfTheLargestAnswer = 4096;
  prepare();
  freshCard();
  sim::Provider& context = provider();
  ASSERT_OK(logInUser(context, model(), false));

  std::atomic<size_t> commands = 0;
  reader().rewriteAnswers([&](sim::Reader::Exchange& exchange) {
    if (exchange.controlCode) return;
    ++commands;
    const bool fetches = exchange.command.at(kInstructionOffset) == sim::md::ins::kGetResponse;
    exchange.answer = sim::fromHex(fetches ? "AB6101" : "6101");
  });
  std::vector<Errand> errands = allErrands();
  errands.insert(errands.begin(), {"log in", [](sim::Provider& provider, const sim::Model& model) {
                                     return logInUser(provider, model, false);
                                   }});
  for (const Errand& errand : errands) {
    Watch::step(std::string("at \"") + errand.name + "\" on a card that dribbles");
    commands = 0;
    errand.run(context, model());
    EXPECT_LT(commands, kBytesOfTheLargestAnswer) << errand.name;
  }
  reader().rewriteAnswers(nullptr);  // before the contexts are released, and `commands` is gone
}

// These lies are told before the answer is wrapped, so secure messaging vouches for them.
class LyingApplet : public LyingScenario {};
FOR_MODELS(LyingApplet, model.channelCurveBits != 0);

TEST_P(LyingApplet, IsSurvived) {
  sandbox.set("General", "FullSMMode", 1);
  prepare();
  sweep("answers", kRounds, [&] {
    cardAs<sim::md::MdCard>().rewriteAnswers([this](const sim::Command&, sim::Answer& answer) { lie(answer); });
  });
}

class LyingFiles : public LyingScenario {
 protected:
  void sweepFiles() {
    sweep("files", kRounds, [&] {
      do {
        model().kind == sim::CardKind::kMd ? spoilMdFile() : spoilNetFile();
        ++mutations;
      } while (!chance.oneIn(3));
    });
  }

 private:
  void spoilMdFile() {
    constexpr sim::md::FileId kBeyondTheFiles = 0x0220;
    auto& md = cardAs<sim::md::MdCard>();
    std::vector<sim::md::FileId> ids;
    for (sim::md::FileId id = 0; id < kBeyondTheFiles; ++id) {
      if (md.file(id)) ids.push_back(id);
    }
    const sim::md::FileId id = chance.pick(ids);
    sim::Bytes contents = *md.file(id);
    chance.spoil(contents);
    chance.oneIn(10) ? md.removeFile(id) : md.setFile(id, contents);
  }

  void spoilNetFile() {
    sim::net::FileSystem& files = cardAs<sim::net::NetCard>().service().storage.files;
    const std::string directory = chance.oneIn(2) ? "" : "mscp";
    const std::vector<std::string> names = files.list(directory);
    const std::string path = sim::net::pathOf(directory, chance.pick(names));
    sim::Bytes contents = files.file(path).data;
    chance.spoil(contents);
    files.write(path, contents, sim::net::kAdminBit);
  }
};
FOR_EVERY_MODEL(LyingFiles);

TEST_P(LyingFiles, AreSurvived) {
  prepare();
  if (model().isStaticProfile()) {
    cardAs<sim::md::MdCard>().linkPins();
    keepCard();
  }
  sweepFiles();
}

// There the library reads the certificate, for the account to which single logon gives the PIN.
class LyingFilesAtLogon : public LyingFiles {};
FOR_MODELS(LyingFilesAtLogon, model.name == "net");

TEST_P(LyingFilesAtLogon, AreSurvived) {
  if (ranAgainAs("lsass.exe")) return;
  sandbox.set("General", "SingleLogon", 1);
  prepare();
  sweepFiles();
}

// The sweeps would reach little if the errands failed by themselves.
class HonestCard : public LyingScenario {};
FOR_EVERY_MODEL(HonestCard);

TEST_P(HonestCard, LetsEveryErrandSucceed) {
  prepare();
  for (const Errand& errand : allErrands()) {
    freshCard();
    EXPECT_OK(visit({&errand, 1})) << errand.name;
  }
}

}  // namespace
}  // namespace support
