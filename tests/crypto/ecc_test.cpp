/*
 * Checks the project's elliptic curve code against libcrypto's named curves: the curve table, key
 * generation, shared secrets, signing and verifying. Each operation is crossed with the `sim`
 * side, so one side's output is the other's input. Further tests feed bad points and other
 * encodings of sound signatures. The last two replace the program's `malloc` and `free` through
 * `RuntimeHeap` to show that no libcrypto block outlives a failed allocation or the shutdown.
 */
#include "crypto/ecc.h"

#include <openssl/ecdsa.h>
#include <openssl/objects.h>

#include "crypto/lifecycle.h"
#include "sim/common/ec.h"
#include "tests/crypto/fixture.h"
#include "tests/support/import_replacement.h"

namespace vornik {
namespace {

// 04 marks an uncompressed point in SEC 1 encoding, the form in which both sides take public keys
// here.
Bytes pointOf(const EccKeyPair& pair) { return sim::join({fromHex("04"), pair.x, pair.y}); }

TEST(Ecc, TheCurveTableAgreesWithLibcrypto) {
  // Equal counts, with a lookup for each `sim` curve below, leave no curve unmatched on either
  // side.
  ASSERT_EQ(eccCurves().size(), sim::kCurves.size());
  for (const size_t bits : sim::kCurves) {
    const EC_CURVE_INFO& curve = *eccCurveFromBits(bits);
    const sim::DomainParameters& theirs = sim::domainParameters(bits);
    // Unpacked by position, so the names here depend on the order of the domain's members.
    const auto [p, a, b, n, h, g] = curve.domain;
    EXPECT_EQ(sim::join({p, a, b, n, h, g}),
              sim::join({theirs.prime, theirs.a, theirs.b, theirs.order, theirs.cofactor, theirs.generator}));
    EXPECT_EQ(OBJ_txt2nid(std::string(curve.oid).c_str()), curve.libraryId);
    EXPECT_EQ(eccCurveBytesFromOid(curve.oid), p.size());
    // Leading zero bytes must not count: for P-521 the input is 68 bytes, or 544 bits, and the
    // answer still 521.
    EXPECT_EQ(eccNumBits(sim::join({Bytes(2), p})), bits);
  }
  EXPECT_EQ(eccCurveFromOid("1.3.132.0.3"), nullptr);
  EXPECT_EQ(eccCurveBytesFromOid(""), 0U);
}

TEST(Ecc, KeysSecretsAndSignaturesAgreeWithLibcryptosNamedCurves) {
  Seeded random;
  for (const EC_CURVE_INFO& curve : eccCurves()) {
    // On P-521 every second number is a byte short, so a few rounds meet each padding.
    for (const size_t hashSize : {20, 32, 48, 64, 32, 48, 64, 80}) {
      SCOPED_TRACE(curve.bits);
      EccKeyPair pair;
      ASSERT_EQ(eccGenerateKey(curve.domain, pair), kOk);
      // Scalars come without leading zero bytes, so their length varies.
      EXPECT_NE(pair.scalar[0], 0);
      const auto own = sim::EcKey::fromParts(curve.bits, pointOf(pair), pair.scalar);
      ASSERT_TRUE(own);
      const sim::EcKey peer = sim::EcKey::generate(curve.bits);

      Buffer secret, signature;
      ASSERT_EQ(eccDeriveSecret(curve.domain, pointOf(pair), pair.scalar, peer.point(), secret), kOk);
      // Each side uses its own private key and the other's public one; the two secrets must match.
      EXPECT_EQ(copyOf(secret), peer.agree(*own));

      // ECDSA uses only the leftmost bits of a hash longer than the order, so these sizes reach
      // both the short and the cut case.
      const Bytes hash = random.bytes(hashSize);
      ASSERT_EQ(eccSign(curve.domain, curve.bytes(), pointOf(pair), pair.scalar, hash, signature), kOk);
      EXPECT_EQ(signature.size(), 2 * curve.bytes());
      EXPECT_TRUE(own->verifies(hash, signature));
      EXPECT_EQ(eccVerify(curve.domain, peer.point(), peer.sign(hash), hash), kOk);
    }
  }
}

TEST(Ecc, BadPointsAndSignaturesAreRefused) {
  const EccDomain& domain = eccCurveFromBits(256)->domain;
  const sim::EcKey key = sim::EcKey::generate(256);
  const Bytes hash(32, 0x5A), signature = key.sign(hash);

  Bytes offCurve = key.point();
  // For a given x only y and p - y lie on the curve, so changing the lowest bit of y leaves it.
  offCurve.back() ^= 1;
  const Bytes infinity{0x00};
  Buffer result;
  // A bad point gives `kErrFailed`, while a bad signature under a good point gives
  // `CKR_SIGNATURE_INVALID` further down. Callers can tell the two apart.
  for (const Bytes& point :
       {offCurve, infinity, Bytes(), sim::paddedTo(key.point(), 64), sim::EcKey::generate(384).point()}) {
    EXPECT_EQ(eccDeriveSecret(domain, key.point(), key.scalar(), point, result), kErrFailed);
    EXPECT_EQ(eccVerify(domain, point, signature, hash), kErrFailed);
  }

  const Bytes swapped = sim::join({ByteView(signature).last(32), ByteView(signature).first(32)});
  for (const Bytes& forged : {swapped, Bytes(64), Bytes(), sim::paddedTo(signature, 65)}) {
    EXPECT_EQ(eccVerify(domain, key.point(), forged, hash), CKR_SIGNATURE_INVALID);
  }
  // Half of a P-256 signature needs 32 bytes, so 16 is refused.
  EXPECT_EQ(eccSign(domain, 16, key.point(), key.scalar(), hash, result), kErrFailed);
  EXPECT_EQ(eccSign(domain, 32, key.point(), {}, hash, result), kErrFailed);
  // `result` was handed to each derivation and signing above, so no refused call left output in
  // it.
  EXPECT_TRUE(result.empty());
  EccKeyPair pair;
  EXPECT_EQ(eccGenerateKey({}, pair), kErrFailed);
}

// r and s as DER writes them: a SEQUENCE of two INTEGERs.
Bytes derSignature(ByteView r, ByteView s) {
  ECDSA_SIG* const signature = ECDSA_SIG_new();
  // The signature takes ownership of both numbers, so `ECDSA_SIG_free` releases them too.
  ECDSA_SIG_set0(signature, BN_bin2bn(r.data(), static_cast<int>(r.size()), nullptr),
                 BN_bin2bn(s.data(), static_cast<int>(s.size()), nullptr));
  // A null pointer makes `i2d_ECDSA_SIG` allocate the output, which `OPENSSL_free` must release. A
  // negative size on failure becomes an empty result.
  unsigned char* der = nullptr;
  const int size = i2d_ECDSA_SIG(signature, &der);
  Bytes encoded(der, der + std::max(size, 0));
  OPENSSL_free(der);
  ECDSA_SIG_free(signature);
  return encoded;
}

// Each half that libcrypto would take for the same number is still refused: r and s have the curve's size.
TEST(Ecc, OnlyHalvesOfTheCurvesSizeAreTaken) {
  for (const EC_CURVE_INFO& curve : eccCurves()) {
    SCOPED_TRACE(curve.bits);
    const size_t size = curve.bytes();
    const sim::EcKey key = sim::EcKey::generate(curve.bits);
    const Bytes hash(32, 0x5A);
    // On P-521 both numbers are a byte short a quarter of the time: such a signature makes one more form.
    const auto oneByteShort = [&](const Bytes& halves) {
      // True for exactly one leading zero byte in each half. Cutting it gives 65 + 65 bytes on
      // P-521 in place of 66 + 66, with the numbers unchanged.
      return halves[0] == 0 && halves[1] != 0 && halves[size] == 0 && halves[size + 1] != 0;
    };
    Bytes signature = key.sign(hash);
    while (curve.bits == 521 && !oneByteShort(signature)) signature = key.sign(hash);
    // Both are views into `signature`, which must not be reassigned from here on.
    const ByteView r = ByteView(signature).first(size), s = ByteView(signature).last(size);
    // The untouched signature has to verify first, so the refusals below come from the form alone.
    ASSERT_EQ(eccVerify(curve.domain, key.point(), signature, hash), kOk);

    std::vector<std::pair<const char*, Bytes>> forms = {
        {"a zero in front of each", sim::join({Bytes(1), r, Bytes(1), s})},
        {"each padded to twice the size", sim::join({Bytes(size), r, Bytes(size), s})},
        {"DER", derSignature(r, s)},
        {"DER with a zero byte behind", sim::join({derSignature(r, s), Bytes(1)})},
        {"a zero in front of r only", sim::join({Bytes(1), r, s})},
    };
    if (oneByteShort(signature)) forms.emplace_back("both a byte short", sim::join({r.subspan(1), s.subspan(1)}));
    for (const auto& [what, forged] : forms) {
      EXPECT_EQ(eccVerify(curve.domain, key.point(), forged, hash), CKR_SIGNATURE_INVALID) << what;
    }
    EXPECT_EQ(forms.size(), curve.bits == 521 ? 6U : 5U);
  }
}

// Counts the C runtime's blocks, which are libcrypto's, and refuses one of them.
class RuntimeHeap {
 public:
  static constexpr int kNone = -1;

