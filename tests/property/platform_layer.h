// For unit tests, which link layers of the library and so never pass through its DllMain: a sandbox, and the platform
// layer attached inside it for as long as the object lives.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "property/property.h"
#include "tests/support/import_replacement.h"
#include "tests/support/module_heap.h"
#include "tests/support/sandbox.h"
#include "tool/base/folders.h"
#include "tool/base/module.h"
#include "tool/host/handle_registry.h"
#include "tool/host/service_pipe.h"
#include "tool/trace/trace_config.h"
#include "tool/trace/trace_file.h"

namespace support {

class PlatformLayer : public Sandbox {
 public:
  // `prepare` writes the settings that are read at attach, such as those of tracing.
  explicit PlatformLayer(const std::function<void(const Sandbox&)>& prepare = {}) {
    if (prepare) prepare(*this);
    vornik::moduleBeginAttach(thisProgram());
    vornik::handlesInit();
    EXPECT_EQ(vornik::threadDataInit(cleanUp), vornik::kOk);
    vornik::settleTempDir();
    vornik::trcLoadConfig();
    vornik::moduleEndAttach(vornik::prop_Init());
  }

  ~PlatformLayer() {
    vornik::propFinal();
    vornik::srvFinal();
    vornik::moduleFinal();
    vornik::handlesFree();
    vornik::threadDataFinal();
    vornik::freePkcsThreads();
  }

  // Runs `work` on a thread of its own and ends that thread as the loader would, which also closes its trace file.
  static void onThread(const std::function<void()>& work) {
    onWindowsThread([&] {
      work();
      vornik::threadDataDetach();
    });
  }

 private:
  static void cleanUp(vornik::THREAD_DATA& thread) {
    vornik::detachPkcsThread(thread);
    vornik::propFreeThreadTable(thread);
    vornik::trcClose(thread);
  }
};

}  // namespace support
