/*
 * Carries out the deciphered records of secure requests: the function number picks a handler,
 * which reads the fields in order through its own Cursor and acts on the service. Sizes come
 * before the data they measure, and the last field has to fill the rest of the record exactly, so
 * nothing may trail it.
 */
#include "sim/net/injection.h"

#include "sim/common/bytes.h"

namespace sim::net {
namespace {

constexpr uint8_t kImportKeyPair = 1;
constexpr uint8_t kAuthenticate = 2;
constexpr uint8_t kChangeAuthenticator = 3;

constexpr uint8_t kUnblockFlag = 1;
constexpr uint8_t kChangeFlag = 2;

constexpr size_t kWordSize = 4;

uint32_t readWord(Cursor& in) { return static_cast<uint32_t>(fromLittleEndian(in.take(kWordSize))); }

Bytes readLast(Cursor& in, size_t size) {
  demand(size == in.remaining(), kBadArgument, "bad record length");
  return bytesOf(in.rest());
}

Bytes triesLeft(const Service& service, Role role) {
  return littleEndian(static_cast<uint64_t>(service.roles.triesLeft(role)), kWordSize);
}

Bytes importKeyPair(Service& service, Cursor in) {
  const uint8_t index = in.byte();
  const Role role = in.byte();
  const KeySpec spec{in.byte()};
  in.take(kWordSize);  // the key's size, which the material's length gives as well
  const Bytes material = readLast(in, readWord(in));
  service.importKeyPair(index, spec, keyFromMaterial(material, Material::kFull));
  // Comes after the import because setRole refuses a container without a key. The role is a plain
  // number here, not the bit that getContainerProperty answers.
  service.storage.containers.setRole(index, role);
  return {};
}

Bytes authenticate(Service& service, Cursor in) {
  in.byte();  // flags
  const Role role = in.byte();
  const Bytes pin = readLast(in, readWord(in));
  service.roles.logIn(role, pin);
  return triesLeft(service, role);
}

Bytes changeAuthenticator(Service& service, Cursor in) {
  const uint8_t flags = in.byte();
  const Role authority = in.byte();
  const size_t proofSize = readWord(in);
  const Role role = in.byte();
  const size_t valueSize = readWord(in);
  const auto retryCount = static_cast<int32_t>(readWord(in));
  const Bytes proof = bytesOf(in.take(proofSize));
  // The fixed fields take 15 bytes, so a proof of 24 bytes and a value of 8 make a record of 47.
  const Bytes value = readLast(in, valueSize);

  const int32_t maxTries = retryCount == 0 ? kKeepMaxTries : retryCount;
  if (flags == kUnblockFlag) {
    service.roles.unblock(authority, proof, role, value, maxTries);
  } else {
    // A change has to be proved by the role itself; only an unblock may name another authority.
    demand(flags == kChangeFlag && authority == role, kBadArgument, "bad change mode");
    service.roles.change(role, proof, value, maxTries);
  }
  // The count is that of the role that gave the proof, which in an unblock may differ from the
  // role unblocked.
  return triesLeft(service, authority);
}

}  // namespace

Bytes runSecureFunction(Service& service, uint8_t function, ByteView record) {
  switch (function) {
    case kImportKeyPair: return importKeyPair(service, Cursor(record));
    case kAuthenticate: return authenticate(service, Cursor(record));
    case kChangeAuthenticator: return changeAuthenticator(service, Cursor(record));
    default: throw Exception{kBadArgument, "no such secure function"};
  }
}

}  // namespace sim::net
