/*
 * Builds stored key values byte by byte, with RSA and CCM done by the reference code, and checks
 * that `sm_conv_buf_to_keys` opens them into `store_`. The fixture puts an RSA private key blob
 * into the sandbox's credentials, and enciphered entries are wrapped for that key. Damaged values
 * must be refused whole, and damaged or absent credentials must matter to enciphered entries
 * alone.
 */
#include "crypto/key_store.h"

#include <openssl/rsa.h>

#include "tests/crypto/fixture.h"
#include "tests/support/reference.h"

namespace vornik {
namespace {

using sim::join;

// Where the fields of a value's first entry lie.
constexpr size_t kEntryKindAt = 3, kRecordKindAt = 4, kWrappedKeyAt = 5, kNonceAt = 261, kLengthAt = 269, kDataAt = 271;

class KeyStoreTest : public BackEndTest {
 protected:
  // Each test starts with a sound credential; the destructor removes it, so none reaches the next
  // test.
  KeyStoreTest() { sandbox().set("Credentials", "KeyStoreKey", key_.privateKeyBlob()); }
  ~KeyStoreTest() override { sandbox().unset("Credentials", "KeyStoreKey"); }

  static Bytes plainEntry(ByteView point) {
    // Two kind bytes, a 256-byte wrapped key and an 8-byte nonce, both zero here, a 2-byte length
    // and the data. After the value's 3-byte header, that puts the nonce at 5 + 256 = 261, the
    // length at 269 and the data at 271.
    return join({fromHex("01 00"), Bytes(256 + 8), sim::littleEndian(point.size(), 2), point});
  }

  Bytes encipheredEntry(ByteView point, size_t wrappedSize = 32) {
    const Bytes aesKey = random_.bytes(32), nonce = random_.bytes(8);
    // `wrappedSize` shortens only the key that gets wrapped; the data is still sealed under all 32
    // bytes.
    const Bytes wrapped = reference::encryptRsa(key_, RSA_PKCS1_OAEP_PADDING, sim::paddedTo(aesKey, wrappedSize));
    const Bytes data = reference::sealCcm(aesKey, nonce, point);
    return join({fromHex("01 01"), wrapped, nonce, sim::littleEndian(data.size(), 2), data});
  }

  static Bytes valueOf(std::initializer_list<ByteView> entries) {
    return join({fromHex("01 00"), sim::littleEndian(entries.size(), 1), join(entries)});
  }