  // Runs `work` with its allocation number `refuse` refused.
  Status run(int refuse, Status (*work)()) {
    // A countdown: with 3, three allocations pass and the fourth is refused. `kNone` starts below
    // zero and so never meets the refusal.
    untilRefusal_ = refuse;
    live_ = 0;
    const Status status = work();
    // The refusing call leaves the counter at -1. A value still at 0 or above means the work made
    // too few allocations to reach it.
    refused_ = std::exchange(untilRefusal_, kNone) < 0;
    return status;
  }

  bool refused() const { return refused_; }
  int live() const { return live_; }

 private:
  static void* allocate(size_t size) {
    if (untilRefusal_-- == 0) return nullptr;
    ++live_;
    return realMalloc_(size);
  }
  static void release(void* block) {
    // Freeing null is no release. A block from before the run counts as -1 when freed within it,
    // hence the warm-up calls in the allocation test.
    if (block) --live_;
    realFree_(block);
  }

  bool refused_ = false;
  // Static because the replacements are plain functions without an object; two heaps in use at
  // once would share these counts.
  static inline int untilRefusal_ = kNone;
  static inline int live_ = 0;
  // Taken from the runtime DLL by name, so the replacements can call on without ending up in
  // themselves.
  static inline const auto realMalloc_ = support::realFunction<void*(size_t)>("msvcrt.dll", "malloc");
  static inline const auto realFree_ = support::realFunction<void(void*)>("msvcrt.dll", "free");
  support::ImportReplacement malloc_{support::thisProgram(), "malloc", allocate};
  support::ImportReplacement free_{support::thisProgram(), "free", release};
};

// A key, a secret with the generator as the peer, and a signature that is then verified.
Status useEveryPrimitive() {
  const EC_CURVE_INFO& curve = *eccCurveFromBits(256);
  EccKeyPair pair;
  TRY(eccGenerateKey(curve.domain, pair));
  Buffer point, secret, signature;
  TRY(point.build([&](ByteWriter& out) { out.u8(0x04).bytes(pair.x).bytes(pair.y); }));
  // The scalar times the generator is the public point itself, so the secret must be its x
  // coordinate. A mismatch gives `kErrUnexpected`, which the allocation test tells apart from an
  // ordinary failure.
  TRY(eccDeriveSecret(curve.domain, point, pair.scalar, curve.domain.g, secret));
  if (!equalBytes(secret, pair.x)) return kErrUnexpected;
  TRY(eccSign(curve.domain, curve.bytes(), point, pair.scalar, secret, signature));
  return eccVerify(curve.domain, point, signature, secret);
}

TEST(Ecc, WhicheverAllocationFailsLibcryptoKeepsNothing) {
  // What libcrypto sets up once, at its first success and at its first failure, is not counted.
  EccKeyPair pair;
  ASSERT_EQ(useEveryPrimitive(), kOk);
  ASSERT_NE(eccGenerateKey({}, pair), kOk);

  int failures = 0;
  RuntimeHeap heap;
  // Refuses allocation 0, then 1, and so on, until a run ends without reaching its number.
  for (int refuse = 0;; ++refuse) {
    const Status status = heap.run(refuse, useEveryPrimitive);
    ASSERT_EQ(heap.live(), 0) << "allocation " << refuse;
    ASSERT_NE(status, kErrUnexpected) << "allocation " << refuse;
    if (!heap.refused()) break;
    // A refusal need not fail the run, so failures are counted and not demanded.
    failures += status != kOk;
  }
  // Guards against an empty test: if no allocation were intercepted, the loop would stop at 0 with
  // nothing live and no failure.
  EXPECT_GT(failures, 100);
}

// libcrypto ends only once, so this needs a process of its own.
TEST(Ecc, NothingOfLibcryptoIsLeftAtTheEnd) {
  const auto exitWithBlocksLeft = [] {
    RuntimeHeap heap;
    const Status status = heap.run(RuntimeHeap::kNone, [] {
      TRY(useEveryPrimitive());
      EccKeyPair pair;
      // A failing call leaves libcrypto's error state behind, which `cryptoFinal` has to release
      // as well.
      ignoreStatus(eccGenerateKey({}, pair));
      cryptoFinal();
      return kOk;
    });
    // The exit code carries the number of blocks left, so only a successful run with none gives 0.
    ExitProcess(status == kOk ? heap.live() : -1);
  };
  EXPECT_EXIT(exitWithBlocksLeft(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vornik
