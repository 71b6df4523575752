/*
 * Reads a private-key template into a request, settles the container and has the card generate or
 * import the key there. The read functions gather role, container, size and key spec; findRoom
 * fills in a container if the template names none; placeKey then creates the key and forms its
 * handle. The origin must be set before the role is read, and the container must be known before a
 * handle is made from it. checkNewKey runs the same readers but stops short of creating anything.
 */
#include "ostrel/keys/new_key.h"

#include "crypto/curves.h"
#include "ostrel/keys/create_container.h"
#include "ostrel/keys/key_commands.h"
#include "ostrel/keys/key_material.h"
#include "ostrel/keys/private_key.h"
#include "ostrel/objects/container_map.h"
#include "ostrel/objects/container_slots.h"
#include "ostrel/objects/handles.h"
#include "ostrel/roles/login.h"
#include "pkcs11/object/template.h"
#include "tool/der/ec_encoding.h"

namespace vornik {
namespace {

// What a template asks for.
struct KeyRequest {
  // The import readers leave this as it is; readGeneration changes it before the role is read.
  KeyOrigin origin = KeyOrigin::kImport;
  KeyPlace place;
  bool hasIndex = false;
  // The encoded key pair of an import. It stays empty for a key that the card generates.
  Buffer pair;
};

Status inconsistent(const char* message) {
  kTrace.message(message);
  return CKR_TEMPLATE_INCONSISTENT;
}

// The template's role goes before the token's user role. The first two refusals hold for
// generation alone, so request.origin must already be set.
Status readRole(const TOKEN_CONTEXT& token, const ATT_TEMPLATE& privateKey, KeyRequest& request) {
  const ATT_NODE* const roleId = tmplFindExplicit(privateKey, VKCKA_PIN_ROLE_ID);
  const ROLES role = roleId ? osr_roleFromUserType(attGetULong(*roleId)) : token.osr.userRole;
  if (request.origin == KeyOrigin::kGenerate) {
    if (!roleId && !token.osr.isStaticProfile && tmplFindExplicit(privateKey, VKCKA_IMPORT_PIN)) {
      return inconsistent("Missing VKCKA_PIN_ROLE_ID");
    }
    // Without a role in the template this test is passed over and the token's own role is used.
    if (roleId && token.osr.isStaticProfile && role != ROLES_PIN_USER && role != kSignRole) {
      return inconsistent("Static profile cannot operate different roles");
    }
  }
  // This and the next test see the fallback role too, so a token whose user role is the admin or
  // none is refused even if the template names no role.
  if (role == ROLES_PIN_ADMIN) return inconsistent("Cannot assign key to admin");
  if (role == ROLES_NONE) return CKR_USER_TYPE_INVALID;
  request.place.role = role;
  return kOk;
}

Status readContainer(TOKEN_CONTEXT& token, const ATT_TEMPLATE& privateKey, KeyRequest& request) {
  const uint32_t index = tmplGetULong(privateKey, VKCKA_CONTAINER_INDEX, CK_UNAVAILABLE_INFORMATION);
  request.hasIndex = index != CK_UNAVAILABLE_INFORMATION;
  request.place.containerIndex = index;

  const ByteView name = tmplGetBytes(privateKey, VKCKA_CAPI_KEY_CONTAINER);
  std::optional<size_t> named;
  if (!name.empty()) TRY(osr_findContainerFull(token, asText(name), named));
  // A name in use is accepted only for its own container: if it is found at 3, index 3 passes and
  // index 5 is refused. Without an index the comparison is with CK_UNAVAILABLE_INFORMATION, so a
  // name in use is refused then as well.
  if (!named || *named == index) return kOk;
  kTrace.dec("index", *named).message("Key container already exists");
  return kErrAlreadyExists;
}

Status readPlace(TOKEN_CONTEXT& token, const ATT_TEMPLATE& privateKey, KeyRequest& request) {
  TRY(readRole(token, privateKey, request));
  return readContainer(token, privateKey, request);
}

Status readGeneration(TOKEN_CONTEXT& token, const ATT_TEMPLATE& privateKey, bool ecc, size_t bits,
                      KeyRequest& request) {
  // An absent attribute counts as true, so a template that is silent on both gets an exchange key.
  // For a signature key both must be present and false.
  const bool exchange = tmplGetULong(privateKey, CKA_DECRYPT, true) || tmplGetULong(privateKey, CKA_DERIVE, true);
  request.origin = KeyOrigin::kGenerate;
  request.place.bits = bits;
  request.place.keySpec = osr_keySpecFor(exchange ? kUsageExchange : kUsageSignature, ecc, bits);
  if (request.place.keySpec == kSpecNone) return CKR_ARGUMENTS_BAD;
  return readPlace(token, privateKey, request);
}

// Lengths must be exact, as no number is padded here. For 2048 bits the modulus and the private
// exponent take 256 bytes each, the five other numbers 128 each.
Status readRsaNumbers(const ATT_TEMPLATE& privateKey, RsaNumbers<ByteView>& numbers) {
  const auto get = [&](uint32_t type) { return tmplGetBytes(privateKey, type); };
  numbers = {get(CKA_MODULUS),    get(CKA_PRIVATE_EXPONENT), get(CKA_PRIME_1),    get(CKA_PRIME_2),
             get(CKA_EXPONENT_1), get(CKA_EXPONENT_2),       get(CKA_COEFFICIENT)};
  const size_t size = numbers.modulus.size();
  // Doubling the part, instead of halving the whole, refuses an odd modulus size: 255 / 2 would
  // round to 127 and let 127-byte numbers pass.
  const auto isHalf = [size](ByteView number) { return 2 * number.size() == size; };
  const bool sized = numbers.privateExponent.size() == size &&
                     std::ranges::all_of(std::array{numbers.prime1, numbers.prime2, numbers.exponent1,
                                                    numbers.exponent2, numbers.coefficient},
                                         isHalf);
  // The length is tested first, so the value is asked for only if it fits. Another exponent cannot
  // be imported, because writeRsaKeyPair is given the constant and not the template's number.
  const bool usualExponent =
      get(CKA_PUBLIC_EXPONENT).size() <= kRsaExponentSize && tmplGetPublicExponent(privateKey) == kRsaDefaultExponent;
  return sized && usualExponent ? kOk : CKR_ATTRIBUTE_VALUE_INVALID;
}

Status readRsaImport(TOKEN_CONTEXT& token, const ATT_TEMPLATE& privateKey, KeyRequest& request) {
  RsaNumbers<ByteView> numbers;
  TRY(readPlace(token, privateKey, request));
  TRY(readRsaNumbers(privateKey, numbers));
  request.place.bits = 8 * numbers.modulus.size();
  request.place.keySpec = tmplGetULong(privateKey, CKA_DECRYPT, true) ? kSpecRsaExchange : kSpecRsaSignature;
  return request.pair.build([&](ByteWriter& out) { writeRsaKeyPair(numbers, kRsaDefaultExponent, out); });
}

// The curve comes first, since the key spec and the expected lengths of point and scalar follow
// from it.
Status readEccImport(TOKEN_CONTEXT& token, const ATT_TEMPLATE& privateKey, KeyRequest& request) {
  if (!tmplGetULong(privateKey, CKA_PRIVATE)) return inconsistent("Missing CKA_PRIVATE");
  if (!tmplFind(privateKey, CKA_EC_POINT)) return inconsistent("Missing CKA_EC_POINT");
  const std::string_view oid = derFindCurveOid(tmplGetBytes(privateKey, CKA_EC_PARAMS));
  kTrace.str("curve", oid).message("ECC curve");
  const EC_CURVE_INFO* const curve = eccCurveFromOid(oid);
  if (!curve) return CKR_ATTRIBUTE_VALUE_INVALID;

  // Unlike in readGeneration, no default of true is given here.
  const KeyUsage usage = tmplGetULong(privateKey, CKA_DERIVE) ? kUsageExchange : kUsageSignature;
  request.place.bits = curve->bits;
  request.place.keySpec = osr_keySpecFor(usage, true, curve->bits);
  TRY(readPlace(token, privateKey, request));

  const ByteView xy = derGetEcPoint(tmplGetBytes(privateKey, CKA_EC_POINT));
  const ByteView scalar = tmplGetBytes(privateKey, CKA_VALUE);
  // For P-256 the point must give 64 bytes and the scalar 32, which with the format byte in front
  // makes a block of 97. A scalar stored without its leading zero is refused, not padded.
  if (xy.size() != 2 * curve->bytes() || scalar.size() != curve->bytes()) return CKR_ATTRIBUTE_VALUE_INVALID;
  return request.pair.build([&](ByteWriter& out) { out.u8(kEcPointUncompressed).bytes(xy).bytes(scalar); });
}

// Sees that the card has room for the key, and a container.
Status findRoom(TOKEN_CONTEXT& token, KeyRequest& request) {
  TRY(osr_checkCreateContainer(token, !isRsaSpec(request.place.keySpec)));
  if (request.hasIndex) return kOk;

  std::optional<size_t> empty;
  TRY(osr_getEmptyContainer(token, request.place.role, empty));
  if (!empty) {
    kTrace.message("No empty key container found");
    return CKR_DEVICE_MEMORY;
  }
  // Kept in the request, because creation, the choice of the card key and the handle all read the
  // index from there.
  request.place.containerIndex = *empty;
  return kOk;
}

// The handle is written only after the container exists, so a failure leaves the caller's value
// alone.
Status placeKey(TOKEN_CONTEXT& token, KeyRequest& request, EngineHandle& privateKey) {
  uint8_t keyId = 0;
  TRY(findRoom(token, request));
  TRY(osr_CreateContainer(token, request.place, request.origin, request.pair, keyId));
  privateKey = privateKeyHandle(request.place.keySpec, request.place.containerIndex);
  return kOk;
}

Status generateKey(TOKEN_CONTEXT& token, KeyRequest& request, KeyPairHandles& created) {
  TRY(osr_ensureLoginRole(token, token.osr.userRole, Ensure::kLogin));
  const Status rv = placeKey(token, request, created.privateKey);
  if (rv == kOk) {
    created.publicKey = publicKeyHandle(request.place.keySpec, request.place.containerIndex);
  } else {
    // No key exists yet, so the handle is 0; it is used there for the trace alone. The status of
    // the logout is dropped so that the caller learns why the creation failed.
    ignoreStatus(osr_checkLogoutAfterUse(token, 0, request.place.role));
  }
  return rv;
}

}  // namespace

Status osr_genKeyPair(TOKEN_CONTEXT& token, bool ecc, size_t bits, const ATT_TEMPLATE& privateKey,
                      uint32_t publicExponent, KeyPairHandles& created) {
  const TraceScope trace(kKeysModule);
  trace.dec("alg", ecc).dec("keyBitSize", bits).hex("e", publicExponent).record("tPrv", privateKey, tmplTracePrinter);
  return trace.run([&] {
    // This holds for EC keys too, so their callers must also pass 65537.
    if (publicExponent != kRsaDefaultExponent) {
      trace.message("Exponent not valid");
      return CKR_ARGUMENTS_BAD;
    }
    KeyRequest request;
    TRY(readGeneration(token, privateKey, ecc, bits, request));
    TRY(generateKey(token, request, created));
    trace.handle("(hPub ? *hPub : 0)", created.publicKey);
    return kOk;
  });
}

Status osr_importRsaPrvKey(TOKEN_CONTEXT& token, const ATT_TEMPLATE& privateKey, EngineHandle& created) {
  return TraceScope(kKeysModule).run([&] {
    KeyRequest request;
    // Read before the login, so a refused template does not lead to one.
    TRY(readRsaImport(token, privateKey, request));
    TRY(osr_ensureLoginRole(token, token.osr.userRole, Ensure::kLogin));
    return placeKey(token, request, created);
  });
}

Status osr_importEccPrvKey(TOKEN_CONTEXT& token, const ATT_TEMPLATE& privateKey, EngineHandle& created) {
  return TraceScope(kKeysModule).run([&] {
    KeyRequest request;
    TRY(readEccImport(token, privateKey, request));
    return placeKey(token, request, created);
  });
}

// For an import, `bits` is not used, as the size comes from the key itself. Nothing is created,
// but the owner of the key may be logged in afterwards.
Status checkNewKey(TOKEN_CONTEXT& token, const ATT_TEMPLATE& privateKey, size_t bits, bool generate) {
  const bool ecc = tmplGetULong(privateKey, CKA_KEY_TYPE) == CKK_EC;
  KeyRequest request;
  if (generate) {
    TRY(readGeneration(token, privateKey, ecc, bits, request));
  } else {
    TRY(ecc ? readEccImport(token, privateKey, request) : readRsaImport(token, privateKey, request));
  }
  CardKey key;
  // This goes before chooseCardKey, which needs the container index that may be filled in here.
  TRY(findRoom(token, request));
  TRY(chooseCardKey(token, request.place, request.origin, key));
  return loginKeyOwner(token, key);
}

}  // namespace vornik
