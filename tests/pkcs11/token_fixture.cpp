/*
 * Stands in for a card and its reader behind the function tables through which the core reaches
 * them. The table entries capture nothing, so they work on the shared card and reader, which tests
 * change to steer the answers and read to count the calls. The constructor resets both, hooks the
 * tables into the token and opens its caches. The find helpers then run a search and translate its
 * result into positions on the card.
 */
#include "tests/pkcs11/token_fixture.h"

#include "pkcs11/reader/token_hardware.h"

namespace vornik {

struct TokenTest::Engine {
  // Like the real engines, it picks by feature type and leaves the rest of the matching to the core.
  static Status findObjects(TOKEN_CONTEXT&, const ATT_TEMPLATE& search, ValueList& found) {
    ++card.searches;
    const uint32_t feature = tmplGetULong(search, CKA_HW_FEATURE_TYPE);
    for (uint32_t handle = 1; handle <= card.objects.size(); ++handle) {
      if (feature == 0 || card.objects[handle - 1].numbers.contains(CKA_HW_FEATURE_TYPE)) {
        TRY(listPushValue(found, handle));
      }
    }
    return kOk;
  }

  static Status readObject(TOKEN_CONTEXT&, EngineHandle handle, ATT_TEMPLATE& attributes) {
    // Handles start at 1; handle 0 or one past the end makes at() throw instead of reading a wrong
    // object.
    const FakeCard::Object& object = card.objects.at(handle - 1);
    for (ATT_NODE& node : attributes) {
      // An attribute that already has its answer should not be sent to the engine, so templates
      // are built afresh for a new read.
      EXPECT_FALSE(node.answered);
      // A scripted failure goes before any stored value and ends the read at once, leaving the
      // later attributes unanswered.
      if (object.failures.contains(node.type)) return object.failures.at(node.type);
      if (object.numbers.contains(node.type)) {
        attReturnULong(node, object.numbers.at(node.type));
      } else if (object.values.contains(node.type)) {
        attCopyOut(node, object.values.at(node.type));
      } else {
        attSetStatus(node, CKR_ATTRIBUTE_TYPE_INVALID);
      }
    }
    return kOk;
  }

  static OSR_ENGINE make() {
    OSR_ENGINE engine{};
    engine.findObjects = findObjects;
    engine.readObject = readObject;
    engine.final = [](TOKEN_CONTEXT&) { return kOk; };
    engine.checkPinHistory = [](TOKEN_CONTEXT&, ByteView, uint32_t) { return kOk; };
    engine.getTokenFlag = [](TOKEN_CONTEXT&, uint32_t flag, bool& value) {
      value = card.flags[flag];
      return kOk;
    };
    engine.getLoginStateRole = [](TOKEN_CONTEXT&, CK_USER_TYPE user, LoginState& state) {
      state = card.logins[user];
      return kOk;
    };
    engine.loginRole = [](TOKEN_CONTEXT&, CK_USER_TYPE, ByteView pin) {
      return equalBytes(pin, card.rolePin) ? kOk : CKR_PIN_INCORRECT;
    };
    engine.getKeyInfo = [](TOKEN_CONTEXT&, EngineHandle, KEY_SIZE_INFO& sizes) {
      // Without a largest key set by the test, the maximum that the core passed in stays.
      sizes.maximum = card.largestKey.value_or(sizes.maximum);
      return kOk;
    };
    return engine;
  }
};

struct TokenTest::SlotType {
  static Status give(const Bytes& answer, MutableBytes out, size_t& length) {
    // The length is set before copying, so the caller learns the full size even when the copy
    // fails for lack of room.
    length = answer.size();
    return copyBytes(answer, out);
  }

  static PKCS_SLOT_TYPE make() {
    PKCS_SLOT_TYPE type{};
    type.name = "pcsc";
    type.finalSlot = [](PKCS_SLOT&) { return kOk; };
    type.reset = [](PKCS_SLOT&) {
      ++reader.resets;
      return kOk;
    };
    type.ioctl = [](PKCS_SLOT&, uint32_t code, ByteView in, MutableBytes out, size_t& length) {
      ++reader.calls;
      const auto known = reader.controls.find({code, toBytes(in)});
      // A control counts as known only if code and input both match. Otherwise the test's chosen
      // refusal is returned, which is how a lost card or connection is played.
      return known == reader.controls.end() ? reader.refusal : give(known->second, out, length);
    };
    type.apdu = [](PKCS_SLOT&, ByteView command, MutableBytes out, size_t& length) {
      ++reader.calls;
      const auto known = reader.commands.find(toBytes(command));
      // An unknown command is not a failed transmission: the card answers 6D 00, instruction not
      // supported. Scripted answers get the success status 90 00 appended, so tests list the data
      // alone.
      return give(known == reader.commands.end() ? Bytes{0x6D, 0x00} : known->second + Bytes{0x90, 0x00}, out, length);
    };
    return type;
  }
};

TokenTest::TokenTest() {
  // The tables are static because the token keeps pointers to them; they are built once and serve
  // all tests.
  static const OSR_ENGINE engine = Engine::make();
  static PKCS_SLOT_TYPE slotType = SlotType::make();
  static constexpr CARD_TOKEN_CLASS kMdClass{kTokenKindMd, 0, tokenReadCfgBlock};

  // Both are shared between tests, so without this one test's objects, flags and call counts would
  // reach the next.
  card = {};
  reader = {};
  token.engine = &engine;
  token.cardTokenClass = &kMdClass;
  token.slotType = &slotType;
  token.slot.name = PathString("Test Reader 0");
  token.slot.pcsc.activeProtocol = kProtocolT1;
  token.serial = serialOf("0123456789ABCDEF");
  for (TOKEN_CACHE* cache : {&token.publicCache, &token.privateCache}) {
    // The caches are opened with the token's serial, which therefore has to be set before this
    // loop.
    vkCacheInit(*cache, cache == &token.publicCache, token.serial);
    ignoreStatus(vkCacheBeginTransaction(*cache, token.marker));
  }
}

std::vector<uint32_t> TokenTest::find(ATT_TEMPLATE& search) {
  ValueList found;
  EXPECT_EQ(obFind(token, search, found), kOk);
  std::vector<uint32_t> handles;
  // The search returns the core's handles; tests compare engine handles, since those are the known
  // positions in card.objects.
  for (const LIST_VALUE_NODE& handle : found) handles.push_back(obFindByHandle(token, handle.value)->engineHandle);
  return handles;
}

std::vector<uint32_t> TokenTest::find(std::initializer_list<ULongAttribute> values) {
  ATT_TEMPLATE search;
  EXPECT_EQ(tmplAddULongs(search, values), kOk);
  return find(search);
}

// Clears what the token holds in its own fields and leaves both caches alone. If the next question
// is answered while reader.calls stays zero, the answer came from a cache.
void TokenTest::forgetWhatTheTokenKnows() {
  token.slot.pcsc.readerType = kReaderUnknown;
  token.fw = {};
  token.fwLoaded = false;
  reader.calls = 0;
}

}  // namespace vornik
