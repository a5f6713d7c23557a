/*
 * Drives the account endpoints end to end through the ApiTest fixture: sign-up, sign-in, bearer
 * checks, profile patches, verification and reset mail, password change, refresh rotation, logout,
 * data deletion, external sign-in providers and HTTP edge cases. Each test creates fresh accounts
 * with sign_up and talks to the server through api. One-time links are read back from the mail
 * files the server writes into its outbox directory; that is how the verification and reset tests
 * get their tokens. Table-driven tests check both the status and the JSON member that names the
 * failing field.
 */
#include "server_fixture.h"

#include <filesystem>
#include <fstream>
#include <glib.h>
#include <regex>
#include <sstream>

namespace {

// Adds mailed_token to the shared fixture. It returns "" when no matching mail exists, which the
// callers turn into a failed ASSERT.
class AccountsApi : public ApiTest {
  protected:
    // The newest link of that kind in the outbox.
    std::string mailed_token(const std::string& email, const std::string& kind) {
        std::string newest_name, token;
        // Each file is read whole. Only mails containing "To: <email>" followed by a newline are
        // considered, so mail to other accounts is skipped.
        for (const auto& f : std::filesystem::directory_iterator(server->data_dir() + "/outbox")) {
            std::ifstream in(f.path());
            std::stringstream s;
            s << in.rdbuf();
            std::string text = s.str();
            if (text.find("To: " + email + "\n") == std::string::npos)
                continue;
            std::smatch m;
            // "Newest" means the greatest file name in string order. The token is the run of
            // letters, digits, '_' and '-' that follows "/<kind>/".
            if (std::regex_search(text, m, std::regex("/" + kind + "/([A-Za-z0-9_-]+)")) &&
                f.path().filename().string() > newest_name) {
                newest_name = f.path().filename().string();
                token = m[1];
            }
        }
        return token;
    }
};

// Each case must fail with its status and name the failing member in the error body. Malformed
// JSON and a non-object body are reported under "detail" instead. "a@b" is refused because it has
// no '.' after the '@'.
TEST_F(AccountsApi, SignUpRefusesBadInputFieldByField) {
    // Provides an existing address for the "taken email" case.
    auto taken = sign_up();
    struct Case {
        const char* name;
        std::string body;
        int status;
        const char* member;
    } cases[] = {
        {"missing email", R"({"password":"abcdefgh","password_confirm":"abcdefgh"})", 400, "email"},
        {"invalid email", R"({"email":"a@b","password":"abcdefgh","password_confirm":"abcdefgh"})",
         400, "email"},
        {"short password", R"({"email":"x@example.com","password":"abc","password_confirm":"abc"})",
         400, "password"},
        {"mismatch",
         R"({"email":"x@example.com","password":"abcdefgh","password_confirm":"abcdefgX"})", 400,
         "password_confirm"},
        {"taken email",
         R"({"email":")" + taken.email +
             R"(","password":"abcdefgh","password_confirm":"abcdefgh"})",
         400, "email"},
        {"wrong type", R"({"email":5,"password":"abcdefgh","password_confirm":"abcdefgh"})", 400,
         "email"},
        {"not json", "{email", 400, "detail"},
        {"not an object", "[1,2]", 400, "detail"},
    };
    for (const auto& c : cases) {
        // The raw request form sends each body as text, so the malformed JSON reaches the server
        // unchanged.
        auto r = api->request("POST", "auth/signup/", c.body);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.text;
        EXPECT_TRUE(r.body.contains(c.member)) << c.name << ": " << r.text;
    }
}

