// DER elements of every kind that the library reads alone: strings, names, times, identifiers and points.
#include "fuzz/support/target.h"
#include "tool/der/der_time.h"
#include "tool/der/ec_encoding.h"
#include "tool/der/x509_name.h"

namespace vornik::fuzz {
namespace {

// Bounds the recursion, so deeply nested input cannot exhaust the stack. Depths 0 to 6 are walked,
// seven levels in all.
constexpr int kMaxDepth = 6;

// Either conversion may refuse; only an identifier that survives both has to compare equal to its
// text.
void readOid(ByteView content) {
  OidText dotted;
  OidBytes encoded;
  if (derOidToText(content, dotted) && derOidFromText(dotted.view(), encoded)) {
    expect(derOidEquals(encoded, dotted.view()));
  }
}

void walk(ByteView bytes, int depth) {
  // derOpen moves `rest` forward, while `bytes` keeps the full range for the bounds check.
  ByteView rest = bytes;
  for (DER_ITER found; derOpen(kDerAnyTag, found, rest);) {
    // An empty element would mean no progress, and the loop might never end.
    expect(!found.element.empty());
    expectWithin(found.element, bytes);
    expectWithin(found.content, found.element);
    expectWithin(derGetEcPoint(found.element), found.content);

    DerText string;
    Buffer name;
    derStringToText(found.element, string);
    ignoreStatus(x509NameToString(found.element, name));
    derTime(found);
    derFindCurveOid(found.element);
    if (found.tag == kDerOid) readOid(found.content);
    // Descends into primitive elements too, so arbitrary content is also tried as nested DER.
    if (depth < kMaxDepth) walk(found.content, depth + 1);
  }
}

}  // namespace

std::vector<Bytes> seeds() {
  // The second seed uses BER's indefinite length, 80, closed by two zero bytes.
  return {ecCertificate(), hex("30 80 02 01 01 00 00"), element(kDerOctetString, {Bytes(65, kEcPointUncompressed)}),
          text("1.3.6.1.4.1.311.20.2.2")};
}

void consume(ByteView input) {
  walk(input, 0);
  DerOidElement fromSetting;
  ignoreStatus(derEncodeOid(asText(input), fromSetting));
}

}  // namespace vornik::fuzz
