#include "ostrel/reader/signing_reader.h"

#include "ostrel/keys/private_key.h"
#include "ostrel/objects/handles.h"
#include "sim/common/bytes.h"
#include "sim/common/rsa.h"
#include "tests/ostrel/bound_token.h"
#include "tests/support/certificates.h"

namespace vornik {
namespace {

using sim::Bytes;
using sim::fromHex;

constexpr uint8_t kInsCertificates = 0x3A;
constexpr uint8_t kInsGenerateSignature = 0x40;
constexpr uint8_t kInsGetSignature = 0x41;

Bytes newCertificate() { return support::certify(sim::RsaKey::generate(2048).get()); }

class SigningReader : public BoundToken {
 protected:
  SigningReader() {
    useModel("plus");
    useReader(sim::kSigningReader);
    unit().key = [](sim::ByteView data) { return sim::paddedTo(data, 256, 0xA5); };
  }

  // The values of the reader's certificates, by index.
  std::map<size_t, Bytes> listCertificates() {
    std::map<size_t, Bytes> values;
    for (const EngineHandle handle : find({{CKA_CLASS, CKO_CERTIFICATE}, {VKCKA_DEVICE_OBJECT, 1U}})) {
      values[handleIndex(handle)] = *read(handle, CKA_VALUE);
    }
    return values;
  }

  void request(std::initializer_list<ULongAttribute> numbers) {
    ASSERT_EQ(tmplAddULongs(attributes, numbers), kOk);
    ASSERT_EQ(tmplAddBytes(attributes, VKCKA_SWYS_DATA, sim::bytesOf("Pay")), kOk);
    ASSERT_EQ(tmplAddAlloc(attributes, VKCKA_SWYS_SIGN, 1024), kOk);
  }

  Bytes lastCommand(uint8_t ins) {
    Bytes last;
    for (const sim::Reader::Exchange& exchange : reader().commands()) {
      if (exchange.command[1] == ins) last = exchange.command;
    }
    return last;
  }

  sim::SigningUnit& unit() { return reader().firmware().signingUnit(); }

  ATT_TEMPLATE attributes;
};

TEST_F(SigningReader, ListsItsCertificatesInEachFormAndIsAskedOnce) {
  const Bytes first = newCertificate(), second = newCertificate(), authority = newCertificate();
  unit().deviceCertificates = {{0, first}, {3, support::packed(second)}};
  unit().authorityCertificates = {{10, support::bundleOf({authority})}};

  const std::map<size_t, Bytes> expected = {{0, first}, {3, second}, {10, authority}};
  EXPECT_EQ(listCertificates(), expected);
  EXPECT_EQ(listCertificates(), expected);
  EXPECT_EQ(reader().count(kInsCertificates), 1 + expected.size());
}

TEST_F(SigningReader, OddCertificatesAreGivenAsTheyAreOrRefused) {
  unit().deviceCertificates = {
      {0, fromHex("0100 0500")}, {1, support::packed(Bytes(4097))}, {2, fromHex("0100 0500 FF")}};

  Buffer certificate;
  ASSERT_EQ(osr_swysGetCertificate(token(), 0, certificate), kOk);
  EXPECT_EQ(osr_swysGetCertificate(token(), 1, certificate), CKR_HOST_MEMORY);
  EXPECT_EQ(osr_swysGetCertificate(token(), 2, certificate), CKR_DEVICE_ERROR);
  EXPECT_EQ(osr_swysGetCertificate(token(), 3, certificate), kErrNotFound);
  EXPECT_EQ(sim::bytesOf(certificate), fromHex("0100 0500"));

  for (uint8_t index = 3; index <= kMaxSwysCertificates; ++index) unit().deviceCertificates[index] = {};
  SwysCertificatesMap map;
  EXPECT_EQ(osr_swysGetCertificatesMap(token(), map), CKR_BUFFER_TOO_SMALL);
}

TEST_F(SigningReader, SignsWhatThePersonConfirms) {
  reader().keypad().type({std::string(pin())});
  ASSERT_EQ(engine().loginUser(token(), {}), kOk);
  ATT_TEMPLATE key;
  ASSERT_EQ(tmplAddULongs(key, {{CKA_CLASS, CKO_PRIVATE_KEY}, {CKA_KEY_TYPE, CKK_RSA}, {CKA_SIGN, true}}), kOk);
  KeyPairHandles pair;
  ASSERT_EQ(engine().genKeyPair(token(), 2048, key, 0x10001, pair), kOk);

  request({{VKCKA_SWYS_HASH_MECHANISM, CKM_SHA256}, {VKCKA_SWYS_CHARTABLE, 2}, {VKCKA_SWYS_PADDING, 1}});
  ASSERT_EQ(tmplAddBytes(attributes, VKCKA_SWYS_HIDDEN_DATA, sim::bytesOf("42")), kOk);
  Bytes signature(256);
  size_t length = 0;
  const auto sign = [&] {
    return osr_Sign(token(), pair.privateKey, CKM_RSA_PKCS, HashCode::kSha256, Bytes(32, 0x5A), signature, length,
                    &attributes);
  };

  unit().personConfirms = false;
  EXPECT_EQ(sign(), CKR_FUNCTION_CANCELED);
  unit().personConfirms = true;
  ASSERT_EQ(sign(), kOk);
  EXPECT_EQ(signature, unit().key(sim::bytesOf("Pay42")));
  EXPECT_EQ(lastCommand(kInsGenerateSignature),
            fromHex("D0400001 1D E705002A9E9A00 E50102 E003506179 E1023432 EB0100 EC020100 ED0103 00"));
  EXPECT_EQ(lastCommand(kInsGetSignature), fromHex("D0410042 00"));
  EXPECT_TRUE(startsWith(tmplGetBytes(attributes, VKCKA_SWYS_SIGN), sim::join({fromHex("C1820100"), signature})));
}

TEST_F(SigningReader, ARecordMustHaveEveryPartThatItsTypeNeeds) {
  request({{VKCKA_SWYS_TYPE, 2}, {VKCKA_SWYS_PADDING, 3}});
  EXPECT_EQ(osr_swysGetSign(token(), attributes), CKR_FUNCTION_FAILED);
  EXPECT_EQ(reader().count(kInsGetSignature), 0u);
  tmplSetULong(attributes, VKCKA_SWYS_PADDING, 0);

  const auto fetch = [&](uint32_t type, std::string_view record) {
    tmplSetULong(attributes, VKCKA_SWYS_TYPE, type);
    reader().rewriteAnswers([=](sim::Reader::Exchange& exchange) {
      exchange.answer = sim::join({fromHex(record), fromHex("9000")});
    });
    return osr_swysGetSign(token(), attributes);
  };
  EXPECT_EQ(fetch(2, "C100 E900 EA06 EB00 EC00 ED00"), kOk);
  EXPECT_EQ(fetch(1, "C100 E900 EA06 EB00 EC00 ED00"), kErrNotFound);
  EXPECT_EQ(fetch(1, "C100 C200 E900 EA06 EB00 EC00 ED00"), kOk);
  EXPECT_EQ(fetch(2, "C100 E900 EA04 EB00 EC00 ED00"), kErrNotFound);
}

}  // namespace
}  // namespace vornik
