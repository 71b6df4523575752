#include <openssl/core_names.h>

#include "sim/common/ec.h"
#include "tests/crypto/fixture.h"
#include "tests/support/x509.h"
#include "tool/der/pkcs7.h"
#include "tool/der/x509.h"
#include "tool/der/x509_name.h"

namespace vornik {
namespace {

using sim::libcrypto::Owner;
using support::decoded;
using support::encoded;
using support::realAuthorities;

Bytes orEmpty(std::optional<ByteView> bytes) { return copyOf(bytes.value_or(ByteView{})); }

int64_t secondsOf(const ASN1_TIME* time) {
  const Owner<ASN1_TIME, ASN1_TIME_free> epoch(ASN1_TIME_set(nullptr, 0));
  int days = 0, seconds = 0;
  EXPECT_TRUE(ASN1_TIME_diff(&days, &seconds, epoch.get(), time));
  return int64_t{days} * 86400 + seconds;
}

std::string textOf(const ASN1_OBJECT* oid) {
  char text[256];
  OBJ_obj2txt(text, sizeof text, oid, 1);
  return text;
}

void expectSameKey(ByteView der, X509* certificate) {
  EVP_PKEY* const key = X509_get0_pubkey(certificate);
  const std::optional<X509EcPublicKey> ec = x509GetEcPublicKey(der);
  if (EVP_PKEY_is_a(key, "RSA")) {
    const sim::libcrypto::Key borrowed(key, [](EVP_PKEY*) {});
    EXPECT_EQ(orEmpty(x509GetRsaPublicKey(der)),
              sim::libcrypto::keyNumber(borrowed, OSSL_PKEY_PARAM_RSA_N, EVP_PKEY_get_size(key)));
    EXPECT_FALSE(ec);
    return;
  }
  EXPECT_FALSE(x509GetRsaPublicKey(der));
  ASSERT_TRUE(ec);
  const ASN1_BIT_STRING* const point = X509_get0_pubkey_bitstr(certificate);
  EXPECT_EQ(copyOf(ec->point), Bytes(point->data, point->data + point->length));
  char curve[64];
  ASSERT_TRUE(EVP_PKEY_get_group_name(key, curve, sizeof curve, nullptr));
  EXPECT_EQ(ec->curveOid, textOf(OBJ_nid2obj(OBJ_sn2nid(curve))));
}

void expectSameExtensions(ByteView der, const X509* certificate) {
  X509Extension ours;
  int count = 0;
  for (size_t position = 0; (position = x509NextExtension(der, position, ours)) != 0; ++count) {
    X509_EXTENSION* const theirs = X509_get_ext(certificate, count);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(ours.oid.view(), textOf(X509_EXTENSION_get_object(theirs)));
    EXPECT_EQ(ours.critical, X509_EXTENSION_get_critical(theirs) != 0);
    EXPECT_EQ(copyOf(ours.value), encoded(i2d_ASN1_OCTET_STRING, X509_EXTENSION_get_data(theirs)));
    EXPECT_EQ(x509FindExtension(der, ours.oid.view()).value().value.data(), ours.value.data());
  }
  EXPECT_EQ(count, X509_get_ext_count(certificate));
}

void expectSameNameText(const X509_NAME* name) {
  Buffer text;
  ASSERT_EQ(x509NameToString(encoded(i2d_X509_NAME, name), text), kOk);
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* const entry = X509_NAME_get_entry(name, i);
    const bool isCommonName = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)) == NID_commonName;
    unsigned char* value = nullptr;
    ASSERT_GE(ASN1_STRING_to_UTF8(&value, X509_NAME_ENTRY_get_data(entry)), 0);
    const std::string line = (isCommonName ? "CN=" : "=") + std::string(reinterpret_cast<char*>(value)) + "\r\n";
    OPENSSL_free(value);
    EXPECT_NE(asText(text).find(line), std::string_view::npos) << line;
  }
}

Bytes issue(const std::map<std::string, std::string>& extensions, long version = 3) {
  return support::certify(sim::EcKey::generate(256).get(), {.extensions = extensions, .version = version});
}

