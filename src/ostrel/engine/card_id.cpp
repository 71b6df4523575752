#include "ostrel/engine/card_id.h"

#include "crypto/digest.h"
#include "ostrel/channel/applet_version.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/engine/lifecycle.h"
#include "ostrel/files/md_files.h"
#include "ostrel/net/net_files.h"
#include "ostrel/roles/activation.h"
#include "pkcs11/object/attribute.h"
#include "tool/base/hex.h"
#include "tool/base/thread_data.h"

namespace vornik {
namespace {

// The details of a card that waits for its activation PIN.
constexpr uint32_t kDetailActivationRequired = 0xFF000200;
constexpr uint32_t kDetailActivationBlocked = 0xFF000201;

constexpr size_t kShortIdSize = 6;
constexpr size_t kUnhashedIdSize = 4;

// A card that we do not know yet says one of these to a plain command when it wants them all protected.
bool wantsCardDialogue(Status rv) { return rv == kErrAccessDenied || rv == kErrCommandNotSupported; }

// The caches are chosen by the serial, and so cannot be asked for it.
Status readIssuedId(TOKEN_CONTEXT& token, ReadMode mode, CardId& id) {
  CardId read{};
  size_t length = 0;
  TRY(osr_readUncached(token, mode, kPathCardId, read, length));
  if (length < kShortIdSize) return kErrEndOfData;
  copyPadded(atMost(ByteView(read), length < read.size() ? kShortIdSize : length), id);
  return kOk;
}

Status checkActivated(TOKEN_CONTEXT& token) {
  int attemptsRemaining = 0;
  if (!osr_isActivationRequired(token, attemptsRemaining)) return kOk;
  threadDataSetInt(kThreadSlotCardError, attemptsRemaining != 0 ? kDetailActivationRequired : kDetailActivationBlocked);
  return CKR_DEVICE_ERROR;
}

Status readMdId(TOKEN_CONTEXT& token, CardId& id) {
  const Status rv = readIssuedId(token, ReadMode::kTolerant, id);
  if (!wantsCardDialogue(rv)) return rv;
  if (rv == kErrCommandNotSupported) TRY(checkActivated(token));
  TRY(osr_postInitEx(token, true));
  return readIssuedId(token, ReadMode::kNormal, id);
}

Status readNetId(TOKEN_CONTEXT& token, CardId& id) {
  Buffer file;
  TRY(osrnet_READ(token, kRootDir, kCardIdName, file));
  copyPadded(file, id);
  return kOk;
}

Status readWithReload(TOKEN_CONTEXT& token, const SCARD_PATH& path, Buffer& id) {
  const Status rv = osr_READ(token, path, id);
  if (!wantsCardDialogue(rv)) return rv;
  token.osr.configured = false;
  TRY(osr_postInitEx(token, true));
  return osr_READ(token, path, id);
}

Status createNewIdFile(TOKEN_CONTEXT& token) {
  FILE_INFO file;
  TRY(osr_GET_INFO(token, kPathCardId, file));
  file.id = fileIdOf(kPathNewCardId);
  TRY(osr_createInRoot(token, file));
  return osr_updateFreeSpace(token, file.size + kFileOverhead);
}

}  // namespace

Status osr_readSN(TOKEN_CONTEXT& token, CardId& id) {
  const TraceScope trace(kConfigModule);
  return trace.run([&] {
    TRY(token.osr.isNet ? readNetId(token, id) : readMdId(token, id));
    trace.buf("sn_data", id);
    return kOk;
  });
}

Status osr_getSN(TOKEN_CONTEXT& token, CardSerial& serial) {
  const TraceScope trace(kEngineModule);
  return trace.run([&] {
    CardId id{};
    TRY(osr_readSN(token, id));
    DigestBytes digest;
    TRY(cryptoHash(cryptoAlgMd5, {ByteView(id).subspan(kUnhashedIdSize)}, digest));

    std::array<char, sizeof(serial)> text{};
    TRY(hexEncode(digest.view().first(text.size() / 2), text));
    std::ranges::copy(text, serial.begin());
    trace.serial("sn", serial);
    return kOk;
  });
}

bool osr_hasNewCardId(const OSR_SHARED_STATE& osr) { return osr_isApplet4From(osr, 4); }

Status osr_readCardIdFile(TOKEN_CONTEXT& token, Buffer& id) {
  return TraceScope(kEngineModule).run([&] {
    if (osr_hasNewCardId(token.osr)) {
      if (const Status rv = readWithReload(token, kPathNewCardId, id); rv != kErrNotFound) return rv;
    }
    return readWithReload(token, kPathCardId, id);
  });
}

Status osr_writeNewCardIdFile(TOKEN_CONTEXT& token, const CardId& id) {
  if (const Status rv = osrmd_WRITE(token, kPathNewCardId, id); rv != kErrNotFound) return rv;
  TRY(createNewIdFile(token));
  return osrmd_WRITE(token, kPathNewCardId, id);
}

Status osr_GetCardId(TOKEN_CONTEXT& token, ATT_NODE& attribute) {
  return TraceScope(kEngineModule).run([&] {
    Buffer id;
    const Status rv = token.osr.isNet ? osrnet_READ(token, kRootDir, kCardIdName, id) : osr_readCardIdFile(token, id);
    if (rv == kOk) {
      attCopyOut(attribute, atMost(id.view(), sizeof(CardId)));
    } else {
      attribute.status = rv;
    }
    return rv;
  });
}

}  // namespace vornik
