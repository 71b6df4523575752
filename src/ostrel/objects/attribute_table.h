// Tables that say how each attribute of an object is answered. A row gives a constant, a function that works a number
// out, or a function that answers the node itself:
//
//   constexpr AttributeRule<const Key&> kRules[] = {
//       {CKA_CLASS, CKO_PRIVATE_KEY},
//       {CKA_DECRYPT, [](const Key& key) { return key.isExchange(); }},
//       {CKA_MODULUS, answerModulus},
//   };
#pragma once

#include <concepts>

#include "pkcs11/object/attribute.h"
#include "tool/base/table.h"
#include "tool/trace/trace.h"

namespace vornik {

template <class Object>
struct AttributeRule {
  using Handler = Status (*)(Object, ATT_NODE&);

  constexpr AttributeRule(uint32_t attribute, uint32_t value) : type(attribute), constant(value) {}
  constexpr AttributeRule(uint32_t attribute, Handler answer) : type(attribute), handler(answer) {}
  template <std::invocable<Object> Number>
  constexpr AttributeRule(uint32_t attribute, Number /*number*/) : type(attribute), handler(answerNumber<Number>) {}

  Status apply(Object object, ATT_NODE& node) const {
    if (handler) return handler(object, node);
    attReturnULong(node, constant);
    return kOk;
  }

  uint32_t type;
  uint32_t constant = 0;
  Handler handler = nullptr;

 private:
  template <class Number>
  static Status answerNumber(Object object, ATT_NODE& node) {
    attReturnULong(node, static_cast<uint32_t>(Number{}(object)));
    return kOk;
  }
};

// Applies the row of the node's type, or `otherwise`.
template <class Object, size_t N>
Status applyRules(const AttributeRule<Object> (&rules)[N], std::type_identity_t<Object> object, ATT_NODE& node,
                  typename AttributeRule<Object>::Handler otherwise) {
  const auto* const rule = findRow(rules, node.type, &AttributeRule<Object>::type);
  return rule ? rule->apply(object, node) : otherwise(object, node);
}

// Runs `answer` as the body of `trace`, with the node before and after.
template <class Answer>
Status traceAnswer(const TraceScope& trace, ATT_NODE& node, Answer answer) {
  trace.record("a", node, attTraceLengthPrinter);
  return trace.run([&] {
    TRY(answer());
    trace.record("a", node, attTracePrinter);
    return kOk;
  });
}

// For the last line of a handler.
inline Status answerWith(ATT_NODE& node, uint32_t value) {
  attReturnULong(node, value);
  return kOk;
}
inline Status answerWith(ATT_NODE& node, ByteView value) {
  attCopyOut(node, value);
  return kOk;
}
inline Status refuseWith(ATT_NODE& node, Status status) {
  attSetStatus(node, status);
  return kOk;
}

// Handlers that fit any table.
template <class Object>
Status emptyValue(Object /*object*/, ATT_NODE& node) {
  return answerWith(node, ByteView{});
}
template <class Object>
Status invalidType(Object /*object*/, ATT_NODE& node) {
  return refuseWith(node, CKR_ATTRIBUTE_TYPE_INVALID);
}

}  // namespace vornik
