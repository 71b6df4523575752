#include "ostrel/table/property_handlers.h"

#include "ostrel/table/property_tables.h"
#include "ostrel/table/table_trace.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

const CardProperty* findProperty(std::wstring_view name) {
  for (const PropertyTable table :
       {kCardProperties, kPinProperties, kPolicyProperties, kImportProperties, kServiceProperties}) {
    if (const CardProperty* const property = findRow(table, name, &CardProperty::name)) return property;
  }
  return nullptr;
}

}  // namespace

Status osr_md_getProperty(TOKEN_CONTEXT& token, std::wstring_view name, uint32_t flags, MutableBytes out,
                          size_t& length) {
  const TraceScope trace(kTableModule);
  trace.wstr("wszProperty", name.data()).dec("cbData", out.size()).hex("dwFlags", flags);
  return trace.run([&] {
    const CardProperty* const property = findProperty(name);
    return property && property->get ? property->get(token, flags, {out, length}) : kScardInvalidParameter;
  });
}

Status osr_md_setProperty(TOKEN_CONTEXT& token, std::wstring_view name, uint32_t flags, ByteView data) {
  const TraceScope trace(kTableModule);
  trace.wstr("wszProperty", name.data()).dec("cbDataLen", data.size()).hex("dwFlags", flags);
  return trace.run([&] {
    const CardProperty* const property = findProperty(name);
    return property && property->set ? property->set(token, flags, data) : kScardInvalidParameter;
  });
}

}  // namespace vornik
