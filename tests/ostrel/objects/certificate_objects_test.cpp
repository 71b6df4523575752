/*
 * Follows certificates between three places: the files beside a container's keys, the shared
 * msroots bundle, and certificates held by a signing reader. Tests write through the token or
 * through the provider and then compare the listed handles with what the card holds, so both
 * routes must agree. A handle encodes its source: for files the upper half tells the kind of key
 * and the low byte the index, while a bundled root is identified by its digest. The first group
 * runs on every model, the second on a single token, partly through the token core.
 */
#include "ostrel/objects/handles.h"
#include "pkcs11/object/certificate_search.h"
#include "sim/md/md_card.h"
#include "tests/ostrel/bound_token.h"
#include "tests/support/certificates.h"
#include "tests/support/keys.h"
#include "tool/der/pkcs7.h"

namespace vornik {
namespace {

using sim::Bytes;
using support::enrol;
using testing::ElementsAre;
using testing::IsEmpty;

const Attributes kAnyCertificate = {{CKA_CLASS, CKO_CERTIFICATE}};

Attributes certificateOf(const Bytes& der) { return {{CKA_CLASS, CKO_CERTIFICATE}, {CKA_VALUE, der}}; }

// A root has no index of its own, so its handle comes from its content: a SHA-256 digest that
// starts with 12 34 56 gives 0x82563412. It therefore stays the same wherever the certificate
// stands in the bundle.
EngineHandle rootHandle(const Bytes& der) {
  const Bytes digest = sim::digest(sim::Hash::kSha256, der);
  return 0x82000000 | static_cast<uint32_t>(sim::fromLittleEndian(std::span(digest).first(3)));
}

// The key is made afresh and never reaches the card, so the certificate matches no container. Two
// calls give different certificates even for equal serial numbers.
Bytes rsaAuthority(long serial) {
  return support::certify(sim::RsaKey::generate(2048).get(),
                          {.extensions = {{"basicConstraints", "CA:TRUE"}}, .serial = serial});
}

class Certificates : public BoundModel {
 protected:
  void SetUp() override { ASSERT_OK(login()); }
  // Reads the bundle from the simulated card itself, not through the provider, to show what was
  // really stored.
  std::vector<Bytes> rootsOnCard() {
    return support::certificatesIn(support::unpacked(card().namedFile("mscp", "msroots").value()));
  }
};
FOR_EVERY_MODEL(Certificates);

// Container 10 holds an exchange and a signature certificate, with handles ending in 0A. The three
// further files must not be listed: 0g is no hexadecimal index, container 1 has no key, and the
// data in kxc02 breaks off right after the start of its compressed stream.
TEST_P(Certificates, OfOneContainerAreToldApart) {
  const auto key = sim::RsaKey::generate(2048);
  ASSERT_OK(provider().importKey({10, AT_KEYEXCHANGE}, key.privateKeyBlob()));
  const Bytes exchange = support::certify(key.get());
  ASSERT_OK(provider().putFile("mscp/kxc0a", exchange));
  const Bytes signature = enrol(provider(), {10, AT_SIGNATURE}, 2048, "both");
  ASSERT_OK(provider().putFile("mscp/kxc0g", exchange));
  ASSERT_OK(provider().putFile("mscp/kxc01", exchange));
  ASSERT_OK(provider().putFile("mscp/kxc02", sim::fromHex("01 00 10 00 78 9C FF")));

  ASSERT_THAT(find(kAnyCertificate), testing::UnorderedElementsAre(0x8101000A, 0x8102000A));
  EXPECT_EQ(*read(0x8102000A, CKA_VALUE), signature);
  EXPECT_EQ(*read(0x8101000A, CKA_VALUE), exchange);
  EXPECT_EQ(*read(0x8101000A, CKA_SERIAL_NUMBER), sim::fromHex("02 02 0AFF"));
  EXPECT_EQ(text(0x8101000A, CKA_END_DATE), "20241113");
  // The id is the SHA-1 digest of the modulus, and the label shows its first 16 bytes in the form
  // of a GUID.
  const Bytes id = sim::digest(sim::Hash::kSha1, key.parts().modulus);
  EXPECT_EQ(*read(0x8101000A, CKA_ID), id);
  std::string label = text(0x8101000A, CKA_LABEL);
  EXPECT_THAT(label, testing::MatchesRegex("........-....-....-....-............"));
  std::erase(label, '-');
  EXPECT_EQ(sim::fromHex(label), Bytes(id.begin(), id.begin() + 16));

  EXPECT_STATUS(read(0x81010001, CKA_VALUE), CKR_OBJECT_HANDLE_INVALID);
  // The orphan in kxc01 has an invalid handle until this setting is on; then the same handle can
  // be read.
  sandbox.set("General", "DestroyCertificate", 1);
  EXPECT_EQ(*read(0x81010001, CKA_VALUE), exchange);
}

// Container 2 has two keys, so the index alone cannot settle the place: the certificate must be
// matched to the signature key and go into ksc02. Being for logon, it also makes its container the
// default one. As it has a key, it is not added to the roots.
TEST_P(Certificates, AreStoredBesideTheirKey) {
  enrol(provider(), {0, AT_KEYEXCHANGE}, 2048, "first");
  for (const DWORD spec : {AT_KEYEXCHANGE, AT_SIGNATURE}) {
    ASSERT_OK(provider().generateKey({2, spec}, 2048));
    support::nameContainer(provider(), {2, spec}, 2048, "second");
  }
  const Bytes der = support::certify(support::PublicKey(provider(), {2, AT_SIGNATURE}).get(), support::kForLogon);
  EXPECT_EQ(*create(certificateOf(der)), 0x81020002);
  EXPECT_EQ(support::unpacked(*provider().readFile("mscp/ksc02")), der);
  EXPECT_EQ(text(kCapiHandle, VKCKA_CAPI_DEFAULT_KC), "second");
  EXPECT_THAT(rootsOnCard(), IsEmpty());
  EXPECT_STATUS(create(certificateOf(der)), kErrAlreadyExists);
  // Well-formed DER, but a sequence with a single integer is no certificate.
  EXPECT_STATUS(create(certificateOf(sim::fromHex("30 03 02 01 01"))), kErrInvalidData);
}

// A certificate without a key is stored twice, as a file from index 10 hexadecimal upwards and as
// an entry in msroots. The listing shows it once, under the handle of its file, and deleting that
// handle takes the entry out of the bundle too.
TEST_P(Certificates, WithoutAKeyBecomeRoots) {
  const Bytes first = rsaAuthority(1);
  const Bytes second = rsaAuthority(2);
  EXPECT_EQ(*create(certificateOf(first)), 0x81010010);
  EXPECT_THAT(find(kAnyCertificate), ElementsAre(0x81010010));
  EXPECT_EQ(*create(certificateOf(second)), 0x81010011);
  EXPECT_STATUS(create(certificateOf(first)), kErrAlreadyExists);
  EXPECT_THAT(rootsOnCard(), ElementsAre(first, second));
  EXPECT_THAT(find(kAnyCertificate), ElementsAre(0x81010010, 0x81010011));
  EXPECT_THAT(find({{CKA_CLASS, CKO_CERTIFICATE}, {CKA_CERTIFICATE_CATEGORY, 1U}}), IsEmpty());

  ASSERT_OK(destroy(0x81010010));
  EXPECT_THAT(rootsOnCard(), ElementsAre(second));

  // With index FF occupied no new one is handed out, although 10 has just been freed and others
  // below FF are unused. The failed attempt must leave msroots as it was.
  ASSERT_OK(provider().putFile("mscp/kxcff", first));
  EXPECT_STATUS(create(certificateOf(rsaAuthority(3))), CKR_DEVICE_MEMORY);
  EXPECT_THAT(rootsOnCard(), ElementsAre(second));
}

// The bundle is rewritten behind the token's back, so a list kept from an earlier search would
// miss the second root. Handles appear in the order of the bundle.
TEST_P(Certificates, OfMsRootsAreListedAnewAfterEveryWrite) {
  const Bytes first = rsaAuthority(1);
  const Bytes second = rsaAuthority(2);
  ASSERT_OK(provider().writeFile("mscp/msroots", support::bundleOf({first})));
  ASSERT_THAT(find(kAnyCertificate), ElementsAre(rootHandle(first)));
  ASSERT_OK(provider().writeFile("mscp/msroots", support::bundleOf({first, second})));
  ASSERT_THAT(find(kAnyCertificate), ElementsAre(rootHandle(first), rootHandle(second)));
  EXPECT_EQ(*read(rootHandle(second), CKA_VALUE), second);

  ASSERT_OK(destroy(rootHandle(first)));
  EXPECT_THAT(find(kAnyCertificate), ElementsAre(rootHandle(second)));
  EXPECT_THAT(rootsOnCard(), ElementsAre(second));
  EXPECT_STATUS(read(rootHandle(first), CKA_VALUE), CKR_OBJECT_HANDLE_INVALID);
  // Deleting a root that is already gone counts as success, whereas reading it fails.
  EXPECT_OK(destroy(rootHandle(first)));

  ASSERT_OK(provider().deleteFile("mscp/msroots"));
  // With the bundle deleted, the search has to go on and still find the certificate of a key.
  enrol(provider(), {0, AT_KEYEXCHANGE}, 2048, "key");
  EXPECT_THAT(find(kAnyCertificate), ElementsAre(0x81010000));
}

class CertificateObjects : public BoundToken {
 protected:
  // Through the token core, which works some attributes out itself.
  Bytes coreRead(EngineHandle handle, uint32_t type) {
    // The bytes are copied out before the callback returns, so the result does not depend on the
    // freed object. The CAPI handle needs a proxy object instead of an ordinary one.
    return withToken([&](PkcsToken& token) {
      PKCS_OBJECT* const object =
          handle == kCapiHandle ? obCreateProxy(token, VKCKH_CAPI, false) : obCreate(token, handle);
      Buffer value;
      EXPECT_EQ(obGetAttributeAlloc(*object, type, value), kOk);
      obFree(*object);
      return sim::bytesOf(value.view());
    });
  }
  std::string coreText(EngineHandle handle, uint32_t type) { return std::string(asText(coreRead(handle, type))); }
  std::wstring friendlyName(EngineHandle handle) {
    const Bytes name = coreRead(handle, VKCKA_CERTIFICATE_FNAME);
    // The bytes are read as wide characters up to a zero, so a value that is not empty must
    // include its terminator.
    return name.empty() ? L"" : reinterpret_cast<const wchar_t*>(name.data());
  }
};

// Private is accepted just together with the authority category. The certificate then goes into a
// file with another prefix that the user alone may read and write, which is why it drops out of
// the listing after logout.
TEST_F(CertificateObjects, ArePrivateOnlyAsAuthorities) {
  ASSERT_OK(login());
  const Bytes der = rsaAuthority(1);
  Attributes attributes = certificateOf(der);
  attributes.push_back({CKA_PRIVATE, 1U});
  EXPECT_STATUS(create(attributes), CKR_ATTRIBUTE_VALUE_INVALID);
  attributes.push_back({CKA_CERTIFICATE_CATEGORY, CK_CERTIFICATE_CATEGORY_AUTHORITY});
  ASSERT_EQ(*create(attributes), 0x81010010);
  EXPECT_EQ(provider().fileInfo("mscp/prikxc10")->AccessCondition, UserReadWriteAc);
  EXPECT_THAT(find(kAnyCertificate), ElementsAre(0x81010010));
  ASSERT_OK(provider().logout());
  EXPECT_THAT(find(kAnyCertificate), IsEmpty());
}

TEST_F(CertificateObjects, OfMsRootsLeaveADamagedOneAloneAndAreNotDoubled) {
  const auto bundleOf = [](const std::vector<ByteView>& certificates) {
    // The bundle is built from raw views so that bytes which are no certificate can be placed
    // between two real ones.
    Buffer bundle;
    EXPECT_EQ(pkcs7BuildCertsOnly(certificates, bundle), kOk);
    return sim::bytesOf(bundle.view());
  };
  const Bytes first = rsaAuthority(1), damaged = sim::fromHex("30 03 02 01 01"), second = rsaAuthority(2);
  ASSERT_OK(login());
  ASSERT_OK(provider().writeFile("mscp/msroots", bundleOf({first, damaged, second})));
  ASSERT_THAT(find(kAnyCertificate), ElementsAre(rootHandle(first), rootHandle(second)));
  // Removing the first root rewrites the bundle, and the damaged entry must survive that unchanged
  // even though it is never listed.
  ASSERT_OK(destroy(rootHandle(first)));
  // Unlike a second creation of a stored certificate, this succeeds, because the certificate was
  // known from the bundle alone and had no file yet. The bundle must not receive it a second time.
  ASSERT_OK(create(certificateOf(second)));
  EXPECT_EQ(*provider().readFile("mscp/msroots"), bundleOf({damaged, second}));
}

// The size adds up the certificate file and its companion in p11: 3 + 40 = 43. Since "abc" is no
// certificate, its value reads as empty, but an attribute that has to be parsed out of it is an
// error.
TEST_F(CertificateObjects, HaveTheSizeOfTheirFiles) {
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey({3, AT_SIGNATURE}, 2048));
  ASSERT_OK(provider().createDirectory("p11"));
  ASSERT_OK(provider().putFile("mscp/ksc03", "abc"));
  ASSERT_OK(provider().putFile("p11/pubksc03", Bytes(40)));
  size_t size = 0;
  ASSERT_EQ(withToken([&](PkcsToken& token) { return token.engine->getObjectSize(token, 0x81020003, size); }), kOk);
  EXPECT_EQ(size, 43U);
  EXPECT_THAT(*read(0x81020003, CKA_VALUE), IsEmpty());
  EXPECT_STATUS(read(0x81020003, CKA_ISSUER), CKR_DEVICE_ERROR);
}

TEST_F(CertificateObjects, GetAFriendlyNameAndKnowTheirKey) {
  ASSERT_OK(login());
  const Bytes der = enrol(provider(), {0, AT_ECDSA_P256}, 256, "curve",
                          {.extensions = {{"keyUsage", "digitalSignature,nonRepudiation"}}});
  // Without a common name, the organisations are joined in their order and the country is left
  // out, which gives "Acme Zürich".
  enrol(provider(), {1, AT_SIGNATURE}, 2048, "rsa", {.subject = {{"O", "Acme"}, {"C", "DE"}, {"O", "Zürich"}}});
  const EngineHandle stray = *create(certificateOf(support::certify(sim::EcKey::generate(384).get())));
  EXPECT_EQ(friendlyName(0x81030000), L"");

  // Names are empty until this setting is on. The suffix comes from the key usage if the
  // certificate states one, otherwise from the kind of key; a certificate without a key gets none.
  sandbox.set("CertStore", "CalculateCertFriendlyName", 1);
  EXPECT_EQ(friendlyName(0x81030000), L"Ann's Digital Signature, Non Repudiation");
  EXPECT_EQ(friendlyName(0x81020001), L"Acme Zürich - Signature");
  EXPECT_EQ(friendlyName(stray), L"Ann");
  EXPECT_EQ(coreText(0x81030000, VKCKA_CAPI_KEY_CONTAINER), "curve");
  EXPECT_EQ(coreText(0x81020001, VKCKA_CAPI_KEY_CONTAINER), "rsa");
  EXPECT_EQ(coreText(stray, VKCKA_CAPI_KEY_CONTAINER), "");
  // The check value is the first three bytes of the SHA-1 digest over the whole certificate.
  EXPECT_EQ(coreRead(0x81030000, CKA_CHECK_VALUE), sim::paddedTo(sim::digest(sim::Hash::kSha1, der), 3));
}

// Among logon certificates the latest start date wins, so 2000 beats 1000 although it was enrolled
// first. The agent's 4000 does not count, as its usage is not logon. The curve key's 3000 is
// passed over for CAPI but wins for CNG.
TEST_F(CertificateObjects, DecideTheProxysDefaultContainer) {
  ASSERT_OK(login());
  EXPECT_EQ(coreText(kCapiHandle, VKCKA_CAPI_DEFAULT_KC), "");
  const auto usage = [](const char* oid, time_t notBefore) {
    return support::CertificateOptions{.extensions = {{"extendedKeyUsage", oid}}, .notBefore = notBefore};
  };
  enrol(provider(), {0, AT_KEYEXCHANGE}, 2048, "newer logon", usage("msSmartcardLogin", 2000));
  enrol(provider(), {1, AT_KEYEXCHANGE}, 2048, "older logon", usage("msSmartcardLogin", 1000));
  enrol(provider(), {2, AT_KEYEXCHANGE}, 2048, "agent", usage("1.3.6.1.4.1.311.20.2.1", 4000));
  enrol(provider(), {3, AT_ECDSA_P256}, 256, "curve logon", usage("msSmartcardLogin", 3000));
  EXPECT_EQ(coreText(kCapiHandle, VKCKA_CAPI_DEFAULT_KC), "newer logon");
  EXPECT_EQ(coreText(kCapiHandle, VKCKA_CNG_DEFAULT_KC), "curve logon");
}

// The reader's certificates are left out of an ordinary search and appear when device objects are
// asked for. The low byte of the handle is the reader's slot: 1 for the device certificate, 5 for
// the bundle of authorities.
TEST_F(CertificateObjects, IncludeASigningReadersOnRequest) {
  useReader(sim::kSigningReader);
  const Bytes device = support::certify(sim::EcKey::generate(256).get());
  const Bytes authority = rsaAuthority(1);
  reader().firmware().signingUnit().deviceCertificates[1] = device;
  reader().firmware().signingUnit().authorityCertificates[5] = support::bundleOf({authority});
  EXPECT_THAT(find(kAnyCertificate), IsEmpty());
  ASSERT_THAT(find({{CKA_CLASS, CKO_CERTIFICATE}, {VKCKA_DEVICE_OBJECT, 1U}}), ElementsAre(0x8C030001, 0x8D010005));
  EXPECT_EQ(*read(0x8C030001, CKA_VALUE), device);
  EXPECT_EQ(*read(0x8D010005, CKA_VALUE), authority);
  EXPECT_EQ(number(0x8D010005, CKA_CERTIFICATE_CATEGORY), CK_CERTIFICATE_CATEGORY_AUTHORITY);
}

}  // namespace
}  // namespace vornik
