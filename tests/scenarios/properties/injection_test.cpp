// Secure key injection: a server without a card enciphers secrets, and a card takes them in.

#include "sim/common/cipher.h"
#include "sim/common/random.h"
#include "sim/md/md_card.h"
#include "sim/provider/caller_heap.h"
#include "tests/scenarios/properties/values.h"
#include "tests/support/keys.h"
#include "tests/support/scenario.h"

namespace properties {
namespace {

using namespace sim;
using namespace support;

constexpr auto kInvalid = SCARD_E_INVALID_PARAMETER;
// A key pair record travels with this many bytes in the clear before its cryptogram: container,
// role and key specification of one byte each, then four bytes of key length in bits.
constexpr size_t kClearHeaderSize = 7;

// Three words come before the key: magic, version and length. A 32-byte key thus makes a blob of
// 44 bytes.
Bytes keyDataBlob(ByteView key) { return join({words({BCRYPT_KEY_DATA_BLOB_MAGIC, 1, key.size()}), key}); }

// Six words, 24 bytes, come before the blob. The last of them is the blob's length, which the
// refusal tests make disagree with the bytes that follow.
Bytes keyPairInput(KeySlot slot, size_t bits, ByteView blob) {
  return join({words({7, slot.container, ROLE_USER, slot.keySpec, bits, blob.size()}), blob});
}
// Four words and then the digits, so "1357" gives 20 bytes.
Bytes loginInput(std::string_view pin) { return join({words({7, 0, ROLE_USER, pin.size()}), bytesOf(pin)}); }
// Both lengths stand in the seven words at the front, and the two PINs follow with nothing between
// them. The closing 5 reappears as the last word of the record's header.
Bytes changeInput(std::string_view oldPin, std::string_view newPin) {
  return join({words({7, PIN_CHANGE_FLAG_CHANGEPIN, ROLE_USER, oldPin.size(), ROLE_USER, newPin.size(), 5}),
               bytesOf(oldPin), bytesOf(newPin)});
}

// A session key in a context of either kind. `status` is that of its making.
struct SessionKey {
  // A reference, so the provider must outlive this object. Copies share the handle, and nothing
  // destroys the key when one goes out of scope: after `destroy` every copy holds a dead handle.
  Provider& provider;
  CARD_KEY_HANDLE handle = 0;
  ResultCode status = {};

  ResultCode set(const wchar_t* name, Input value) const {
    return provider.call(&CARD_DATA::pfnCardSetKeyProperty, handle, name, value.data(), value.size(), 0);
  }

  // `room` is only what the call is told; the buffer is one DWORD, so a larger figure than 4 would
  // let the call write past it.
  Result<DWORD> blockLength(DWORD room = 4) const {
    DWORD value = 0;
    DWORD length = 0;
    auto* const out = reinterpret_cast<BYTE*>(&value);
    // Braces evaluate from left to right, so `value` is read after the call has filled it.
    return {provider.call(&CARD_DATA::pfnCardGetKeyProperty, handle, CKP_BLOCK_LENGTH, out, room, &length, 0), value};
  }

  Result<Bytes> encrypt(const wchar_t* function, Input input, DWORD flags = CARD_BLOCK_PADDING) const {
    CARD_ENCRYPTED_DATA* blocks = nullptr;
    DWORD count = 0;
    const ResultCode result = provider.call(&CARD_DATA::pfnMDEncryptData, handle, function, input.data(), input.size(),
                                            flags, &blocks, &count);
    // On failure the blocks are not looked at, since the call need not have set them.
    if (!result.ok()) return {result};
    EXPECT_EQ(count, 1u);
    // Two allocations come back, the array and the data it points to. The data is taken first,
    // because its address is lost once the array is released.
    const Bytes block = caller_heap::take(blocks->pbEncryptedData, blocks->cbEncryptedData);
    caller_heap::release(blocks);
    return {result, block};
  }

  // Without `room`, the value is as many zeros as the answer would have.
  Result<Bytes> process(const wchar_t* function, Input block, DWORD room = 16) const {
    CARD_ENCRYPTED_DATA data = {block.data(), block.size()};
    Bytes answer(room);
    DWORD length = 0;
    const ResultCode result = provider.call(&CARD_DATA::pfnCardProcessEncryptedData, handle, function, &data, 1,
                                            answer.data(), room, &length, CARD_BLOCK_PADDING);
    answer.resize(length);
    return {result, answer};
  }

