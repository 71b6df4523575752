// A certificate, asked for all that the library wants to know of one.
#include "tool/der/x509.h"

#include "fuzz/support/target.h"
#include "tool/der/x509_name.h"

namespace vornik::fuzz {
namespace {

// Each step leads forward, so the walk ends.
template <class Item>
void walk(ByteView certificate, size_t (*next)(ByteView, size_t, Item&)) {
  Item item;
  for (size_t position = 0; const size_t behind = next(certificate, position, item); position = behind) {
    expect(behind > position && behind <= certificate.size());
  }
}

}  // namespace

std::vector<Bytes> seeds() { return {rsaCertificate(), ecCertificate()}; }

void consume(ByteView input) {
  for (const auto get : {x509GetSerial, x509GetIssuer, x509GetSubject, x509GetRsaPublicKey}) {
    expectWithin(get(input).value_or(ByteView()), input);
  }
  if (const auto key = x509GetEcPublicKey(input)) expectWithin(key->x(), input);
  if (const auto constraints = x509FindExtension(input, "2.5.29.19")) expectWithin(constraints->value, input);

  Buffer name;
  if (const auto subject = x509GetSubject(input)) ignoreStatus(x509NameToString(*subject, name));
  x509GetNotBefore(input);
  x509GetNotAfter(input);
  x509IsCA(input);
  x509HasExtKeyUsage(input, "2.999.1");
  walk(input, x509NextExtension);
  walk(input, x509GetExtKeyUsage);
}

}  // namespace vornik::fuzz
