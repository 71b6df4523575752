// A registry and a temporary folder of the test's own, so that tests can run side by side on one machine.
//
// While a sandbox lives, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER of this process are private and all but empty: they
// hold "TempDir", which names `folder()`, and what Windows' own libraries need. A sandbox made in a child process joins
// its parent's. The process that made it removes it.
//
// The library reads "TempDir" and the "Log" values once per process, so make the sandbox before the library starts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace support {

// Stored as REG_DWORD, REG_SZ (given in UTF-8) or REG_BINARY.
using RegistryValue = std::variant<int64_t, std::string, std::vector<uint8_t>>;

class Sandbox {
 public:
  static constexpr const char* kSettingsRoot = R"(SOFTWARE\Tralmor\Authentication\ZQV\)";
  static constexpr const char* kInheritedVariable = "VORNIK_TEST_SANDBOX";

  Sandbox();
  ~Sandbox();

  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Unique on the machine, and the same in child processes.
  const std::string& id() const { return id_; }
  // The process that made it, which is where the tests' client services run.
  DWORD hostProcessId() const { return static_cast<DWORD>(std::stoul(id_)); }

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path logFolder() const { return folder_ / "Vornik.log"; }
  std::filesystem::path cacheFolder() const { return folder_ / "Vornik.cache"; }
  void clearCaches() const;  // removes the cache files

  // Machine-wide settings: `set("General", "SingleLogon", 1)`, `set("Log", "Enabled", 1)`, `set("Credentials", …)`.
  void set(const std::string& group, const std::string& name, const RegistryValue& value) const;
  void unset(const std::string& group, const std::string& name) const;

  // Any other value, such as a policy or a user's setting. Missing keys are created.
  void setValue(HKEY hive, const std::string& path, const std::string& name, const RegistryValue& value) const;

 private:
  void furnish(const std::string& windowsBuild) const;

  std::string id_;
  bool inherited_;
  std::filesystem::path folder_;
};

}  // namespace support
