#include "tool/pcsc/exchange.h"

#include <gmock/gmock.h>

#include <deque>

#include "sim/common/bytes.h"
#include "tool/pcsc/apdu_send.h"
#include "tool/pcsc/status_words.h"
#include "tool/pcsc/tlv.h"

namespace vornik {

struct SM_SESSION {};

namespace {

using sim::Bytes;
using sim::fromHex;
using testing::ElementsAre;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

APDU command(size_t dataSize, int le, uint32_t flags = kApduBer) {
  APDU apdu = apduInit(flags, 0x04, 0x2A, 0x01, 0x02, le);
  apduAddFill(apdu, 0xDD, dataSize);
  return apdu;
}

TEST(ApduEncoding, ChoosesShortAndExtendedForms) {
  const struct {
    size_t dataSize;
    int le;
    bool forceExtended;
    uint32_t protocol;
    const char* lc;
    const char* leField;
  } cases[] = {
      {0, kLeNone, false, kProtocolT1, "", ""},
      {0, kLeMax, false, kProtocolT1, "", "00"},
      {0, 256, false, kProtocolT1, "", "000100"},
      {255, kLeNone, false, kProtocolT1, "FF", ""},
      {256, 16, false, kProtocolT1, "000100", "0010"},
      {10, kLeMax, true, kProtocolT1, "00000A", "0000"},
      {10, 16, false, kProtocolT0, "0A", ""},
      {0, 16, false, kProtocolT0, "", "10"},
      {kApduMaxData, kLeMax, false, kProtocolT1, "000FF7", "0000"},
  };
  for (const auto& c : cases) {
    APDU apdu = command(c.dataSize, c.le);
    apdu.forceExtended = c.forceExtended;
    ByteArray<kApduMaxAnswer> wire;
    ByteWriter out(wire);
    apduEncode(apdu, c.protocol, out);
    EXPECT_EQ(sim::bytesOf(out.written()),
              fromHex("042A0102") + fromHex(c.lc) + Bytes(c.dataSize, 0xDD) + fromHex(c.leField));
  }
}

TEST(ApduBuilding, NestedLengthsStayRightWhileTheirFieldsWiden) {
  APDU apdu = command(0, kLeNone);
  apduAddTagByte(apdu, 0x80, 0x4F);
  apduAddTag(apdu, 0x7F49);
  apduAddInnerTagWord(apdu, 0x82, 0x0102);
  apduAddInnerTag(apdu, 0x81);
  for (Bytes expected; expected.size() < 300;) {
    apduAddByte(apdu, expected.emplace_back(static_cast<uint8_t>(expected.size())));
    ByteView modulus;
    ASSERT_EQ(apduFindTag(apdu.data().subspan(3), TlvScope::kInsideOuter, 0x81, modulus), kOk);
    ASSERT_EQ(sim::bytesOf(modulus), expected);
  }
  EXPECT_EQ(sim::bytesOf(apdu.data().first(17)), fromHex("80014F 7F49820134 82020102 8182012C 00"));

  APDU shortForm = command(0, kLeNone, 0);
  apduAddTag(shortForm, 0x81, Bytes(254));
  EXPECT_EQ(sim::bytesOf(shortForm.data().first(2)), fromHex("81FE"));
  apduAddByte(shortForm, 0);
  EXPECT_EQ(sim::bytesOf(shortForm.data().first(4)), fromHex("81FF00FF"));
}

TEST(Tlv, RefusesWhatRunsPastTheEnd) {
  const struct {
    const char* bytes;
    TlvScope scope;
    Status expected;
  } cases[] = {
      {"DF0A01AA 8101BB", TlvScope::kTopLevel, kOk},
      {"8201AA", TlvScope::kTopLevel, kErrNotFound},
      {"8102AA", TlvScope::kTopLevel, kErrInvalidArgument},
      {"818201", TlvScope::kTopLevel, kErrInvalidArgument},
      {"8184FFFFFFFF", TlvScope::kTopLevel, kErrInvalidArgument},
      {"DF", TlvScope::kTopLevel, kErrInvalidArgument},
      {"7C038101BB 00", TlvScope::kInsideOuter, kErrInvalidArgument},
  };
  for (const auto& c : cases) {
    ByteView value;
    EXPECT_EQ(apduFindTag(fromHex(c.bytes), c.scope, 0x81, value), c.expected) << c.bytes;
  }

  ByteArray<1> small;
  size_t length = 0;
  EXPECT_EQ(apduGetTagValue(fromHex("8102AABB"), TlvScope::kTopLevel, 0x81, small, length), CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 2u);
}

TEST(StatusWords, MapToOurCodesWhateverAnsweredThem) {
  const struct {
    uint16_t status;
    Status card;
    Status pinPad;
    Status signingReader;
  } cases[] = {
      {0x9000, kOk, kOk, kOk},
      {0x63C2, kErrWrongPin, kErrWrongPin, kErrWrongPin},
      {0x6282, kErrEndOfData, kErrEndOfData, kErrEndOfData},
      {0x6400, kErrUnexpected, kErrCancelled, kErrCancelled},
      {0x6401, kErrFailed, CKR_FUNCTION_CANCELED, CKR_FUNCTION_CANCELED},
      {0x6402, kErrFailed, CKR_PIN_INVALID, CKR_PIN_INVALID},
      {0x6403, kErrFailed, CKR_FUNCTION_CANCELED, CKR_FUNCTION_CANCELED},
      {0x6553, kErrFailed, kErrFailed, CKR_FUNCTION_CANCELED},
      {0x65A0, kErrFailed, kErrFailed, kErrFailed},
      {0x6984, kErrUnexpected, kErrUnexpected, kErrUnexpected},
      {0x6986, kErrUnexpected, kErrUnexpected, kErrUnexpected},
      {0x6999, kErrUnexpected, kErrUnexpected, kErrUnexpected},
      {0x6982, kErrAccessDenied, kErrAccessDenied, kErrAccessDenied},
      {0x6983, kErrPinBlocked, kErrPinBlocked, kErrPinBlocked},
      {0x6A80, kErrInvalidArgument, kErrInvalidArgument, kErrInvalidArgument},
      {0x6A81, kErrNotSupported, kErrNotSupported, kErrNotSupported},
      {0x6A82, kErrNotFound, kErrNotFound, kErrNotFound},
      {0x6A83, kErrNotFound, kErrNotFound, kErrNotFound},
      {0x6A88, kErrNotFound, kErrNotFound, kErrNotFound},
      {0x6A84, kErrCardFull, kErrCardFull, kErrCardFull},
      {0x6A86, kErrCommandNotSupported, kErrCommandNotSupported, kErrCommandNotSupported},
      {0x6D00, kErrCommandNotSupported, kErrCommandNotSupported, kErrCommandNotSupported},
      {0x6E00, kErrCommandNotSupported, kErrCommandNotSupported, kErrCommandNotSupported},
      {0x6A89, kErrAlreadyExists, kErrAlreadyExists, kErrAlreadyExists},
      {0x6A8A, kErrAlreadyExists, kErrAlreadyExists, kErrAlreadyExists},
      {0x6F00, kErrFailed, kErrFailed, kErrFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.status);
    EXPECT_EQ(apduStatusToError(c.status), c.card);
    EXPECT_EQ(apduPinPadStatusToError(false, c.status), c.pinPad);
    EXPECT_EQ(apduSwysStatusToError(false, c.status), c.signingReader);
  }
  // On a plus card the time-out is the card's own error.
  EXPECT_EQ(apduPinPadStatusToError(true, 0x6400), kErrUnexpected);
  EXPECT_EQ(apduSwysStatusToError(true, 0x6400), kErrUnexpected);
}

// A slot that gives the listed answers, and the last one for ever.
class Exchange : public testing::Test {
 protected:
  Exchange() {
    sent.clear();
    context.slotType = &slotType_;
    context.slot.pcsc.activeProtocol = kProtocolT1;
  }

