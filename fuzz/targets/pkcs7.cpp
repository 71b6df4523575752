// A bundle of certificates, as in "msroots". What is read from one survives being bundled again.
#include "tool/der/pkcs7.h"

#include "fuzz/support/target.h"

namespace vornik::fuzz {
namespace {

// Collects views that point into bundle, so bundle has to outlive the result. A return of 0 from
// pkcs7NextCertificate ends the loop.
std::vector<ByteView> certificatesOf(ByteView bundle) {
  std::vector<ByteView> certificates;
  ByteView found;
  for (size_t position = 0; const size_t behind = pkcs7NextCertificate(bundle, position, found); position = behind) {
    expect(behind > position);
    expectWithin(found, bundle);
    certificates.push_back(found);
  }
  return certificates;
}

// Takes an empty list too, which seeds() relies on for its first entry.
Bytes bundleOf(const std::vector<ByteView>& certificates) {
  Buffer bundle;
  expect(pkcs7BuildCertsOnly(certificates, bundle) == kOk);
  return {bundle.begin(), bundle.end()};
}

}  // namespace

std::vector<Bytes> seeds() { return {bundleOf({}), bundleOf({rsaCertificate(), ecCertificate()})}; }

void consume(ByteView input) {
  const std::vector<ByteView> certificates = certificatesOf(input);
  const Bytes bundle = bundleOf(certificates);
  // The views point into two different buffers, so equalBytes compares contents. Order and number
  // have to match as well.
  expect(std::ranges::equal(certificatesOf(bundle), certificates, equalBytes));
}

}  // namespace vornik::fuzz
