#include "minidriver/lifecycle.h"

#include "crypto/lifecycle.h"
#include "crypto/protected_pool.h"
#include "crypto/random.h"
#include "minidriver/event_log.h"
#include "ostrel/engine/descriptors.h"
#include "pkcs11/cache/cache_file.h"
#include "property/property.h"
#include "tool/base/folders.h"
#include "tool/base/module.h"
#include "tool/base/system.h"
#include "tool/base/thread_data.h"
#include "tool/host/handle_registry.h"
#include "tool/host/pkcs_thread.h"
#include "tool/host/service_pipe.h"
#include "tool/trace/trace_config.h"
#include "tool/trace/trace_file.h"

namespace vornik {
namespace {

void dllThreadCleanup(THREAD_DATA& thread) {
  detachPkcsThread(thread);
  propFreeThreadTable(thread);
  trcClose(thread);
}

Status defineSettings() {
  TRY(prop_Init());
  return osr_defineProperties();
}

// The library waits only on its callers' PC/SC contexts, so at detach there is none to cancel. The setting is still
// read, for the trace to show it.
void readCancelScardWait() {
  if (isVistaOrLater()) vkPropGetIntValue(kPropCancelScardWait);
}

}  // namespace

// No step is skipped after a failure: the unload counts on every lock having been created.
void onProcessAttach(HINSTANCE instance) {
  moduleBeginAttach(instance);
  handlesInit();
  const Status threads = threadDataInit(dllThreadCleanup);
  cryptoRandomInit();
  protMemInit();
  settleTempDir();
  trcLoadConfig();
  const Status settings = defineSettings();
  cachePersistentCreateFolder();
  readCancelScardWait();
  eventLogInit();
  moduleEndAttach(firstFailure(threads, settings));
}

void onThreadDetach() { threadDataDetach(); }

void onProcessDetach(bool terminating) {
  moduleBeginDetach();
  if (terminating) return;
  cryptoFinal();
  propFinal();
  protMemFinal();
  srvFinal();
  moduleFinal();
  handlesFree();
  threadDataFinal();
  freePkcsThreads();
}

}  // namespace vornik
