#include "tests/scenarios/faults/secret_search.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

#include "sim/common/bytes.h"

namespace support {
namespace {

using sim::Bytes;

Bytes inSwappedWords(sim::ByteView bytes) {
  constexpr size_t kWordSize = sizeof(uint32_t);
  Bytes swapped;
  for (; bytes.size() >= kWordSize; bytes = bytes.subspan(kWordSize)) {
    sim::append(swapped, sim::reversed(bytes.first(kWordSize)));
  }
  return swapped;
}

Bytes widened(sim::ByteView text) {
  Bytes wide;
  for (const uint8_t letter : text) wide.insert(wide.end(), {letter, 0});
  return wide;
}

uint64_t pieceAt(const void* place) {
  uint64_t piece = 0;
  std::memcpy(&piece, place, sizeof piece);
  return piece;
}

// Most bytes are turned away by a table of these, which is far cheaper than a look into the map.
constexpr int kDigestBits = 22;
constexpr size_t digestOf(uint64_t piece) { return piece * 0x9E3779B97F4A7C15 >> (64 - kDigestBits); }

}  // namespace

void SecretSearch::seek(const std::string& name, sim::ByteView secret) {
  if (secret.size() < kPieceSize) throw std::invalid_argument(name + " is too short to be sought");
  seekPieces(name, secret);
  seekPieces(name + " (backwards)", sim::reversed(secret));
  seekPieces(name + " (in swapped words)", inSwappedWords(secret));
  if (std::ranges::all_of(secret, isgraph)) seekPieces(name + " (as UTF-16)", widened(secret));
}

void SecretSearch::seek(const std::string& name, const sim::RsaKey& key) {
  const sim::RsaParts parts = key.parts();
  seek("d of " + name, parts.privateExponent);
  seek("p of " + name, parts.prime1);
  seek("q of " + name, parts.prime2);
  seek("dp of " + name, parts.exponent1);
  seek("dq of " + name, parts.exponent2);
  seek("the coefficient of " + name, parts.coefficient);
}

void SecretSearch::seekPieces(const std::string& name, sim::ByteView form) {
  for (size_t at = 0; at + kPieceSize <= form.size(); ++at) names_.emplace(pieceAt(&form[at]), name);
}

void SecretSearch::lookAt(const std::string& place, sim::ByteView bytes) {
  places_.try_emplace(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), place);
}

std::vector<std::string> SecretSearch::findings() const {
  Bytes table(size_t{1} << kDigestBits);
  for (const auto& [piece, name] : names_) table[digestOf(piece)] = 1;
  const uint8_t* const mayBeSought = table.data();

  std::set<std::string> found;
  for (const auto& [bytes, place] : places_) {
    for (const char *at = bytes.data(), *end = at + bytes.size(); at + kPieceSize <= end; ++at) {
      const uint64_t piece = pieceAt(at);
      if (mayBeSought[digestOf(piece)] && names_.contains(piece)) found.insert(names_.at(piece) + " in " + place);
    }
  }
  return {found.begin(), found.end()};
}

}  // namespace support
