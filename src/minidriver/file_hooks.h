// The files whose writing or deletion means more than that: the card's marker, and the containers' certificates.
#pragma once

#include <string_view>

#include "pkcs11/token/token.h"

namespace vornik {

struct CM_FILE_HOOK {
  std::string_view dir;
  bool (*match)(std::string_view file);
  Status (*onWrite)(PkcsToken& token, std::string_view file, ByteView data);
  Status (*onDelete)(PkcsToken& token, std::string_view file);  // optional
};

// Null for an ordinary file.
const CM_FILE_HOOK* cmFindFileHook(std::string_view dir, std::string_view file);

}  // namespace vornik
