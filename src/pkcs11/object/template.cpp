#include "pkcs11/object/template.h"

#include "tool/base/assertion.h"
#include "tool/base/big_endian.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

ATT_NODE& existingNode(const ATT_TEMPLATE& attributes, uint32_t type) {
  ATT_NODE* const node = tmplFind(attributes, type);
  coreAssert(node != nullptr, kTemplateSource, "a");
  return *node;
}

Status addNode(ATT_TEMPLATE& attributes, Owned<ATT_NODE> node, ATT_NODE** added) {
  if (!node) return CKR_HOST_MEMORY;
  ATT_NODE& linked = attributes.pushFront(std::move(node));
  if (added) *added = &linked;
  return kOk;
}

}  // namespace

ATT_NODE* tmplFind(const ATT_TEMPLATE& attributes, uint32_t type) {
  return attributes.find([type](const ATT_NODE& node) { return node.type == type; });
}

ATT_NODE* tmplFindExplicit(const ATT_TEMPLATE& attributes, uint32_t type) {
  ATT_NODE* const node = tmplFind(attributes, type);
  return node && !node->defaulted ? node : nullptr;
}

uint32_t tmplGetULong(const ATT_TEMPLATE& attributes, uint32_t type, uint32_t absent) {
  const ATT_NODE* const node = tmplFind(attributes, type);
  return node ? attGetULong(*node) : absent;
}

ByteView tmplGetBytes(const ATT_TEMPLATE& attributes, uint32_t type) {
  const ATT_NODE* const node = tmplFind(attributes, type);
  return node ? node->value() : ByteView{};
}

uint32_t tmplGetPublicExponent(const ATT_TEMPLATE& attributes) {
  return toolBytesToU32(tmplGetBytes(attributes, CKA_PUBLIC_EXPONENT));
}

Status tmplAdd(ATT_TEMPLATE& attributes, uint32_t type, ATT_NODE** added) {
  return addNode(attributes, makeOwned<ATT_NODE>(type), added);
}

Status tmplAddRef(ATT_TEMPLATE& attributes, uint32_t type, MutableBytes buffer, ATT_NODE** added) {
  return addNode(attributes, makeOwned<ATT_NODE>(type, buffer), added);
}

Status tmplAddAlloc(ATT_TEMPLATE& attributes, uint32_t type, size_t size, ATT_NODE** added) {
  auto node = makeOwned<ATT_NODE>(type);
  if (node) TRY(attAllocValue(*node, size));
  return addNode(attributes, std::move(node), added);
}

Status tmplAddBytes(ATT_TEMPLATE& attributes, uint32_t type, ByteView bytes) {
  ATT_NODE* node = nullptr;
  TRY(tmplAddAlloc(attributes, type, bytes.size(), &node));
  return copyBytes(bytes, node->buffer);
}

Status tmplAddULong(ATT_TEMPLATE& attributes, uint32_t type, uint32_t value) {
  ATT_NODE* node = nullptr;
  TRY(tmplAdd(attributes, type, &node));
  attSetULong(*node, value);
  return kOk;
}

Status tmplAddULongs(ATT_TEMPLATE& attributes, std::initializer_list<ULongAttribute> values) {
  for (const auto& [type, value] : values) TRY(tmplAddULong(attributes, type, value));
  return kOk;
}

void tmplSetULong(ATT_TEMPLATE& attributes, uint32_t type, uint32_t value) {
  attSetULong(existingNode(attributes, type), value);
}

void tmplMarkExplicit(ATT_TEMPLATE& attributes, uint32_t type) { existingNode(attributes, type).defaulted = false; }

bool tmplIsPrivateDefaulted(const ATT_TEMPLATE& attributes) { return existingNode(attributes, CKA_PRIVATE).defaulted; }

void tmplRemovePinRoleId(ATT_TEMPLATE& attributes) {
  if (ATT_NODE* const node = tmplFind(attributes, VKCKA_PIN_ROLE_ID)) attributes.remove(*node);
}

Status tmplCopy(ATT_TEMPLATE& to, const ATT_TEMPLATE& from) {
  to.clear();
  for (const ATT_NODE& node : from) {
    TRY(tmplAddBytes(to, node.type, node.value()));
    to.begin()->defaulted = node.defaulted;
  }
  return kOk;
}

bool tmplMatch(const ATT_TEMPLATE& search, const ATT_TEMPLATE& read) {
  const auto isEqualInRead = [&](const ATT_NODE& wanted) {
    const ATT_NODE* const actual = tmplFind(read, wanted.type);
    return actual && attCompare(wanted, *actual);
  };
  const auto isInSearch = [&](const ATT_NODE& node) { return tmplFind(search, node.type) != nullptr; };
  return std::ranges::all_of(search, isEqualInRead) && std::ranges::all_of(read, isInSearch);
}

void tmplTracePrinter(const ATT_TEMPLATE& attributes) {
  for (const ATT_NODE& node : attributes) attTracePrinter(node);
}

}  // namespace vornik
