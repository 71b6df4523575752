#include "ostrel/objects/companion_files.h"
#include "ostrel/objects/containers.h"
#include "property/property.h"
#include "sim/md/md_card.h"
#include "tests/ostrel/bound_token.h"
#include "tests/support/certificates.h"
#include "tests/support/keys.h"

namespace vornik {
namespace {

using sim::Bytes;
using sim::fromHex;
using sim::md::MdCard;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint16_t kContainersFile = 0x0002;
constexpr uint16_t kMapFile = 0x0204;

class RsaObjects : public BoundModel {};
FOR_EVERY_MODEL(RsaObjects);

TEST_P(RsaObjects, AnswerFromTheCard) {
  ASSERT_OK(login());
  const auto imported = sim::RsaKey::generate(2048);
  ASSERT_OK(provider().importKey({2, AT_SIGNATURE}, support::privateBlob(imported, AT_SIGNATURE)));
  support::enrol(provider(), {2, AT_KEYEXCHANGE}, 2048, "both");
  constexpr EngineHandle kSigning = 0x85020002;
  constexpr EngineHandle kExchange = 0x85010002;
  ASSERT_THAT(find({{CKA_CLASS, CKO_PRIVATE_KEY}}), ElementsAre(kSigning, kExchange));
  EXPECT_THAT(find({{CKA_CLASS, CKO_PUBLIC_KEY}, {CKA_KEY_TYPE, CKK_EC}}), IsEmpty());

  EXPECT_EQ(*read(kSigning, CKA_MODULUS), imported.parts().modulus);
  EXPECT_EQ(number(0x84020002, CKA_MODULUS_BITS), 2048U);
  EXPECT_EQ(*read(kSigning, CKA_PUBLIC_EXPONENT, 3), fromHex("010001"));
  EXPECT_EQ(*read(kSigning, CKA_PUBLIC_EXPONENT, 8), fromHex("00010001"));
  EXPECT_STATUS(read(kSigning, CKA_PUBLIC_EXPONENT, 2), CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(text(kSigning, VKCKA_CAPI_KEY_CONTAINER), "both");
  EXPECT_EQ(number(kSigning, VKCKA_PIN_ROLE_ID), CKU_USER);
  EXPECT_FALSE(number(kSigning, CKA_DECRYPT) || number(0x84020002, CKA_ENCRYPT) || number(kSigning, CKA_LOCAL));
  EXPECT_TRUE(number(kExchange, CKA_DECRYPT) && number(0x84010002, CKA_ENCRYPT) && number(kExchange, CKA_LOCAL));
  EXPECT_EQ(text(kExchange, CKA_START_DATE), "20231114");
  EXPECT_EQ(*read(kSigning, CKA_START_DATE), Bytes(8, 0));
  EXPECT_STATUS(read(0x85010003, CKA_MODULUS), kErrInvalidArgument);
}

class EcObjects : public BoundModel {};
FOR_MODELS(EcObjects, model.hasCurve(256));

TEST_P(EcObjects, ShareAContainerWithAnRsaKey) {
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey({1, AT_SIGNATURE}, 2048));
  ASSERT_OK(provider().generateKey({1, AT_ECDHE_P256}, 256));
  constexpr EngineHandle kCurveKey = 0x87060001;
  ASSERT_THAT(find({}), ElementsAre(0x84020001, 0x86060001, 0x85020001, kCurveKey));

  const Bytes point = support::PublicKey(provider(), {1, AT_ECDHE_P256}).onCurve().point();
  EXPECT_EQ(*read(kCurveKey, CKA_EC_POINT), sim::join({fromHex("04 41"), point}));
  EXPECT_EQ(*read(0x86060001, CKA_EC_PARAMS), fromHex("06 08 2A8648CE3D030107"));
  EXPECT_TRUE(number(kCurveKey, CKA_DERIVE) && number(kCurveKey, CKA_LOCAL));
  EXPECT_STATUS(read(kCurveKey, CKA_VALUE), CKR_ATTRIBUTE_SENSITIVE);
  EXPECT_STATUS(read(kCurveKey, CKA_MODULUS), kErrInvalidArgument);
  EXPECT_STATUS(read(0x85060001, CKA_MODULUS), CKR_KEY_HANDLE_INVALID);
  EXPECT_STATUS(read(0x87020001, CKA_EC_POINT), CKR_OBJECT_HANDLE_INVALID);
}

using KeyObjects = BoundToken;

TEST_F(KeyObjects, OfTheSignerAreQualified) {
  useModel("cc");
  cardAs<MdCard>().linkPins();
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey({0, AT_SIGNATURE}, 2048, sim::kSigner));
  ASSERT_OK(provider().generateKey({1, AT_KEYEXCHANGE}, 2048));
  EXPECT_TRUE(number(0x85020000, VKCKA_IDSIGN) && number(0x85020000, CKA_ALWAYS_AUTHENTICATE));
  EXPECT_FALSE(number(0x85010001, VKCKA_IDSIGN));
  EXPECT_EQ(number(0x85020000, VKCKA_PIN_ROLE_ID), CKU_USER);
  EXPECT_EQ(number(0x84020000, VKCKA_PIN_ROLE_ID), CKU_VENDOR_DEFINED | 2);
}

TEST_F(KeyObjects, ShowByRoleWithASlotForEach) {
  useModel("cc");
  ASSERT_OK(login());
  ASSERT_OK(login(sim::kSigner));
  support::enrol(provider(), {0, AT_KEYEXCHANGE}, 2048, "user's");
  ASSERT_OK(provider().generateKey({1, AT_SIGNATURE}, 2048, sim::kSigner));
  ASSERT_EQ(vkPropSetThreadInt(kPropMultiSlotSupport, 1), kOk);
  EXPECT_THAT(find({}), ElementsAre(0x81010000, 0x84010000, 0x85010000));
  EXPECT_THAT(find({{VKCKA_PIN_ROLE_ID, CKU_VENDOR_DEFINED | 2}}), ElementsAre(0x84020001, 0x85020001));
  EXPECT_THAT(find({{VKCKA_PIN_ROLE_ID, 99U}}), IsEmpty());
}

TEST_F(KeyObjects, TakeTheirCompanionFilesWithThem) {
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey({1, AT_KEYEXCHANGE}, 2048));
  ASSERT_OK(provider().createDirectory("p11"));
  for (const char* path : {"p11/pubpuk00", "p11/pubpuk01", "p11/priprk01"}) ASSERT_OK(provider().putFile(path, "x"));
  const auto freeName = [&] {
    std::optional<size_t> index;
    FileName name;
    EXPECT_EQ(withToken([&](PkcsToken& token) { return computeObjectNameData(token, false, index, name); }), kOk);
    return std::string(name.view());
  };
  EXPECT_EQ(freeName(), "pubpuk02");
  ASSERT_OK(destroy(0x85010001));
  EXPECT_THAT(*provider().listFiles("p11"), ElementsAre("pubpuk00"));
  EXPECT_EQ(freeName(), "pubpuk01");
  EXPECT_STATUS(destroy(0x85010001), kErrNotFound);
}

