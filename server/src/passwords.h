#pragma once

#include <string>

namespace passwords {

enum class Strength { Interactive, TestingOnly };

// Process-wide; TestingOnly exists so the test suite can hash quickly and is never the default.
void set_strength(Strength s);

// argon2id in libsodium's encoded form (the parameters travel with the hash).
std::string hash(const std::string& password);
bool verify(const std::string& encoded, const std::string& password);

// Burns the time of a verification so that an unknown e-mail answers as slowly as a wrong
// password.
void verify_dummy(const std::string& password);

// Random URL-safe token of the given number of random bytes.
std::string random_token(size_t bytes = 32);
// Hex SHA-256, for storing tokens that are looked up but must not be usable from a copy of
// the database.
std::string token_digest(const std::string& token);

} // namespace passwords
