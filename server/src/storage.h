#pragma once

#include "timeutil.h"

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

using Id = int64_t;

struct User {
    Id id = 0;
    std::string email;
    std::optional<std::string> password_hash;
    bool is_email_verified = false;
    std::string timezone = "UTC";
    bool use_areas = true;
    nlohmann::json settings = nlohmann::json::object();
    int64_t token_version = 0;
    Millis created_at = 0;
};

struct SocialAccount {
    Id user_id = 0;
    std::string provider;
    std::string subject;
    std::string email;
    std::string name;
};

struct RefreshToken {
    Id id = 0;
    Id user_id = 0;
    std::string family;
    Millis expires_at = 0;
    std::optional<Millis> rotated_at;
    std::optional<Millis> revoked_at;
};

struct Area {
    Id id = 0;
    std::string name;
    std::optional<std::string> color;
    int64_t position = 0;
    Millis created_at = 0;
    Millis updated_at = 0;
};

struct Assignment {
    Id area_id = 0;
    std::string area_name;
    int percentage = 0;
};

struct Activity {
    Id id = 0;
    std::string name;
    std::optional<std::string> icon;
    std::optional<std::string> icon_color;
    std::optional<Id> parent_id;
    int64_t position = 0;
    bool trackable = true;
    nlohmann::json goal; // null or the goal object
    std::vector<Assignment> assignments;
    Millis created_at = 0;
    Millis updated_at = 0;
    bool deleted = false;
};

struct Entry {
    Id id = 0;
    Id activity_id = 0;
    std::string activity_name;
    std::optional<std::string> activity_icon;
    std::optional<std::string> activity_icon_color;
    Millis start_time = 0;
    std::optional<Millis> end_time;
    Millis created_at = 0;
    Millis updated_at = 0;
    bool running() const { return !end_time.has_value(); }
};

struct Tile {
    Id activity_id = 0;
    int col = 0;
    int row = 0;
};

// A write broke a uniqueness rule of the database (duplicate e-mail, second running entry).
class ConstraintError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Statement;

// The one place that talks to SQLite. Every statement is prepared once with bound
// parameters, and every method that touches a user's rows takes that user's id.
class Storage {
  public:
    explicit Storage(const std::string& path);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    int schema_version();
    void checkpoint();

    // Group commit: between begin_batch() and commit_batch() every Transaction is a savepoint
    // inside one outer transaction, so many requests share one sync to disk. A Transaction
    // that fails rolls back only its own savepoint.
    void begin_batch();
    void commit_batch();
    void rollback_batch();
    bool in_batch() const { return m_batch; }

    // Nested use joins the outer transaction.
    class Transaction {
      public:
        explicit Transaction(Storage& s);
        ~Transaction();
        void commit();

      private:
        Storage& m_storage;
        bool m_owner = false;
        bool m_savepoint = false;
        bool m_done = false;
    };

    // Users and sessions
    std::optional<Id> create_user(const std::string& email,
                                  const std::optional<std::string>& password_hash,
                                  const std::string& timezone, const std::string& source,
                                  bool verified);
    std::optional<User> find_user(Id user_id);
    std::optional<User> find_user_by_email(const std::string& email);
    void update_profile(Id user_id, const std::string& timezone, bool use_areas,
                        const nlohmann::json& settings);
    // Also invalidates every access token issued before.
    void set_password(Id user_id, const std::string& password_hash);
    void set_email_verified(Id user_id);
    void bump_token_version(Id user_id);
    void delete_user(Id user_id);
    void clear_user_data(Id user_id);

    std::optional<std::string> pomodoro_state(Id user_id);
    void set_pomodoro_state(Id user_id, const std::string& state_json);

    std::optional<SocialAccount> find_social(const std::string& provider,
                                             const std::string& subject);
    void add_social(const SocialAccount& account);

    void add_refresh_token(Id user_id, const std::string& digest, const std::string& family,
                           Millis expires_at);
    std::optional<RefreshToken> find_refresh_token(const std::string& digest);
    void mark_refresh_rotated(Id token_id, Millis at);
    void revoke_refresh_family(const std::string& family, Millis at);
    void revoke_refresh_token(Id user_id, const std::string& digest, Millis at);
    void revoke_all_refresh_tokens(Id user_id, Millis at);

