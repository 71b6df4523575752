// Finishes the update of a link that was interrupted. CKR_FUNCTION_FAILED when there is none.
#pragma once

#include "ostrel/roles/links.h"

namespace vornik {

// `puk` is what the record's state asks for: nothing, the old PUK, or both (CKR_ARGUMENTS_BAD for anything else).
// Leaves both roles logged out, with their new values cached.
Status osr_pinLinkFixAdminBroken(TOKEN_CONTEXT& token, const PinChange& admin, const PinChange& puk);
Status osr_pinLinkFixUpdateState(TOKEN_CONTEXT& token, const PIN_LINK_REC& rec, const PinChange& admin,
                                 const PinChange& puk);

// The administrator sets both PINs of the user's link. `newLinked` counts only where the link is being given up.
Status osr_pinLinkFixUserBrokenByAdmin(TOKEN_CONTEXT& token, ByteView currentAdmin, ByteView newUser,
                                       ByteView newLinked);

// The user repeats the change. Each role is tried with the old PIN and the new one. Leaves everybody logged out.
Status osr_pinLinkFixUserBroken(TOKEN_CONTEXT& token, const PinChange& user);

}  // namespace vornik
