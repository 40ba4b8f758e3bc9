#pragma once
// User passwords as stored in the repository's password column: a salted
// PBKDF2-HMAC-SHA256 hash in the form
//   "$pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>"
// (91 characters). The '$' never occurs in the hexadecimal cipher text that
// older rows hold, so the two cannot be taken for one another.

#include <string>
#include <string_view>

inline constexpr std::string_view cPasswordHashPrefix = "$pbkdf2-sha256$";
inline constexpr int cPasswordHashIterations = 100000;
// Stored counts are accepted from a tenth of the configured count to twice
// it: a planted row can neither weaken the check nor stall every login.
inline constexpr long cPasswordHashMinIterations = cPasswordHashIterations / 10;
inline constexpr long cPasswordHashMaxIterations = 2L * cPasswordHashIterations;

// A new hash of the password (UTF-8) with a fresh random salt.
std::string HashUserPassword(std::string_view Password);
// True when the stored value is a hash in the form above.
bool IsUserPasswordHash(std::string_view Stored);
// Whether the password matches a stored hash; false for anything that is not
// one. Takes as long for a wrong password as for the right one.
bool VerifyUserPassword(std::string_view Password, std::string_view Stored);
// Spends the time of one verification, for a login that fails before it gets
// to a stored hash.
void SpendPasswordCheckTime(std::string_view Password);
