// A small base provider: a context of the library, and the calls that Windows commonly makes through it, each in one
// line. Whatever is not here goes through `call`. Numbers are most significant byte first, as libcrypto has them.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "sim/common/hash.h"
#include "sim/provider/context.h"

namespace sim {

// Bytes or text for the library. It is a copy because the interface takes no const pointers.
class Input {
 public:
  Input() = default;
  Input(const char* text) : Input(std::string_view(text)) {}
  template <std::ranges::range Range>
  requires(!std::convertible_to<Range, const char*>) Input(const Range& bytes)
      : bytes_(std::begin(bytes), std::end(bytes)) {}

  // The bytes of a number or a record.
  template <typename Record>
  static Input of(const Record& record) {
    return ByteView(reinterpret_cast<const uint8_t*>(&record), sizeof record);
  }

  BYTE* data() { return bytes_.empty() ? nullptr : bytes_.data(); }
  DWORD size() const { return static_cast<DWORD>(bytes_.size()); }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// The record that a call's bytes hold. Throws if the call succeeded with another size.
template <typename Record>
Result<Record> as(const Result<Bytes>& result) {
  Result<Record> record{result.status};
  if (!result.ok()) return record;
  if (result.value.size() != sizeof(Record)) throw std::length_error("a record has the wrong size");
  std::memcpy(&record.value, result.value.data(), sizeof(Record));
  return record;
}

// A container's key.
struct KeySlot {
  BYTE container;
  DWORD keySpec;
};

// The administrator's answer to a challenge.
Bytes responseTo(ByteView challenge, ByteView adminKey);

class Provider : public Context {
 public:
  using Context::Context;

  static constexpr DWORD kKeepRetryCount = 0;
  static constexpr DWORD kTriesNotReported = 0xCDCDCDCD;

  // ---- PINs. The value is the number of tries left, also on failure. An empty PIN is passed as none. ----

  Result<DWORD> login(Input pin, PIN_ID role = ROLE_USER, DWORD flags = 0);
  Result<DWORD> loginAdmin(ByteView adminKey);
  Result<DWORD> changePin(Input oldPin, Input newPin, PIN_ID role = ROLE_USER);
  Result<DWORD> changeAdminKey(ByteView oldKey, Input newKey);
  Result<DWORD> unblockAsAdmin(ByteView adminKey, Input newPin, PIN_ID role = ROLE_USER);
  Result<DWORD> unblockWithPuk(PIN_ID pukRole, Input puk, Input newPin, PIN_ID role = ROLE_USER);
  ResultCode logout(PIN_ID role = ROLE_USER);
  Result<Bytes> challenge();
  Result<Bytes> makeSessionPin(Input pin, PIN_ID role = ROLE_USER);

  // ---- Files. A path is "name" or "directory/name". ----

  ResultCode createDirectory(std::string name, CARD_DIRECTORY_ACCESS_CONDITION access = UserCreateDeleteDirAc);
  ResultCode deleteDirectory(std::string name);
  ResultCode createFile(std::string_view path, DWORD size = 0,
                        CARD_FILE_ACCESS_CONDITION access = EveryoneReadUserWriteAc);
  ResultCode writeFile(std::string_view path, Input contents);
  ResultCode deleteFile(std::string_view path);
  Result<Bytes> readFile(std::string_view path);
  Result<CARD_FILE_INFO> fileInfo(std::string_view path);
  Result<std::vector<std::string>> listFiles(std::string directory = "");
  Result<CARD_FREE_SPACE_INFO> freeSpace();

  // Creates the file unless it exists, and writes it.
  ResultCode putFile(std::string_view path, Input contents,
                     CARD_FILE_ACCESS_CONDITION access = EveryoneReadUserWriteAc);

  // Raises a counter of "cardcf", by which Windows tells every cache on every machine that the card has changed.
  enum class Freshness { kPins, kContainers, kFiles };
  ResultCode bump(Freshness counter);

  // ---- Properties ----

  Result<Bytes> getProperty(const wchar_t* name, DWORD flags = 0, const Input& preset = {});
  ResultCode setProperty(const wchar_t* name, Input value, DWORD flags = 0);
  Result<Bytes> getContainerProperty(BYTE container, const wchar_t* name);
  ResultCode setContainerProperty(BYTE container, const wchar_t* name, Input value);
  Result<PIN_INFO> pinInfo(PIN_ID role);
  Result<PIN_SET> authenticatedRoles();

  // ---- Keys. Key blobs are those of CryptoAPI (RSA) and CNG (elliptic curves). ----

  ResultCode generateKey(KeySlot key, DWORD bits, PIN_ID role = ROLE_USER);
  ResultCode importKey(KeySlot key, Input privateKeyBlob, PIN_ID role = ROLE_USER);
  ResultCode deleteContainer(BYTE container);

  // Empty when the container has only its other key.
  Result<Bytes> publicKey(KeySlot key);

  // PKCS#1 v1.5 as CryptoAPI asks for it, or ECDSA (r, then s).
  Result<Bytes> sign(KeySlot key, Hash hash, Input digest);
  Result<Bytes> signPss(KeySlot key, Hash hash, Input digest, DWORD saltSize);

  // `padding` is a CARD_PADDING value. The hash serves OAEP.
  Result<Bytes> decrypt(BYTE container, ByteView ciphertext, DWORD padding = CARD_PADDING_PKCS1,
                        Hash hash = Hash::kSha256);

 private:
  Result<DWORD> changeAuthenticator(DWORD flags, PIN_ID by, Input proof, PIN_ID target, Input value);
  Result<Bytes> sign(CARD_SIGNING_INFO& info, KeySlot key, Input& digest);
};

}  // namespace sim
