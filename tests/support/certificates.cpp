#include "tests/support/certificates.h"

#include <zlib.h>

#include "sim/common/bytes.h"
#include "tests/support/keys.h"
#include "tests/support/x509.h"

namespace support {
namespace {

using sim::Bytes;
using sim::ByteView;
using sim::libcrypto::check;
using sim::libcrypto::Owner;

const Bytes kPackedMarker = {0x01, 0x00};
constexpr size_t kPackedHeaderSize = 4;
constexpr size_t kMapRecordSize = 86;
constexpr size_t kMapNameSize = 80;
constexpr uint8_t kValidContainer = 0x01;
constexpr time_t kYear = 365 * 86400;

void addToName(X509_NAME* name, const std::string& field, const std::string& value) {
  const Bytes text = sim::bytesOf(value);
  check(X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8, text.data(), static_cast<int>(text.size()), -1,
                                   0) == 1);
}

bool isSignatureSpec(DWORD keySpec) { return keySpec >= AT_SIGNATURE && keySpec <= AT_ECDSA_P521; }

}  // namespace

const std::vector<Bytes>& realAuthorities() {
  static const std::vector<Bytes> all = [] {
    // Wine maps this drive to the root.
    const Owner<BIO, BIO_free> file(BIO_new_file("Z:/etc/ssl/certs/ca-certificates.crt", "r"));
    check(file != nullptr);
    std::vector<Bytes> read;
    while (const Certificate next{PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr)}) {
      read.push_back(encoded(i2d_X509, next.get()));
    }
    return read;
  }();
  return all;
}

Bytes certify(EVP_PKEY* key, const CertificateOptions& options) {
  const Certificate certificate(X509_new());
  X509_set_version(certificate.get(), options.version - 1);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), options.serial);
  addToName(X509_get_issuer_name(certificate.get()), "CN", "Issuer");
  for (const auto& [field, value] : options.subject) addToName(X509_get_subject_name(certificate.get()), field, value);
  ASN1_TIME_set(X509_getm_notBefore(certificate.get()), options.notBefore);
  ASN1_TIME_set(X509_getm_notAfter(certificate.get()), options.notBefore + kYear);
  check(X509_set_pubkey(certificate.get(), key) == 1);
  for (const auto& [name, value] : options.extensions) {
    const Owner<X509_EXTENSION, X509_EXTENSION_free> extension(
        X509V3_EXT_nconf(nullptr, nullptr, name.c_str(), value.c_str()));
    check(extension && X509_add_ext(certificate.get(), extension.get(), -1) == 1);
  }
  check(X509_sign(certificate.get(), sim::EcKey::generate(256).get(), EVP_sha256()) > 0);
  return encoded(i2d_X509, certificate.get());
}

Bytes bundleOf(const std::vector<Bytes>& certificates) {
  const Bundle bundle(PKCS7_new());
  check(PKCS7_set_type(bundle.get(), NID_pkcs7_signed) == 1 && PKCS7_content_new(bundle.get(), NID_pkcs7_data) == 1);
  for (const Bytes& der : certificates) {
    check(PKCS7_add_certificate(bundle.get(), Certificate(decoded(d2i_X509, der)).get()) == 1);
  }
  return encoded(i2d_PKCS7, bundle.get());
}

std::vector<Bytes> certificatesIn(ByteView bundle) {
  const Bundle parsed(decoded(d2i_PKCS7, bundle));
  std::vector<Bytes> certificates;
  for (int i = 0; i < sk_X509_num(parsed->d.sign->cert); ++i) {
    certificates.push_back(encoded(i2d_X509, sk_X509_value(parsed->d.sign->cert, i)));
  }
  return certificates;
}

Bytes packed(ByteView plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  Bytes stream(size);
  check(compress(stream.data(), &size, plain.data(), static_cast<uLong>(plain.size())) == Z_OK);
  stream.resize(size);
  return sim::join({kPackedMarker, sim::littleEndian(plain.size(), 2), stream});
}

Bytes unpacked(ByteView stored) {
  if (stored.size() < kPackedHeaderSize || !sim::equal(stored.first(2), kPackedMarker)) return sim::bytesOf(stored);
  Bytes plain(sim::fromLittleEndian(stored.subspan(2, 2)));
  auto size = static_cast<uLongf>(plain.size());
  const ByteView stream = stored.subspan(kPackedHeaderSize);
  check(uncompress(plain.data(), &size, stream.data(), static_cast<uLong>(stream.size())) == Z_OK);
  check(size == plain.size());
  return plain;
}

std::string certificatePath(sim::KeySlot key) {
  char path[16];
  snprintf(path, sizeof path, "mscp/%s%02x", isSignatureSpec(key.keySpec) ? "ksc" : "kxc", key.container);
  return path;
}

void nameContainer(sim::Provider& provider, sim::KeySlot key, DWORD bits, const std::string& name) {
  Bytes map = provider.readFile("mscp/cmapfile").value;
  map.resize(std::max(map.size(), (key.container + 1) * kMapRecordSize));
  const auto record = std::span(map).subspan(key.container * kMapRecordSize, kMapRecordSize);
  for (size_t i = 0; i < name.size(); ++i) record[2 * i] = name[i];
  record[kMapNameSize] |= kValidContainer;
  std::ranges::copy(sim::littleEndian(bits, 2), &record[kMapNameSize + (isSignatureSpec(key.keySpec) ? 2 : 4)]);
  sim::mustSucceed(provider.writeFile("mscp/cmapfile", map), "writing cmapfile");
}

Bytes enrol(sim::Provider& provider, sim::KeySlot key, DWORD bits, const std::string& name,
            const CertificateOptions& options) {
  sim::mustSucceed(provider.bump(sim::Provider::Freshness::kContainers), "announcing a key");
  sim::mustSucceed(provider.generateKey(key, bits), "generating a key");
  nameContainer(provider, key, bits, name);
  Bytes certificate = certify(PublicKey(provider, key).get(), options);
  sim::mustSucceed(provider.bump(sim::Provider::Freshness::kFiles), "announcing a file");
  sim::mustSucceed(provider.putFile(certificatePath(key), packed(certificate)), "storing a certificate");
  return certificate;
}

}  // namespace support
