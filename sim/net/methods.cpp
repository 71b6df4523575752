#include "sim/net/methods.h"

#include <algorithm>

namespace sim::net {
namespace {

std::vector<Method> allMethods() {
  std::vector<Method> all;
  for (const auto& subject : {cardMethods(), fileMethods(), roleMethods(), keyMethods()}) {
    all.insert(all.end(), subject.begin(), subject.end());
  }
  return all;
}

}  // namespace

const Method& findMethod(const Version& version, uint16_t hash) {
  static const std::vector<Method> methods = allMethods();
  const auto found = std::ranges::find(methods, hash, &Method::hash);
  demand(found != methods.end() && found->sinceVersion <= version.major, kNotImplemented, "no such method");
  return *found;
}

}  // namespace sim::net