TEST_F(AccountsApi, SignUpAnswersASessionAndAnUnverifiedProfile) {
    // The stored address must come back trimmed and lower-cased. "längeres-pw" is 11 characters in
    // 12 bytes, above the minimum of 8 by either count.
    auto r = api->post("auth/signup/", {{"email", "  New.Person@Example.com "},
                                        {"password", "längeres-pw"},
                                        {"password_confirm", "längeres-pw"},
                                        {"timezone", "Asia/Kolkata"},
                                        {"turnstile_token", "ignored"}});
    ASSERT_EQ(r.status, 201) << r.text;
    EXPECT_EQ(r.body["user"]["email"], "new.person@example.com");
    EXPECT_EQ(r.body["user"]["is_email_verified"], false);
    EXPECT_EQ(r.body["user"]["has_password"], true);
    EXPECT_EQ(r.body["user"]["timezone"], "Asia/Kolkata");
    EXPECT_EQ(r.body["user"]["use_areas"], true);
    // The access token is a JWT whose payload carries exp.
    std::string access = r.body["tokens"]["access"];
    // The payload is the middle one of the three dot-separated parts.
    auto first = access.find('.'), second = access.find('.', first + 1);
    std::string payload = access.substr(first + 1, second - first - 1);
    // JWT parts are base64url without padding. Padding to a multiple of four (a 10-character
    // payload gets "==") and mapping '-' and '_' to '+' and '/' turns it into plain base64 for
    // g_base64_decode.
    while (payload.size() % 4)
        payload += '=';
    for (auto& ch : payload)
        ch = ch == '-' ? '+' : ch == '_' ? '/' : ch;
    gsize len = 0;
    guchar* raw = g_base64_decode(payload.c_str(), &len);
    auto claims = json::parse(std::string(reinterpret_cast<char*>(raw), len));
    // The buffer returned by g_base64_decode is released with g_free once parsed.
    g_free(raw);
    EXPECT_TRUE(claims["exp"].is_number_integer());
    // The new access token must work at once on a protected endpoint.
    EXPECT_EQ(api->get("auth/profile/", access).body["user"]["email"], "new.person@example.com");
}

// Sign-in must normalize the address the way sign-up does: the second case adds a leading blank
// and replaces the first character with "U". A wrong password and an unknown address both give 400
// with "detail". An empty password is reported under "password" instead.
TEST_F(AccountsApi, SignInCases) {
    auto a = sign_up();
    struct Case {
        const char* name;
        json body;
        int status;
        const char* member;
    } cases[] = {
        {"right", {{"email", a.email}, {"password", a.password}}, 200, "tokens"},
        {"upper-case e-mail",
         {{"email", " " + std::string(a.email).replace(0, 1, "U")}, {"password", a.password}},
         200,
         "tokens"},
        {"wrong password", {{"email", a.email}, {"password", "nope-nope"}}, 400, "detail"},
        {"unknown e-mail",
         {{"email", "nobody@example.com"}, {"password", "whatever1"}},
         400,
         "detail"},
        {"empty password", {{"email", a.email}, {"password", ""}}, 400, "password"},
    };
    for (const auto& c : cases) {
        auto r = api->post("auth/login/", c.body);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.text;
        EXPECT_TRUE(r.body.contains(c.member)) << c.name << ": " << r.text;
    }
}

TEST_F(AccountsApi, ProtectedEndpointsNeedAValidBearerToken) {
    auto a = sign_up();
    std::string tampered = a.access;
    // Changes one character near the end between 'A' and 'B'. The token keeps its shape but no
    // longer matches what the server signed.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    // Every combination of an empty, a malformed and a tampered token with each of the five paths
    // must give 401 with "detail".
    for (const std::string& token : {std::string(), std::string("garbage"), tampered}) {
        for (const char* path : {"auth/profile/", "areas/", "activities/", "time-tracking/current/",
                                 "tile-positions/"}) {
            auto r = api->get(path, token);
            EXPECT_EQ(r.status, 401) << path << " with '" << token << "'";
            EXPECT_TRUE(r.body.contains("detail"));
        }
    }
}

