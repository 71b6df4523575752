/*
 * Turns a result code into text for messages, by searching a table of constants and adding the
 * number in hexadecimal.
 */
#include "sim/provider/result.h"

#include <winscard.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace sim {
namespace {

struct NamedCode {
  ResultCode code;
  const char* name;
};

// The # operator takes the argument as spelled, before macros are expanded, so the text is the
// constant's name and not its value.
#define NAMED(code) \
  { code, #code }

// The search returns the first match, so of two constants with one value the earlier gives the
// name.
constexpr NamedCode kNames[] = {
    NAMED(ERROR_SUCCESS),
    NAMED(ERROR_INVALID_DATA),
    NAMED(ERROR_OUTOFMEMORY),
    NAMED(ERROR_BAD_LENGTH),
    NAMED(ERROR_FILE_EXISTS),
    NAMED(ERROR_INSUFFICIENT_BUFFER),
    NAMED(ERROR_DIR_NOT_EMPTY),
    NAMED(ERROR_BUSY),
    NAMED(ERROR_REVISION_MISMATCH),
    NAMED(ERROR_PASSWORD_RESTRICTION),
    NAMED(ERROR_PASSWORD_EXPIRED),
    NAMED(NTE_BAD_LEN),
    NAMED(NTE_BAD_ALGID),
    NAMED(SCARD_F_INTERNAL_ERROR),
    NAMED(SCARD_E_CANCELLED),
    NAMED(SCARD_E_INVALID_HANDLE),
    NAMED(SCARD_E_INVALID_PARAMETER),
    NAMED(SCARD_E_NO_MEMORY),
    NAMED(SCARD_E_INSUFFICIENT_BUFFER),
    NAMED(SCARD_E_UNKNOWN_READER),
    NAMED(SCARD_E_TIMEOUT),
    NAMED(SCARD_E_NO_SMARTCARD),
    NAMED(SCARD_E_UNKNOWN_CARD),
    NAMED(SCARD_E_PROTO_MISMATCH),
    NAMED(SCARD_E_NOT_TRANSACTED),
    NAMED(SCARD_E_NO_SERVICE),
    NAMED(SCARD_E_SERVICE_STOPPED),
    NAMED(SCARD_E_UNEXPECTED),
    NAMED(SCARD_E_UNSUPPORTED_FEATURE),
    NAMED(SCARD_E_DIR_NOT_FOUND),
    NAMED(SCARD_E_FILE_NOT_FOUND),
    NAMED(SCARD_E_NO_ACCESS),
    NAMED(SCARD_E_WRITE_TOO_MANY),
    NAMED(SCARD_E_INVALID_CHV),
    NAMED(SCARD_E_COMM_DATA_LOST),
    NAMED(SCARD_E_NO_KEY_CONTAINER),
    NAMED(SCARD_W_RESET_CARD),
    NAMED(SCARD_W_REMOVED_CARD),
    NAMED(SCARD_W_SECURITY_VIOLATION),
    NAMED(SCARD_W_WRONG_CHV),
    NAMED(SCARD_W_CHV_BLOCKED),
    NAMED(SCARD_W_CANCELLED_BY_USER),
};

#undef NAMED

}  // namespace

std::string ResultCode::text() const {
  // The literal's size counts its closing NUL, so the 11 bytes hold exactly "0x", eight digits and
  // the NUL.
  std::array<char, sizeof "0x12345678"> number{};
  std::snprintf(number.data(), number.size(), "0x%08lX", code_);
  const auto* named = std::ranges::find(kNames, *this, &NamedCode::code);
  // A code outside the table gives just the number, such as "0x00000005"; success gives
  // "ERROR_SUCCESS (0x00000000)".
  return named == std::end(kNames) ? number.data() : std::string(named->name) + " (" + number.data() + ")";
}

}  // namespace sim
