#include "tool/base/folders.h"

#include <sddl.h>

#include "tool/base/registry.h"
#include "tool/base/thread_data.h"

namespace vornik {
namespace {

constexpr char kGeneralKey[] = R"(SOFTWARE\Tralmor\Authentication\ZQV\General)";
constexpr char kLogFolder[] = "Vornik.log";

// An older Windows refuses the app containers' account, and an even older one the integrity label.
constexpr const char* kFolderDescriptors[] = {
    "D:AR(A;CIOI;GA;;;WD)(A;CIOI;GA;;;AC)S:(ML;CIOI;NW;;;LW)",
    "D:AR(A;CIOI;GA;;;WD)S:(ML;CIOI;NW;;;LW)",
    "D:AR(A;CIOI;GA;;;WD)",
};

// The account, the system and the administrators may change the file, and nobody else may open it. The account's
// sandboxed processes may read it, and its low-integrity ones change it too.
constexpr const char* kAccountsOwn[] = {
    "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;%s)(A;;FR;;;AC)S:(ML;;NW;;;LW)",
    "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;%s)S:(ML;;NW;;;LW)",
    "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;%s)",
};

using SddlText = FixedString<512>;

Status parseFirst(SecurityAttributes& security, std::span<const char* const> descriptors) {
  Status status = kOk;
  for (const char* const sddl : descriptors) {
    status = security.parse(sddl);
    if (status == kOk) break;
  }
  return status;
}

constinit PathString tempDir;

}  // namespace

Status SecurityAttributes::parse(const char* sddl) {
  void* descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
    return lastWin32Failure();
  }
  descriptor_.reset(descriptor);
  attributes_ = {.nLength = sizeof(attributes_), .lpSecurityDescriptor = descriptor, .bInheritHandle = FALSE};
  return kOk;
}

Status makeFolderSecurity(SecurityAttributes& security) { return parseFirst(security, kFolderDescriptors); }

Status makeAccountFileSecurity(SecurityAttributes& security, const char* account) {
  Status status = kErrInvalidArgument;
  for (const char* const pattern : kAccountsOwn) {
    status = security.parse(SddlText::format(pattern, account).c_str());
    if (status == kOk) break;
  }
  return status;
}

void createSharedFolder(const char* path) {
  SecurityAttributes security;
  ignoreStatus(makeFolderSecurity(security));  // a folder that only some can share is better than none
  CreateDirectoryA(path, security.get());
}

void settleTempDir() {
  tempDir = regReadMachinePath(kGeneralKey, "TempDir");
  if (tempDir.empty()) {
    GetSystemWindowsDirectoryA(tempDir.storage().data(), kMaxPath);
    tempDir.append("\\Temp");
  }
  createSharedFolder(tempDir.c_str());
}

const PathString& getTempDir() {
  if (tempDir.empty()) settleTempDir();  // only for a crash report before the attach
  return tempDir;
}

PathString createLogDir() {
  const auto path = PathString::format("%s\\%s", getTempDir().c_str(), kLogFolder);
  createSharedFolder(path.c_str());
  return path;
}

}  // namespace vornik