TEST_F(KeyObjects, OnACurveAreOverwrittenWhereThePoolIsFixed) {
  useModel("cc");
  const MdCard& md = cardAs<MdCard>();
  const size_t places = md.state().keys.size();
  ASSERT_OK(login());
  const size_t keysAtFirst = md.keyCount();
  ASSERT_OK(provider().generateKey({1, AT_ECDHE_P256}, 256));
  ASSERT_EQ(md.keyCount(), keysAtFirst + 1);

  ASSERT_OK(destroy(0x87060001));
  EXPECT_EQ(md.keyCount(), keysAtFirst);
  EXPECT_EQ(md.state().keys.size(), places);
  EXPECT_THAT(find({{CKA_CLASS, CKO_PRIVATE_KEY}}), IsEmpty());
  EXPECT_OK(provider().generateKey({1, AT_ECDHE_P256}, 256));
}

TEST_F(KeyObjects, AreNotListedWithoutTheirPublicKeyNorWhenTheCardGoes) {
  Bytes records(15 * kContainerInfoSize);
  std::ranges::copy(fromHex("01 01 00 01 0000 0800 00 01 00"), records.begin());
  cardAs<MdCard>().setFile(kContainersFile, records);
  EXPECT_THAT(find({{CKA_CLASS, CKO_PRIVATE_KEY}}), IsEmpty());

  const Status rv = withToken([&](PkcsToken& token) {
    reader().interruptAt(1, sim::Reader::Mishap::kPulled);
    const ATT_TEMPLATE search;
    ValueList found;
    return token.engine->findObjects(token, search, found);
  });
  EXPECT_TRUE(isCardLost(rv)) << std::hex << rv;
}

