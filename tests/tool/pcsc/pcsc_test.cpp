#include "tool/pcsc/pcsc.h"

#include <gtest/gtest.h>

#include "sim/common/bytes.h"
#include "sim/pcsc/resource_manager.h"
#include "sim/provider/context.h"
#include "tests/property/platform_layer.h"
#include "tool/base/thread_data.h"

namespace vornik {
namespace {

using sim::PcscOperation;

// Echoes every command. It speaks T=1.
struct EchoCard : sim::Card {
  sim::Bytes atr() const override { return sim::fromHex("3B00"); }
  sim::Protocol protocol() const override { return sim::Protocol::kT1; }
  void reset() override {}
  sim::Bytes process(sim::ByteView command) override { return sim::join({command, sim::fromHex("9000")}); }
};

sim::Reader& withCard(sim::Reader& reader) {
  reader.insert(std::make_shared<EchoCard>());
  return reader;
}

class PcscSlot : public testing::Test {
 protected:
  PcscSlot() {
    slot.pcsc.hCard = context.data().hScard;
    slot.pcsc.activeProtocol = kProtocolT1;
  }

  // Keeps what came back in `answer`.
  Status transmit(ByteView command) {
    ByteArray<16> out{};
    size_t length = 0;
    const Status rv = pcscSlotType.apdu(slot, command, out, length);
    answer = sim::bytesOf(ByteView(out).first(length));
    return rv;
  }

  support::PlatformLayer platform;  // for the thread's record of the last error
  sim::ResourceManager pcsc;
  sim::Reader& reader = withCard(pcsc.addReader());
  sim::Context context{reader.name()};
  PKCS_SLOT slot;
  sim::Bytes answer;
};

TEST_F(PcscSlot, SendsOnTheActiveProtocolAndNothingOnAnUnusableOne) {
  const ByteArray<4> command = {0x00, 0xB0, 0x00, 0x00};
  ASSERT_EQ(transmit(command), kOk);
  EXPECT_EQ(answer, sim::fromHex("00B00000 9000"));

  for (const uint32_t unusable : {kProtocolUndefined, kProtocolRaw}) {
    slot.pcsc.activeProtocol = unusable;
    reader.clearLog();
    const Status rv = transmit(command);
    EXPECT_NE(rv, kOk) << unusable;
    EXPECT_EQ(rv, slot.pcsc.lastError);
    EXPECT_EQ(threadDataGetLastError(), CKR_TOKEN_NOT_RECOGNIZED);
    EXPECT_TRUE(reader.commands().empty());
  }

  slot.pcsc.activeProtocol = kProtocolT0;  // the reader refuses the record of another protocol than the card's
  EXPECT_NE(transmit(command), kOk);
  EXPECT_EQ(threadDataGetLastError(), static_cast<uint32_t>(SCARD_E_PROTO_MISMATCH));
}

TEST_F(PcscSlot, ResetGivesTheReconnectsResultAndKeepsTheProtocol) {
  const sim::Context::Transaction transaction(context);
  reader.failNext(PcscOperation::kEndTransaction, SCARD_E_NOT_TRANSACTED);
  reader.failNext(PcscOperation::kBeginTransaction, SCARD_E_SHARING_VIOLATION);
  EXPECT_EQ(pcscSlotType.reset(slot), kOk);
  EXPECT_EQ(slot.pcsc.activeProtocol, kProtocolT1);
  EXPECT_NE(slot.lastIoTick, 0);

  reader.failNext(PcscOperation::kReconnect, SCARD_E_NO_SMARTCARD);
  EXPECT_EQ(pcscSlotType.reset(slot), kErrNoCard);
  EXPECT_EQ(threadDataGetLastError(), static_cast<uint32_t>(SCARD_E_NO_SMARTCARD));
}

}  // namespace
}  // namespace vornik