Bytes replaced(Bytes bytes, const char* oldHex, const char* newHex) {
  const auto found = std::ranges::search(bytes, fromHex(oldHex));
  EXPECT_FALSE(found.empty()) << oldHex;
  if (!found.empty()) std::ranges::copy(fromHex(newHex), found.begin());
  return bytes;
}

std::vector<Bytes> walk(ByteView bundle) {
  std::vector<Bytes> found;
  ByteView next;
  for (size_t position = 0; (position = pkcs7NextCertificate(bundle, position, next)) != 0;)
    found.push_back(copyOf(next));
  return found;
}

Bytes ourBundleOf(const std::vector<Bytes>& certificates) {
  Buffer bundle;
  EXPECT_EQ(pkcs7BuildCertsOnly(std::vector<ByteView>(certificates.begin(), certificates.end()), bundle), kOk);
  return copyOf(bundle);
}

TEST(X509, ReadsEveryPublicAuthorityAsLibcryptoDoes) {
  ASSERT_GT(realAuthorities().size(), 100U);
  for (const Bytes& der : realAuthorities()) {
    const support::Certificate owner(decoded(d2i_X509, der));
    X509* const theirs = owner.get();
    char name[256];
    SCOPED_TRACE(X509_NAME_oneline(X509_get_subject_name(theirs), name, sizeof name));
    ASSERT_TRUE(x509Parse(der));
    EXPECT_EQ(x509Parse(der)->version, X509_get_version(theirs));
    EXPECT_EQ(orEmpty(x509GetSerial(der)), encoded(i2d_ASN1_INTEGER, X509_get0_serialNumber(theirs)));
    EXPECT_EQ(orEmpty(x509GetIssuer(der)), encoded(i2d_X509_NAME, X509_get_issuer_name(theirs)));
    EXPECT_EQ(orEmpty(x509GetSubject(der)), encoded(i2d_X509_NAME, X509_get_subject_name(theirs)));
    EXPECT_EQ(x509GetNotBefore(der), secondsOf(X509_get0_notBefore(theirs)));
    EXPECT_EQ(x509GetNotAfter(der), secondsOf(X509_get0_notAfter(theirs)));
    EXPECT_EQ(x509IsCA(der), (X509_get_extension_flags(theirs) & EXFLAG_CA) != 0);
    expectSameKey(der, theirs);
    expectSameExtensions(der, theirs);
    expectSameNameText(X509_get_subject_name(theirs));
  }
}

TEST(X509, ReadsAUsersCertificate) {
  const Bytes der =
      issue({{"basicConstraints", "CA:FALSE"}, {"extendedKeyUsage", "clientAuth,1.3.6.1.4.1.311.20.2.2"}});
  EXPECT_EQ(orEmpty(x509GetIssuer(der)), fromHex("3011 310F 300D 0603550403 0C06497373756572"));
  EXPECT_EQ(orEmpty(x509GetSubject(der)), fromHex("300E 310C 300A 0603550403 0C03416E6E"));

  std::string usages;
  OidText usage;
  for (size_t position = 0; (position = x509GetExtKeyUsage(der, position, usage)) != 0;)
    (usages += usage.view()) += ' ';
  EXPECT_EQ(usages, "1.3.6.1.5.5.7.3.2 1.3.6.1.4.1.311.20.2.2 ");
  EXPECT_TRUE(x509HasExtKeyUsage(der, "1.3.6.1.4.1.311.20.2.2"));
  EXPECT_FALSE(x509HasExtKeyUsage(der, "1.3.6.1.4.1.311.20.2"));
  for (const size_t outside : {size_t{1}, der.size(), SIZE_MAX}) EXPECT_EQ(x509GetExtKeyUsage(der, outside, usage), 0U);

  EXPECT_FALSE(x509IsCA(der));
  EXPECT_FALSE(x509IsCA(issue({{"2.5.29.19", "DER:3003010100"}})));
  EXPECT_TRUE(x509IsCA(issue({{"2.5.29.10", "DER:3000"}})));
  EXPECT_EQ(x509Parse(issue({}, 1)).value().version, 0);
}