// Each patch carries one member. A 200 must echo the new value under "user", and a 400 must give
// an array of messages under that member. The cases run in order on one account, and ASSERT stops
// the test at the first mismatch. The focus bounds 1–120 and the sessions bounds 1–10 match
// profile_member_problem's table.
TEST_F(AccountsApi, ProfilePatchValidatesEachMember) {
    auto a = sign_up();
    struct Case {
        json body;
        int status;
        const char* member; // error member, or the member whose new value is checked
    } cases[] = {
        {{{"timezone", "America/New_York"}}, 200, "timezone"},
        {{{"timezone", "Mars/Olympus_Mons"}}, 400, "timezone"},
        {{{"timezone", "../../etc/passwd"}}, 400, "timezone"},
        {{{"use_areas", false}}, 200, "use_areas"},
        {{{"use_areas", "no"}}, 400, "use_areas"},
        {{{"pomodoro_focus_duration", 45}}, 200, "pomodoro_focus_duration"},
        {{{"pomodoro_focus_duration", 0}}, 400, "pomodoro_focus_duration"},
        {{{"pomodoro_focus_duration", 121}}, 400, "pomodoro_focus_duration"},
        {{{"pomodoro_sessions_before_long_break", 11}}, 400, "pomodoro_sessions_before_long_break"},
        {{{"pomodoro_sound_focus_end", "chime"}}, 200, "pomodoro_sound_focus_end"},
        {{{"pomodoro_sound_focus_end", "siren"}}, 400, "pomodoro_sound_focus_end"},
        {{{"pomodoro_enabled", true}}, 200, "pomodoro_enabled"},
        {{{"pomodoro_nudge_dismissed", true}}, 200, "pomodoro_nudge_dismissed"},
        {{{"email", "evil@example.com"}}, 200, "email"}, // read-only: ignored
    };
    for (const auto& c : cases) {
        auto r = api->patch("auth/profile/", c.body, a.access);
        ASSERT_EQ(r.status, c.status) << c.body.dump() << ": " << r.text;
        if (c.status == 200) {
            auto key = c.body.begin().key();
            // The e-mail is read-only, so the answer keeps the address used at sign-up.
            if (key == "email")
                EXPECT_EQ(r.body["user"]["email"], a.email);
            else
                EXPECT_EQ(r.body["user"][key], c.body[key]) << key;
        } else {
            EXPECT_TRUE(r.body[c.member].is_array()) << r.text;
        }
    }
    // Null clears a range setting, which profile_member_problem accepts.
    auto reset = api->patch("auth/profile/", {{"pomodoro_focus_duration", nullptr}}, a.access);
    EXPECT_TRUE(reset.body["user"]["pomodoro_focus_duration"].is_null());
    // The refused timezone patches left the first accepted value in place.
    EXPECT_EQ(api->get("auth/profile/", a.access).body["user"]["timezone"], "America/New_York");
}

TEST_F(AccountsApi, EmailVerificationLinkWorksOnce) {
    auto a = sign_up();
    std::string token = mailed_token(a.email, "verify-email");
    ASSERT_FALSE(token.empty());
    // The same link must also appear in the server log.
    EXPECT_NE(server->log().find("/verify-email/" + token), std::string::npos);
    auto r = api->post("auth/verify-email/", {{"token", token}});
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_NE(r.body["message"].get<std::string>().find("verified"), std::string::npos);
    EXPECT_EQ(api->get("auth/profile/", a.access).body["user"]["is_email_verified"], true);
    // Reuse is refused with a "message" member, not with a field array.
    auto again = api->post("auth/verify-email/", {{"token", token}});
    EXPECT_EQ(again.status, 400);
    EXPECT_TRUE(again.body.contains("message"));
    EXPECT_EQ(api->post("auth/verify-email/", {{"token", "made-up"}}).status, 400);
    // A verified account gets no more verification mail.
    EXPECT_EQ(api->post("auth/resend-verification/", {{"email", a.email}}).status, 200);
    // Getting the same token back means no newer verification mail was written.
    EXPECT_EQ(mailed_token(a.email, "verify-email"), token);
}

TEST_F(AccountsApi, PasswordResetEndsEverySessionAndTheLinkWorksOnce) {
    auto a = sign_up();
    ASSERT_EQ(api->post("auth/forgot-password/", {{"email", a.email}}).status, 200);
    // Unknown addresses get the same answer.
    EXPECT_EQ(api->post("auth/forgot-password/", {{"email", "ghost@example.com"}}).status, 200);
    std::string token = mailed_token(a.email, "reset-password");
    ASSERT_FALSE(token.empty());

    auto mismatch = api->post("auth/reset-password/", {{"token", token},
                                                       {"new_password", "brand-new-1"},
                                                       {"new_password_confirm", "brand-new-2"}});
    EXPECT_EQ(mismatch.status, 400);
    EXPECT_TRUE(mismatch.body["new_password_confirm"].is_array());

    auto ok = api->post("auth/reset-password/", {{"token", token},
                                                 {"new_password", "brand-new-1"},
                                                 {"new_password_confirm", "brand-new-1"}});
    // A successful reset revokes the old access token, the old refresh token and the old password,
    // and the new password signs in.
    ASSERT_EQ(ok.status, 200) << ok.text;
    EXPECT_EQ(api->get("auth/profile/", a.access).status, 401);
    EXPECT_EQ(api->post("token/refresh/", {{"refresh", a.refresh}}).status, 401);
    EXPECT_EQ(api->post("auth/login/", {{"email", a.email}, {"password", a.password}}).status, 400);
    EXPECT_EQ(api->post("auth/login/", {{"email", a.email}, {"password", "brand-new-1"}}).status,
              200);
    // The spent link is refused under "token".
    auto reuse = api->post("auth/reset-password/", {{"token", token},
                                                    {"new_password", "brand-new-3"},
                                                    {"new_password_confirm", "brand-new-3"}});
    EXPECT_EQ(reuse.status, 400);
    EXPECT_TRUE(reuse.body["token"].is_array());
}

