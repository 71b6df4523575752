#include <gmock/gmock.h>

#include "ostrel/objects/compression.h"
#include "ostrel/objects/container_records.h"
#include "sim/common/bytes.h"
#include "tests/support/certificates.h"

namespace vornik {
namespace {

using sim::Bytes;
using sim::fromHex;

TEST(CompressedObject, IsTheBaseProvidersForm) {
  const Bytes plain(1000, 0);
  Buffer object;
  ASSERT_EQ(osr_compressData(plain, object), kOk);
  EXPECT_EQ(sim::bytesOf(object.view()), support::packed(plain));
  ASSERT_EQ(unpackObject(object), kOk);
  EXPECT_EQ(sim::bytesOf(object.view()), plain);
}

TEST(CompressedObject, StaysPlainWhenItDoesNotShrinkOrHasNoLength) {
  for (const Bytes& plain : {fromHex("30 81 C7 5A 19 E4 02 B6 7D 48"), Bytes(65536, 7), Bytes()}) {
    Buffer object;
    ASSERT_EQ(osr_compressData(plain, object), kOk);
    EXPECT_EQ(sim::bytesOf(object.view()), plain);
  }
}

TEST(CompressedObject, IsRefusedWhenDamaged) {
  const Bytes sound = support::packed(Bytes(300, 7));
  Bytes tooSmall = sound;
  --tooSmall[2];
  const std::pair<Bytes, Status> cases[] = {
      {fromHex("01 00 10"), CKR_ARGUMENTS_BAD},
      {fromHex("02 00 10 00 78 9C"), kErrInvalidData},
      {fromHex("01 00 10 00 78 9C FF FF"), CKR_DEVICE_ERROR},
      {fromHex("01 00 00 00 78 9C"), CKR_DEVICE_ERROR},
      {Bytes(sound.begin(), sound.end() - 1), CKR_DEVICE_ERROR},
      {tooSmall, CKR_DEVICE_ERROR},
  };
  for (const auto& [stored, expected] : cases) {
    Buffer plain;
    EXPECT_EQ(osr_uncompressData(stored, plain), expected) << testing::PrintToString(stored);
    EXPECT_TRUE(plain.empty());
  }
}

TEST(NetContainer, HasEachModulusInItsHalf) {
  const Bytes exchange(128, 0xE1);
  const Bytes signature(256, 0x51);
  const Bytes answer = sim::join({fromHex("03 00 02 01 03 010001 02 10"), signature,  //
                                  fromHex("03 00 01 01 04 00010001 02 08"), exchange});
  NetContainer container;
  ASSERT_EQ(parseNetContainer(answer, container), kOk);
  EXPECT_EQ(container.signature.spec, kSpecRsaSignature);
  EXPECT_EQ(sim::bytesOf(container.signature.modulus), signature);
  EXPECT_EQ(container.exchange.spec, kSpecRsaExchange);
  EXPECT_EQ(sim::bytesOf(container.exchange.modulus), exchange);

  for (const char* damaged : {"03 00", "03 00 01 02 01 AA", "03 00 01 07 00"}) {
    EXPECT_EQ(parseNetContainer(fromHex(damaged), container), CKR_DEVICE_ERROR) << damaged;
  }
}

}  // namespace
}  // namespace vornik
