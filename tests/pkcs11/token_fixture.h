// A token on an attached token core, with an engine and a reader that the test scripts.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "crypto/protected_pool.h"
#include "crypto/random.h"
#include "pkcs11/cache/cache_file.h"
#include "pkcs11/object/search.h"
#include "pkcs11/policy/key_size_info.h"
#include "pkcs11/token/token_list.h"
#include "tests/property/platform_layer.h"

namespace vornik {

using Bytes = std::vector<uint8_t>;

inline Bytes toBytes(ByteView bytes) { return {bytes.begin(), bytes.end()}; }
inline Bytes text(std::string_view characters) { return toBytes(asBytes(characters)); }
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline CardSerial serialOf(std::string_view characters) {
  CardSerial serial{};
  copyPadded(asBytes(characters), serial, ' ');
  return serial;
}

class CoreTest : public testing::Test {
 protected:
  explicit CoreTest(const std::function<void(const support::Sandbox&)>& prepare = {}) : platform(prepare) {
    cryptoRandomInit();
    protMemInit();
    cachePersistentCreateFolder();
  }
  ~CoreTest() override { protMemFinal(); }

  support::PlatformLayer platform;
};

// What the engine reads from.
struct FakeCard {
  struct Object {
    std::map<uint32_t, uint32_t> numbers;
    std::map<uint32_t, Bytes> values{};
    std::map<uint32_t, Status> failures{};  // of a read that asks for that attribute
  };

  std::vector<Object> objects;  // the handle is the position, from 1
  std::map<uint32_t, bool> flags{{CKF_LOGIN_REQUIRED, true}, {CKF_USER_PIN_INITIALIZED, true}};
  std::map<CK_USER_TYPE, LoginState> logins;
  Bytes rolePin = text("4711");
  std::optional<uint32_t> largestKey;
  int searches = 0;
};

// What the slot type reaches.
struct FakeReader {
  using Control = std::pair<uint32_t, Bytes>;  // the code and the input

  std::map<Control, Bytes> controls;  // any other fails with `refusal`
  std::map<Bytes, Bytes> commands;    // answers without their status word; any other gets 6D00
  Status refusal = kErrUnexpected;
  int calls = 0;
  int resets = 0;
};

class TokenTest : public CoreTest {
 protected:
  TokenTest();
  ~TokenTest() override { destroyToken(token); }

  // The engine handles of the objects that a search finds.
  std::vector<uint32_t> find(ATT_TEMPLATE& search);
  std::vector<uint32_t> find(std::initializer_list<ULongAttribute> values);

  // As if another context met the same card in the same reader.
  void forgetWhatTheTokenKnows();

  static inline FakeCard card;
  static inline FakeReader reader;
  PkcsToken& token = *newToken();

 private:
  struct Engine;
  struct SlotType;
};

}  // namespace vornik
