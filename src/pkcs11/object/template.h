// A list of attributes: what an object is made from, searched by, or asked for.
#pragma once

#include <initializer_list>

#include "pkcs11/object/attribute.h"

namespace vornik {

// Iteration runs from the node added last to the oldest.
struct ATT_TEMPLATE : List<ATT_NODE> {};

// Makes a node that is in no template part of one, for as long as this lives.
class LentNode {
 public:
  LentNode(ATT_TEMPLATE& attributes, ATT_NODE& node) : node_(node) { listInsertAfter(attributes.sentinel(), node); }
  LentNode(const LentNode&) = delete;
  LentNode& operator=(const LentNode&) = delete;
  ~LentNode() { listRemove(node_); }

 private:
  ATT_NODE& node_;
};

// The first node of that type, or null.
ATT_NODE* tmplFind(const ATT_TEMPLATE& attributes, uint32_t type);
// As tmplFind, but a node that is defaulted does not count.
ATT_NODE* tmplFindExplicit(const ATT_TEMPLATE& attributes, uint32_t type);
// `absent`, and no bytes, when there is no such node.
uint32_t tmplGetULong(const ATT_TEMPLATE& attributes, uint32_t type, uint32_t absent = 0);
ByteView tmplGetBytes(const ATT_TEMPLATE& attributes, uint32_t type);
// 0 when there is none.
uint32_t tmplGetPublicExponent(const ATT_TEMPLATE& attributes);

// Each of these adds a defaulted node, or gives CKR_HOST_MEMORY.
Status tmplAdd(ATT_TEMPLATE& attributes, uint32_t type, ATT_NODE** added = nullptr);
// The value is, or is read into, a buffer that the caller keeps alive.
Status tmplAddRef(ATT_TEMPLATE& attributes, uint32_t type, MutableBytes buffer, ATT_NODE** added = nullptr);
// The value is `size` zero bytes, or a copy of `bytes`, that the node owns.
Status tmplAddAlloc(ATT_TEMPLATE& attributes, uint32_t type, size_t size, ATT_NODE** added = nullptr);
Status tmplAddBytes(ATT_TEMPLATE& attributes, uint32_t type, ByteView bytes);
// Only for BOOL and LONG types.
Status tmplAddULong(ATT_TEMPLATE& attributes, uint32_t type, uint32_t value);

struct ULongAttribute {
  uint32_t type;
  uint32_t value;
};
// tmplAddULongs(search, {{CKA_TOKEN, true}, {CKA_CLASS, CKO_CERTIFICATE}})
Status tmplAddULongs(ATT_TEMPLATE& attributes, std::initializer_list<ULongAttribute> values);

// For these three the node must exist.
void tmplSetULong(ATT_TEMPLATE& attributes, uint32_t type, uint32_t value);
void tmplMarkExplicit(ATT_TEMPLATE& attributes, uint32_t type);
bool tmplIsPrivateDefaulted(const ATT_TEMPLATE& attributes);

void tmplRemovePinRoleId(ATT_TEMPLATE& attributes);

// Replaces the nodes of `to` with unanswered copies of those of `from`, in reverse order.
Status tmplCopy(ATT_TEMPLATE& to, const ATT_TEMPLATE& from);

// Whether both hold the same types, with values that attCompare finds equal.
bool tmplMatch(const ATT_TEMPLATE& search, const ATT_TEMPLATE& read);

// For trace.record("t", attributes, tmplTracePrinter).
void tmplTracePrinter(const ATT_TEMPLATE& attributes);

}  // namespace vornik