TEST_F(AccountsApi, ChangePasswordAnswersNewTokensAndRevokesTheOldOnes) {
    auto a = sign_up();
    // A wrong current password is reported under "current_password", and "short" (5 characters,
    // below 8) under "new_password".
    auto wrong = api->post("auth/change-password/",
                           {{"current_password", "not-it-at-all"},
                            {"new_password", "another-pw-1"},
                            {"new_password_confirm", "another-pw-1"},
                            {"refresh", a.refresh}},
                           a.access);
    EXPECT_EQ(wrong.status, 400);
    EXPECT_TRUE(wrong.body["current_password"].is_array());
    // This request carries no refresh token, and its status is not checked; only the member error
    // is.
    auto shorty = api->post("auth/change-password/",
                            {{"current_password", a.password},
                             {"new_password", "short"},
                             {"new_password_confirm", "short"}},
                            a.access);
    EXPECT_TRUE(shorty.body["new_password"].is_array());

    auto r = api->post("auth/change-password/",
                       {{"current_password", a.password},
                        {"new_password", "another-pw-1"},
                        {"new_password_confirm", "another-pw-1"},
                        {"refresh", a.refresh}},
                       a.access);
    ASSERT_EQ(r.status, 200) << r.text;
    // The successful change answers a fresh pair. The old pair stops working and the new pair
    // works.
    std::string access = r.body["tokens"]["access"], refresh = r.body["tokens"]["refresh"];
    EXPECT_EQ(api->get("auth/profile/", a.access).status, 401);
    EXPECT_EQ(api->post("token/refresh/", {{"refresh", a.refresh}}).status, 401);
    EXPECT_EQ(api->get("auth/profile/", access).status, 200);
    EXPECT_EQ(api->post("token/refresh/", {{"refresh", refresh}}).status, 200);
}

TEST_F(AccountsApi, RefreshTokensRotateAndLogoutRevokesThem) {
    auto a = sign_up();
    // Each refresh answers a new pair, and the refresh token returned differs from the one just
    // spent.
    auto first = api->post("token/refresh/", {{"refresh", a.refresh}});
    ASSERT_EQ(first.status, 200) << first.text;
    std::string access = first.body["access"], refresh = first.body["refresh"];
    EXPECT_NE(refresh, a.refresh);
    EXPECT_EQ(api->get("auth/profile/", access).status, 200);

    auto second = api->post("token/refresh/", {{"refresh", refresh}});
    ASSERT_EQ(second.status, 200);
    std::string latest = second.body["refresh"];

    // Logout takes the access token in the header and the latest refresh token in the body, and
    // answers 204.
    EXPECT_EQ(api->post("auth/logout/", {{"refresh", latest}}, access).status, 204);
    // Logging out ends the whole chain, including tokens rotated away moments ago.
    EXPECT_EQ(api->post("token/refresh/", {{"refresh", latest}}).status, 401);
    EXPECT_EQ(api->post("token/refresh/", {{"refresh", refresh}}).status, 401);
    EXPECT_EQ(api->post("token/refresh/", {{"refresh", "made-up"}}).status, 401);
    // A body without "refresh" gives 400, which differs from the 401 for an unknown token.
    EXPECT_EQ(api->post("token/refresh/", json::object()).status, 400);
}

TEST_F(AccountsApi, OneUsersLogoutCannotRevokeAnothersSession) {
    auto a = sign_up(), b = sign_up();
    // b still gets 204 when posting a's refresh token, yet a's token keeps working. b's timezone
    // change then leaves a at "UTC".
    EXPECT_EQ(api->post("auth/logout/", {{"refresh", a.refresh}}, b.access).status, 204);
    EXPECT_EQ(api->post("token/refresh/", {{"refresh", a.refresh}}).status, 200);
    EXPECT_EQ(api->get("auth/profile/", b.access).body["user"]["email"], b.email);
    api->patch("auth/profile/", {{"timezone", "Asia/Tokyo"}}, b.access);
    EXPECT_EQ(api->get("auth/profile/", a.access).body["user"]["timezone"], "UTC");
}

