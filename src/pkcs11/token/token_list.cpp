#include "pkcs11/token/token_list.h"

#include "pkcs11/object/object.h"
#include "tool/base/scope_exit.h"
#include "tool/host/handle_registry.h"
#include "tool/pcsc/pcsc.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"PKCS11.token"};

constexpr PKCS_SLOT_TYPE* kSlotTypes[] = {&pcscSlotType};

struct Tokens {
  List<PkcsToken> withSlot;
  PkcsToken* slotless = nullptr;
  int32_t nextSlotId = 0;
  PKCS_SLOT_TYPE* slotTypes = nullptr;  // the chain of those that have slots
};
constinit Immortal<Tokens> tokens;

bool isListed(const PkcsToken& token) { return token.slotId >= 0; }

void unbindEngine(TOKEN_CONTEXT& token) {
  if (token.engine) ignoreStatus(token.engine->final(token));
  token.engine = nullptr;
  token.cardmdEngine = nullptr;
  token.cardTokenClass = nullptr;

  token.secondAuth.reset();
  token.userPin.reset();
  token.adminPin.reset();
  vkCacheFree(token.publicCache);
  vkCacheFree(token.privateCache);
}

Status initSlotType(PKCS_SLOT_TYPE& type) {
  type.next = nullptr;
  if (type.init() != kOk) return CKR_FUNCTION_FAILED;
  if (type.slotCount == 0) {
    ignoreStatus(type.final());
    return kOk;
  }

  type.next = std::exchange(tokens->slotTypes, &type);
  PKCS_SLOT** link = &type.firstSlot;
  for (int32_t index = 0; index < type.slotCount; ++index) {
    PkcsToken* const token = newToken(&type, index);
    if (!token) return CKR_HOST_MEMORY;
    *link = &token->slot;
    link = &token->slot.next;
  }
  return kOk;
}

}  // namespace

PkcsToken* newToken(PKCS_SLOT_TYPE* type, int32_t index) {
  auto created = makeOwned<PkcsToken>();
  if (!created) return nullptr;
  created->slotType = type;
  created->slot.index = index;
  if (!type) return created.release();

  PkcsToken& token = tokens->withSlot.pushBack(std::move(created));
  token.slot.id = token.slotId = tokens->nextSlotId++;
  ignoreStatus(type->initSlot(token.slot));
  ignoreStatus(handleRegister(kHandleTypePkcsToken, static_cast<uint32_t>(token.slotId), &token));
  return &token;
}

void cleanToken(PkcsToken& token) {
  kTrace.dec("token->slotId", token.slotId).message("objFree");
  token.agreements.clear();
  token.parentWindow = 0;
  token.pinContextString.clear();
  token.lastUpdateMs = 0;
  token.hostKeys.clear();
  token.hostProvider.reset();
  token.objects.clear();
  unbindEngine(token);
  token.userPinCopy.reset();
  if (token.slotType && token.slotType->releaseSlot) ignoreStatus(token.slotType->releaseSlot(token.slot));
  token.exchangeBuffer.clear();
}

void destroyToken(PkcsToken& token) {
  const Owned<PkcsToken> owner(&token);
  cleanToken(token);
  if (token.slotType) ignoreStatus(token.slotType->finalSlot(token.slot));
  if (isListed(token)) {
    handleUnregister(kHandleTypePkcsToken, static_cast<uint32_t>(token.slotId));
    listRemove(token);
  }
}

Status tokensInitialize() {
  return TraceScope(kModule.api()).run([] {
    ScopeExit undo(tokensFinalize);
    for (PKCS_SLOT_TYPE* const type : kSlotTypes) TRY(initSlotType(*type));
    tokens->slotless = newToken();
    if (!tokens->slotless) return CKR_HOST_MEMORY;
    undo.dismiss();
    return kOk;
  });
}

void tokensFinalize() {
  TraceScope(kModule.api()).run([] {
    while (!tokens->withSlot.empty()) destroyToken(*tokens->withSlot.begin());
    if (tokens->slotless) destroyToken(*std::exchange(tokens->slotless, nullptr));
    for (PKCS_SLOT_TYPE* type = tokens->slotTypes; type; type = type->next) ignoreStatus(type->final());
    tokens->slotTypes = nullptr;
    tokens->nextSlotId = 0;
  });
}

bool isSlotlessToken(const PkcsToken& token) { return &token == tokens->slotless; }

std::optional<bool> tokenGetFlag(TOKEN_CONTEXT& token, uint32_t flag) {
  bool value = false;
  if (!token.engine || token.engine->getTokenFlag(token, flag, value) != kOk) return std::nullopt;
  return value;
}

}  // namespace vornik
