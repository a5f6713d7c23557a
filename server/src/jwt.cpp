/*
 * Signs and checks HS256 tokens with libsodium; header, payload and signature are each unpadded
 * base64url, joined by dots. sign encodes the fixed header and the payload, then appends the
 * HMAC-SHA256 of those two parts. verify splits a token and demands the exact same header text. It
 * checks the MAC before decoding anything else, and then requires an integer exp later than the
 * given time.
 */
#include "jwt.h"

#include <sodium.h>

namespace jwt {

std::string base64url_encode(const std::string& bytes) {
    std::string out(
        sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(out.size() - 1); // trailing NUL
    return out;
}

std::optional<std::string> base64url_decode(const std::string& text) {
    // Decoded data is always shorter than its text, so text.size() bytes are enough.
    std::string out(text.size(), '\0');
    size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return std::nullopt;
    out.resize(len);
    return out;
}

namespace {

const std::string& header_segment() {
    // Built once; verify compares this exact text, so a token whose header differs in any byte,
    // even in key order, is refused.
    static const std::string header = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
    return header;
}

std::string mac(const std::string& signing_input, const Secret& secret) {
    unsigned char out[crypto_auth_hmacsha256_BYTES];
    // The 32-byte Secret is the key size that libsodium's HMAC-SHA256 takes.
    crypto_auth_hmacsha256(out, reinterpret_cast<const unsigned char*>(signing_input.data()),
                           signing_input.size(), secret.data());
    return std::string(reinterpret_cast<char*>(out), sizeof out);
}

} // namespace

std::string sign(const nlohmann::json& payload, const Secret& secret) {
    std::string input = header_segment() + "." + base64url_encode(payload.dump());
    return input + "." + base64url_encode(mac(input, secret));
}

std::optional<nlohmann::json> verify(const std::string& token, const Secret& secret,
                                     long long now_seconds) {
    if (token.size() > 4096)
        return std::nullopt;
    auto first = token.find('.');
    if (first == std::string::npos)
        return std::nullopt;
    auto second = token.find('.', first + 1);
    // Exactly two dots are allowed, so a token with a fourth part is refused.
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos)
        return std::nullopt;
    if (token.substr(0, first) != header_segment())
        return std::nullopt;
    auto signature = base64url_decode(token.substr(second + 1));
    // The MAC is checked before the payload is decoded or parsed, so no unsigned JSON is ever
    // read.
    if (!signature || signature->size() != crypto_auth_hmacsha256_BYTES)
        return std::nullopt;
    std::string input = token.substr(0, second);
    if (crypto_auth_hmacsha256_verify(reinterpret_cast<const unsigned char*>(signature->data()),
                                      reinterpret_cast<const unsigned char*>(input.data()),
                                      input.size(), secret.data()) != 0)
        return std::nullopt;
    auto payload_text = base64url_decode(token.substr(first + 1, second - first - 1));
    if (!payload_text)
        return std::nullopt;
    auto payload = nlohmann::json::parse(*payload_text, nullptr, false);
    if (payload.is_discarded() || !payload.is_object())
        return std::nullopt;
    auto exp = payload.find("exp");
    // exp must be strictly later: with exp 1000, a now of 1000 is refused and 999 passes.
    if (exp == payload.end() || !exp->is_number_integer() || exp->get<long long>() <= now_seconds)
        return std::nullopt;
    return payload;
}

} // namespace jwt
