// Citrix's session library comes from Citrix's folder alone, and loading it leaves the process's PATH as it was.
// Each test runs as the security authority, which has always looked for that folder.
#include <windows.h>

#include <knownfolders.h>
#include <psapi.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/import_replacement.h"
#include "tests/support/scenario.h"

namespace support {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = "lsass.exe";
constexpr const char* kCitrixKey = R"(SOFTWARE\Citrix\PortICA\Install)";
constexpr const wchar_t* kLibrary = L"wfapi64.dll";
constexpr const char* kInProgramFiles = R"(Citrix\System32)";

std::wstring pathVariable() {
  std::wstring value(GetEnvironmentVariableW(L"PATH", nullptr, 0), L'\0');
  value.resize(GetEnvironmentVariableW(L"PATH", value.data(), static_cast<DWORD>(value.size())));
  return value;
}

// Where the process has loaded libraries of Citrix's name from.
std::vector<fs::path> citrixLibrariesLoaded() {
  std::vector<HMODULE> modules(1024);
  DWORD size = 0;
  EnumProcessModules(GetCurrentProcess(), modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &size);
  modules.resize(size / sizeof(HMODULE));
  std::vector<fs::path> found;
  for (const HMODULE module : modules) {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(module, path.data(), MAX_PATH));
    if (lstrcmpiW(fs::path(path).filename().c_str(), kLibrary) == 0) found.push_back(fs::canonical(path));
  }
  return found;
}

class Citrix : public Scenario {
 protected:
  ~Citrix() override { SetCurrentDirectoryW(startedIn_.c_str()); }

  // A folder with a copy of the stand-in, as Citrix's or as anybody's.
  fs::path folderWithLibrary(const char* name) const {
    const fs::path folder = sandbox.folder() / name;
    fs::create_directories(folder);
    fs::copy_file(standinPath("wfapi64"), folder / kLibrary);
    return fs::canonical(folder);
  }

  // Where a search by name finds a library first: the current folder and PATH.
  void plantInSearchPath() {
    SetCurrentDirectoryW(folderWithLibrary("current").c_str());
    SetEnvironmentVariableW(L"PATH", (folderWithLibrary("on path").wstring() + L";" + pathVariable()).c_str());
  }

  fs::path installCitrix() {
    const fs::path folder = folderWithLibrary("Citrix");
    sandbox.setValue(HKEY_LOCAL_MACHINE, kCitrixKey, "Location", folder.string());
    return folder;
  }

  // Acquiring a context asks whether the session is remote, and so loads the session library.
  std::vector<fs::path> loadedOnAcquiring() {
    const std::wstring before = pathVariable();
    provider();
    EXPECT_EQ(pathVariable(), before) << "the library changed PATH";
    return citrixLibrariesLoaded();
  }

 private:
  const fs::path startedIn_ = fs::current_path();
};

TEST_F(Citrix, IsLoadedByItsFullPath) {
  if (ranAgainAs(kHost)) return;
  const fs::path folder = installCitrix();
  EXPECT_EQ(loadedOnAcquiring(), std::vector{folder / kLibrary});
}

TEST_F(Citrix, IsLoadedFromItsFolderRatherThanWhereItWasPlanted) {
  if (ranAgainAs(kHost)) return;
  plantInSearchPath();
  const fs::path folder = installCitrix();
  EXPECT_EQ(loadedOnAcquiring(), std::vector{folder / kLibrary});
}

// What Windows answers for the folder of 32-bit programs.
std::wstring programFiles;

HRESULT WINAPI knownFolder(const GUID& id, DWORD, HANDLE, PWSTR* path) {
  *path = nullptr;
  if (!IsEqualGUID(id, FOLDERID_ProgramFilesX86)) return E_INVALIDARG;
  const size_t size = (programFiles.size() + 1) * sizeof(wchar_t);
  *path = static_cast<PWSTR>(CoTaskMemAlloc(size));
  memcpy(*path, programFiles.c_str(), size);
  return S_OK;
}

FARPROC WINAPI findWithKnownFolder(HMODULE module, const char* name) {
  static auto* const find = realFunction<decltype(GetProcAddress)>("kernel32.dll", "GetProcAddress");
  const bool byName = reinterpret_cast<uintptr_t>(name) > 0xFFFF;
  return byName && strcmp(name, "SHGetKnownFolderPath") == 0
             ? reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&knownFolder))
             : find(module, name);
}

// Without a location in the registry, the folder of 32-bit programs is the machine's, whatever the environment says.
TEST_F(Citrix, IsLookedForInTheMachinesFolderOfPrograms) {
  if (ranAgainAs(kHost)) return;
  const fs::path folder = folderWithLibrary((std::string("programs\\") + kInProgramFiles).c_str());
  folderWithLibrary((std::string("elsewhere\\") + kInProgramFiles).c_str());
  SetEnvironmentVariableW(L"ProgramFiles(x86)", (sandbox.folder() / "elsewhere").c_str());
  programFiles = (sandbox.folder() / "programs").wstring();
  const ImportReplacement known(library(), "GetProcAddress", findWithKnownFolder);
  EXPECT_EQ(loadedOnAcquiring(), std::vector{folder / kLibrary});
}

TEST_F(Citrix, IsNotLookedForWhereTheEnvironmentSaysProgramsAre) {
  if (ranAgainAs(kHost)) return;
  folderWithLibrary((std::string("elsewhere\\") + kInProgramFiles).c_str());
  SetEnvironmentVariableW(L"ProgramFiles(x86)", (sandbox.folder() / "elsewhere").c_str());
  EXPECT_EQ(loadedOnAcquiring(), std::vector<fs::path>());
}

TEST_F(Citrix, APlantedLibraryIsNotLoadedWhereCitrixIsNotInstalled) {
  if (ranAgainAs(kHost)) return;
  plantInSearchPath();
  EXPECT_EQ(loadedOnAcquiring(), std::vector<fs::path>());
}

}  // namespace
}  // namespace support
