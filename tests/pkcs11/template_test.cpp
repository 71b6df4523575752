/*
 * Tests attribute nodes and the templates that hold them: formats, comparison, statuses, copying
 * and the checks made against an object class. A node writes into room given by its creator, while
 * tmplAddBytes and tmplCopy give a template values of its own. The explicit mark on a node runs
 * through the later tests, because class checks judge marked attributes and let the others pass.
 */
#include "pkcs11/object/object_class.h"
#include "tests/pkcs11/token_fixture.h"

namespace vornik {
namespace {

using TemplateTest = CoreTest;

TEST_F(TemplateTest, FirstNameOfASharedValueGivesTheFormat) {
  EXPECT_EQ(attGetFormat(VKCKA_BATTERY_REPLACEABLE), ATT_FORMAT_LONG);
  // Several names share one number, and a lookup by number returns the first of them, whose format
  // then applies to all.
  EXPECT_STREQ(attTypeInfo(VKCKA_BATTERY_VALUE)->name, "VKCKA_PIN_NUMBERS");
  EXPECT_EQ(attGetFormat(0x8000000B), ATT_FORMAT_BOOL);
  EXPECT_EQ(attGetFormat(VKCKA_CONTAINER_INDEX), ATT_FORMAT_NONE);
}

TEST_F(TemplateTest, ValuesCompareByTheirFormat) {
  const struct {
    uint32_t type;
    Bytes a;
    Bytes b;
    bool equal;
  } cases[] = {
      {CKA_MODULUS, {0, 1, 2}, {1, 2}, true},
      {CKA_ID, {0, 1, 2}, {1, 2}, false},
      {CKA_ID, {}, {}, true},
      {CKA_ID, {1, 2, 3}, {2, 3, 1, 2, 3}, false},
      {CKA_SERIAL_NUMBER, {1, 2, 3}, {2, 3, 1, 2, 3}, true},
      {CKA_SERIAL_NUMBER, {1, 2, 3}, {2, 4, 1, 2, 3}, false},
      {CKA_SERIAL_NUMBER, {1, 2, 3}, {3, 3, 1, 2, 3}, false},
      {CKA_SERIAL_NUMBER, {}, {2, 0}, false},
      {CKA_WRAP_TEMPLATE, {1}, {1}, false},
  };
  // A modulus ignores leading zeros and an ID does not. A serial number may be bare or a DER
  // integer, so 1, 2, 3 equals 2, 3, 1, 2, 3, where 2 is the tag and 3 the length; a wrong tag or
  // length spoils the match. Nested templates do not even equal themselves.
  for (const auto& [type, first, second, equal] : cases) {
    SCOPED_TRACE(testing::PrintToString(second));
    ByteArray<8> roomOfA{};
    ByteArray<8> roomOfB{};
    ATT_NODE a(type, roomOfA);
    ATT_NODE b(type, roomOfB);
    attCopyOut(a, first);
    attCopyOut(b, second);
    EXPECT_EQ(attCompare(a, b), equal);
    EXPECT_EQ(attCompare(b, a), equal);
  }
}

TEST_F(TemplateTest, AnswerThatDoesNotFitTellsItsLengthAndYieldsToStrongerStatuses) {
  ByteArray<2> room{};
  ATT_NODE node(CKA_ID, room);
  attCopyOut(node, text("abc"));
  EXPECT_EQ(node.status, CKR_BUFFER_TOO_SMALL);
  // The length tells how much room is needed, while the value stays empty and the buffer is left
  // untouched.
  EXPECT_EQ(node.length, 3U);
  EXPECT_TRUE(node.value().empty());
  EXPECT_EQ(room, ByteArray<2>{});

  attSetStatus(node, CKR_ATTRIBUTE_TYPE_INVALID);
  attSetStatus(node, CKR_BUFFER_TOO_SMALL);
  attSetStatus(node, kOk);
  // A weaker status does not replace a stronger one, so neither the short buffer nor kOk undoes
  // the invalid type. A sensitive attribute outranks both.
  EXPECT_EQ(node.status, CKR_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(node.length, kAttUnavailable);
  attSetStatus(node, CKR_ATTRIBUTE_SENSITIVE);
  EXPECT_EQ(node.status, CKR_ATTRIBUTE_SENSITIVE);
}

TEST_F(TemplateTest, CopyOwnsItsValuesAndMatchesOnlyTheSameSet) {
  Bytes label = text("a long label");
  ATT_TEMPLATE original;
  ASSERT_EQ(tmplAddRef(original, CKA_LABEL, label), kOk);
  ASSERT_EQ(tmplAddULong(original, CKA_SIGN, 7), kOk);
  tmplMarkExplicit(original, CKA_SIGN);

  ATT_TEMPLATE copy;
  ASSERT_EQ(tmplCopy(copy, original), kOk);
  EXPECT_TRUE(tmplMatch(original, copy));
  // Booleans are reduced to 0 or 1, so the 7 arrives as 1.
  EXPECT_EQ(tmplGetULong(copy, CKA_SIGN), 1U);
  EXPECT_TRUE(tmplFindExplicit(copy, CKA_SIGN));
  EXPECT_FALSE(tmplFindExplicit(copy, CKA_LABEL));
  EXPECT_FALSE(tmplMatch(ATT_TEMPLATE(), copy));
  // The original refers to this buffer and changes with it; the copy keeps the old letter, so they
  // no longer match.
  label[0] = 'A';
  EXPECT_FALSE(tmplMatch(original, copy));
}

TEST_F(TemplateTest, DatesAreEightDigits) {
  EXPECT_EQ(asText(timeToCkDate(0).value()), "19700101");
  EXPECT_EQ(timeToCkDate(-1), std::nullopt);
}

class RsaImportTest : public CoreTest {
 protected:
  // Fills the key with all eight RSA numbers except the one named. The default names an attribute
  // outside the list, so nothing is left out.
  void fill(uint32_t without = CKA_CLASS) {
    key.clear();
    for (const uint32_t type : {CKA_MODULUS, CKA_PUBLIC_EXPONENT, CKA_PRIVATE_EXPONENT, CKA_PRIME_1, CKA_PRIME_2,
                                CKA_EXPONENT_1, CKA_EXPONENT_2, CKA_COEFFICIENT}) {
      EXPECT_EQ(type == without ? kOk : tmplAddBytes(key, type, text("number")), kOk);
    }
  }
  Status check() { return tmplCheckClass(key, CKO_PRIVATE_KEY, CKK_RSA, kAttRequiredToCreate, kAttForbiddenToCreate); }

  ATT_TEMPLATE key;
};

TEST_F(RsaImportTest, MissingAttributesGetTheirDefaults) {
  fill();
  ASSERT_EQ(check(), kOk);
  EXPECT_EQ(tmplGetULong(key, CKA_CLASS), CKO_PRIVATE_KEY);
  EXPECT_TRUE(tmplGetULong(key, CKA_PRIVATE));
  EXPECT_TRUE(tmplGetULong(key, CKA_SENSITIVE));
  // The fallback is true, so the check passes only if the default false was really added.
  EXPECT_FALSE(tmplGetULong(key, CKA_EXTRACTABLE, true));
  EXPECT_FALSE(tmplFind(key, VKCKA_PIN_ROLE_ID));
  EXPECT_FALSE(tmplFind(key, VKCKA_SECURE_IMPORT));

  fill(CKA_MODULUS);
  EXPECT_EQ(check(), CKR_TEMPLATE_INCOMPLETE);
  // There is no private key class for AES, which is a contradiction rather than a missing
  // attribute.
  EXPECT_EQ(tmplCheckClass(key, CKO_PRIVATE_KEY, CKK_AES, 0, 0), CKR_TEMPLATE_INCONSISTENT);
}

TEST_F(RsaImportTest, OnlyExplicitAttributesAreJudged) {
  const std::pair<ULongAttribute, Status> cases[] = {
      {{CKA_KEY_GEN_MECHANISM, 0}, CKR_TEMPLATE_INCONSISTENT},
      {{CKA_CLASS, CKO_PUBLIC_KEY}, CKR_TEMPLATE_INCONSISTENT},
      {{CKA_KEY_TYPE, CKK_EC}, CKR_TEMPLATE_INCONSISTENT},
      {{CKA_VERIFY, true}, CKR_ATTRIBUTE_TYPE_INVALID},
      {{CKA_PRIVATE, false}, kOk},
  };
  for (const auto& [given, expected] : cases) {
    SCOPED_TRACE(attTypeInfo(given.type)->name);
    fill();
    ASSERT_EQ(tmplAddULongs(key, {given}), kOk);
    EXPECT_EQ(check(), kOk);
    // Sets the value again so that the second check starts from it, whatever the first one left
    // there. Marked as explicit, the same value is now judged, and an accepted one such as
    // CKA_PRIVATE false is not overwritten by the default.
    tmplSetULong(key, given.type, given.value);
    tmplMarkExplicit(key, given.type);
    EXPECT_EQ(check(), expected);
    EXPECT_EQ(tmplGetULong(key, given.type), given.value);
  }
}

TEST_F(RsaImportTest, SecretsAreNeverKeptWithAnObject) {
  fill();
  ASSERT_EQ(tmplAddBytes(key, CKA_LABEL, text("may change")), kOk);
  ATT_TEMPLATE kept;
  for (const ATT_NODE& node : key) tmplCacheAttribute(*classFind(CKO_PRIVATE_KEY, CKK_RSA), kept, node);
  // Of nine attributes two are kept: the private numbers are secret, and the label may change on
  // the card.
  EXPECT_EQ(kept.size(), 2U);
  EXPECT_TRUE(tmplFind(kept, CKA_MODULUS) && tmplFind(kept, CKA_PUBLIC_EXPONENT));
}

}  // namespace
}  // namespace vornik
