#include "pkcs11/object/friendly_name.h"

#include "tool/base/text.h"
#include "tool/der/x509.h"
#include "tool/der/x509_name.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"PKCS11.cert"};

struct UsageText {
  uint8_t bit;
  std::string_view text;
};

constexpr UsageText kUsageTexts[] = {
    {0x80, " Digital Signature,"}, {0x40, " Non Repudiation,"}, {0x20, " Key Encipherment,"},
    {0x10, " Data Encipherment,"}, {0x08, " Key Agreement,"},   {0x04, " Certificate Signing,"},
    {0x02, " CRL Signing,"},       {0x01, " Encipher Only,"},
};

// Writes the values of the lines that begin with `label`, with a blank between them.
void writeValues(std::string_view lines, std::string_view label, ByteWriter& out) {
  constexpr std::string_view kLineEnd = "\r\n";
  while (!lines.empty()) {
    const std::string_view line = lines.substr(0, lines.find(kLineEnd));
    lines.remove_prefix(std::min(lines.size(), line.size() + kLineEnd.size()));
    if (!line.starts_with(label)) continue;
    if (out.size() != 0) out.u8(' ');
    out.bytes(asBytes(line.substr(label.size())));
  }
}

KeyUsageText usageSuffix(ByteView certificate, CertificateKeyUse use) {
  if (use == CertificateKeyUse::kNoKey) return {};
  const KeyUsageText usages = getCertKeyUsageString(certificate);
  if (!usages.empty()) return KeyUsageText("'s").append(usages.view());
  return KeyUsageText(use == CertificateKeyUse::kSignatureOnly ? " - Signature" : "");
}

}  // namespace

KeyUsageText getCertKeyUsageString(ByteView certificate) {
  const auto extension = x509FindExtension(certificate, kOidKeyUsage);
  const unsigned flags = extension && !extension->value.empty() ? extension->value.back() : 0;
  KeyUsageText all;
  for (const auto& [bit, usage] : kUsageTexts) {
    if (flags & bit) all.append(usage);
  }
  const KeyUsageText text(all.view().substr(0, all.view().rfind(',')));
  kTrace.str("*ppOut", text.view());
  return text;
}

Status getCertFriendlyName(ByteView subject, std::string_view suffix, bool hasKeyPair, Buffer& name) {
  const TraceScope trace(kModule);
  trace.str("pUsageDescPrefix", suffix).flag("hasKeyPair", hasKeyPair);
  return trace.run([&] {
    Buffer lines;
    if (const Status rv = x509NameToString(subject, lines); rv != kOk) {
      return isOutOfMemory(rv) ? CKR_HOST_MEMORY : CKR_FUNCTION_FAILED;
    }
    const Status rv = name.build([&](ByteWriter& out) {
      writeValues(asText(lines), "CN=", out);
      if (out.size() == 0) writeValues(asText(lines), "O=", out);
      out.bytes(asBytes(suffix)).u8(0);
    });
    if (rv != kOk) return CKR_HOST_MEMORY;
    trace.str("*ppCertFriendlyName", textBeforeNul(name));
    return kOk;
  });
}

Status obGetDefaultFriendlyName(ByteView certificate, ByteView subject, CertificateKeyUse use, ATT_NODE& node) {
  const TraceScope trace(kModule);
  trace.record("a", node, attTraceLengthPrinter);
  return trace.run([&] {
    Buffer name;
    TRY(getCertFriendlyName(subject, usageSuffix(certificate, use).view(), use != CertificateKeyUse::kNoKey, name));
    Buffer wide;
    if (wide.allocate(name.size() * sizeof(char16_t)) != kOk) return CKR_HOST_MEMORY;
    wide.truncate(convertText(TextConversion::kUtf8ToUtf16, wide, name));
    if (wide.empty()) return CKR_FUNCTION_FAILED;
    attCopyOut(node, wide);
    trace.record("a", node, attTracePrinter);
    return kOk;
  });
}

}  // namespace vornik
