/*
 * Registers the account and session endpoints with a Router, each as a lambda holding a reference
 * to the App. Slow or networked work (password hashing, captcha checks, the provider code
 * exchange) runs in the first callable given to app.deferred. That callable only fills a shared
 * result object, which the second callable then reads to do the storage work and build the answer;
 * nothing else passes between the two steps except captured copies. E-mailed links carry a random
 * token of which only the digest is stored, with the lifetimes and resend gap defined below.
 * Problems are thrown as ApiError, either tied to a field or as a detail message.
 */
#include "app.h"
#include "input.h"
#include "passwords.h"
#include "providers.h"
#include "records.h"
#include "timeutil.h"
#include "validation.h"

#include <memory>

using nlohmann::json;
using Access = Router::Access;

namespace {

// Verify links last 48 h and reset links 1 h. At least 60 s must pass between two mails of the
// same kind to the same user.
constexpr Millis kVerifyLifetimeMs = 48LL * 3600 * 1000;
constexpr Millis kResetLifetimeMs = 60LL * 60 * 1000;
constexpr Millis kResendIntervalMs = 60LL * 1000;

// One message covers an unknown email, an account without a password and a wrong password, so the
// answer does not tell them apart.
const char* kInvalidCredentials = "Invalid email or password.";

// Answers 401 when the id from a valid token has no user row any more, for example after the
// account was deleted.
User require_user(App& app, Id user_id) {
    auto user = app.storage().find_user(user_id);
    if (!user)
        throw ApiError::detail(401, "Your session has expired. Please sign in again.");
    return *user;
}

// A missing or unknown zone falls back to "UTC" instead of failing the request.
std::string zone_or_utc(const std::optional<std::string>& zone) {
    return zone && timeutil::is_valid_time_zone(*zone) ? *zone : "UTC";
}

// Only the digest of the random token is stored; the plain token exists only in the mailed link,
// which is also passed separately to the outbox.
void send_verification(App& app, const User& user) {
    std::string token = passwords::random_token();
    app.storage().add_email_token(user.id, "verify", passwords::token_digest(token),
                                  timeutil::now_ms() + kVerifyLifetimeMs);
    std::string link = app.public_url() + "/verify-email/" + token;
    app.outbox().send(user.email, "Verify your email for Plenta",
                      "Welcome to Plenta!\n\nConfirm your e-mail address by opening this link:\n" +
                          link + "\n\nThe link works once and expires in 48 hours.",
                      link);
}

// Same scheme as verification, under the kind "reset" and with the one-hour lifetime.
void send_reset(App& app, const User& user) {
    std::string token = passwords::random_token();
    app.storage().add_email_token(user.id, "reset", passwords::token_digest(token),
                                  timeutil::now_ms() + kResetLifetimeMs);
    std::string link = app.public_url() + "/reset-password/" + token;
    app.outbox().send(user.email, "Reset your Plenta password",
                      "Someone asked to reset the password of your Plenta account.\n\n"
                      "Choose a new password here:\n" +
                          link +
                          "\n\nThe link works once and expires in one hour. If it was not you, "
                          "ignore this message.",
                      link);
}

// The shape that signup, login and provider sign-in all return: a token pair plus the user record.
json session_answer(App& app, const User& user) {
    return {{"tokens", app.issue_tokens(user)}, {"user", records::user(user)}};
}

// New-password rules shared by reset and change.
void check_new_password(const json& body, input::FieldErrors& errors) {
    auto password = input::optional_string(body, "new_password", 4096).value_or("");
    auto confirm = input::optional_string(body, "new_password_confirm", 4096).value_or("");
    if (auto problem = validation::password_problem(password))
        errors.add("new_password",
                   *problem == "Password is required" ? "New password is required" : *problem);
    if (confirm.empty())
        errors.add("new_password_confirm", "Please confirm your new password");
    else if (confirm != password)
        errors.add("new_password_confirm", "Passwords do not match");
}

// Checks the body and the provider setup before any network work. The first step stores either an
// Identity or an error text in result, and the second step does all account matching inside one
// transaction.
Response provider_sign_in(App& app, const Request& req, const std::string& provider_name,
                          const ProviderConfig& provider) {
    json body = input::object_body(req);
    if (provider_name == "apple" && input::has(body, "identity_token") &&
        !input::has(body, "authorization_code"))
        throw ApiError::detail(400, "Sign-in with an Apple identity token is not supported by "
                                    "this server. Use the Apple sign-in button instead.");
    std::string code = input::required_string(body, "authorization_code", 4096);
    std::string redirect_uri = input::required_string(body, "redirect_uri", 2048);
    std::string timezone = zone_or_utc(input::optional_string(body, "timezone", 64));
    std::string source = input::optional_string(body, "registration_source", 32).value_or("");
    if (!provider.configured())
        throw ApiError::detail(
            400, "Sign-in with " + std::string(provider_name == "google" ? "Google" : "Apple") +
                     " is not set up on this server.");
    // result starts as the could-not-be-reached message, which is what the second step reports
    // unless the first step replaced it.
    auto result = std::make_shared<std::variant<providers::Identity, std::string>>(
        std::string("The sign-in provider could not be reached. Please try again."));
    ProviderConfig config = provider;
    return app.deferred(
        req, [=] { *result = providers::exchange_code(config, code, redirect_uri); },
        [&app, result, provider_name, timezone, source]() -> Response {
            if (auto* problem = std::get_if<std::string>(result.get()))
                throw ApiError::detail(400, *problem);
            const auto& id = std::get<providers::Identity>(*result);
            Storage& db = app.storage();
            Storage::Transaction tx(db);
            std::optional<User> user;
            // A known provider subject wins. Otherwise the normalized email is matched, and an
            // existing account is linked only if the provider vouches for the email. If no account
            // matches, a new one without a password is created and linked.
            if (auto linked = db.find_social(provider_name, id.subject)) {
                user = db.find_user(linked->user_id);
            } else {
                std::string email = validation::normalize_email(id.email);
                user = db.find_user_by_email(email);
                if (user && !id.email_verified)
                    throw ApiError::detail(400, "An account with this email already exists. "
                                                "Sign in with your password instead.");
                if (!user) {
                    auto new_id =
                        db.create_user(email, std::nullopt, timezone, source, id.email_verified);
                    // create_user gives no id when the email is already taken, for example by a
                    // signup between the lookup above and this insert.
                    if (!new_id)
                        throw ApiError::detail(409, "An account with this email already exists.");
                    user = db.find_user(*new_id);
                }
                db.add_social({user->id, provider_name, id.subject, id.email, id.name});
            }
            // A linked subject whose user row was deleted ends up here with no user.
            if (!user)
                throw ApiError::detail(400, "This account no longer exists.");
            // A provider-verified email also marks the local account verified.
            if (id.email_verified && !user->is_email_verified) {
                db.set_email_verified(user->id);
                user->is_email_verified = true;
            }
            // Tokens are issued inside the transaction; the social_account block is added to the
            // answer only after commit.
            json answer = session_answer(app, *user);
            tx.commit();
            answer["social_account"] = {{"provider", provider_name},
                                        {"name", id.name.empty() ? id.email : id.name},
                                        {"email", id.email}};
            return Response::json(answer);
        });
}

} // namespace

