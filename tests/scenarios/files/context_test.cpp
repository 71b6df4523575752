// CardAcquireContext and CardDeleteContext: what is accepted, what is refused, and what is left behind.
#include <cstddef>
#include <functional>

#include "tests/support/scenario.h"

namespace support {
namespace {

using sim::PcscOperation;

// Calls the library's entry point with good, damaged and unusual records and checks the status,
// the operations filled in and the private pointer that remains. Some tests go through a
// `Provider`, which owns a record; others hand a record straight to `sim::libraryEntry()` to
// control its bytes or flags. Refusals of bad records and unknown cards are also checked against
// the reader's log, because they must come before any command to the card. Where the reader itself
// fails, the proof is that another connection can still work.
class Binding : public ModelScenario {};
FOR_EVERY_MODEL(Binding);

TEST_P(Binding, FillsTheOperationsOfTheAgreedVersionAndNoMore) {
  // The newest version is 7 for an MD card and the major version for a .NET card. An MD card asked
  // for 9 therefore agrees on 7, and one asked for 4 stays at 4.
  const DWORD newest = model().isNet() ? static_cast<DWORD>(model().version.major) : 7;
  for (const DWORD asked : {4u, 5u, 6u, 7u, 9u}) {
    SCOPED_TRACE(asked);
    sim::Provider& context = connect();
    ASSERT_OK(context.acquire(asked));

    // A reference to the live record, so the check after the release sees what the release did to
    // it.
    const CARD_DATA& card = context.data();
    const DWORD agreed = std::min(asked, newest);
    EXPECT_EQ(card.dwVersion, agreed);
    // Depends on the curve alone, as this operation belongs to version 4 already; the key
    // derivation below needs version 5 as well.
    EXPECT_EQ(card.pfnCardConstructDHAgreement != nullptr, model().hasCurve(256));
    EXPECT_EQ(card.pfnCardDeriveKey != nullptr, agreed >= 5 && model().hasCurve(256));
    EXPECT_EQ(card.pfnCardGetProperty != nullptr, agreed >= 6);
    EXPECT_EQ(card.pfnCardCreateContainerEx != nullptr, agreed >= 7);
    EXPECT_EQ(*context.readFile("cardid"), this->card().cardId());

    EXPECT_OK(context.release());
    EXPECT_EQ(card.pvVendorSpecific, nullptr);
    // The first release cleared the private pointer, so a second one must be refused and not free
    // anything again.
    EXPECT_STATUS(context.release(), SCARD_E_INVALID_PARAMETER);
  }
}

class Acquiring : public Scenario {};

TEST_F(Acquiring, RefusesABadRecordAndLeavesItUnbound) {
  // Static, so that the lambda below can use it without a capture.
  static BYTE otherAtr[] = {0x3B, 0x00};
  const struct {
    const char* what;
    std::function<void(CARD_DATA&)> spoil;
    DWORD flags;
    LONG expected;
  } cases[] = {
      {"flags", [](CARD_DATA&) {}, 2, SCARD_E_INVALID_PARAMETER},
      {"version", [](CARD_DATA& card) { card.dwVersion = 3; }, 0, ERROR_REVISION_MISMATCH},
      {"server 5", [](CARD_DATA& card) { card.dwVersion = 5; }, 1, SCARD_E_INVALID_PARAMETER},
      {"server 6", [](CARD_DATA& card) { card.dwVersion = 6; }, 1, SCARD_E_INVALID_PARAMETER},
      {"no ATR", [](CARD_DATA& card) { card.pbAtr = nullptr; }, 0, SCARD_E_INVALID_PARAMETER},
      {"other ATR", [](CARD_DATA& card) { card.pbAtr = otherAtr, card.cbAtr = 2; }, 0, SCARD_E_UNKNOWN_CARD},
      {"no name", [](CARD_DATA& card) { card.pwszCardName = nullptr; }, 0, SCARD_E_INVALID_PARAMETER},
      {"no realloc", [](CARD_DATA& card) { card.pfnCspReAlloc = nullptr; }, 0, SCARD_E_INVALID_PARAMETER},
      {"no handle", [](CARD_DATA& card) { card.hScard = 0; }, 0, SCARD_E_INVALID_HANDLE},
  };
  // Connected but not acquired. Each case works on its own copy, so one defect does not carry over
  // into the next.
  const CARD_DATA good = connect().data();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CARD_DATA card = good;
    // Any value but null: the check after the call then proves that the library cleared the
    // pointer itself.
    card.pvVendorSpecific = &card;
    c.spoil(card);
    EXPECT_STATUS(sim::libraryEntry()(&card, c.flags), c.expected);
    EXPECT_EQ(card.pvVendorSpecific, nullptr);
  }
  EXPECT_STATUS(sim::libraryEntry()(nullptr, 0), SCARD_E_INVALID_PARAMETER);
  EXPECT_TRUE(reader().commands().empty());
}

TEST_F(Acquiring, StaysInsideTheRecordAndWritesNoneThatIsReadOnly) {
  constexpr size_t kPage = 4096;
  // The size of a version 4 record, which ends where the first operation of version 5 would begin.
  constexpr size_t kVersion4Size = offsetof(CARD_DATA, pfnCardDeriveKey);
  auto* const pages = static_cast<BYTE*>(VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE, PAGE_NOACCESS));
  // Commits the first page alone; touching the second one faults.
  ASSERT_NE(VirtualAlloc(pages, kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
  // Puts the end of a version 4 record exactly at the end of the readable page, so a single byte
  // read or written beyond it would crash the test.
  auto* const card = reinterpret_cast<CARD_DATA*>(pages + kPage - kVersion4Size);
  std::memcpy(card, &connect().data(), kVersion4Size);

  for (const DWORD version : {5u, 6u, 7u, 9u}) {
    card->dwVersion = version;
    // These versions need fields that lie on the forbidden page. The library has to notice that
    // and return an error.
    EXPECT_STATUS(sim::libraryEntry()(card, 0), SCARD_E_INVALID_PARAMETER) << version;
  }
  card->dwVersion = 4;
  ASSERT_OK(sim::libraryEntry()(card, 0));
  EXPECT_OK(card->pfnCardDeleteContext(card));

  DWORD old = 0;
  // The record can still be read but not filled in, which must give an error as well and no access
  // fault.
  VirtualProtect(pages, kPage, PAGE_READONLY, &old);
  EXPECT_STATUS(sim::libraryEntry()(card, 0), SCARD_E_INVALID_PARAMETER);
}

TEST_F(Acquiring, RefusesAnUnknownCardWithoutACommand) {
  sim::Model stranger = model();
  // Just the ATR differs from a known model, so the refusal rests on that alone.
  stranger.atr = "3B 02 14 50";
  useModel(stranger);
  sim::Provider& context = connect();
  EXPECT_STATUS(context.acquire(), SCARD_E_UNKNOWN_CARD);
  EXPECT_EQ(context.data().pvVendorSpecific, nullptr);
  EXPECT_TRUE(reader().commands().empty());
}

TEST_F(Acquiring, BindsTheNextCardByItsFirstAtrWhenTheRecordNamesTheSimulatedToken) {
  // Declared outside the loop and not const, because the record keeps a plain pointer to these
  // bytes.
  sim::Bytes simulated = sim::fromHex("3B E5 00 FF C1 10 31 FE 55 56 4B 53 49 4D 1B");
  for (const char* name : {"plus", "net"}) {
    SCOPED_TRACE(name);
    swapCard(newCard(*sim::findModel(name)));
    sim::Provider& context = newProvider();
    // A second card of the same model replaces the one that was bound, so the read below has to
    // bind again. By then the record carries the simulated ATR, and the one from the first bind
    // has to serve.
    swapCard(newCard(*sim::findModel(name)));
    const sim::Context::Transaction reconnected(context);
    context.data().pbAtr = simulated.data();
    context.data().cbAtr = static_cast<DWORD>(simulated.size());
    EXPECT_EQ(*context.readFile("cardid"), card().cardId());
    EXPECT_OK(context.release());
  }
}

TEST_F(Acquiring, PassesOnTheReadersFailuresAndWorksAfterwards) {
  sim::Provider& context = connect();
  reader().failNext(PcscOperation::kBeginTransaction, SCARD_E_SHARING_VIOLATION);
  EXPECT_STATUS(sim::libraryEntry()(&context.data(), 0), SCARD_E_SHARING_VIOLATION);
  // This failure comes at a later step than the one before, when a transaction may already be
  // open.
  reader().failNext(PcscOperation::kStatus, SCARD_W_REMOVED_CARD);
  EXPECT_STATUS(sim::libraryEntry()(&context.data(), 0), SCARD_W_REMOVED_CARD);

  // Another connection would wait for ever behind a transaction that was left open.
  EXPECT_OK(newProvider().readFile("cardid"));
}

TEST_F(Acquiring, AnswersTheVendorQueriesWithoutARecord) {
  const auto query = [](DWORD flags) { return sim::libraryEntry()(nullptr, flags); };
  // Comes first because the second query below is expected to give back the status of this failed
  // login.
  EXPECT_STATUS(provider().login("99999999"), SCARD_W_WRONG_CHV);
  EXPECT_OK(query(0x80000010));
  EXPECT_STATUS(query(0x80000011), SCARD_W_WRONG_CHV);
  EXPECT_OK(query(0x80000012));
  // A plain number and not a status. It changes from 1 to 2, the value of ROLE_ADMIN, once that
  // role has been asked about.
  EXPECT_EQ(query(0x80000013), 1u);
  ASSERT_OK(provider().pinInfo(ROLE_ADMIN));
  EXPECT_EQ(query(0x80000013), 2u);
  EXPECT_STATUS(query(0x80000014), SCARD_E_INVALID_PARAMETER);
}

TEST_F(Acquiring, OffersEllipticCurvesToAServerWhateverThePolicy) {
  sandbox.set("Crypto", "Disable-Crypto", "ECC");
  // The policy takes the operation away from an ordinary context, which gives the server's result
  // below its meaning.
  EXPECT_EQ(provider().data().pfnCardDeriveKey, nullptr);

  sim::Provider& server = serverProvider();
  EXPECT_NE(server.data().pfnCardDeriveKey, nullptr);
  // Both flags start with the opposite of what is expected, so the check shows that the library
  // wrote them.
  CARD_CAPABILITIES capabilities{.dwVersion = 1, .fCertificateCompression = TRUE};
  EXPECT_OK(server.call(&CARD_DATA::pfnCardQueryCapabilities, &capabilities));
  EXPECT_TRUE(capabilities.fKeyGen && !capabilities.fCertificateCompression);
  EXPECT_STATUS(server.readFile("cardid"), SCARD_E_UNKNOWN_CARD);
}

}  // namespace
}  // namespace support
