/*
 * Checks that jwt::sign and jwt::verify accept a token only under the same secret and only before
 * its exp, and that they refuse tampered, malformed or alg-none tokens and claims without a
 * numeric exp. It also checks that the base64url helpers round-trip without padding. Secrets are
 * built by filling every byte with one value, so different fill values give different keys.
 */
#include "jwt.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace {

jwt::Secret secret(unsigned char fill) {
    jwt::Secret s;
    s.fill(fill);
    return s;
}

TEST(Jwt, SignedTokenVerifiesUntilItExpires) {
    // sodium_init returns a negative value only on failure; 0 or 1 both mean libsodium is ready.
    ASSERT_GE(sodium_init(), 0);
    auto token = jwt::sign({{"user_id", 7}, {"exp", 1000}}, secret(1));
    auto payload = jwt::verify(token, secret(1), 999);
    ASSERT_TRUE(payload);
    EXPECT_EQ((*payload)["user_id"], 7);
    // With exp 1000, verify passes at now 999 and fails at now 1000, so a token is valid only
    // while now is below exp.
    EXPECT_FALSE(jwt::verify(token, secret(1), 1000));
    EXPECT_FALSE(jwt::verify(token, secret(2), 999));
}

TEST(Jwt, RefusesForgedAndMalformedTokens) {
    auto token = jwt::sign({{"user_id", 7}, {"exp", 1000}}, secret(1));
    // The first and last dot split off the genuine header and signature, so the forged cases below
    // can reuse a real signature with altered parts.
    auto dot1 = token.find('.'), dot2 = token.rfind('.');
    std::string header = token.substr(0, dot1), signature = token.substr(dot2 + 1);
    std::string other_payload = jwt::base64url_encode(R"({"user_id":8,"exp":1000})");
    std::string none_header = jwt::base64url_encode(R"({"alg":"none","typ":"JWT"})");
    const std::string cases[] = {
        header + "." + other_payload + "." + signature,      // payload swapped
        none_header + token.substr(dot1, dot2 - dot1) + ".", // alg none
        none_header + token.substr(dot1),                    // other header, same signature
        token + ".extra",
        token.substr(0, dot2),
        "",
        "a.b.c",
        header + "." + jwt::base64url_encode("not json") + "." + signature,
    };
    // now is 0, so none of these can fail for being expired.
    for (const auto& t : cases)
        EXPECT_FALSE(jwt::verify(t, secret(1), 0)) << t;
    // exp must be a number
    EXPECT_FALSE(jwt::verify(jwt::sign({{"exp", "9999999999"}}, secret(1)), secret(1), 0));
    // A token with no exp claim at all is refused even at time 0.
    EXPECT_FALSE(jwt::verify(jwt::sign({{"user_id", 1}}, secret(1)), secret(1), 0));
}

TEST(Jwt, Base64UrlRoundTripsWithoutPadding) {
    // Five bytes is not a multiple of three, so standard base64 would need padding.
    std::string bytes = "\xfb\xff\xfe?>";
    auto text = jwt::base64url_encode(bytes);
    EXPECT_EQ(text.find('='), std::string::npos);
    EXPECT_EQ(text.find('+'), std::string::npos);
    EXPECT_EQ(jwt::base64url_decode(text), bytes);
    // '#' is outside the base64url alphabet, so decoding yields an empty result.
    EXPECT_FALSE(jwt::base64url_decode("###"));
}

} // namespace