void add_account_routes(Router& r, App& app) {
    // Collects every field problem before raising. The duplicate email is checked before the
    // costly deferred step and checked again by create_user after it.
    r.add("POST", "auth/signup/", Access::Public, [&app](auto&, const Request& req) {
        json body = input::object_body(req);
        input::FieldErrors errors;
        std::string email =
            validation::normalize_email(input::optional_string(body, "email", 320).value_or(""));
        std::string password = input::optional_string(body, "password", 4096).value_or("");
        std::string confirm;
        // Either "password_confirm" or "password_confirmation" is accepted; the first wins when
        // both are present.
        if (input::has(body, "password_confirm"))
            confirm = input::optional_string(body, "password_confirm", 4096).value_or("");
        else
            confirm = input::optional_string(body, "password_confirmation", 4096).value_or("");
        if (email.empty())
            errors.add("email", "Email is required");
        else if (!validation::is_valid_email(email))
            errors.add("email", "Please enter a valid email");
        if (auto problem = validation::password_problem(password))
            errors.add("password", *problem);
        if (confirm.empty())
            errors.add("password_confirm", "Please confirm your password");
        else if (confirm != password)
            errors.add("password_confirm", "Passwords do not match");
        std::string captcha = input::optional_string(body, "turnstile_token", 4096).value_or("");
        // A captcha token is required only when a captcha secret is configured.
        if (!app.config().captcha_secret.empty() && captcha.empty())
            errors.add("turnstile_token", "Please complete the verification");
        errors.raise_if_any();
        if (app.storage().find_user_by_email(email))
            throw ApiError::field("email", "An account with this email already exists.");

        std::string timezone = zone_or_utc(input::optional_string(body, "timezone", 64));
        std::string source = input::optional_string(body, "registration_source", 32).value_or("");
        struct Work {
            std::string hash;
            bool captcha_ok = true;
        };
        // captcha_ok starts true, so without a secret the step goes straight to hashing. A failed
        // captcha leaves hash empty.
        auto work = std::make_shared<Work>();
        std::string verify_url = app.config().captcha_verify_url;
        std::string secret = app.config().captcha_secret;
        return app.deferred(
            req,
            [work, password, captcha, verify_url, secret] {
                if (!secret.empty())
                    work->captcha_ok = providers::captcha_passes(verify_url, secret, captcha);
                if (work->captcha_ok)
                    work->hash = passwords::hash(password);
            },
            [&app, work, email, timezone, source]() -> Response {
                if (!work->captcha_ok)
                    throw ApiError::field("turnstile_token",
                                          "Verification failed. Please try again.");
                // Passing the captcha but ending with no hash is treated as an internal error, not
                // as a user mistake.
                if (work->hash.empty())
                    throw std::runtime_error("password hashing failed");
                auto id = app.storage().create_user(email, work->hash, timezone, source, false);
                if (!id)
                    throw ApiError::field("email", "An account with this email already exists.");
                User user = *app.storage().find_user(*id);
                send_verification(app, user);
                // Answers 201 with the session shape, after the verification mail has been handed
                // to the outbox.
                return Response::json(session_answer(app, user), 201);
            });
    });

    r.add("POST", "auth/login/", Access::Public, [&app](auto&, const Request& req) {
        json body = input::object_body(req);
        input::FieldErrors errors;
        std::string email =
            validation::normalize_email(input::optional_string(body, "email", 320).value_or(""));
        std::string password = input::optional_string(body, "password", 4096).value_or("");
        if (email.empty())
            errors.add("email", "Email is required");
        if (password.empty())
            errors.add("password", "Password is required");
        errors.raise_if_any();
        auto user = app.storage().find_user_by_email(email);
        // An account without a password hash gets no hash here, so it takes the dummy path below
        // exactly like an unknown email.
        std::optional<std::string> hash;
        if (user && user->password_hash)
            hash = user->password_hash;
        auto ok = std::make_shared<bool>(false);
        return app.deferred(
            req,
            [ok, hash, password] {
                if (hash)
                    *ok = passwords::verify(*hash, password);
                else
                    passwords::verify_dummy(password);
            },
            [&app, ok, email]() -> Response {
                // The user is looked up again after the slow step, so an account deleted meanwhile
                // also gets the invalid-credentials answer.
                auto user = app.storage().find_user_by_email(email);
                if (!*ok || !user)
                    throw ApiError::detail(400, kInvalidCredentials);
                return Response::json(session_answer(app, *user));
            });
    });

    // Both provider routes share provider_sign_in and differ only by name and configuration.
    r.add("POST", "auth/google/", Access::Public, [&app](auto&, const Request& req) {
        return provider_sign_in(app, req, "google", app.config().google);
    });
    r.add("POST", "auth/apple/", Access::Public, [&app](auto&, const Request& req) {
        return provider_sign_in(app, req, "apple", app.config().apple);
    });

    // Finds the stored token by digest; an unknown, revoked or expired one gets 401. A rotated
    // token used again within the grace period gets a new pair. Past that period, for example 45 s
    // after rotation with a grace of 30 s, the whole family is revoked.
    r.add("POST", "token/refresh/", Access::Public, [&app](auto&, const Request& req) {
        json body = input::object_body(req);
        std::string token = input::required_string(body, "refresh", 512);
        Storage& db = app.storage();
        Millis now = timeutil::now_ms();
        auto invalid = ApiError::detail(401, "Token is invalid or expired.");
        Storage::Transaction tx(db);
        auto stored = db.find_refresh_token(passwords::token_digest(token));
        if (!stored || stored->revoked_at || stored->expires_at <= now)
            throw invalid;
        if (stored->rotated_at &&
            now - *stored->rotated_at >= app.config().refresh_reuse_grace_seconds * 1000LL) {
            // An old token came back long after it was replaced: treat the chain as stolen.
            db.revoke_refresh_family(stored->family, now);
            // The revocation is committed first, so it is kept while the caller gets the same 401
            // as for any invalid token.
            tx.commit();
            throw invalid;
        }
        auto user = db.find_user(stored->user_id);
        if (!user)
            throw invalid;
        // The old token is marked rotated, not revoked, so it still works within the grace period.
        // The new pair stays in the same family.
        db.mark_refresh_rotated(stored->id, now);
        json tokens = app.issue_tokens(*user, stored->family);
        tx.commit();
        return Response::json(tokens);
    });

    r.add("GET", "auth/profile/", Access::SignedIn, [&app](const auto& ctx, const Request&) {
        return Response::json({{"user", records::user(require_user(app, ctx.user_id))}});
    });

    // Applies each recognized member to a copy of the user, and unknown members are skipped. All
    // errors are collected before a single update_profile write, and the answer re-reads the
    // stored user.
    r.add("PATCH", "auth/profile/", Access::SignedIn, [&app](const auto& ctx, const Request& req) {
        json body = input::object_body(req);
        User user = require_user(app, ctx.user_id);
        input::FieldErrors errors;
        for (auto it = body.begin(); it != body.end(); ++it) {
            const std::string& name = it.key();
            if (name == "timezone") {
                if (!it->is_string() || !timeutil::is_valid_time_zone(it->get<std::string>()))
                    errors.add("timezone", "Choose a valid time zone.");
                else
                    user.timezone = it->get<std::string>();
            } else if (name == "use_areas") {
                // get<bool> is reached only when profile_member_problem reported nothing for this
                // value.
                if (auto p = validation::profile_member_problem(name, *it))
                    errors.add(name, *p);
                else
                    user.use_areas = it->get<bool>();
            } else if (validation::is_pomodoro_setting(name)) {
                // A null value removes that setting from the map; any other valid value replaces
                // it.
                if (auto p = validation::profile_member_problem(name, *it))
                    errors.add(name, *p);
                else if (it->is_null())
                    user.settings.erase(name);
                else
                    user.settings[name] = *it;
            }
            // Read-only members (id, email, ...) may come back unchanged; they are ignored.
        }
        errors.raise_if_any();
        app.storage().update_profile(user.id, user.timezone, user.use_areas, user.settings);
        return Response::json({{"user", records::user(require_user(app, ctx.user_id))}});
    });

    // Revokes only the refresh token sent, and only within this user's tokens. Without one the
    // call just answers 204.
    r.add("POST", "auth/logout/", Access::SignedIn, [&app](const auto& ctx, const Request& req) {
        json body = input::object_body(req);
        if (auto token = input::optional_string(body, "refresh", 512))
            app.storage().revoke_refresh_token(ctx.user_id, passwords::token_digest(*token),
                                               timeutil::now_ms());
        return Response::no_content();
    });

    // Consuming the token and setting the flag share one transaction, so a link works only once.
    // The error repeats its text under both "message" and "detail".
    r.add("POST", "auth/verify-email/", Access::Public, [&app](auto&, const Request& req) {
        json body = input::object_body(req);
        std::string token = input::required_string(body, "token", 512);
        Storage::Transaction tx(app.storage());
        auto user_id = app.storage().consume_email_token("verify", passwords::token_digest(token),
                                                         timeutil::now_ms());
        if (!user_id)
            throw ApiError(400, {{"message", "This verification link is invalid or has expired."},
                                 {"detail", "This verification link is invalid or has expired."}});
        app.storage().set_email_verified(*user_id);
        tx.commit();
        return Response::json({{"message", "Email verified successfully."},
                               {"user", records::user(require_user(app, *user_id))}});
    });

    r.add("POST", "auth/resend-verification/", Access::Public, [&app](auto&, const Request& req) {
        json body = input::object_body(req);
        std::string email = validation::normalize_email(input::required_string(body, "email", 320));
        // The same answer whether or not the address has an account.
        if (auto user = app.storage().find_user_by_email(email); user && !user->is_email_verified) {
            auto last = app.storage().last_email_token_at(user->id, "verify");
            if (!last || timeutil::now_ms() - *last >= kResendIntervalMs)
                send_verification(app, *user);
        }
        return Response::json(
            {{"detail", "If this address has an unverified account, a new link is on its way."}});
    });

    r.add("POST", "auth/forgot-password/", Access::Public, [&app](auto&, const Request& req) {
        json body = input::object_body(req);
        std::string email =
            validation::normalize_email(input::optional_string(body, "email", 320).value_or(""));
        // A malformed address is reported as a field error, but a well-formed unknown one gets the
        // same answer as a known one.
        if (!validation::is_valid_email(email))
            throw ApiError::field("email", "Please enter a valid email");
        if (auto user = app.storage().find_user_by_email(email)) {
            auto last = app.storage().last_email_token_at(user->id, "reset");
            if (!last || timeutil::now_ms() - *last >= kResendIntervalMs)
                send_reset(app, *user);
        }
        return Response::json(
            {{"detail", "If an account exists with this email, a reset link is on its way."}});
    });

    // The token's presence and the new password are checked first. The token itself is consumed
    // only after hashing, inside the transaction that stores the new hash and ends every session;
    // unlike change-password, no new tokens are returned.
    r.add("POST", "auth/reset-password/", Access::Public, [&app](auto&, const Request& req) {
        json body = input::object_body(req);
        input::FieldErrors errors;
        std::string token = input::optional_string(body, "token", 512).value_or("");
        if (token.empty())
            errors.add("token", "The reset link is incomplete.");
        check_new_password(body, errors);
        errors.raise_if_any();
        std::string password = body["new_password"].get<std::string>();
        auto hash = std::make_shared<std::string>();
        return app.deferred(
            req, [hash, password] { *hash = passwords::hash(password); },
            [&app, hash, token]() -> Response {
                if (hash->empty())
                    throw std::runtime_error("password hashing failed");
                Storage& db = app.storage();
                Storage::Transaction tx(db);
                auto user_id = db.consume_email_token("reset", passwords::token_digest(token),
                                                      timeutil::now_ms());
                if (!user_id)
                    throw ApiError::field("token", "This reset link is invalid or has expired.");
                db.set_password(*user_id, *hash);
                // Following the e-mailed link proves the address.
                db.set_email_verified(*user_id);
                app.end_all_sessions(*user_id);
                tx.commit();
                return Response::json({{"detail", "Your password has been reset."}});
            });
    });

    // The current password is required only when the account has a hash, so an account without one
    // can set a password directly. The token version captured here must still match afterwards, or
    // the change is refused with 401.
    r.add("POST", "auth/change-password/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              json body = input::object_body(req);
              User user = require_user(app, ctx.user_id);
              input::FieldErrors errors;
              std::string current =
                  input::optional_string(body, "current_password", 4096).value_or("");
              if (user.password_hash && current.empty())
                  errors.add("current_password", "Current password is required");
              check_new_password(body, errors);
              errors.raise_if_any();
              std::string password = body["new_password"].get<std::string>();
              struct Work {
                  bool current_ok = false;
                  std::string hash;
              };
              auto work = std::make_shared<Work>();
              auto old_hash = user.password_hash;
              Id user_id = user.id;
              int64_t version = user.token_version;
              return app.deferred(
                  req,
                  [work, old_hash, current, password] {
                      // With no old hash the check passes without comparing anything.
                      work->current_ok = !old_hash || passwords::verify(*old_hash, current);
                      if (work->current_ok)
                          work->hash = passwords::hash(password);
                  },
                  [&app, work, user_id, version]() -> Response {
                      if (!work->current_ok)
                          throw ApiError::field("current_password",
                                                "Current password is incorrect.");
                      if (work->hash.empty())
                          throw std::runtime_error("password hashing failed");
                      Storage& db = app.storage();
                      Storage::Transaction tx(db);
                      auto user = db.find_user(user_id);
                      if (!user || user->token_version != version)
                          throw ApiError::detail(401,
                                                 "Your session has expired. Please sign in again.");
                      db.set_password(user_id, work->hash);
                      app.end_all_sessions(user_id);
                      // Re-read after end_all_sessions, so the new tokens come from the row as it
                      // now stands.
                      User fresh = *db.find_user(user_id);
                      json tokens = app.issue_tokens(fresh);
                      tx.commit();
                      return Response::json({{"detail", "Your password has been changed."},
                                             {"tokens", tokens},
                                             {"user", records::user(fresh)}});
                  });
          });

    // Shared by the two destructive routes: the body must hold the exact string "delete" under
    // "confirmation".
    auto confirmation = [](const json& body) {
        auto it = body.find("confirmation");
        if (it == body.end() || !it->is_string() || it->get<std::string>() != "delete")
            throw ApiError::field("confirmation", "Type \"delete\" to confirm.");
    };

    r.add("POST", "auth/clear-all-data/", Access::SignedIn,
          [&app, confirmation](const auto& ctx, const Request& req) {
              json body = input::object_body(req);
              confirmation(body);
              // After clearing, connected clients are told that nothing is running and the
              // pomodoro is inactive.
              app.storage().clear_user_data(ctx.user_id);
              app.push(ctx.user_id, {{"type", "current_state"}, {"entry", nullptr}});
              app.push(ctx.user_id,
                       {{"type", "pomodoro_state_changed"}, {"state", {{"active", false}}}});
              return Response::json({{"detail", "All data cleared successfully."}});
          });

    r.add("POST", "auth/delete-account/", Access::SignedIn,
          [&app, confirmation](const auto& ctx, const Request& req) {
              json body = input::object_body(req);
              confirmation(body);
              // Realtime connections are closed before the user row is deleted.
              app.realtime().close_user(ctx.user_id);
              app.storage().delete_user(ctx.user_id);
              return Response::no_content();
          });

    r.add("GET", "desktop-version/", Access::Public, [&app](auto&, const Request&) {
        json out = json::object();
        // Each of the three systems defaults to the server's own version and an empty download
        // URL. A configured entry overrides a member only when that member is a string.
        for (const char* os : {"linux", "macos", "windows"}) {
            json entry = {{"version", PLENTA_VERSION}, {"download_url", ""}};
            auto it = app.config().desktop_versions.find(os);
            if (it != app.config().desktop_versions.end() && it->is_object()) {
                if (it->contains("version") && (*it)["version"].is_string())
                    entry["version"] = (*it)["version"];
                if (it->contains("download_url") && (*it)["download_url"].is_string())
                    entry["download_url"] = (*it)["download_url"];
            }
            out[os] = entry;
        }
        return Response::json(out);
    });
}
