// The scenarios believe the simulated readers. These tests cover what could be wrong in them without any scenario
// failing.

#include <gtest/gtest.h>

#include <future>

#include "sim/common/bytes.h"
#include "sim/pcsc/resource_manager.h"
#include "sim/provider/context.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

// Answers every command with as many bytes as P1 and P2 say.
struct CountingCard : Card {
  Bytes atr() const override { return fromHex("3B00"); }
  Protocol protocol() const override { return Protocol::kT0; }
  void reset() override {}
  Bytes process(ByteView command) override {
    seen.push_back(bytesOf(command));
    return join({Bytes(fromBigEndian(command.subspan(2, 2)), 0xAB), fromHex("9000")});
  }

  std::vector<Bytes> seen;
};

class SimulatedReader : public testing::Test {
 protected:
  SimulatedReader() { reader.insert(card); }

  static Result<Bytes> send(Context& context, std::string_view command) { return context.transmit(fromHex(command)); }
  static Bytes answer(size_t size, std::string_view status) { return join({Bytes(size, 0xAB), fromHex(status)}); }

  ResourceManager pcsc;
  Reader& reader = pcsc.addReader();
  std::shared_ptr<CountingCard> card = std::make_shared<CountingCard>();
};

TEST_F(SimulatedReader, HoldsAnswersBackOnT0AndRunsEachCommandOnce) {
  Context context(reader.name());
  EXPECT_EQ(*send(context, "00B0 0008 00"), fromHex("6C08"));
  EXPECT_EQ(*send(context, "00B0 0008 08"), answer(8, "9000"));

  EXPECT_EQ(*send(context, "002A 0104 01 FF"), fromHex("6100"));
  EXPECT_EQ(*send(context, "00C0 0000 00"), answer(256, "6104"));
  EXPECT_EQ(*send(context, "00C0 0000 04"), answer(4, "9000"));
  EXPECT_EQ(card->seen.size(), 2U);
}

TEST_F(SimulatedReader, InterruptsAtTheChosenCommandAndWarnsUntilReconnected) {
  Context context(reader.name());
  reader.interruptAt(2, Reader::Mishap::kReset, Reader::Moment::kAfterTheCardRanIt);
  EXPECT_TRUE(send(context, "00D6 0000").ok());
  EXPECT_EQ(send(context, "00D6 0000").status, SCARD_W_RESET_CARD);
  EXPECT_EQ(send(context, "00D6 0000").status, SCARD_W_RESET_CARD);
  EXPECT_EQ(card->seen.size(), 2U);

  const Context::Transaction reconnected(context);
  reader.interruptAt(1, Reader::Mishap::kPulled, Reader::Moment::kBeforeTheCardRunsIt);
  EXPECT_EQ(send(context, "00D6 0000").status, SCARD_W_REMOVED_CARD);
  reader.reinsert();
  EXPECT_EQ(send(context, "00D6 0000").status, SCARD_W_REMOVED_CARD);
  EXPECT_EQ(card->seen.size(), 2U);
  EXPECT_FALSE(reader.cancelInterruption());
}

// A reader whose features lie can be asked with any code, 0 among them. That is still no command for the card.
TEST_F(SimulatedReader, LogsAControlCallWithTheCodeZeroAsAControlCall) {
  Context context(reader.name());
  DWORD received = 0;
  EXPECT_EQ(SCardControl(context.data().hScard, 0, nullptr, 0, nullptr, 0, &received), ERROR_INVALID_FUNCTION);
  EXPECT_TRUE(reader.commands().empty());
  ASSERT_EQ(reader.controlCalls().size(), 1U);
  EXPECT_EQ(reader.controlCalls()[0].controlCode, 0U);
}

TEST_F(SimulatedReader, KeepsOthersOutUntilTheOutermostTransactionEnds) {
  Context first(reader.name());
  Context second(reader.name());
  std::future<Result<Bytes>> waiting;
  {
    const Context::Transaction outer(first);
    { const Context::Transaction inner(first); }
    waiting = std::async(std::launch::async, [&] { return send(second, "00D6 0000"); });
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  }
  EXPECT_TRUE(waiting.get().ok());
}

}  // namespace
}  // namespace sim