TEST(X509, RefusesAnotherVersionTrailingBytesAndAMisfitPoint) {
  const Bytes der = issue({});
  EXPECT_FALSE(x509Parse(replaced(der, "A003020102", "A003020103")));
  EXPECT_FALSE(x509Parse(sim::paddedTo(der, der.size() + 1)));
  EXPECT_TRUE(x509GetEcPublicKey(der));
  EXPECT_FALSE(x509GetEcPublicKey(replaced(der, "03420004", "03420002")));

  // P-384, in a longer form of the same length, over the point of P-256.
  EXPECT_FALSE(x509GetEcPublicKey(replaced(der, "0608 2A8648CE3D030107", "0683000005 2B81040022")));
}

TEST(Pkcs7, LibcryptoReadsOurBundleAndWeWalkItsOwn) {
  const Bytes theirs = support::bundleOf(realAuthorities());
  EXPECT_EQ(walk(theirs), realAuthorities());
  const Bytes indefinite = encoded(i2d_PKCS7_NDEF, support::Bundle(decoded(d2i_PKCS7, theirs)).get());
  EXPECT_EQ(walk(indefinite), realAuthorities());
  EXPECT_EQ(support::certificatesIn(ourBundleOf(realAuthorities())), realAuthorities());
}

TEST(Pkcs7, HasItsFixedFrameAndNoOther) {
  EXPECT_EQ(ourBundleOf({}),
            fromHex("3027 06092A864886F70D010702 A01A 3018 020101 3100 300B 06092A864886F70D010701 A000 A100 3100"));
  const Bytes bundle = ourBundleOf({fromHex("3000")});
  EXPECT_EQ(walk(bundle).size(), 1U);
  EXPECT_TRUE(walk(replaced(bundle, "010702", "010703")).empty());
  EXPECT_TRUE(walk(replaced(bundle, "010701", "010702")).empty());
  EXPECT_TRUE(walk(replaced(bundle, "020101", "020103")).empty());
}

// Holds bytes right in front of a page that cannot be read.
class Fence {
 public:
  Fence() { VirtualAlloc(pages_, kRoom, MEM_COMMIT, PAGE_READWRITE); }
  ~Fence() { VirtualFree(pages_, 0, MEM_RELEASE); }

  ByteView hold(ByteView bytes) const { return {std::ranges::copy_backward(bytes, pages_ + kRoom).out, bytes.size()}; }

 private:
  static constexpr size_t kRoom = 0x10000;
  uint8_t* const pages_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * kRoom, MEM_RESERVE, PAGE_NOACCESS));
};

// Whether any reader found something. Whatever it gives is read in full.
bool readEverything(ByteView bytes) {
  size_t found = walk(bytes).size() + orEmpty(x509GetSerial(bytes)).size() + orEmpty(x509GetRsaPublicKey(bytes)).size();
  if (const auto key = x509GetEcPublicKey(bytes)) found += copyOf(key->point).size();
  Buffer name;
  found += x509NameToString(x509GetSubject(bytes).value_or(ByteView{}), name) == kOk;
  found += x509GetNotAfter(bytes).has_value() + x509IsCA(bytes) + x509HasExtKeyUsage(bytes, "1.2.3");
  X509Extension extension;
  for (size_t at = 0; (at = x509NextExtension(bytes, at, extension)) != 0;) found += copyOf(extension.value).size();
  return found > 0;
}

TEST(X509, NoCutOrChangedInputIsReadPastItsEnd) {
  const Fence fence;
  const Bytes user = issue({{"basicConstraints", "critical,CA:TRUE"}, {"extendedKeyUsage", "1.2.3"}});
  for (const Bytes& sound : {user, realAuthorities().at(0), ourBundleOf({user})}) {
    EXPECT_TRUE(readEverything(fence.hold(sound)));
    for (size_t at = 0; at < sound.size(); ++at) {
      ASSERT_FALSE(readEverything(fence.hold(ByteView(sound).first(at)))) << "cut at " << at;
      Bytes changed = sound;
      for (const int byte : {0x00, 0x7F, 0x80, 0x84, 0xFF, sound[at] + 1}) {
        changed[at] = static_cast<uint8_t>(byte);
        readEverything(fence.hold(changed));
      }
    }
  }
}

}  // namespace
}  // namespace vornik
