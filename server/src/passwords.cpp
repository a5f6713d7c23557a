/*
 * Hashes and verifies passwords in libsodium's argon2id string form, and makes random URL-safe
 * tokens and the SHA-256 hex digests used to store them. The cost limits are read from a
 * process-wide atomic each time a hash is made, so set_strength only affects hashes made after it.
 * verify reads the parameters back out of the encoded string, so hashes made under either strength
 * still verify.
 */
#include "passwords.h"

#include "jwt.h"

#include <atomic>
#include <sodium.h>
#include <stdexcept>

namespace passwords {
namespace {

std::atomic<Strength> g_strength{Strength::Interactive};

// TestingOnly gets libsodium's minimum limits; every other value gets the interactive ones.
void limits(unsigned long long& ops, size_t& mem) {
    if (g_strength.load() == Strength::TestingOnly) {
        ops = crypto_pwhash_OPSLIMIT_MIN;
        mem = crypto_pwhash_MEMLIMIT_MIN;
    } else {
        ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
        mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    }
}

} // namespace

void set_strength(Strength s) {
    g_strength = s;
}

std::string hash(const std::string& password) {
    unsigned long long ops;
    size_t mem;
    limits(ops, mem);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    // libsodium writes a NUL-terminated string into out, so it converts straight to std::string.
    return out;
}

bool verify(const std::string& encoded, const std::string& password) {
    return crypto_pwhash_str_verify(encoded.c_str(), password.data(), password.size()) == 0;
}

void verify_dummy(const std::string& password) {
    // Built once, on the first call, with whatever strength is set at that moment; later calls
    // reuse it and discard the result of verify.
    static const std::string dummy = hash("not a real password, only spends time");
    (void)verify(dummy, password);
}

std::string random_token(size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    // The token carries bytes random bytes, 32 by default, and its base64url text is somewhat
    // longer than that.
    return jwt::base64url_encode(raw);
}

std::string token_digest(const std::string& token) {
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(token.data()), token.size());
    char hex[sizeof out * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, out, sizeof out);
    return hex;
}

} // namespace passwords