TEST_F(KeyObjects, OfASizeThatNoCardHasAreNotFound) {
  cardAs<MdCard>().setFile(kContainersFile, fromHex("01 01 00 01 0000 0601 00 01 00"));
  EXPECT_THAT(find({}), IsEmpty());
  EXPECT_STATUS(read(0x85010000, CKA_MODULUS), kErrNotFound);
  EXPECT_STATUS(read(0x87090000, CKA_EC_PARAMS), kErrNotFound);
}

TEST_F(KeyObjects, CannotBeDestroyedOnAReadOnlyCard) {
  cardAs<MdCard>().setReadOnly(true);
  EXPECT_STATUS(destroy(0x85010000), CKR_TOKEN_WRITE_PROTECTED);
}

TEST_F(KeyObjects, RefuseParametersThatTheCardCannotFollow) {
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey({0, AT_KEYEXCHANGE}, 2048));
  const auto sign = [&](const Mechanism& mechanism, size_t inLength) {
    ByteArray<256> out{};
    size_t length = 0;
    return withToken([&](PkcsToken& token) {
      return token.engine->signFinal(token, 0x85010000, mechanism, Bytes(inLength, 1), out, length);
    });
  };
  EXPECT_EQ(sign({CKM_RSA_PKCS_PSS, CKM_SHA256, CKM_SHA256, 32}, 32), kOk);
  EXPECT_EQ(sign({CKM_RSA_PKCS_PSS, CKM_SHA256, CKM_SHA256, 32}, 20), CKR_DATA_LEN_RANGE);
  EXPECT_EQ(sign({CKM_RSA_PKCS_PSS, CKM_SHA256, CKM_SHA256, 20}, 32), CKR_MECHANISM_PARAM_INVALID);
  EXPECT_EQ(sign({CKM_RSA_PKCS_PSS, CKM_SHA256, CKM_SHA_1, 32}, 32), CKR_MECHANISM_PARAM_INVALID);

  const Bytes cryptogram = support::PublicKey(provider(), {0, AT_KEYEXCHANGE}).encrypt(sim::bytesOf("secret"));
  size_t length = 0;
  const auto crypt = [&](const Mechanism& mechanism, bool encrypt) {
    ByteArray<5> out{};
    return withToken([&](PkcsToken& token) {
      return token.engine->cryptFinal(token, 0x85010000, mechanism, encrypt, cryptogram, out, length);
    });
  };
  EXPECT_EQ(crypt({CKM_RSA_PKCS}, true), CKR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(crypt({CKM_ECDSA}, false), CKR_MECHANISM_INVALID);
  EXPECT_EQ(crypt({CKM_RSA_PKCS_OAEP, CKM_SHA_1, CKM_SHA_1, 0, 4}, false), CKR_MECHANISM_PARAM_INVALID);
  EXPECT_EQ(crypt({CKM_RSA_PKCS}, false), CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 6U);
}

TEST_F(KeyObjects, NeedContainerFilesThatFitTheCard) {
  cardAs<MdCard>().setFile(kContainersFile, Bytes(16 * kContainerInfoSize));
  cardAs<MdCard>().setFile(kMapFile, Bytes(16 * kContainerMapRecordSize));
  CONTAINERS_INFO containers;
  const auto load = [&] {
    return withToken([&](PkcsToken& token) { return osr_getContainersInfo(token, containers); });
  };
  EXPECT_EQ(load(), CKR_DEVICE_ERROR);
  EXPECT_STATUS(read(0x85010000, CKA_CLASS), CKR_DEVICE_MEMORY);

  sandbox.set("General", "SkipContainersValidation", 1);
  EXPECT_EQ(load(), kOk);
  EXPECT_EQ(containers.count(), 15U);
  EXPECT_OK(read(0x85010000, CKA_CLASS));
}

}  // namespace
}  // namespace vornik
