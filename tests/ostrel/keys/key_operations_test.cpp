// What the engine offers on keys beyond the minidriver's needs.
#include "crypto/rsa.h"
#include "ostrel/keys/key_commands.h"
#include "ostrel/keys/key_id.h"
#include "ostrel/keys/key_queries.h"
#include "ostrel/keys/new_key.h"
#include "ostrel/keys/private_key.h"
#include "ostrel/objects/handles.h"
#include "ostrel/roles/login.h"
#include "pkcs11/object/template.h"
#include "sim/common/bytes.h"
#include "tests/ostrel/bound_token.h"
#include "tests/support/keys.h"

namespace vornik {
namespace {

// Tests start with the user logged in. Each successful generate() replaces the pair, and sign()
// and rsaPublicKey() work on whichever pair was made last.
class KeysTest : public BoundToken {
 protected:
  explicit KeysTest(std::string_view modelName = "plus") { useModel(modelName); }

  void SetUp() override { ASSERT_EQ(osr_LoginRole(token(), ROLES_PIN_USER, asBytes(pin())), kOk); }

  // An exchange key in the first empty container.
  Status generate(bool ecc, size_t bits, uint32_t exponent = kRsaDefaultExponent) {
    return osr_genKeyPair(token(), ecc, bits, ATT_TEMPLATE(), exponent, pair);
  }

  // Rebuilds the public key from the card's modulus in the Windows key blob format. The header is
  // fixed to 2048 bits (00080000) and exponent 65537 (01000100), so this suits no other size or
  // exponent; the blob wants the modulus little-endian, hence the reversal.
  support::PublicKey rsaPublicKey() {
    CardKey key;
    Buffer modulus;
    EXPECT_EQ(keyOfHandle(token(), pair.privateKey, key), kOk);
    EXPECT_EQ(osr_getRsaPubKeyModulus(token(), key.keyId, modulus), kOk);
    return support::PublicKey(
        sim::join({sim::fromHex("0602 0000 00A40000 52534131 00080000 01000100"), sim::reversed(modulus)}));
  }

  // The buffer's size is the room offered to the engine, while length receives what the signature
  // needs, even when it does not fit.
  Status sign(uint32_t mechanism, ByteView in, size_t room = 256) {
    signature.resize(room);
    return osr_Sign(token(), pair.privateKey, mechanism, HashCode::kNone, in, signature, length);
  }

