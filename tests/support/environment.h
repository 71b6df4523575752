// Environment variables, by which a test tells its child processes where they are. An empty value is no variable.
#pragma once

#include <windows.h>

#include <array>
#include <string>

namespace support {

inline std::string getVariable(const char* name) {
  std::array<char, MAX_PATH> value{};
  GetEnvironmentVariableA(name, value.data(), value.size());
  return value.data();
}

inline void setVariable(const char* name, const std::string& value) {
  SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

}  // namespace support