  const sim::RsaKey key_ = sim::RsaKey::generate(2048);
  SM_KEYS store_;
};
FOR_BACK_ENDS(KeyStoreTest);

TEST_P(KeyStoreTest, AValueMadeWithLibcryptoOpens) {
  // Pairs of 32-, 48- and 66-byte coordinates, the sizes of P-256, P-384 and P-521.
  const Bytes points[] = {random_.bytes(64), random_.bytes(96), random_.bytes(132)};
  const Bytes value = valueOf({encipheredEntry(points[0]), plainEntry(points[1]), encipheredEntry(points[2])});
  ASSERT_EQ(sm_conv_buf_to_keys(value, store_), kOk);
  ASSERT_EQ(sm_get_keys_count(store_), 3U);

  size_t size = 0;
  ByteView x, y;
  for (size_t i = 0; i < 3; ++i) {
    // Opening must leave no wrapped key in the store.
    EXPECT_TRUE(allBytesAre(store_.entries[i].wrappedKey, 0));
    ASSERT_EQ(sm_get_key_size(store_, i, size), kOk);
    ASSERT_EQ(sm_get_key(store_, i, size, x, y), kOk);
    EXPECT_EQ(join({x, y}), points[i]);
  }
  // Entry 0 has 32-byte coordinates, so asking for 48 is refused; index 3 is one past the end.
  EXPECT_EQ(sm_get_key(store_, 0, 48, x, y), kErrInvalidArgument);
  EXPECT_EQ(sm_get_key(store_, 3, 32, x, y), kErrInvalidArgument);
  EXPECT_EQ(sm_get_key_size(store_, 3, size), kErrInvalidArgument);
  EXPECT_EQ(sm_free_keys(store_), kOk);
  EXPECT_EQ(sm_get_keys_count(store_), 0U);
}

TEST_P(KeyStoreTest, EachKindOfDamageRefusesTheWholeValue) {
  const Bytes point = random_.bytes(64);
  const Bytes entry = encipheredEntry(point);
  // The second entry stays intact in the cases that alter single bytes, so a good entry must not
  // survive beside a bad one.
  const Bytes sound = valueOf({entry, plainEntry(point)});
  const auto changed = [&](size_t at, uint8_t bits) {
    Bytes value = sound;
    // XOR makes each change certain: the count 2 becomes 3 with 1 and 1 with 3, and a kind of 1
    // becomes 2 with 3.
    value[at] ^= bits;
    return value;
  };
  const auto overwritten = [&](size_t at, ByteView bytes) {
    Bytes value = sound;
    std::ranges::copy(bytes, value.begin() + static_cast<ptrdiff_t>(at));
    return value;
  };
  // A 64-byte point seals to 72 bytes, so offset 71 is the last byte of the tag. 256 bytes of FF
  // exceed any 2048-bit modulus. In the last case the first 266 bytes of an entry, up to the end
  // of its nonce, are followed by a length of 2 and two data bytes, fewer than the tag needs.
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"no count", fromHex("01 00")},
      {"no entries", valueOf({})},
      {"version", changed(0, 3)},
      {"count too high", changed(2, 1)},
      {"count too low", changed(2, 3)},
      {"entry kind", changed(kEntryKindAt, 3)},
      {"record kind", changed(kRecordKindAt, 3)},
      {"wrapped key", changed(kWrappedKeyAt + 100, 1)},
      {"wrapped key above the modulus", overwritten(kWrappedKeyAt, Bytes(256, 0xFF))},
      {"nonce", changed(kNonceAt, 1)},
      {"length", changed(kLengthAt, 2)},
      {"ciphertext", changed(kDataAt, 1)},
      {"tag", changed(kDataAt + 71, 1)},
      {"a byte short", sim::paddedTo(sound, sound.size() - 1)},
      {"a byte over", sim::paddedTo(sound, sound.size() + 1)},
      {"data too long", valueOf({entry, plainEntry(Bytes(258))})},
      {"uneven coordinates", valueOf({entry, encipheredEntry(Bytes(63))})},
      {"short AES key", valueOf({entry, encipheredEntry(point, 16)})},
      {"no room for a tag", valueOf({entry, join({ByteView(entry).first(266), fromHex("0200 0000")})})},
  };
  for (const auto& [damage, value] : cases) {
    EXPECT_EQ(sm_conv_buf_to_keys(value, store_), kErrInvalidData) << damage;
    // The store is reused throughout, so each refusal must also leave it empty.
    EXPECT_EQ(sm_get_keys_count(store_), 0U) << damage;
  }
  // The undamaged value still opens, so the refusals came from the damage and the store remains
  // usable.
  EXPECT_EQ(sm_conv_buf_to_keys(sound, store_), kOk);
}

TEST_P(KeyStoreTest, OnlyEncipheredEntriesNeedASoundCredential) {
  const Bytes value = valueOf({encipheredEntry(random_.bytes(64))});
  const Bytes blob = key_.privateKeyBlob();
  // Keeps the 20-byte blob header and the 256-byte modulus; the primes and all that follows are
  // padding.
  const Bytes withoutPrimes = sim::paddedTo(ByteView(blob).first(20 + 256), blob.size());
  // The fields of a private key blob add up to nine sixteenths of the bit length: 9 * 8192 / 16 =
  // 4608 bytes after the header. The length thus fits the 8192 bits written at offset 12, and only
  // the key size is out of bounds.
  Bytes tooLarge = sim::paddedTo(blob, 20 + 9 * 8192 / 16, 0x11);
  std::ranges::copy(sim::littleEndian(8192, 4), tooLarge.begin() + 12);
  for (const Bytes& malformed :
       {sim::paddedTo(blob, 100), withoutPrimes, sim::RsaKey::generate(1024).privateKeyBlob(), tooLarge}) {
    sandbox().set("Credentials", "KeyStoreKey", malformed);
    EXPECT_EQ(sm_conv_buf_to_keys(value, store_), kErrInvalidData);
  }
  sandbox().unset("Credentials", "KeyStoreKey");
  // An absent credential has its own status, unlike a malformed one. The plain entry below opens
  // without any.
  EXPECT_EQ(sm_conv_buf_to_keys(value, store_), kErrNotFound);
  EXPECT_EQ(sm_conv_buf_to_keys(valueOf({plainEntry(random_.bytes(64))}), store_), kOk);
}

}  // namespace
}  // namespace vornik
