/*
 * Writes attribute nodes to the trace. attTracePrinter lets the state of the node decide: a
 * failure status first, then the value in the form that its format asks for, and the bare length
 * when there is no buffer. attTraceLengthPrinter writes the length alone, which suits a node that
 * is still a question.
 */
#include "pkcs11/object/attribute.h"
#include "tool/base/format.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

using Name = FixedString<48>;

Name nameOf(uint32_t type) {
  const ATT_TYPE_INFO* const info = attTypeInfo(type);
  // An unknown type 0x1234 appears as a00001234.
  return info ? Name(info->name) : Name::format("a%08lx", type);
}

uint32_t displayTagOf(uint32_t type) {
  if (type == CKA_CLASS) return kTraceTagClass;
  return type == CKA_KEY_TYPE ? kTraceTagKeyType : kTraceZero;
}

void traceValue(const char* name, const ATT_NODE& node) {
  const ATT_FORMAT format = attGetFormat(node.type);
  const ByteView value = node.value();
  // The size is checked too, since attGetULong would turn a two-byte value into 0; such a value is
  // traced as bytes instead.
  if (format == ATT_FORMAT_BOOL && value.size() == sizeof(uint8_t)) {
    kTrace.integer(name, kTraceUnsigned, attGetULong(node));
  } else if (format == ATT_FORMAT_LONG && value.size() == sizeof(uint32_t)) {
    kTrace.integer(name, kTraceHex | displayTagOf(node.type), attGetULong(node));
  } else if (format == ATT_FORMAT_TEXT) {
    kTrace.str(name, asText(value));
  } else if (format == ATT_FORMAT_SECRET || format == ATT_FORMAT_SECRET_BIGINT) {
    // Secret formats must be caught before the last branch, which would trace them as ordinary
    // bytes.
    kTrace.secret(name, value);
  } else {
    kTrace.buf(name, value);
  }
}

}  // namespace

void attTracePrinter(const ATT_NODE& node) {
  const Name name = nameOf(node.type);
  if (node.status != kOk) {
    kTrace.integer(Name::format("%s(err)", name.c_str()).c_str(), kTraceHex | kTraceTagStatus, node.status);
  } else if (node.hasBuffer()) {
    traceValue(name.c_str(), node);
  } else {
    kTrace.integer(Name::format("[%s]", name.c_str()).c_str(), kTraceSigned, node.length);
  }
}

void attTraceLengthPrinter(const ATT_NODE& node) {
  kTrace.integer(nameOf(node.type).c_str(), kTraceSigned, node.length);
}

}  // namespace vornik
