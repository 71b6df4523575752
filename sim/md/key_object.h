// A place for one key pair. Its kind and size are fixed when it is created; the key comes and goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "sim/common/ec.h"
#include "sim/common/rsa.h"
#include "sim/common/tlv.h"
#include "sim/md/access_rules.h"
#include "sim/models.h"

namespace sim::md {

using KeyId = uint8_t;
inline constexpr KeyId kFirstKeyId = 0x10;  // the lower ones are the card's own

enum class KeyAlgorithm : uint8_t { kRsa = 0, kEllipticCurve = 1 };
enum class KeyUsage : uint8_t { kSignature = 1, kExchange = 3 };

struct KeyKind {
  KeyAlgorithm algorithm;
  size_t bits;
  KeyUsage usage;
};

bool isSupported(const Model& model, const KeyKind& kind);

// The two templates in which the components of a key travel.
inline constexpr Tag kPrivateKeyTag = 0x7F48;
inline constexpr Tag kPublicKeyTag = 0x7F49;

// The components of the public template that make up the public key.
inline constexpr Tag kModulusTag = 0x81;
inline constexpr Tag kPublicExponentTag = 0x82;
inline constexpr Tag kPointTag = 0x86;

class KeyObject {
 public:
  KeyObject(KeyKind kind, AccessRules accessRules, bool withTouch);

  const KeyKind& kind() const { return kind_; }
  bool isRsa() const { return kind_.algorithm == KeyAlgorithm::kRsa; }
  size_t footprint() const;

  // Refuses a component that does not suit the kind. There is a key whenever all components are in and fit together.
  void load(Tag keyTemplate, Tag component, ByteView value);

  // On an elliptic curve the domain parameters must have been loaded.
  void generate();
  void install(RsaKey key);
  void install(EcKey key);

  bool holdsKey() const { return rsa_ || ec_; }
  bool wasGenerated() const { return generated_; }

  // These refuse the command when the object holds no such key.
  const RsaKey& rsa() const;
  const EcKey& ec() const;

  AccessRules rules;
  bool needsTouch;

 private:
  bool accepts(Tag keyTemplate, Tag component, ByteView value) const;
  bool hasDomainParameters() const;
  Bytes loaded(Tag keyTemplate, Tag component) const;
  void assemble();

  KeyKind kind_;
  std::map<std::pair<Tag, Tag>, Bytes> components_;
  std::optional<RsaKey> rsa_;
  std::optional<EcKey> ec_;
  bool generated_ = false;
};

}  // namespace sim::md