// Only the exact lower-case word passes. A missing value, "Delete", " delete" (no trimming) and
// true are each refused with a "confirmation" array on both endpoints, and the area survives all
// of them.
TEST_F(AccountsApi, DestructiveOperationsNeedTheWordDelete) {
    auto a = sign_up();
    create_area(a, "Health");
    for (json body : {json::object(), json{{"confirmation", "Delete"}},
                      json{{"confirmation", " delete"}}, json{{"confirmation", true}}}) {
        for (const char* path : {"auth/clear-all-data/", "auth/delete-account/"}) {
            auto r = api->post(path, body, a.access);
            EXPECT_EQ(r.status, 400) << path << body.dump();
            EXPECT_TRUE(r.body["confirmation"].is_array());
        }
    }
    EXPECT_EQ(api->get("areas/", a.access).body.size(), 1u);
    // Clearing data empties the areas but keeps the account and its session.
    EXPECT_EQ(api->post("auth/clear-all-data/", {{"confirmation", "delete"}}, a.access).status,
              200);
    EXPECT_EQ(api->get("areas/", a.access).body.size(), 0u);
    EXPECT_EQ(api->get("auth/profile/", a.access).status, 200);

    // Deleting the account answers 204 and ends the access token, the refresh token and the
    // password.
    EXPECT_EQ(api->post("auth/delete-account/", {{"confirmation", "delete"}}, a.access).status,
              204);
    EXPECT_EQ(api->get("auth/profile/", a.access).status, 401);
    EXPECT_EQ(api->post("token/refresh/", {{"refresh", a.refresh}}).status, 401);
    EXPECT_EQ(api->post("auth/login/", {{"email", a.email}, {"password", a.password}}).status, 400);
}

TEST_F(AccountsApi, UnconfiguredProvidersSaySo) {
    // Without provider settings, both the Google and the Apple endpoints answer 400 with "not set
    // up" in "detail".
    for (const char* path : {"auth/google/", "auth/apple/"}) {
        auto r = api->post(path, {{"authorization_code", "abc"},
                                  {"redirect_uri", "http://127.0.0.1:21849/callback"},
                                  {"timezone", "UTC"}});
        EXPECT_EQ(r.status, 400) << path;
        EXPECT_NE(r.body["detail"].get<std::string>().find("not set up"), std::string::npos);
    }
}

TEST_F(AccountsApi, HttpEdgesAnswerInJson) {
    auto a = sign_up();
    // The CORS preflight must answer 204, allow any origin, and list each of the four request
    // headers the client sends.
    auto preflight = api->request("OPTIONS", "areas/", "", "",
                                  {{"Origin", "plenta://localhost"},
                                   {"Access-Control-Request-Method", "POST"},
                                   {"Access-Control-Request-Headers",
                                    "authorization,content-type,x-client-type,x-client-version"}});
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(preflight.header("Access-Control-Allow-Origin"), "*");
    for (const char* h : {"Content-Type", "Authorization", "X-Client-Type", "X-Client-Version"})
        EXPECT_NE(preflight.header("Access-Control-Allow-Headers").find(h), std::string::npos);
    EXPECT_EQ(api->get("areas/", a.access).header("Access-Control-Allow-Origin"), "*");

    // A 2 MiB body of blanks must be refused as too large with 413.
    auto big = api->request("POST", "areas/", std::string(2 * 1024 * 1024, ' '), a.access);
    EXPECT_EQ(big.status, 413);
    auto missing = api->get("no-such-thing/", a.access);
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(missing.body.contains("detail"));
    // A known path with an unsupported method gives 405, which differs from the 404 above.
    EXPECT_EQ(api->request("PUT", "areas/", "{}", a.access).status, 405);

    // The version lookup is called without a token, and each of the three platforms needs a
    // version string and a download_url member.
    auto versions = api->get("desktop-version/");
    ASSERT_EQ(versions.status, 200);
    for (const char* os : {"linux", "macos", "windows"}) {
        EXPECT_TRUE(versions.body[os]["version"].is_string());
        EXPECT_TRUE(versions.body[os].contains("download_url"));
    }
}

} // namespace
