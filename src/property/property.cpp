/*
 * Keeps the process's table of defined settings and answers gets and sets from it. The public
 * calls trace their arguments and hand over to propDefine, propGet or propSet, which find a
 * setting by its upper-cased name. A get copies the definition under the lock and goes on without
 * it, through the run-time values, the registry and the default. Overrides and the memo of an
 * entry call hang on the thread's own data and need no lock. prop_Init has to come first, as it
 * creates the lock that the other calls take.
 */
#include "property/property.h"

#include "property/call_memo.h"
#include "property/credentials.h"
#include "property/definition.h"
#include "property/property_registry.h"
#include "tool/base/hash_table.h"
#include "tool/base/lock.h"
#include "tool/base/text.h"
#include "tool/trace/trace.h"

namespace vornik {

// Made on a thread's first override or first PropCallScope. The memo counts only while `memoOpen`
// is set, whereas the overrides stay until the thread's table is freed.
struct ThreadProperties {
  HASH_TABLE<int32_t> overrides;
  CallMemo memo;
  bool memoOpen = false;
};

namespace {

constexpr TraceModule kModule{"Property"};
// One above all the PROP_MODE bits together: 0x01 to 0x20 add up to 0x3F = 63. A new mode bit 0x40
// would be refused by propDefine until this is raised.
constexpr uint32_t kModeLimit = 64;

constexpr PROP_TARGET kPolicyTargets[] = {PROP_TARGET_POLICIES_LOCAL_MACHINE, PROP_TARGET_POLICIES_CURRENT_USER};
// The order is the precedence. Policies come before plain keys, and the user's plain key before
// the machine's, so a user's choice hides the machine's value but not a policy.
constexpr PROP_TARGET kAllTargets[] = {PROP_TARGET_POLICIES_LOCAL_MACHINE, PROP_TARGET_POLICIES_CURRENT_USER,
                                       PROP_TARGET_CURRENT_USER, PROP_TARGET_LOCAL_MACHINE};
constexpr PROP_TARGET kMachineTarget[] = {PROP_TARGET_LOCAL_MACHINE};

enum class Scope { kThread, kProcess };

// The lock is never held while the registry is read, so that threads on different readers do not wait for each other.
constinit CriticalSection propLock;
// Guarded by propLock, and keyed by what keyOf gives.
constinit Immortal<HASH_TABLE<PROP_DEF>> definitions;

PropString keyOf(const char* name) {
  PropString key(name);
  toolCharUpper(key.storage().data());
  return key;
}

// Gives a copy, since a pointer into the table would be used after the lock is gone, while another
// thread may insert a definition or set a run-time value.
std::optional<PROP_DEF> findDefinition(const PropString& key) {
  const LockGuard lock(propLock);
  const PROP_DEF* const definition = htFind(*definitions, key.view());
  return definition ? std::optional(*definition) : std::nullopt;
}

// The pointer leads into the calling thread's own table, so it needs no lock. It is null when the
// thread has no override of this setting.
int32_t* findOverride(const PropString& key) {
  const THREAD_DATA* const thread = findThreadData();
  return thread && thread->properties ? htFind(thread->properties->overrides, key.view()) : nullptr;
}

// Null without memory.
ThreadProperties* getThreadProperties() {
  THREAD_DATA* const thread = getThreadData();
  if (thread && !thread->properties) thread->properties = makeOwned<ThreadProperties>().release();
  return thread ? thread->properties : nullptr;
}

Status setOverride(const PropString& key, int32_t value) {
  // Overwriting in place comes first, so that only a new override has to allocate.
  if (int32_t* const existing = findOverride(key)) {
    *existing = value;
    return kOk;
  }
  ThreadProperties* const properties = getThreadProperties();
  return properties ? htInsert(properties->overrides, key.view(), value) : kErrNoMemory;
}

Status setProcessValue(const PropString& key, int32_t value) {
  // Looks the definition up again, as propSet holds only a copy and a value set there would be
  // lost.
  const LockGuard lock(propLock);
  PROP_DEF* const definition = htFind(*definitions, key.view());
  if (!definition) return kErrNotDefined;
  definition->runTimeValue = value;
  return kOk;
}

// The first value found, else the error of the last attempt.
Status searchRegistry(const char* name, const PROP_DEF& definition, std::span<const PROP_TARGET> targets,
                      bool withApplicationKey, PropValue& value) {
  Status status = kErrNotFound;
  for (const PROP_TARGET target : targets) {
    status = propRegRead({target, definition.group, withApplicationKey}, name, definition.type(), value);
    if (endsSearch(status)) break;
  }
  return status;
}

Status readRegistry(const char* name, const PROP_DEF& definition, PropValue& value) {
  // Reported as a missing value, so that propGet goes on to the default just as for a setting that
  // the registry lacks.
  if (definition.has(kPropModeRunTimeOnly)) return kErrNotFound;
  std::span<const PROP_TARGET> targets = kAllTargets;
  if (definition.has(kPropModeMachineOnly)) targets = kMachineTarget;
  return searchRegistry(name, definition, targets, !definition.has(kPropModeNoApplicationKey), value);
}

Status recall(PROP_TYPE type, const RegistryAnswer& answer, PropValue& value) {
  // Puts back the thread's last error that the real search left, so that a remembered answer looks
  // to the caller like a fresh one.
  if (answer.lastError) threadDataSetInt(kThreadSlotLastError, *answer.lastError);
  if (answer.status != kOk) return answer.status;
  switch (type) {
    case PROP_TYPE_INT: value.number = answer.number; break;
    case PROP_TYPE_STR: value.text = PropString(asText(answer.bytes)); break;
    case PROP_TYPE_BINARY: return value.bytes.assign(answer.bytes.view());
  }
  return kOk;
}

// Without memory nothing is kept, and the next get asks the registry again.
void remember(CallMemo& memo, const PropString& key, PROP_TYPE type, Status status, const PropValue& value,
              std::optional<uint32_t> lastError) {
  // Failures are kept as well, with no bytes. A setting that is missing therefore costs one search
  // in an entry call, not one for each get.
  RegistryAnswer answer{.status = status, .number = value.number, .bytes = {}, .lastError = lastError};
  if (status == kOk && type == PROP_TYPE_STR && answer.bytes.assign(asBytes(value.text.view())) != kOk) return;
  if (status == kOk && type == PROP_TYPE_BINARY && answer.bytes.assign(value.bytes.view()) != kOk) return;
  ignoreStatus(htInsert(memo.answers, key.view(), std::move(answer)));
}

// Within an entry call, the registry is asked once for each setting.
Status readRegistryOnce(const PropString& key, const char* name, const PROP_DEF& definition, PropValue& value) {
  CallMemo* const memo = propCallMemo();
  if (const RegistryAnswer* const known = memo ? htFind(memo->answers, key.view()) : nullptr) {
    return recall(definition.type(), *known, value);
  }
  // If the last error is 5 before the search and 2 after it, 2 is kept and recall sets it again.
  // If it did not change, nothing is kept and recall leaves it alone.
  const uint32_t errorBefore = threadDataGetLastError();
  const Status status = readRegistry(name, definition, value);
  const uint32_t errorAfter = threadDataGetLastError();
  // A lack of memory is no answer of the registry's.
  if (memo && status != kErrNoMemory) {
    remember(*memo, key, definition.type(), status, value,
             errorAfter != errorBefore ? std::optional(errorAfter) : std::nullopt);
  }
  return status;
}

// Fills only the member of the default's type. Text and bytes are copied out of the definition's
// views.
Status copyDefault(const PropDefault& byDefault, PropValue& value) {
  switch (byDefault.type) {
    case PROP_TYPE_INT: value.number = byDefault.number; break;
    case PROP_TYPE_STR: value.text = PropString(byDefault.bytes); break;
    case PROP_TYPE_BINARY: return value.bytes.assign(asBytes(byDefault.bytes));
  }
  return kOk;
}

// Asks the registry directly, not through the remembered answers, which do not tell whether a
// policy or a plain key gave the value. The subkey of the host is not searched. Settings that
// never read policies cannot be fixed by one.
bool isFixedByPolicy(const char* name, const PROP_DEF& definition) {
  if (definition.has(kPropModeRunTimeOnly | kPropModeMachineOnly)) return false;
  PropValue unused;
  return endsSearch(searchRegistry(name, definition, kPolicyTargets, false, unused));
}

// The order of the checks decides the error: a credential is binary, so setting one gives
// kErrWrongType before its mode is looked at. The policy check reads the registry, so it has to be
// done before setProcessValue takes the lock.
Status propSet(Scope scope, const char* name, int32_t value) {
  const PropString key = keyOf(name);
  const std::optional<PROP_DEF> definition = findDefinition(key);
  if (!definition) return kErrNotDefined;
  if (definition->type() != PROP_TYPE_INT) return kErrWrongType;
  if (definition->has(kPropModeNotSettable)) return kErrWrongState;
  if (isFixedByPolicy(name, *definition)) return kErrAccessDenied;
  return scope == Scope::kThread ? setOverride(key, value) : setProcessValue(key, value);
}

// Leaves room for the terminator: 511 characters fit, 512 do not.
bool fitsInString(std::string_view text) { return text.size() < PROP_STRING_MAX; }

}  // namespace

Status prop_Init() {
  // Has to precede the definers, as propDefine takes this lock for each setting.
  propLock.create();
  TRY(defineCatalogue());
  return defineCredentials();
}

void propFinal() {
  // The table is freed without the lock, so no other thread may still be using settings.
  htFree(*definitions);
  propLock.destroy();
}

void propFreeThreadTable(THREAD_DATA& thread) {
  // The pointer is cleared before the table is freed, so the thread's data never points to freed
  // memory. A later override would start a new table.
  Owned<ThreadProperties>(std::exchange(thread.properties, nullptr)).reset();
}

// Null outside a PropCallScope, and then each get searches the registry anew. The key cache in
// property_registry.cpp follows the same memo.
CallMemo* propCallMemo() {
  const THREAD_DATA* const thread = findThreadData();
  ThreadProperties* const properties = thread ? thread->properties : nullptr;
  return properties && properties->memoOpen ? &properties->memo : nullptr;
}

PropCallScope::PropCallScope() {
  ThreadProperties* const properties = getThreadProperties();
  // A nested scope finds the memo open and leaves `opened_` false, so its end does not discard
  // what the outer scope still relies on.
  if (!properties || properties->memoOpen) return;
  properties->memoOpen = true;
  opened_ = true;
}

PropCallScope::~PropCallScope() {
  if (!opened_) return;
  const THREAD_DATA* const thread = findThreadData();
  // The thread's table may have been freed while the scope was alive, and the memo went with it.
  if (!thread || !thread->properties) return;
  ThreadProperties& properties = *thread->properties;
  properties.memoOpen = false;
  htFree(properties.memo.answers);
  htFree(properties.memo.keys);  // which closes them
}

Status propDefine(const char* group, const char* name, uint32_t mode, PropDefault byDefault) {
  if (!group) group = kDefaultGroup;
  if (mode >= kModeLimit || !fitsInString(group) || !fitsInString(name)) return kErrInvalidArgument;
  if (byDefault.type == PROP_TYPE_STR && !fitsInString(byDefault.bytes)) return kErrInvalidArgument;

  const PropString key = keyOf(name);
  // Held over both the search and the insertion, so that two threads defining the same name cannot
  // both find it absent.
  const LockGuard lock(propLock);
  if (const PROP_DEF* const first = htFind(*definitions, key.view())) {
    // A run-time value is not compared, and a repeated definition leaves it in place. Groups that
    // differ only in letter case count as the same.
    const bool same = first->mode == mode && first->byDefault == byDefault && equalIgnoringCase(first->group, group);
    return same ? kOk : kErrAlreadyExists;
  }
  return htInsert(*definitions, key.view(), {group, mode, byDefault});
}

Status vkPropDefineInt(const char* group, const char* name, uint32_t mode, int32_t byDefault) {
  const TraceScope trace(kModule);
  trace.str("group", group).str("name", name).hex("mode", mode).dec("default", byDefault);
  return trace.run([&] { return propDefine(group, name, mode, byDefault); });
}

Status vkPropDefineStr(const char* group, const char* name, uint32_t mode, const char* byDefault) {
  const TraceScope trace(kModule);
  trace.str("group", group).str("name", name).hex("mode", mode).str("default", byDefault);
  // A null default becomes an empty text, because a string_view must not be made from a null
  // pointer.
  return trace.run([&] { return propDefine(group, name, mode, byDefault ? byDefault : ""); });
}

Status vkPropDefineBinary() {
  const TraceScope trace(kModule);
  trace.str("name", kPropSMKeys);
  // kPropModeNoApplicationKey is not set, so the host's own subkey of the machine's key is
  // searched before the group. An empty default stands in when nothing is stored.
  return trace.run([&] { return propDefine(kDefaultGroup, kPropSMKeys, kPropModeMachineOnly, PropDefault::binary()); });
}

Status propGet(const char* name, std::optional<PROP_TYPE> type, PropValue& value) {
  const PropString key = keyOf(name);
  const std::optional<PROP_DEF> definition = findDefinition(key);
  if (!definition) return kErrNotDefined;
  if (type && *type != definition->type()) return kErrWrongType;
  if (definition->has(kPropModeDisabled)) return kErrInvalidArgument;

  const int32_t* const threadValue = findOverride(key);
  // What counts is whether a value was set, not what it is: an override of 0 hides a process-wide
  // 5. Only integer settings can have either, so filling `number` is enough.
  if (const std::optional<int32_t> runTimeValue = threadValue ? *threadValue : definition->runTimeValue) {
    value.number = *runTimeValue;
    return kOk;
  }
  const Status status = readRegistryOnce(key, name, *definition, value);
  // Without a type the search's own status is returned, which is how vkPropCheckNoDefault tells a
  // configured setting from one that merely has a default.
  if (endsSearch(status) || !type || definition->has(kPropModeNoDefault)) return status;
  return copyDefault(definition->byDefault, value);
}

Status vkPropGetInt(const char* name, int32_t& value) {
  const TraceScope trace(kModule);
  trace.str("name", name);
  return trace.run([&] {
    PropValue found;
    TRY(propGet(name, PROP_TYPE_INT, found));
    // Written only on success, which is why vkPropGetIntValue can start from 0 and ignore the
    // status.
    value = found.number;
    trace.dec("value", value);
    return kOk;
  });
}

int32_t vkPropGetIntValue(const char* name) {
  int32_t value = 0;
  ignoreStatus(vkPropGetInt(name, value));
  return value;
}

Status vkPropGetStr(const char* name, PropString& value) {
  const TraceScope trace(kModule);
  trace.str("name", name);
  return trace.run([&] {
    PropValue found;
    TRY(propGet(name, PROP_TYPE_STR, found));
    value = found.text;
    trace.str("value", value.c_str());
    return kOk;
  });
}

Status vkPropGetBinary(Buffer& value) {
  const TraceScope trace(kModule);
  trace.str("name", kPropSMKeys);
  return trace.run([&] {
    PropValue found;
    TRY(propGet(kPropSMKeys, PROP_TYPE_BINARY, found));
    value = std::move(found.bytes);
    // Traced through `secret` and not as plain text, unlike the values of the other getters.
    trace.secret("value", value);
    return kOk;
  });
}

Status vkPropCheckNoDefault() {
  const TraceScope trace(kModule);
  trace.str("name", kPropMutualAuthType);
  // An override or a run-time value gives kOk too, since propGet returns before it reaches the
  // registry.
  return trace.run([&] {
    PropValue unused;
    return propGet(kPropMutualAuthType, std::nullopt, unused);
  });
}

Status vkPropSetThreadInt(const char* name, int32_t value) {
  const TraceScope trace(kModule);
  trace.str("name", name).dec("value", value);
  return trace.run([&] { return propSet(Scope::kThread, name, value); });
}

// Threads that have an override of their own go on seeing that, as propGet looks there first.
Status vkPropSetInt(const char* name) {
  const TraceScope trace(kModule);
  trace.str("name", name);
  return trace.run([&] { return propSet(Scope::kProcess, name, 0); });
}

}  // namespace vornik
