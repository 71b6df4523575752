/*
 * Collects the components of a key one by one and turns them into a usable RSA or elliptic curve
 * key. Each load checks a component against the kind, stores it and lets assemble try again with
 * everything stored so far. Generating and installing bring in a complete key instead and discard
 * the stored key values it replaces, so that old and new parts cannot mix. A curve key also needs
 * its domain parameters in both templates before it can be assembled or generated.
 */
#include "sim/md/key_object.h"

#include <algorithm>
#include <utility>

#include "sim/common/bytes.h"
#include "sim/common/status.h"

namespace sim::md {
namespace {

constexpr Tag kPrime1Tag = 0x92;
constexpr Tag kPrime2Tag = 0x93;
constexpr Tag kCoefficientTag = 0x94;
constexpr Tag kExponent1Tag = 0x95;
constexpr Tag kExponent2Tag = 0x96;
constexpr Tag kScalarTag = 0x90;
constexpr Tag kOidTag = 0x06;

constexpr size_t kRsaBitsStep = 1024;
constexpr size_t kMaxExponentSize = 4;
constexpr size_t kObjectOverhead = 64;

struct DomainComponent {
  Tag tag;
  Bytes DomainParameters::*value;
};

// Each row ties a tag to the field its value must equal. Under RSA, 0x81 and 0x82 are the modulus
// and the exponent; accepts consults this table for curve keys only, so the meanings do not clash.
constexpr DomainComponent kDomainComponents[] = {
    {kOidTag, &DomainParameters::oid},   {0x81, &DomainParameters::prime},     {0x82, &DomainParameters::a},
    {0x83, &DomainParameters::b},        {0x84, &DomainParameters::generator}, {0x85, &DomainParameters::order},
    {0x87, &DomainParameters::cofactor},
};

// Sizes are exact except for the exponent, which may have one to four bytes. With 2048 bits each
// private number takes 128 bytes and the modulus 256, so a shorter number needs its leading zeros.
// The range test relies on the five private tags being consecutive.
bool isRsaComponent(size_t bits, Tag keyTemplate, Tag component, ByteView value) {
  if (keyTemplate == kPrivateKeyTag) {
    return component >= kPrime1Tag && component <= kExponent2Tag && value.size() == bits / 16;
  }
  if (component == kModulusTag) return value.size() == bits / 8;
  return component == kPublicExponentTag && !value.empty() && value.size() <= kMaxExponentSize;
}

bool isDomainComponent(size_t bits, Tag component, ByteView value) {
  const auto* row = std::ranges::find(kDomainComponents, component, &DomainComponent::tag);
  if (row == std::end(kDomainComponents)) return false;
  const Bytes& expected = domainParameters(bits).*row->value;
  // The curve's name may come with a tag and a length of its own.
  return equal(value, expected) || (component == kOidTag && equal(value, tlv(kOidTag, expected)));
}

}  // namespace

// RSA sizes go in steps of 1024 within the model's limits: 2048 and 3072 can pass, 2560 cannot.
// The constructor does not repeat this check, so the caller has to make it.
bool isSupported(const Model& model, const KeyKind& kind) {
  if (kind.usage != KeyUsage::kSignature && kind.usage != KeyUsage::kExchange) return false;
  if (kind.algorithm == KeyAlgorithm::kEllipticCurve) {
    return std::ranges::count(kCurves, kind.bits) > 0 && model.hasCurve(kind.bits);
  }
  return kind.bits >= model.minRsaBits && kind.bits <= model.maxRsaBits && kind.bits % kRsaBitsStep == 0;
}

KeyObject::KeyObject(KeyKind kind, AccessRules accessRules, bool withTouch)
    : rules(std::move(accessRules)), needsTouch(withTouch), kind_(kind) {}

// RSA with 2048 bits counts 64 + 7 * 128 = 960 bytes, a 256-bit curve 64 + 9 * 32 = 352. What has
// been loaded so far makes no difference.
size_t KeyObject::footprint() const {
  // Five half-size numbers and the modulus; or the key pair and the domain parameters.
  return kObjectOverhead + (isRsa() ? 7 * kind_.bits / 16 : 9 * coordinateSize(kind_.bits));
}

// A component sent twice replaces the earlier one. After generate or install no RSA components are
// stored, so loading a single one gives up the key that was there.
void KeyObject::load(Tag keyTemplate, Tag component, ByteView value) {
  require(accepts(keyTemplate, component, value), sw::kWrongData);
  components_[{keyTemplate, component}] = bytesOf(value);
  generated_ = false;
  assemble();
}

void KeyObject::generate() {
  if (isRsa()) {
    install(RsaKey::generate(kind_.bits));
  } else {
    require(hasDomainParameters(), sw::kConditionsNotSatisfied);
    install(EcKey::generate(kind_.bits));
  }
  // Has to come after install, which clears the mark.
  generated_ = true;
}

void KeyObject::install(RsaKey key) {
  require(isRsa() && key.bits() == kind_.bits, sw::kWrongData);
  components_.clear();
  rsa_ = std::move(key);
  generated_ = false;
}

// Only the scalar and the point are dropped. The domain parameters stay, so a further generate
// needs no new loading.
void KeyObject::install(EcKey key) {
  require(!isRsa() && key.bits() == kind_.bits, sw::kWrongData);
  components_.erase({kPrivateKeyTag, kScalarTag});
  components_.erase({kPublicKeyTag, kPointTag});
  ec_ = std::move(key);
  generated_ = false;
}

const RsaKey& KeyObject::rsa() const {
  if (!rsa_) throw Refusal(sw::kReferenceNotFound);
  return *rsa_;
}

const EcKey& KeyObject::ec() const {
  if (!ec_) throw Refusal(sw::kReferenceNotFound);
  return *ec_;
}

bool KeyObject::accepts(Tag keyTemplate, Tag component, ByteView value) const {
  if (isRsa()) return isRsaComponent(kind_.bits, keyTemplate, component, value);
  if (keyTemplate == kPrivateKeyTag && component == kScalarTag) return value.size() == coordinateSize(kind_.bits);
  if (keyTemplate == kPublicKeyTag && component == kPointTag) return value.size() == pointSize(kind_.bits);
  return isDomainComponent(kind_.bits, component, value);
}

// All seven parameters must be there twice, once in each template: fourteen loads in all.
bool KeyObject::hasDomainParameters() const {
  return std::ranges::all_of(kDomainComponents, [this](const DomainComponent& row) {
    return components_.contains({kPrivateKeyTag, row.tag}) && components_.contains({kPublicKeyTag, row.tag});
  });
}

Bytes KeyObject::loaded(Tag keyTemplate, Tag component) const {
  const auto found = components_.find({keyTemplate, component});
  return found != components_.end() ? found->second : Bytes();
}

// Runs after each load, so most calls see an incomplete set; what is missing goes to fromParts as
// empty bytes. A curve key put in by install without domain parameters is dropped at the next
// load, unless that load completes them.
void KeyObject::assemble() {
  if (isRsa()) {
    rsa_ = RsaKey::fromParts({.modulus = loaded(kPublicKeyTag, kModulusTag),
                              .publicExponent = loaded(kPublicKeyTag, kPublicExponentTag),
                              .prime1 = loaded(kPrivateKeyTag, kPrime1Tag),
                              .prime2 = loaded(kPrivateKeyTag, kPrime2Tag),
                              .exponent1 = loaded(kPrivateKeyTag, kExponent1Tag),
                              .exponent2 = loaded(kPrivateKeyTag, kExponent2Tag),
                              .coefficient = loaded(kPrivateKeyTag, kCoefficientTag)});
  } else if (hasDomainParameters()) {
    ec_ = EcKey::fromParts(kind_.bits, loaded(kPublicKeyTag, kPointTag), loaded(kPrivateKeyTag, kScalarTag));
  } else {
    ec_.reset();
  }
}

}  // namespace sim::md