  // The handle stays in the object, which lets a test go on using it after the key is gone.
  ResultCode destroy() const { return provider.call(&CARD_DATA::pfnCardDestroyKey, handle); }
};

// An empty blob asks for the shared key of the settings; otherwise the blob brings the key itself.
// The status is kept and not asserted, so that a test can expect a refusal.
SessionKey sharedKey(Provider& provider, Input blob = {}) {
  SessionKey key{provider};
  key.status =
      provider.call(&CARD_DATA::pfnCardGetSharedKeyHandle, blob.data(), blob.size(), nullptr, nullptr, &key.handle);
  return key;
}

SessionKey serverKey(Provider& server, const wchar_t* algorithm, Input blob) {
  SessionKey key{server};
  key.status = server.call(&CARD_DATA::pfnMDImportSessionKey, BCRYPT_KEY_DATA_BLOB, algorithm, &key.handle, blob.data(),
                           blob.size());
  return key;
}

// `wrapped` is the session key enciphered for the key in `container`, with or without the blob
// header. `padding` tells the card how it was enciphered.
SessionKey cardKey(Provider& provider, BYTE container, Input wrapped, DWORD padding) {
  SessionKey key{provider};
  key.status = provider.call(&CARD_DATA::pfnCardImportSessionKey, container, nullptr, BCRYPT_KEY_DATA_BLOB,
                             BCRYPT_AES_ALGORITHM, &key.handle, wrapped.data(), wrapped.size(), padding);
  return key;
}

// Resizing an empty vector gives a block of zeros, 8 bytes for triple DES and 16 for AES, which
// matches a session key whose vector was never set. Bad padding yields a text that equals no
// expected record, so the comparison fails instead of the helper.
Bytes deciphered(Cipher cipher, ByteView key, ByteView cryptogram, Bytes iv = {}) {
  iv.resize(blockSize(cipher));
  return removePkcs5Padding(cipher, decryptCbc(cipher, key, iv, cryptogram)).value_or(bytesOf("badly padded"));
}

// The order of the members matters: `key` is made from `server` and `secret`, so both must be
// declared before it.
class Server : public Scenario {
 protected:
  Provider& server = serverProvider();
  const Bytes secret = randomBytes(32);
  const SessionKey key = serverKey(server, L"AES", keyDataBlob(secret));
  // Operation 0, role 1, the length 4 as a little-endian word, then the digits: 10 bytes in all.
  const Bytes loginRecord = join({fromHex("00 01 04 00 00 00"), bytesOf("1357")});
};

TEST_F(Server, EnciphersEachRecordAsTheCardReadsIt) {
  // A random vector shows that the one set is used: with another, the first deciphered block would
  // differ.
  const Bytes iv = randomBytes(16);
  ASSERT_OK(key.set(CKP_CHAINING_MODE, wideText(L"ChainingModeCBC")));
  ASSERT_OK(key.set(CKP_INITIALIZATION_VECTOR, iv));
  const auto open = [&](ByteView cryptogram) { return deciphered(Cipher::kAes, secret, cryptogram, iv); };

  EXPECT_EQ(open(*key.encrypt(CSF_AUTHENTICATE, loginInput("1357"))), loginRecord);
  // The header has 15 bytes: operation 2, role 1, length 4, role 1, length 5 and the closing 5.
  // With 4 old and 5 new digits after it, the record has 24 bytes.
  EXPECT_EQ(open(*key.encrypt(CSF_CHANGE_AUTHENTICATOR, changeInput("1357", "24680"))),
            join({fromHex("02 01 04 00 00 00 01 05 00 00 00 05 00 00 00"), bytesOf("135724680")}));

  // The header occurs twice, in the clear and again inside the cryptogram, where the length of the
  // key material and the material itself follow it.
  const auto checkKeyPair = [&](const Bytes& input, const Bytes& header, const Bytes& material) {
    const Bytes block = *key.encrypt(CSF_IMPORT_KEYPAIR, input);
    EXPECT_EQ(paddedTo(block, kClearHeaderSize), header);
    EXPECT_EQ(open(ByteView(block).subspan(kClearHeaderSize)), join({header, words({material.size()}), material}));
  };
  const RsaKey rsa = RsaKey::generate(2048);
  const RsaParts parts = rsa.parts();
  // The clear header reads container 3, role 1, key specification 2, and 0x0800, which is 2048
  // bits. The card's order of the parts is not that of the Windows blob, which puts the modulus
  // first.
  checkKeyPair(keyPairInput({3, AT_SIGNATURE}, 2048, privateBlob(rsa, AT_SIGNATURE)), fromHex("03 01 02 00 08 00 00"),
               join({parts.prime1, parts.prime2, parts.coefficient, parts.exponent1, parts.exponent2,
                     parts.privateExponent, parts.modulus, parts.publicExponent}));
  const EcKey ec = EcKey::generate(521);
  // 521 bits is 0x0209, hence the bytes 09 02. The material is the two coordinates of the point
  // and then the private scalar.
  checkKeyPair(keyPairInput({4, AT_ECDHE_P521}, 521, privateBlob(ec, AT_ECDHE_P521)), fromHex("04 01 08 09 02 00 00"),
               join({ec.x(), ec.y(), ec.scalar()}));
}

TEST_F(Server, TakesEachAlgorithmAndEachFormOfTheSharedKey) {
  const Bytes short16 = randomBytes(16);
  const Bytes long24 = randomBytes(24);
  // All seven keys exist before the loop starts, so the server must keep them apart. In the last
  // case a word after the blob names the algorithm, which turns 24 bytes from a triple DES key
  // into an AES one.
  const std::tuple<SessionKey, Cipher, Bytes> cases[] = {
      {serverKey(server, L"AES", keyDataBlob(short16)), Cipher::kAes, short16},
      {serverKey(server, L"AES", keyDataBlob(long24)), Cipher::kAes, long24},
      {serverKey(server, L"3DES", keyDataBlob(long24)), Cipher::kTripleDes, long24},
      {serverKey(server, L"3DES_112", keyDataBlob(short16)), Cipher::kTripleDes, short16},
      {sharedKey(server), Cipher::kTripleDes, credentials.sharedKey},
      {sharedKey(server, keyDataBlob(long24)), Cipher::kTripleDes, long24},
      {sharedKey(server, join({keyDataBlob(long24), words({CALG_AES_192})})), Cipher::kAes, long24},
  };
  // Each key outlives the destruction of those before it.
  for (const auto& [made, cipher, value] : cases) {
    ASSERT_OK(made.status);
    EXPECT_EQ(*made.blockLength(), blockSize(cipher));
    EXPECT_EQ(deciphered(cipher, value, *made.encrypt(CSF_AUTHENTICATE, loginInput("1357"))), loginRecord);
    EXPECT_OK(made.destroy());
  }
  // Without the setting there is no key to fall back on, so an empty blob is refused.
  sandbox.unset("Credentials", "SharedKey");
  EXPECT_STATUS(sharedKey(server).status, kInvalid);
}

TEST_F(Server, RefusesRecordsThatOverstateOrDoNotFit) {
  // Drops the last byte, so that a length inside the input claims one byte more than is there.
  const auto cut = [](const Bytes& input) { return paddedTo(input, input.size() - 1); };
  const Bytes rsaBlob = privateBlob(RsaKey::generate(1024), AT_KEYEXCHANGE);
  const Bytes ecBlob = privateBlob(EcKey::generate(256), AT_ECDSA_P256);
  // Keeps the first 12 bytes of a real blob, then states another key length and the exponent 3.
  // The filler is longer than a key of that length needs, so a refusal is due to the length in
  // bits and not to missing bytes: 512 bits need 288 bytes after the header and get 512.
  const auto rsaBlobOf = [&](size_t bits) {
    return paddedTo(join({paddedTo(rsaBlob, 12), words({bits, 3})}), 20 + bits, 0xFF);
  };
  // The lengths near the top of the range guard against overflow: 0x80000000 twice adds up to 0 in
  // 32 bits, so a check of the 32-bit sum would let them through. Other cases pair a key
  // specification with a blob of the other kind, or name a version, specification or function that
  // is not accepted.
  const std::pair<const wchar_t*, Bytes> cases[] = {
      {CSF_AUTHENTICATE, cut(loginInput("1357"))},
      {CSF_AUTHENTICATE, words({7, 0, 1, 0xFFFFFFFF})},
      {CSF_AUTHENTICATE, words({6, 0, 1, 0})},
      {CSF_AUTHENTICATE, words({7, 0, 1})},
      {CSF_CHANGE_AUTHENTICATOR, cut(changeInput("1357", "2468"))},
      {CSF_CHANGE_AUTHENTICATOR, words({7, 2, 1, 0x80000000, 1, 0x80000000, 0})},
      {CSF_IMPORT_KEYPAIR, cut(keyPairInput({0, AT_KEYEXCHANGE}, 1024, rsaBlob))},
      {CSF_IMPORT_KEYPAIR, keyPairInput({0, AT_KEYEXCHANGE}, 1024, cut(rsaBlob))},
      {CSF_IMPORT_KEYPAIR, keyPairInput({0, AT_ECDSA_P256}, 256, cut(ecBlob))},
      {CSF_IMPORT_KEYPAIR, keyPairInput({0, AT_KEYEXCHANGE}, 512, rsaBlobOf(512))},
      {CSF_IMPORT_KEYPAIR, keyPairInput({0, AT_KEYEXCHANGE}, 8192, rsaBlobOf(8192))},
      {CSF_IMPORT_KEYPAIR, keyPairInput({0, AT_KEYEXCHANGE}, 256, ecBlob)},
      {CSF_IMPORT_KEYPAIR, keyPairInput({0, AT_ECDSA_P256}, 1024, rsaBlob)},
      {CSF_IMPORT_KEYPAIR, keyPairInput({0, 9}, 256, ecBlob)},
      {L"Sign", loginInput("1357")},
  };
  // The difference of the addresses is the index of the case, shown when one fails.
  for (const auto& refused : cases)
    EXPECT_STATUS(key.encrypt(refused.first, refused.second), kInvalid) << &refused - cases;
  // The same login is accepted elsewhere with block padding, so here the missing flag is what gets
  // it refused.
  EXPECT_STATUS(key.encrypt(CSF_AUTHENTICATE, loginInput("1357"), 0), kInvalid);

  EXPECT_STATUS(serverKey(server, L"AES", cut(keyDataBlob(secret))).status, kInvalid);
  EXPECT_STATUS(serverKey(server, L"AES", secret).status, kInvalid);
  EXPECT_STATUS(serverKey(server, L"RC4", keyDataBlob(secret)).status, kInvalid);
  EXPECT_STATUS(sharedKey(server, cut(keyDataBlob(Bytes(24)))).status, kInvalid);
  EXPECT_STATUS(key.set(CKP_INITIALIZATION_VECTOR, Bytes(15)), kInvalid);
  EXPECT_STATUS(key.set(CKP_CHAINING_MODE, wideText(L"ChainingModeECB")), kInvalid);
  // Too little room has a code of its own, unlike the refusals above.
  EXPECT_STATUS(key.blockLength(3), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(Server, KnowsOnlyItsOwnLivingKeys) {
  const SessionKey destroyed = sharedKey(server);
  ASSERT_OK(destroyed.destroy());
  // One handle was valid once and two are made up. Asking for a property reports an invalid
  // handle, while the other calls report an invalid parameter.
  for (const SessionKey& stranger : {destroyed, SessionKey{server, 5}, SessionKey{server, 0xDEAD0000}}) {
    EXPECT_STATUS(stranger.blockLength(), SCARD_E_INVALID_HANDLE);
    EXPECT_STATUS(stranger.set(CKP_INITIALIZATION_VECTOR, Bytes(16)), kInvalid);
    EXPECT_STATUS(stranger.encrypt(CSF_AUTHENTICATE, loginInput("1357")), kInvalid);
    EXPECT_STATUS(stranger.destroy(), kInvalid);
  }
}

TEST_F(Server, AndACardRefuseEachOthersOperations) {
  // Borrows the number of a key that lives in the server's context, which must mean nothing in the
  // card's.
  const SessionKey withCard = {provider(), key.handle};
  EXPECT_STATUS(serverKey(provider(), L"AES", keyDataBlob(secret)).status, kInvalid);
  EXPECT_STATUS(withCard.encrypt(CSF_AUTHENTICATE, loginInput("1357")), kInvalid);
  EXPECT_STATUS(withCard.blockLength(), kInvalid);
  EXPECT_STATUS(withCard.process(CSF_IMPORT_KEYPAIR, Bytes(32)), kInvalid);
  EXPECT_STATUS(withCard.destroy(), kInvalid);
  EXPECT_STATUS(cardKey(server, 0, Bytes(256, 1), CARD_PADDING_PKCS1).status, kInvalid);
  // The inner parentheses keep the macro from splitting its arguments at the comma between the
  // braces.
  EXPECT_STATUS((SessionKey{server, 1}.process(CSF_AUTHENTICATE, Bytes(16))), kInvalid);
}

TEST_F(Server, NamesTheKeySizesOfEachAlgorithm) {
  // The answer has five words, 20 bytes, and is cut to the length reported. That is why 24 bytes
  // of room are enough and 16 are not.
  const auto sizesOf = [&](const wchar_t* algorithm, DWORD room = 24, DWORD flags = 0) {
    Bytes value(room);
    DWORD length = 0;
    const ResultCode status = server.call(&CARD_DATA::pfnCardGetAlgorithmProperty, algorithm, CP_CARD_KEYSIZES,
                                          value.data(), room, &length, flags);
    return Result<Bytes>{status, paddedTo(value, length)};
  };
  // After the version come the smallest, default and largest size and the step, all in bits. AES
  // thus allows 128, 192 and 256, and triple DES has one size per name, so its step is 0.
  EXPECT_EQ(*sizesOf(L"3DES"), words({1, 192, 192, 192, 0}));
  EXPECT_EQ(*sizesOf(L"3DES_112"), words({1, 128, 128, 128, 0}));
  EXPECT_EQ(*sizesOf(L"AES"), words({1, 128, 128, 256, 64}));
  EXPECT_STATUS(sizesOf(L"AES", 16), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_STATUS(sizesOf(L"AES", 0), kInvalid);
  EXPECT_STATUS(sizesOf(L"AES", 24, 1), kInvalid);
  EXPECT_STATUS(sizesOf(L"RSA"), kInvalid);
}

TEST_F(Server, AndACardWithCurvesHaveEveryOperationOfVersionSeven) {
  useModel("plus");
  // These entries may stay empty: two are unused, and two are callbacks for the caller to supply.
  constexpr size_t kNotOurs[] = {offsetof(CARD_DATA, pvUnused3), offsetof(CARD_DATA, pvUnused4),
                                 offsetof(CARD_DATA, pfnCspGetDHAgreement), offsetof(CARD_DATA, pfnCspUnpadData)};
  for (Provider* context : {&server, &provider()}) {
    const Bytes record = Input::of(context->data()).bytes();
    // From this member on the structure holds nothing but pointers, so stepping by the size of one
    // visits each entry once.
    for (size_t offset = offsetof(CARD_DATA, pfnCardDeleteContext); offset < record.size(); offset += sizeof(void*)) {
      if (std::ranges::count(kNotOurs, offset) != 0) continue;
      EXPECT_FALSE(isAllZero(ByteView(record).subspan(offset, sizeof(void*)))) << "at offset " << offset;
    }
  }
}

class Injection : public ModelScenario {
 protected:
  // The key pair goes from the server into the slot, and the card signs with it.
  template <class KeyPair>
  void inject(const SessionKey& atServer, const SessionKey& atCard, KeySlot slot, const KeyPair& pair) {
    // The slot is written into the record at the server, so the same slot must be used for the
    // checks below.
    const Bytes block =
        *atServer.encrypt(CSF_IMPORT_KEYPAIR, keyPairInput(slot, pair.bits(), privateBlob(pair, slot.keySpec)));
    EXPECT_EQ(*atCard.process(CSF_IMPORT_KEYPAIR, block, 0), Bytes{});
    // The public key shows which pair the container holds, and the signature shows that the
    // private half arrived with it.
    EXPECT_EQ(*provider().publicKey(slot), publicBlob(pair, slot.keySpec));
    EXPECT_TRUE(signsWith(provider(), slot));
  }

  Provider& server = serverProvider();
};
FOR_MODELS(Injection, !isNet6(model));

TEST_P(Injection, UnderAKeyWrappedForTheCard) {
  // Its public half wraps the session key for the card. The injected pairs go to containers 1 and
  // 2, so that this one is not replaced.
  constexpr KeySlot kTransportKey = {0, AT_KEYEXCHANGE};
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey(kTransportKey, 2048));
  const PublicKey transport(provider(), kTransportKey);
  const Bytes secret = randomBytes(32);
  const Bytes iv = randomBytes(16);

  const SessionKey atServer = serverKey(server, L"AES", keyDataBlob(secret));
  const Bytes wrapped = transport.encrypt(secret, CARD_PADDING_OAEP, Hash::kSha1);
  // PSS pads signatures, so a session key cannot be wrapped with it.
  EXPECT_STATUS(cardKey(provider(), 0, wrapped, CARD_PADDING_PSS).status, kInvalid);
  const SessionKey atCard = cardKey(provider(), 0, keyDataBlob(wrapped), CARD_PADDING_OAEP);
  ASSERT_OK(atCard.status);
  // Both ends need the same chaining mode and vector, or the card would decipher something other
  // than what the server enciphered.
  for (const SessionKey& key : {atServer, atCard}) {
    EXPECT_EQ(*key.blockLength(), 16u);
    EXPECT_STATUS(key.blockLength(3), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_OK(key.set(CKP_CHAINING_MODE, wideText(L"ChainingModeCBC")));
    ASSERT_OK(key.set(CKP_INITIALIZATION_VECTOR, iv));
  }

  inject(atServer, atCard, {1, AT_KEYEXCHANGE}, RsaKey::generate(2048));
  if (model().hasCurve(256)) inject(atServer, atCard, {2, AT_ECDSA_P256}, EcKey::generate(256));
  // A key generated on the card sets the first of these words, as the container tests show; an
  // injected one leaves it clear.
  EXPECT_EQ(*provider().getProperty(L"Container OBKG", 1), words({FALSE, FALSE}));

  EXPECT_OK(atCard.destroy());
  EXPECT_FALSE(atCard.set(CKP_INITIALIZATION_VECTOR, iv).ok()) << "the card has forgotten the key";
  // Models of this level leave out the last case, which wraps with PKCS #1 padding.
  if (model().fipsLevel == 3) return;
  EXPECT_OK(cardKey(provider(), 0, transport.encrypt(secret), CARD_PADDING_PKCS1).status) << "without a header";
}

TEST_P(Injection, UnderTheSharedKeyReplacesAKeyButNotWithoutALogin) {
  constexpr KeySlot kSlot = {2, AT_KEYEXCHANGE};
  const SessionKey atServer = sharedKey(server);
  const Bytes block = *atServer.encrypt(CSF_IMPORT_KEYPAIR,
                                        keyPairInput(kSlot, 2048, privateBlob(RsaKey::generate(2048), kSlot.keySpec)));
  // A refusal before the login must not leave a half-made container behind, which the next line
  // checks.
  EXPECT_FALSE(sharedKey(provider()).process(CSF_IMPORT_KEYPAIR, block).ok());
  EXPECT_STATUS(provider().publicKey(kSlot), SCARD_E_NO_KEY_CONTAINER);

  ASSERT_OK(login());
  const SessionKey atCard = sharedKey(provider());
  ASSERT_OK(atCard.status);
  // Six bytes cannot hold even the clear header.
  EXPECT_STATUS(atCard.process(CSF_IMPORT_KEYPAIR, paddedTo(block, kClearHeaderSize - 1)), kInvalid);
  EXPECT_STATUS((SessionKey{provider(), atCard.handle + 0x100}.process(CSF_IMPORT_KEYPAIR, block)), kInvalid);
  inject(atServer, atCard, kSlot, RsaKey::generate(2048));
  // A second, different pair goes into the occupied container, and the comparison of public keys
  // in `inject` shows that it took the first one's place.
  inject(atServer, atCard, kSlot, RsaKey::generate(2048));
}

class PlusInjection : public Injection {};
FOR_MODELS(PlusInjection, model.name == std::string_view("plus"));

TEST_P(PlusInjection, OfAnotherKindOfKeyLeavesNothingOfTheOldOne) {
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey({2, AT_SIGNATURE}, 2048));
  // Counted with the RSA signature key in place. The elliptic key adds one to the count, so it
  // stays equal only if the old key has gone from the card.
  const size_t keys = cardAs<md::MdCard>().keyCount();
  inject(sharedKey(server), sharedKey(provider()), {2, AT_ECDSA_P256}, EcKey::generate(256));
  EXPECT_EQ(cardAs<md::MdCard>().keyCount(), keys);
}

class MdInjection : public Injection {};
FOR_MODELS(MdInjection, model.kind == CardKind::kMd);

TEST_P(MdInjection, SendsAValueOfAtMost254Bytes) {
  ASSERT_OK(login());
  const SessionKey key = sharedKey(provider());
  ASSERT_OK(key.status);
  // Counts afresh from the card's log at each call, so it tells whether a value reached the card
  // or was turned down before.
  const auto valuesSent = [&] {
    return std::ranges::count_if(cardAs<md::MdCard>().log(), [](const md::LogEntry& entry) {
      return entry.command.ins == 0xD4 && entry.command.p2 == 0x04;
    });
  };
  // 254 bytes are sent and the card itself refuses them, so the count becomes 1. With 255 the call
  // fails before a command goes out, and the count stays at 1.
  EXPECT_FALSE(key.set(CKP_INITIALIZATION_VECTOR, randomBytes(254)).ok()) << "the card wants one block";
  EXPECT_EQ(valuesSent(), 1);
  EXPECT_STATUS(key.set(CKP_INITIALIZATION_VECTOR, randomBytes(255)), kInvalid);
  EXPECT_EQ(valuesSent(), 1);
}

TEST_P(Injection, ThatTheCardCannotDecipherLeavesNoContainer) {
  constexpr KeySlot kSlot = {2, AT_KEYEXCHANGE};
  // A random key that the card does not have, so the record is well formed but deciphers to
  // nonsense there.
  const SessionKey wrongKey = serverKey(server, L"3DES", keyDataBlob(randomBytes(24)));
  const Bytes blob = privateBlob(RsaKey::generate(2048), kSlot.keySpec);
  ASSERT_OK(login());
  const Bytes block = *wrongKey.encrypt(CSF_IMPORT_KEYPAIR, keyPairInput(kSlot, 2048, blob));
  EXPECT_FALSE(sharedKey(provider()).process(CSF_IMPORT_KEYPAIR, block).ok());
  EXPECT_STATUS(provider().getContainerProperty(kSlot.container, CCP_PIN_IDENTIFIER), SCARD_E_NO_KEY_CONTAINER);
  // All 15 containers are free again, so the failed import has not used one up.
  EXPECT_EQ(provider().freeSpace()->dwKeyContainersAvailable, 15u);
}

TEST_P(Injection, OfPinsWorksOnNetCardsAlone) {
  const SessionKey atServer = sharedKey(server);
  const SessionKey atCard = sharedKey(provider());
  // Both records are enciphered beforehand, and the login already carries the PIN that the change
  // is still to set.
  const Bytes change = *atServer.encrypt(CSF_CHANGE_AUTHENTICATOR, changeInput(pin(), "135790"));
  const Bytes logIn = *atServer.encrypt(CSF_AUTHENTICATE, loginInput("135790"));
  // With no room offered, the calls tell the size of their answers on each model: three words for
  // a login and two for a change. The login's size can be asked for although its PIN is not yet
  // valid.
  EXPECT_EQ(atCard.process(CSF_AUTHENTICATE, logIn, 0)->size(), 12u);
  EXPECT_EQ(atCard.process(CSF_CHANGE_AUTHENTICATOR, change, 0)->size(), 8u);
  if (!model().isNet()) {
    EXPECT_STATUS(atCard.process(CSF_CHANGE_AUTHENTICATOR, change), kInvalid);
    return;
  }
  // The change must come before the login, which uses the new PIN. The card's own state is then
  // checked, so that the answers alone do not decide the test.
  EXPECT_EQ(*atCard.process(CSF_CHANGE_AUTHENTICATOR, change), words({7, 5}));
  EXPECT_EQ(*atCard.process(CSF_AUTHENTICATE, logIn), words({7, 0, 5}));
  EXPECT_EQ(card().secret(kUser), bytesOf("135790"));
  EXPECT_TRUE(card().isLoggedIn(kUser));
}

}  // namespace
}  // namespace properties
