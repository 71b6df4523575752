// The remote methods of the card module service.
#pragma once

#include <string_view>
#include <vector>

#include "sim/net/remoting.h"
#include "sim/net/service.h"

namespace sim::net {

struct Method {
  uint16_t hash;
  std::string_view name;
  Result (*run)(Service&, const Arguments&);
  std::vector<Type> parameters{};
  int sinceVersion = 6;
};

// Throws kNotImplemented for a method that the version lacks.
const Method& findMethod(const Version& version, uint16_t hash);

// The table, by subject.
std::vector<Method> cardMethods();
std::vector<Method> fileMethods();
std::vector<Method> roleMethods();
std::vector<Method> keyMethods();

}  // namespace sim::net
