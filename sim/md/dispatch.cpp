#include <algorithm>
#include <span>

#include "sim/md/commands.h"
#include "sim/md/protocol.h"

namespace sim::md {
namespace {

// How a command has to travel.
enum class Road {
  kPlain,      // never under secure messaging
  kEither,     // what a host needs before it can open the channel; a file may still ask for more
  kUsual,      // under secure messaging on the cards that use it throughout
  kPinRules,   // a PIN's own: under secure messaging when its access rules say so, as the handler checks
  kProtected,  // under secure messaging on every card that has it
};
using enum Road;

constexpr int kAny = -1;

struct Row {
  int cla;
  uint8_t ins;
  int p1;
  int p2;
  int firstByte;  // of the data, where one header stands for several commands
  Road road;
  Handler* handler;
};

using cla::kIso;
using cla::kProprietary;

constexpr Row kAppletCommands[] = {
    {kIso, ins::kSelect, 0x04, 0x00, kAny, kPlain, selectByName},
    {kIso, ins::kCheckApplet, 0x00, 0x00, kAny, kEither, checkApplet},
    {kIso, ins::kGetData, 0x9F, 0x7F, kAny, kEither, getProductionData},
    {kIso, ins::kGetData, 0xDF, 0x30, kAny, kEither, getAppletVersion},
    {kIso, ins::kGetData, 0xDF, 0x0A, kAny, kEither, getAppletParameters},
    {kIso, ins::kGetData, 0xDF, 0x35, kAny, kEither, getFreeMemory},
    {kIso, ins::kGetChallenge, 0x00, 0x01, kAny, kUsual, getRandom},

    {kIso, ins::kGetDataOdd, 0x00, 0xFF, 0xA4, kEither, getCardKey},
    {kIso, ins::kManageEnvironment, 0x41, 0xA4, 0x80, kPlain, beginHandshake},
    {kIso, ins::kGeneralAuthenticate, 0x00, 0x00, kAny, kPlain, agreeKeys},
    {kIso, ins::kExternalAuthenticate, 0xFF, 0x00, kAny, kPlain, closeChannel},

    {kIso, ins::kSelect, 0x00, 0x0C, kAny, kEither, selectFile},
    {kIso, ins::kSelect, 0x00, 0x00, kAny, kEither, selectFileWithParameters},
    {kIso, ins::kReadBinary, kAny, kAny, kAny, kEither, readBinary},
    {kIso, ins::kUpdateBinary, kAny, kAny, kAny, kUsual, updateBinary},
    {kIso, ins::kCreateFile, 0x00, 0x00, kAny, kUsual, createFile},
    {kIso, ins::kDeleteFile, 0x00, 0x00, kAny, kUsual, deleteFile},

    {kIso, ins::kVerify, 0x00, kAny, kAny, kPinRules, verifyPin},
    {kIso, ins::kVerify, 0xF9, kAny, kAny, kPinRules, verifyPinFromPadForSession},
    {kIso, ins::kVerify, 0xFA, kAny, kAny, kPinRules, verifyPinFromPad},
    {kIso, ins::kVerify, 0xFC, kAny, kAny, kPinRules, verifyPinForSession},
    {kIso, ins::kVerify, 0xFF, kAny, kAny, kUsual, logOut},
    {kIso, ins::kVerifyOdd, 0x00, kAny, kAny, kPinRules, verifyPin},
    {kIso, ins::kVerifyOdd, 0xFB, kAny, kAny, kUsual, requestSessionPin},
    {kIso, ins::kVerifyOdd, 0xFC, kAny, kAny, kPinRules, verifyPinForSession},
    {kIso, ins::kVerifyOdd, 0xFD, kAny, kAny, kUsual, fetchSessionPin},
    {kIso, ins::kVerifyOdd, 0xFE, kAny, kAny, kEither, verifySessionPin},
    {kIso, ins::kVerifyOdd, 0xFF, kAny, kAny, kUsual, logOut},

    {kAny, ins::kChangeReferenceData, kAny, kAny, kAny, kPinRules, changePin},
    {kAny, ins::kResetRetryCounter, kAny, kAny, kAny, kPinRules, unblockPin},
    {kIso, ins::kGetDataOdd, 0x00, 0xFF, 0xA0, kEither, getPinInformation},
    {kIso, ins::kPutData, 0x00, 0xFF, 0xFF, kUsual, putPinInformation},
    {kIso, ins::kGetData, 0xDF, 0x40, kAny, kUsual, getPolicyError},

    {kProprietary, ins::kGetChallenge, 0x00, 0x00, kAny, kUsual, challengeAdmin},
    {kIso, ins::kExternalAuthenticate, 0x00, 0x31, kAny, kUsual, authenticateAdmin},
    {kIso, ins::kExternalAuthenticate, 0xFF, 0x31, kAny, kEither, logOutAdmin},
    {kIso, ins::kGetData, 0xDF, 0xA5, kAny, kUsual, getAdminCounters},
    {kIso, ins::kPutData, 0x00, 0xFF, 0xA5, kProtected, putAdminKey},

    {kIso, ins::kPutData, 0x00, 0xFF, 0xB6, kUsual, putKeyData},
    {kIso, ins::kGetDataOdd, 0x00, 0xFF, 0xB6, kUsual, getKeyData},
    {kIso, ins::kGenerateKeyPair, 0x02, kAny, kAny, kProtected, generateKeyPair},
    {kIso, ins::kDeleteKey, 0x00, 0x00, kAny, kUsual, deleteKey},

    {kIso, ins::kManageEnvironment, 0x41, 0xB6, kAny, kUsual, prepareSignature},
    {kIso, ins::kManageEnvironment, 0x49, 0xB6, kAny, kUsual, prepareSignature},
    {kIso, ins::kPerformOperation, 0x90, 0xA0, kAny, kUsual, putHash},
    {kIso, ins::kPerformOperation, 0x9E, 0x9A, kAny, kUsual, computeSignature},
    {kIso, ins::kManageEnvironment, 0x41, 0xB8, kAny, kUsual, prepareDecipherment},
    {kIso, ins::kManageEnvironment, 0x49, 0xB8, kAny, kUsual, prepareDecipherment},
    {kIso, ins::kPerformOperation, 0x80, 0x86, kAny, kUsual, decipher},

    {kProprietary, ins::kSessionKey, 0x00, 0x01, kAny, kUsual, importSessionKey},
    {kProprietary, ins::kSessionKey, 0x00, 0x02, kAny, kUsual, openSharedKey},
    {kProprietary, ins::kSessionKey, 0x00, 0x03, kAny, kUsual, setChainingMode},
    {kProprietary, ins::kSessionKey, 0x00, 0x04, kAny, kUsual, setInitialVector},
    {kProprietary, ins::kSessionKey, 0x00, 0x05, kAny, kUsual, importEncipheredKeyPair},
    {kProprietary, ins::kSessionKey, 0x00, 0x06, kAny, kUsual, destroySessionKey},
};

// All that a host may send under the session keys until both sides are authenticated.
constexpr Row kHandshakeCommands[] = {
    {kIso, ins::kManageEnvironment, 0x41, 0xB6, kAny, kProtected, selectIssuerKey},
    {kIso, ins::kPerformOperation, 0x00, 0xBE, kAny, kProtected, verifyHostCertificate},
    {kIso, ins::kManageEnvironment, 0x41, 0xA4, 0x83, kProtected, selectHostKey},
    {kProprietary, ins::kGetChallenge, 0x00, 0x00, kAny, kProtected, challengeHost},
    {kIso, ins::kExternalAuthenticate, 0x00, 0x00, kAny, kProtected, authenticateHost},
    {kIso, ins::kManageEnvironment, 0x41, 0xA4, 0x84, kProtected, selectCardKey},
    {kIso, ins::kInternalAuthenticate, 0x00, 0x00, kAny, kProtected, authenticateCard},
};

constexpr Row kCardManagerCommands[] = {
    {kIso, ins::kSelect, 0x04, 0x00, kAny, kPlain, selectByName},
    {kIso, ins::kGetData, 0x01, 0x03, kAny, kPlain, getChipIdentity},
    {kIso, ins::kGetData, 0x9F, 0x7F, kAny, kPlain, getRawProductionData},
};

constexpr Row kInactiveAppletCommands[] = {
    {kIso, ins::kSelect, 0x04, 0x00, kAny, kPlain, selectByName},
    {kIso, ins::kVerifyOdd, 0x00, 0x11, kAny, kPlain, getActivationStatus},
};

bool fits(int pattern, int value) { return pattern == kAny || pattern == value; }

bool matches(const Row& row, const Command& command) {
  return fits(row.cla, command.cla & kProprietary) && row.ins == command.ins && fits(row.p1, command.p1) &&
         fits(row.p2, command.p2) && fits(row.firstByte, command.data.empty() ? kAny : command.data.front());
}

const Row& findRow(std::span<const Row> rows, const Command& command, StatusWord otherwise) {
  const auto row = std::ranges::find_if(rows, [&](const Row& candidate) { return matches(candidate, command); });
  require(row != rows.end(), otherwise);
  return *row;
}

const Row& findRow(const State& state, const Command& command) {
  if (!state.selection.isApplet) return findRow(kCardManagerCommands, command, sw::kUnknownInstruction);
  if (state.awaitsActivation) return findRow(kInactiveAppletCommands, command, sw::kUnknownInstruction);
  if (isSecured(command) && state.channel && state.channel->handshake.step != HandshakeStep::kDone) {
    return findRow(kHandshakeCommands, command, sw::kSecurityNotSatisfied);
  }
  const bool isKnown = std::ranges::count(kAppletCommands, command.ins, &Row::ins) > 0;
  return findRow(kAppletCommands, command, isKnown ? sw::kWrongParameters : sw::kUnknownInstruction);
}

void requireRoad(const State& state, const Command& command, Road road) {
  if (road == kPlain) require(!isSecured(command), sw::kSecureMessagingUnsupported);
  if (road == kProtected || (road == kUsual && state.model.fullSecureMessaging)) state.requireSecureMessaging(command);
}

}  // namespace

Answer dispatch(State& state, const Command& command) {
  const int otherClassBits = command.cla & ~kProprietary;
  require(otherClassBits == kIso || otherClassBits == cla::kSecured, sw::kUnknownClass);
  const Row& row = findRow(state, command);
  requireRoad(state, command, row.road);
  return row.handler(state, command);
}

}  // namespace sim::md