  KeyPairHandles pair;
  sim::Bytes signature;
  size_t length = 0;
};

// With the public handle the call succeeds without presenting the PIN to the card, so success
// alone does not prove a login; the card's own state has to be checked.
TEST_F(KeysTest, ASecondAuthenticationIsForTheOwnerOfThePrivateKey) {
  ASSERT_EQ(generate(true, 256), kOk);
  ASSERT_EQ(engine().logout(token(), CKU_USER), kOk);
  EXPECT_EQ(engine().rsa2ndAuthLogin(token(), pair.publicKey, asBytes(pin())), kOk);
  EXPECT_FALSE(card().isLoggedIn(sim::kUser));
  EXPECT_EQ(engine().rsa2ndAuthLogin(token(), pair.privateKey, asBytes(pin())), kOk);
  EXPECT_TRUE(card().isLoggedIn(sim::kUser));
}

// The rows use container index 3 throughout. The .NET card takes 3 itself as the key id, applet
// 4.5 gives 23 for the RSA signature key and 22 for the P-521 key, and applet 4.3 uses ids that
// differ by algorithm and size. P-384 passes zero bits because the key specification already
// implies the size.
TEST_F(KeysTest, KeyIdsFollowTheApplet) {
  const struct {
    CardVersion applet;
    bool isNet;
    KeySpec spec;
    size_t bits;
    uint8_t keyId;
  } cases[] = {
      {{4, 3}, false, kSpecRsaSignature, 2048, 68}, {{4, 3}, false, kSpecRsaExchange, 4096, 212},
      {{4, 3}, false, kSpecEcdhP384, 0, 116},       {{4, 5}, false, kSpecRsaSignature, 2048, 23},
      {{4, 5}, false, kSpecEcdhP521, 521, 22},      {{7, 2}, true, kSpecRsaSignature, 2048, 3},
  };
  CardKey key;
  EXPECT_EQ(osr_getKeyId_md(token(), true, {3, kSpecRsaExchange, 1536, ROLES_PIN_USER}, key), kErrNotFound);
  EXPECT_EQ(osr_getKeyId_md(token(), true, {31, kSpecRsaSignature, 4096, ROLES_PIN_USER}, key), CKR_ARGUMENTS_BAD);
  for (const auto& row : cases) {
    // Overwriting the version and card kind in the token's state lets one simulated card go
    // through the numbering of several.
    token().osr.appVersion = row.applet;
    token().osr.isNet = row.isNet;
    ASSERT_EQ(osr_getKeyId_md(token(), true, {3, row.spec, row.bits, ROLES_PIN_USER}, key), kOk);
    EXPECT_EQ(key.keyId, row.keyId);
  }
}

// The refused exponent 3 uses up no container: the loop afterwards still begins at index 0 and
// fills them all. The low part of both handles is the container index, so container 2 gives
// 0x86060002 and 0x87060002.
TEST_F(KeysTest, KeysWithoutAnIndexFillTheEmptyContainers) {
  EXPECT_EQ(generate(false, 2048, 3), CKR_ARGUMENTS_BAD);
  for (int index = 0; index < model().containers; ++index) {
    ASSERT_EQ(generate(true, 256), kOk);
    EXPECT_EQ(pair.publicKey, 0x86060000U + index);
    EXPECT_EQ(pair.privateKey, 0x87060000U + index);
  }
  EXPECT_EQ(generate(true, 256), CKR_DEVICE_MEMORY);
}

TEST_F(KeysTest, MechanismsPadOnTheHostOrNameTheirHash) {
  ASSERT_EQ(generate(false, 2048), kOk);
  const sim::Bytes digest(32, 0x5A);
  // This mechanism does not know the hash, so the caller supplies the whole DigestInfo: 19 bytes
  // that name SHA-256, then the 32-byte digest. The PSS mechanism below carries the hash in its
  // name and takes the bare digest.
  ASSERT_EQ(sign(CKM_RSA_PKCS, sim::join({sim::fromHex("3031 300D 0609608648016503040201 0500 0420"), digest})), kOk);
  EXPECT_TRUE(rsaPublicKey().verifies(sim::Hash::kSha256, digest, signature));
  ASSERT_EQ(sign(CKM_SHA256_RSA_PKCS_PSS, digest), kOk);
  EXPECT_TRUE(rsaPublicKey().verifiesPss(sim::Hash::kSha256, digest, signature));

  EXPECT_EQ(sign(CKM_SHA256_RSA_PKCS, digest), CKR_MECHANISM_INVALID);
  // Raw RSA adds no padding, so 32 bytes are too few for a 2048-bit key, whose block is 256 bytes.
  EXPECT_EQ(sign(CKM_RSA_X_509, digest), CKR_DATA_LEN_RANGE);
}

TEST_F(KeysTest, ASignatureThatDoesNotFitIsAFailure) {
  ASSERT_EQ(generate(true, 384), kOk);
  // A P-384 signature is two numbers of 48 bytes, so 95 bytes of room are one short. The call
  // reports the 96 it needs and leaves the buffer at its initial zeros.
  EXPECT_EQ(sign(CKM_ECDSA, sim::Bytes(48, 1), 95), CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 96U);
  EXPECT_EQ(signature, sim::Bytes(95));
  EXPECT_EQ(sign(CKM_ECDSA, sim::Bytes(65, 1)), CKR_DATA_LEN_RANGE);
}

class StaticKeysTest : public KeysTest {
 protected:
  StaticKeysTest() : KeysTest("cc") {}
};

// The first query shows that a 1024-bit key is still available, and generating takes it.
// Afterwards the query says that memory is exhausted, while key generation reports an inconsistent
// template; the real cause is then found in the thread's card error detail.
TEST_F(StaticKeysTest, AnExhaustedPoolLeavesItsDetail) {
  CardKey key;
  ASSERT_EQ(osr_getKeyId(token(), ContainerUse::kFree, kSpecRsaExchange, 1, key, 1024), kOk);
  ASSERT_EQ(generate(false, 1024), kOk);
  EXPECT_EQ(osr_getKeyId(token(), ContainerUse::kFree, kSpecRsaExchange, 1, key, 1024), CKR_DEVICE_MEMORY);
  EXPECT_EQ(generate(false, 1024), CKR_TEMPLATE_INCONSISTENT);
  EXPECT_EQ(threadDataGetInt(kThreadSlotCardError), kDetailNoStaticKey);
}

}  // namespace
}  // namespace vornik
