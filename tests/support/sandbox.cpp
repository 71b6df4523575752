#include "tests/support/sandbox.h"

#include <array>
#include <memory>
#include <type_traits>

#include "sim/handle.h"
#include "tests/support/environment.h"
#include "tests/support/import_replacement.h"

namespace support {
namespace {

using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, decltype(&RegCloseKey)>;

constexpr const char* kSandboxesPath = R"(Software\VornikTests\)";
constexpr const char* kWindowsVersionPath = R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion)";
constexpr const char* kBuildValue = "CurrentBuild";

// Windows' own libraries look for providers, classes and system settings here.
constexpr std::array kSharedMachineKeys = {R"(SOFTWARE\Microsoft\Cryptography)", R"(SOFTWARE\Classes)", "SYSTEM"};

void check(LSTATUS status, const std::string& what) {
  if (status != ERROR_SUCCESS) sim::throwWindowsError(what, static_cast<DWORD>(status));
}

std::wstring widen(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

Key createKey(HKEY parent, const std::string& path, DWORD options = 0) {
  HKEY key = nullptr;
  check(RegCreateKeyExA(parent, path.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key, nullptr), path);
  return {key, &RegCloseKey};
}

void store(const Key& key, const std::string& name, DWORD type, const void* data, size_t size) {
  check(
      RegSetValueExW(key.get(), widen(name).c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)),
      name);
}

void linkToRealMachineKey(const std::string& path) {
  if (const size_t cut = path.rfind('\\'); cut != std::string::npos) createKey(HKEY_LOCAL_MACHINE, path.substr(0, cut));
  const std::wstring target = widen(R"(\Registry\Machine\)" + path);
  store(createKey(HKEY_LOCAL_MACHINE, path, REG_OPTION_CREATE_LINK), "SymbolicLinkValue", REG_LINK, target.data(),
        target.size() * sizeof(wchar_t));
}

// RegDeleteTree would follow the links and empty the real keys behind them.
bool deleteWithoutFollowingLinks(HKEY parent, const std::string& path) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(parent, path.c_str(), REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) return false;
  const Key key(opened, &RegCloseKey);
  std::array<char, MAX_PATH> child{};
  while (RegEnumKeyA(key.get(), 0, child.data(), child.size()) == ERROR_SUCCESS) {
    if (!deleteWithoutFollowingLinks(key.get(), child.data())) return false;
  }
  return realFunction<LONG WINAPI(HANDLE)>("ntdll.dll", "NtDeleteKey")(key.get()) == 0;
}

std::string readWindowsBuild() {
  std::array<char, MAX_PATH> build{};
  DWORD size = build.size();
  RegGetValueA(HKEY_LOCAL_MACHINE, kWindowsVersionPath, kBuildValue, RRF_RT_REG_SZ, nullptr, build.data(), &size);
  return build.data();
}

// Begins with the process's id, which hostProcessId reads back.
std::string makeId() {
  LARGE_INTEGER now{};
  GetSystemTimeAsFileTime(reinterpret_cast<FILETIME*>(&now));
  return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(now.QuadPart);
}

}  // namespace

Sandbox::Sandbox() : id_(getVariable(kInheritedVariable)), inherited_(!id_.empty()) {
  if (!inherited_) id_ = makeId();
  folder_ = std::filesystem::temp_directory_path() / ("vornik-" + id_);

  const std::string windowsBuild = readWindowsBuild();
  const Key root = createKey(HKEY_CURRENT_USER, kSandboxesPath + id_);
  check(RegOverridePredefKey(HKEY_LOCAL_MACHINE, createKey(root.get(), "Machine").get()), "private machine key");
  check(RegOverridePredefKey(HKEY_CURRENT_USER, createKey(root.get(), "User").get()), "private user key");
  if (!inherited_) furnish(windowsBuild);
}

Sandbox::~Sandbox() {
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  if (inherited_) return;
  setVariable(kInheritedVariable, "");
  deleteWithoutFollowingLinks(HKEY_CURRENT_USER, kSandboxesPath + id_);
  std::error_code stillOpen;  // the library keeps a trace file open until its thread ends
  std::filesystem::remove_all(folder_, stillOpen);
}

void Sandbox::furnish(const std::string& windowsBuild) const {
  setVariable(kInheritedVariable, id_);
  std::filesystem::create_directories(folder_);
  for (const char* path : kSharedMachineKeys) linkToRealMachineKey(path);
  setValue(HKEY_LOCAL_MACHINE, kWindowsVersionPath, kBuildValue, windowsBuild);
  set("General", "TempDir", folder_.string());
}

void Sandbox::clearCaches() const {
  for (const auto& file : std::filesystem::directory_iterator(cacheFolder())) std::filesystem::remove(file);
}

void Sandbox::set(const std::string& group, const std::string& name, const RegistryValue& value) const {
  setValue(HKEY_LOCAL_MACHINE, kSettingsRoot + group, name, value);
}

void Sandbox::unset(const std::string& group, const std::string& name) const {
  RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, (kSettingsRoot + group).c_str(), name.c_str());
}

void Sandbox::setValue(HKEY hive, const std::string& path, const std::string& name, const RegistryValue& value) const {
  const Key key = createKey(hive, path);
  if (const auto* number = std::get_if<int64_t>(&value)) {
    const auto word = static_cast<DWORD>(*number);
    store(key, name, REG_DWORD, &word, sizeof word);
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    const std::wstring wide = widen(*text);
    store(key, name, REG_SZ, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  } else {
    const auto& bytes = std::get<std::vector<uint8_t>>(value);
    store(key, name, REG_BINARY, bytes.data(), bytes.size());
  }
}

}  // namespace support