    void add_email_token(Id user_id, const std::string& purpose, const std::string& digest,
                         Millis expires_at);
    // Marks the token used and gives its user, when it exists, is unused and unexpired.
    std::optional<Id> consume_email_token(const std::string& purpose, const std::string& digest,
                                          Millis now);
    std::optional<Millis> last_email_token_at(Id user_id, const std::string& purpose);

    // Areas
    std::vector<Area> list_areas(Id user_id);
    std::optional<Area> find_area(Id user_id, Id area_id);
    Id insert_area(Id user_id, const std::string& name, const std::optional<std::string>& color);
    void update_area(Id user_id, const Area& area);
    bool area_in_use(Id user_id, Id area_id);
    void delete_area(Id user_id, Id area_id);
    void set_area_position(Id user_id, Id area_id, int64_t position);

    // Activities (removed ones are left out unless asked for)
    std::vector<Activity> list_activities(Id user_id, bool include_removed = false);
    std::optional<Activity> find_activity(Id user_id, Id activity_id, bool include_removed = false);
    Id insert_activity(Id user_id, const Activity& a);
    void update_activity(Id user_id, const Activity& a);
    void set_assignments(Id user_id, Id activity_id, const std::vector<Assignment>& list);
    void set_activity_position(Id user_id, Id activity_id, std::optional<Id> parent_id,
                               int64_t position);
    void remove_activity_keep_history(Id user_id, Id activity_id);
    void delete_activity_and_history(Id user_id, Id activity_id);
    int64_t next_activity_position(Id user_id, std::optional<Id> parent_id);
    int64_t next_area_position(Id user_id);

    // Time entries
    std::optional<Entry> running_entry(Id user_id);
    std::optional<Entry> find_entry(Id user_id, Id entry_id);
    // Throws ConstraintError when the entry would be a second running one.
    Id insert_entry(Id user_id, Id activity_id, Millis start, std::optional<Millis> end);
    void set_entry_times(Id user_id, Id entry_id, Millis start, std::optional<Millis> end);
    void delete_entry(Id user_id, Id entry_id);
    void set_entry_activity(Id user_id, Id entry_id, Id activity_id);
    // Entries that overlap [from, to), the running one counting as open-ended, by start.
    std::vector<Entry> entries_overlapping(Id user_id, Millis from, Millis to);
    struct EntryStats {
        int64_t count = 0;
        int64_t seconds = 0;
    };
    EntryStats entry_stats_for_activities(Id user_id, const std::vector<Id>& activity_ids,
                                          Millis now);
    // Seconds of finished entries per activity inside [from, to).
    std::map<Id, int64_t> finished_seconds_by_activity(Id user_id, Millis from, Millis to);
    struct Span {
        Id activity_id;
        Millis start;
        Millis end; // `now` for the running entry
    };
    // Entries overlapping [from, to), by start.
    std::vector<Span> spans_overlapping(Id user_id, Millis from, Millis to, Millis now);
    // Milliseconds per activity inside [from, to), the running entry counting up to `now`.
    std::map<Id, int64_t> tracked_ms_by_activity(Id user_id, Millis from, Millis to, Millis now);
    // Entries that started at or after `since`, newest first, at most `limit`.
    std::vector<Entry> entries_started_since(Id user_id, Millis since, int limit);

    // Tiles
    std::vector<Tile> list_tiles(Id user_id);
    void replace_tiles(Id user_id, const std::vector<Tile>& tiles);

    // Offline uploads
    bool upload_applied(Id user_id, const std::string& client_id);
    void mark_upload_applied(Id user_id, const std::string& client_id, Millis at);

  private:
    friend class Transaction;
    Statement& prepare(const char* sql);
    void exec(const char* sql);
    void migrate();
    Entry read_entry(Statement& st);
    Activity read_activity(Statement& st);
    std::vector<Assignment> assignments_of(Id user_id, Id activity_id);

    sqlite3* m_db = nullptr;
    std::map<const char*, std::unique_ptr<Statement>> m_statements;
    int m_transaction_depth = 0;
    bool m_batch = false;
};
