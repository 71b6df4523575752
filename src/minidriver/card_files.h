// The card's file system, over the bound engine's table. Names are lower case; the root directory's is empty.
#pragma once

#include <string_view>

#include "pkcs11/token/token.h"
#include "tool/trace/trace.h"

namespace vornik {

inline constexpr TraceModule kFileSystemModule{"cmFileSystem"};

// Also the check of the right to read: kScardSecurityViolation for a file that needs a login which the caller lacks.
Status cmGetFileInfo(PkcsToken& token, std::string_view dir, std::string_view file, CardFileInfo& info);
// `out` has the size that cmGetFileInfo gave.
Status cmReadFile(PkcsToken& token, std::string_view dir, std::string_view file, MutableBytes out);
Status cmWriteFile(PkcsToken& token, std::string_view dir, std::string_view file, ByteView data);
Status cmCreateFile(PkcsToken& token, std::string_view dir, std::string_view file, const CardFileInfo& info);
Status cmDeleteFile(PkcsToken& token, std::string_view dir, std::string_view file);

// Each name is followed by a NUL.
Status cmEnumFiles(PkcsToken& token, std::string_view dir, Buffer& names);
Status cmEnumDirs(PkcsToken& token, Buffer& names);
Status cmCreateDir(PkcsToken& token, std::string_view dir, bool adminOnly);
Status cmDeleteDir(PkcsToken& token, std::string_view dir);

}  // namespace vornik
