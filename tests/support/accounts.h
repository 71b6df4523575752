// Other accounts, as far as the library can see them under Wine, and the access lists that it asks Windows for.
//
// Wine gives no token of another account, and enforces no access list. A test shows a rule about accounts by reading
// back, through a replaced import, what the library asked for and whom the thread acted for at the time; and shows the
// library another account through the answers of the calls by which it learns whom it acts for and who owns a file.
#pragma once

#include <windows.h>

#include <aclapi.h>

#include <map>
#include <string>

namespace support {

// An account of the machine that nobody runs as.
inline constexpr char kAnotherAccount[] = "S-1-5-21-1-2-3-1001";

// A caller whom the thread impersonates, for as long as the object lives. Its token is the process's own with the
// process's account made deny-only: Windows would grant it nothing that is granted to that account, so a call that
// reads the process's token, or opens anything of the process's, would fail while it is impersonated.
class ImpersonatedCaller {
 public:
  ImpersonatedCaller();
  ~ImpersonatedCaller();
  ImpersonatedCaller(const ImpersonatedCaller&) = delete;
  ImpersonatedCaller& operator=(const ImpersonatedCaller&) = delete;

 private:
  HANDLE token_ = nullptr;
};

// Whether the calling thread impersonates anybody now.
bool threadImpersonates();

// "S-1-5-..." of the process's own account.
std::string processAccount();
std::string textOf(PSID sid);

// In place of GetTokenInformation: a token that a thread impersonates is of kAnotherAccount.
BOOL WINAPI impersonationOfAnotherAccount(HANDLE token, TOKEN_INFORMATION_CLASS kind, void* out, DWORD size,
                                          DWORD* length);

// In place of GetSecurityInfo: kAnotherAccount owns every file.
DWORD WINAPI filesOfAnotherAccount(HANDLE object, SE_OBJECT_TYPE type, SECURITY_INFORMATION which, PSID* owner,
                                   PSID* group, PACL* list, PACL* labels, PSECURITY_DESCRIPTOR* descriptor);

// What a security descriptor lets each account do, by its SID's text. "inherited" stands for a descriptor that takes
// what the folder passes on, and "protected" for one that takes nothing from it.
std::map<std::string, ACCESS_MASK> accessList(PSECURITY_DESCRIPTOR descriptor);

}  // namespace support
