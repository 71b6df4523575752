// Object identifiers: between dotted text and the content bytes of their DER element.
#pragma once

#include <string_view>

#include "tool/base/bytes.h"
#include "tool/base/format.h"

namespace vornik {

inline constexpr std::string_view kOidCurveP256 = "1.2.840.10045.3.1.7";
inline constexpr std::string_view kOidCurveP384 = "1.3.132.0.34";
inline constexpr std::string_view kOidCurveP521 = "1.3.132.0.35";

inline constexpr std::string_view kOidKeyUsage = "2.5.29.15";
inline constexpr std::string_view kOidExtendedKeyUsage = "2.5.29.37";
inline constexpr std::string_view kOidAnyExtendedKeyUsage = "2.5.29.37.0";
inline constexpr std::string_view kOidEnrollmentAgent = "1.3.6.1.4.1.311.20.2.1";
inline constexpr std::string_view kOidSmartCardLogon = "1.3.6.1.4.1.311.20.2.2";

constexpr size_t ecCoordinateSize(size_t curveBits) { return (curveBits + 7) / 8; }
inline constexpr size_t kMaxEcCoordinateSize = ecCoordinateSize(521);

inline constexpr size_t kMaxOidSize = 64;
inline constexpr size_t kMaxOidTextLength = 255;
using OidBytes = InlineBytes<kMaxOidSize>;
using OidText = FixedString<kMaxOidTextLength + 1>;

// Two or more numbers, separated by dots or blanks. False for any other text or more than 64 bytes.
bool derOidFromText(std::string_view text, OidBytes& oid);

// False when the bytes end inside a number, a number passes 64 bits or the text passes 255 characters.
bool derOidToText(ByteView oid, OidText& text);

bool derOidEquals(ByteView oid, std::string_view text);

}  // namespace vornik
