#include "ostrel/channel/session.h"

#include "ostrel/channel/mutual_auth.h"

namespace vornik {
namespace {

Status setKey(TOKEN_CONTEXT& token, ProtectedBuffer& stored, ByteView key) {
  return stored.assign(atMost(key, osr_getSmKeyType(token)));
}

Status getKey(TOKEN_CONTEXT& token, const ProtectedBuffer& stored, SessionKey& key) {
  if (stored.size() != osr_getSmKeyType(token)) return kErrBufferTooSmall;
  return stored.copyTo(key);
}

}  // namespace

size_t osr_getSmKeyType(TOKEN_CONTEXT& token) {
  if (token.osr.maType == kMaUndecided && osr_getEccMAKeys(token) != kOk) return kMaAes128;
  return token.osr.maType;
}

void osr_smSetState(TOKEN_CONTEXT& token, bool on) {
  token.osr.isOnMA = on;
  if (on) return;
  token.osr.reader->saved.isOnMA = false;  // a .NET token saves no state
  token.osr.reader->ssc.reset();
  token.osr.reader->ksEnc.reset();
  token.osr.reader->ksMac.reset();
}

Status osr_smSetSsc(TOKEN_CONTEXT& token, const ByteArray<kSscSize>& ssc) { return token.osr.reader->ssc.assign(ssc); }
Status osr_smSetKsEnc(TOKEN_CONTEXT& token, ByteView key) { return setKey(token, token.osr.reader->ksEnc, key); }
Status osr_smSetKsMac(TOKEN_CONTEXT& token, ByteView key) { return setKey(token, token.osr.reader->ksMac, key); }

Status osr_smGetSsc(TOKEN_CONTEXT& token, ByteArray<kSscSize>& ssc) {
  if (token.osr.reader->ssc.size() != kSscSize) return kErrBufferTooSmall;
  return token.osr.reader->ssc.copyTo(ssc);
}
Status osr_smGetKsEnc(TOKEN_CONTEXT& token, SessionKey& key) { return getKey(token, token.osr.reader->ksEnc, key); }
Status osr_smGetKsMac(TOKEN_CONTEXT& token, SessionKey& key) { return getKey(token, token.osr.reader->ksMac, key); }

Status osr_smGetSession(TOKEN_CONTEXT& token, SM_SESSION& session) {
  TRY(osr_smGetSsc(token, session.ssc));
  TRY(osr_smGetKsEnc(token, session.ksEnc));
  return osr_smGetKsMac(token, session.ksMac);
}

Status osr_smIncrementSsc(TOKEN_CONTEXT& token, SM_SESSION& session) {
  ProtectedView counter;
  TRY(counter.open(token.osr.reader->ssc));
  const MutableBytes bytes = counter.bytes();
  for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) {
    if (++*byte != 0) break;
  }
  TRY(copyBytes(bytes, session.ssc));
  return counter.close();
}

}  // namespace vornik
