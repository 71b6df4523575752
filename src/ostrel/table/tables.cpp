#include "ostrel/table/tables.h"

#include "ostrel/channel/applet.h"
#include "ostrel/table/file_handlers.h"
#include "ostrel/table/key_handlers.h"
#include "ostrel/table/property_handlers.h"
#include "ostrel/table/role_handlers.h"
#include "ostrel/table/session_key_handlers.h"
#include "ostrel/table/sync.h"
#include "ostrel/table/table_trace.h"
#include "tool/pcsc/iso7816.h"

namespace vornik {
namespace {

constexpr uint32_t kMdInterfaceVersion = 7;

Status osr_md_getVersion(TOKEN_CONTEXT& token, uint32_t& version) {
  return TraceScope(kTableModule).run([&] {
    version = token.osr.isNet ? token.osr.appVersion.major : kMdInterfaceVersion;
    return kOk;
  });
}

Status osr_md_needUpdateTransaction(TOKEN_CONTEXT& token, bool& need) {
  return TraceScope(kTableModule).run([&] {
    uint16_t status = 0;
    need = !token.osr.isNet && (osr_checkAppletRenew(token, status) != kOk || status != kSwOk);
    return kOk;
  });
}

Status shareNothing(TOKEN_CONTEXT& /*token*/, SyncDirection /*direction*/) { return kOk; }

constexpr CARDMD_ENGINE makeTable(decltype(CARDMD_ENGINE::sync) sync) {
  return {
      .getFileInfo = osr_md_getFileInfo,
      .readFile = osr_md_readFile,
      .enumFiles = osr_md_enumFiles,
      .enumDirs = osr_md_enumDirs,
      .getProperty = osr_md_getProperty,
      .setProperty = osr_md_setProperty,
      .getKeyHandle = osr_md_getKeyHandle,
      .getCertHandle = osr_md_getCertHandle,
      .getFreeSpace = osr_md_getFreeSpace,
      .getContainerProperty = osr_md_getContainerProperty,
      .setContainerProperty = osr_md_setContainerProperty,
      .getNumRoles = osr_md_getNumRoles,
      .getRoleAttemptsRemaining = osr_md_getRoleAttemptsRemaining,
      .writeFile = osr_md_writeFile,
      .createDir = osr_md_createDir,
      .deleteDir = osr_md_deleteDir,
      .createFile = osr_md_createFile,
      .deleteFile = osr_md_deleteFile,
      .loginPin = osr_md_loginPin,
      .needUpdateTransaction = osr_md_needUpdateTransaction,
      .getVersion = osr_md_getVersion,
      .generateSessionPin = osr_md_generateSessionPin,
      .loginSessionPin = osr_md_loginSessionPin,
      .getNeededLoginPin = osr_md_getNeededLoginPin,
      .importSessionKey = osr_md_importSessionKey,
      .destroyKey = osr_md_destroyKey,
      .getKeyProperty = osr_md_getKeyProperty,
      .setKeyProperty = osr_md_setKeyProperty,
      .processEncData = osr_md_processEncData,
      .supportChangeRetryCount = osr_md_supportChangeRetryCount,
      .supportAlgId = osr_md_supportAlgId,
      .sync = sync,
  };
}

}  // namespace

constinit const CARDMD_ENGINE osrMdTable = makeTable(osr_md_sync);
constinit const CARDMD_ENGINE osrNetTable = makeTable(shareNothing);

}  // namespace vornik