  static inline std::deque<Bytes> answers;
  static inline std::vector<Bytes> sent;
  SLOT_CONTEXT context;

 private:
  static Status answer(PKCS_SLOT& /*slot*/, ByteView command, MutableBytes out, size_t& length) {
    sent.push_back(sim::bytesOf(command));
    const Bytes next = answers.front();
    if (answers.size() > 1) answers.pop_front();
    length = next.size();
    return copyBytes(next, out);
  }

  PKCS_SLOT_TYPE slotType_{.name = "scripted", .apdu = answer};
};

TEST_F(Exchange, ChainsAbove216BytesAndStopsAtARefusal) {
  answers = {fromHex("9000"), fromHex("9000"), fromHex("AB9000"), fromHex("6A84")};
  APDU whole = command(216, kLeNone);
  APDU chained = command(217, kLeNone);
  APDU refused = command(500, kLeNone);
  EXPECT_EQ(apduExchange(context, whole, StatusWord::kToError), kOk);
  EXPECT_EQ(apduExchange(context, chained, StatusWord::kToError), kOk);
  EXPECT_EQ(apduExchange(context, refused, StatusWord::kToError), kErrCardFull);

  const Bytes block = fromHex("142A0102D8") + Bytes(216, 0xDD) + fromHex("00");
  EXPECT_THAT(sent, ElementsAre(fromHex("042A0102D8") + Bytes(216, 0xDD), block, fromHex("042A010201DD00"), block));
  EXPECT_EQ(sim::bytesOf(chained.answer()), fromHex("AB"));
}

TEST_F(Exchange, ResendsWithTheCardsLengthAndGathersTheAnswer) {
  answers = {fromHex("EEEE6C10"), fromHex("016100"), fromHex("026101"), fromHex("036090")};
  APDU apdu = command(2, kLeMax);
  EXPECT_EQ(apduExchange(context, apdu, StatusWord::kToError), kOk);
  EXPECT_THAT(sent, ElementsAre(fromHex("042A010202DDDD00"), fromHex("042A010202DDDD10"), fromHex("04C0000000"),
                                fromHex("04C0000001")));
  EXPECT_EQ(sim::bytesOf(apdu.answer()), fromHex("010203"));
}

TEST_F(Exchange, ResendsWithTheLargestLengthWhenTheCardNamesZero) {
  answers = {fromHex("6C00"), fromHex("9000")};
  APDU apdu = command(0, 4);
  EXPECT_EQ(apduExchange(context, apdu, StatusWord::kToError), kOk);
  EXPECT_THAT(sent, ElementsAre(fromHex("042A010204"), fromHex("042A010200")));
}

TEST_F(Exchange, FetchesTheRestWithTheClassThatTheCardAndTheFlagsCallFor) {
  const struct {
    const char* first;
    uint32_t flags;
    const char* getResponse;
  } cases[] = {
      {"6102", kApduBer, "06C0000002"},
      {"9F02", kApduBer, "A0C0000002"},
      {"9F02", kApduBer | kApduNarrowChannel, "02C0000002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    answers = {fromHex(c.first), fromHex("AABB9000")};
    sent.clear();
    APDU apdu = apduInit(c.flags, 0x8E, 0x2A, 0x01, 0x02, kLeMax);
    EXPECT_EQ(apduExchange(context, apdu, StatusWord::kToError), kOk);
    EXPECT_THAT(sent, ElementsAre(fromHex("8E2A010200"), fromHex(c.getResponse)));
    EXPECT_EQ(sim::bytesOf(apdu.answer()), fromHex("AABB"));
  }
}

TEST_F(Exchange, EndsWithACardThatNeverDoes) {
  const std::pair<const char*, Status> cases[] = {
      {"6C10", kErrFailed}, {"6100", kErrFailed}, {"AA9F01", kErrInvalidData}, {"90", kScardInternalError}};
  for (const auto& [answer, expected] : cases) {
    answers = {fromHex(answer)};
    APDU apdu = command(0, kLeMax);
    EXPECT_EQ(apduExchange(context, apdu, StatusWord::kKeep), expected) << answer;
  }
}

// A card that hands out a byte at a time and always has one more would keep the caller for as many rounds as the
// answer has room for bytes; one that uses small pieces honestly still gets its whole answer through.
TEST_F(Exchange, GivesUpOnACardThatDribblesItsAnswer) {
  constexpr size_t kFileLimit = 0x10000;
  const struct {
    size_t piece;
    size_t limit;  // 0: the command unit's own buffer
    Status expected;
  } cases[] = {
      {1, 0, kErrInvalidData},
      {1, kFileLimit, kErrInvalidData},
      {64, 0, kErrInvalidData},  // honest, but more than the buffer holds
      {64, kFileLimit, kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.piece << " " << c.limit);
    const size_t room = c.limit != 0 ? c.limit : kApduMaxAnswer;
    if (c.piece == 1) {
      answers = {fromHex("6101"), fromHex("AB6101")};
    } else {
      // Exactly the limit, or one piece more than the buffer holds.
      const size_t pieces = room / c.piece + (c.limit != 0 ? 0 : 1);
      answers = {fromHex("6100")};
      for (size_t piece = 1; piece < pieces; ++piece) answers.push_back(Bytes(c.piece, 0xAB) + fromHex("6100"));
      answers.push_back(Bytes(c.piece, 0xAB) + fromHex("9000"));
    }
    sent.clear();

    APDU apdu = command(2, kLeMax, c.limit != 0 ? kApduBer | kApduRestByCaller : kApduBer);
    Buffer answer;
    const Status rv = c.limit != 0 ? (apduExchange(context, apdu, StatusWord::kKeep) == kOk
                                          ? apduCollectAnswer(context, apdu, c.limit, answer)
                                          : kErrUnexpected)
                                   : apduExchange(context, apdu, StatusWord::kKeep);
    EXPECT_EQ(rv, c.expected);
    if (c.piece == 1) {
      EXPECT_LT(sent.size(), room / 32) << "rounds for a card that gives a byte at a time";
    }
  }
}

// As long as a whole file, and in many rounds; but not a byte beyond the caller's limit.
TEST_F(Exchange, LeavesALongAnswerToTheCallerUpToItsLimit) {
  const Bytes whole(5000, 0xAB);
  for (const size_t limit : {whole.size(), whole.size() - 1}) {
    SCOPED_TRACE(limit);
    answers = {fromHex("6100")};
    for (int round = 0; round < 19; ++round) answers.push_back(Bytes(256, 0xAB) + fromHex("6100"));
    answers.push_back(Bytes(136, 0xAB) + fromHex("6090"));
    sent.clear();
    APDU apdu = command(2, kLeMax, kApduBer | kApduRestByCaller);
    ASSERT_EQ(apduExchange(context, apdu, StatusWord::kKeep), kOk);
    EXPECT_EQ(sent.size(), 1U);
    EXPECT_EQ(apdu.status, 0x6100);

    Buffer answer;
    if (limit < whole.size()) {
      EXPECT_EQ(apduCollectAnswer(context, apdu, limit, answer), kErrInvalidData);
      continue;
    }
    ASSERT_EQ(apduCollectAnswer(context, apdu, limit, answer), kOk);
    EXPECT_EQ(sim::bytesOf(answer.view()), whole);
    EXPECT_EQ(apdu.status, kSwOk);
    EXPECT_EQ(sent.size(), 21U);
  }
}

TEST_F(Exchange, SendsNothingWhenTheDataDidNotFit) {
  APDU apdu = command(kApduMaxData, kLeNone);
  apduAddTagByte(apdu, 0x80, 1);
  EXPECT_EQ(apduExchange(context, apdu, StatusWord::kKeep), kErrFailed);
  EXPECT_TRUE(sent.empty());
}

TEST_F(Exchange, JudgesTheProtectedStatusWordNotTheOuterOne) {
  SM_SESSION session;
  SecureMessaging sm{.session = &session};
  sm.hook.apduSMIn = [](SLOT_CONTEXT&, uint32_t, uint8_t, APDU& plain, APDU& work, APDU*& current, SM_SESSION&) {
    current = &(work = plain);
    return kOk;
  };
  sm.hook.apduSMOut = [](SLOT_CONTEXT&, SM_SESSION&, uint32_t, const APDU& current, APDU& plain) {
    return apduSetAnswer(plain, {}, ByteReader(current.answer()).u16be());
  };

  answers = {fromHex("63C2 9000"), fromHex("9000 6982")};
  APDU wrongPin = command(4, kLeNone);
  APDU bare = command(4, kLeNone);
  EXPECT_EQ(apduExchange(context, wrongPin, StatusWord::kToError, sm), kErrWrongPin);
  EXPECT_EQ(apduExchange(context, bare, StatusWord::kToError, sm), kErrAccessDenied);
  EXPECT_TRUE(bare.answer().empty());
}

}  // namespace
}  // namespace vornik
