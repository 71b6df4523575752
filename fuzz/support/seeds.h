// Builds the seeds.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vornik::fuzz {

using Bytes = std::vector<uint8_t>;

// Pairs of hexadecimal digits; blanks between them are skipped.
Bytes hex(std::string_view digits);
Bytes text(std::string_view characters);
Bytes join(std::initializer_list<Bytes> pieces);

// A DER or BER element around the pieces.
Bytes element(uint8_t tag, std::initializer_list<Bytes> pieces);

// Unsigned, but with every field and extension that the library reads.
Bytes rsaCertificate();
Bytes ecCertificate();

}  // namespace vornik::fuzz
