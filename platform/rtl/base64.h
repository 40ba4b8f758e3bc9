#pragma once
// Base64 (RFC 4648, standard alphabet, with padding) for binary values in
// texts: password hashes and the byte arrays of the SOAP wire.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

std::string EncodeBase64(const std::uint8_t* data, std::size_t size);
// The same appended to `out`, without a copy of its own.
void AppendBase64(std::string& out, const std::uint8_t* data, std::size_t size);

// Decodes into `out` (replaced). White space between characters is skipped;
// any other character outside the alphabet, padding anywhere but at the end,
// or a length that is not a whole number of four-character groups gives false.
bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace plat
