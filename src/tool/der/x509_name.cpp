#include "tool/der/x509_name.h"

#include "tool/base/table.h"
#include "tool/base/text.h"
#include "tool/der/der_reader.h"
#include "tool/der/oid.h"

namespace vornik {
namespace {

struct AttributeName {
  std::string_view oid;
  std::string_view name;
};

constexpr AttributeName kAttributeNames[] = {
    {"2.5.4.6", "C"},
    {"2.5.4.3", "CN"},
    {"1.2.840.113549.1.9.1", "E"},
    {"0.9.2342.19200300.100.1.25", "DC"},
    {"2.5.4.42", "G"},
    {"2.5.4.43", "I"},
    {"2.5.4.7", "L"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"2.5.4.8", "S"},
    {"2.5.4.9", "STREET"},
    {"2.5.4.4", "SN"},
    {"2.5.4.12", "T"},
    {"2.5.4.5", "SERIALNUMBER"},
};

std::string_view attributeName(std::string_view oid) {
  const AttributeName* const known = findRow(kAttributeNames, oid, &AttributeName::oid);
  return known ? known->name : oid;
}

bool convertTeletex(ByteView content, DerText& text) {
  if (content.size() > kMaxDerTextLength) return true;
  return toolAnsiToUtf8(text.storage().first(kMaxDerTextLength), asText(content)) > 0;
}

bool convertBmp(ByteView content, DerText& text) {
  std::array<wchar_t, kMaxDerTextLength> wide{};
  if (content.size() > wide.size() * sizeof(uint16_t)) return true;
  const std::span<wchar_t> units = std::span(wide).first(content.size() / sizeof(uint16_t));
  ByteReader in(content);
  for (wchar_t& unit : units) unit = in.u16be();
  return toolWideToAnsi(text.storage().first(kMaxDerTextLength), {units.data(), units.size()}) > 0;
}

// `text` is empty to begin with.
bool convertString(const DER_ITER& string, DerText& text) {
  switch (string.tag) {
    case kDerUtf8String:
    case kDerNumericString:
    case kDerPrintableString:
    case kDerIa5String:
    case kDerUtcTime:
    case kDerGeneralizedTime:
      if (string.content.size() <= kMaxDerTextLength) text.append(asText(string.content));
      return true;
    case kDerTeletexString: return convertTeletex(string.content, text);
    case kDerBmpString: return convertBmp(string.content, text);
    default: return false;
  }
}

bool writeNextAttribute(DER_ITER& name, ByteWriter& out) {
  DER_ITER set, attribute, type, value;
  OidText oid;
  DerText text;
  const bool readable = derNextChild(kDerSet, set, name) && derNextChild(kDerSequence, attribute, set) &&
                        derNextChild(kDerOid, type, attribute) && derOidToText(type.content, oid) &&
                        derNextChild(kDerAnyTag, value, attribute) && derStringToText(value.element, text);
  if (!readable) return false;
  return out.bytes(asBytes(attributeName(oid.view()))).u8('=').bytes(asBytes(text.view())).bytes(asBytes("\r\n")).ok();
}

}  // namespace

bool derStringToText(ByteView element, DerText& text) {
  DER_ITER string;
  DerText converted;
  if (!derOpenBuffer(kDerAnyTag, string, element) || !convertString(string, converted)) return false;
  text = converted;
  return true;
}

Status x509NameToString(ByteView name, Buffer& text) {
  DER_ITER sets;
  if (!derOpenBuffer(kDerSequence, sets, name)) return kErrInvalidData;
  Buffer lines;
  TRY(lines.allocate(2 * name.size()));
  ByteWriter out(lines);
  while (!derAtEnd(sets)) {
    if (!writeNextAttribute(sets, out)) return kErrInvalidData;
  }
  lines.truncate(out.size());
  text = std::move(lines);
  return kOk;
}

}  // namespace vornik
