/*
 * Stores users, tokens, areas, activities, time entries, tiles and offline-upload marks in one
 * SQLite connection. Each query is prepared once into a cached Statement. The QUERY macro wraps it
 * in a Use guard, which resets the statement when the guard's scope ends, so scopes and braces
 * decide when a read is closed. Transaction objects nest through a depth counter: only the
 * outermost one begins and ends SQL. Inside an open batch it uses a savepoint instead, and the
 * batch itself is ended by commit_batch, rollback_batch, checkpoint or the destructor. The period
 * queries share one index-bounding condition that relies on a user's entries never overlapping.
 */
#include "storage.h"

#include "schema.h"

#include <cstring>
#include <sqlite3.h>

namespace {

// Carries SQLite's current error message for the connection, read at the moment the error is
// constructed.
class SqlError : public std::runtime_error {
  public:
    SqlError(sqlite3* db, const char* what)
        : std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db)) {}
};

} // namespace

// Owns one prepared statement for its lifetime. Binding indices are 1-based and column indices
// 0-based, as in the SQLite API.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        // The persistent flag suits statements that stay cached for the life of the connection.
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) !=
            SQLITE_OK)
            throw SqlError(db, "prepare");
    }
    // sqlite3_finalize accepts a null handle, so this is harmless if preparation failed.
    ~Statement() { sqlite3_finalize(m_stmt); }
    // Not copyable, because two copies would finalize the same handle.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // clear_bindings sets every parameter back to NULL, so a value bound in an earlier use can
    // never reach the next one.
    void reset() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Statement& bind(int i, int64_t v) {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Statement& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries such as the string built in
        // the const char* overload may die right after the call.
        sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int i, const char* v) { return bind(i, std::string(v)); }
    // An empty optional binds SQL NULL.
    Statement& bind(int i, const std::optional<std::string>& v) {
        if (v)
            return bind(i, *v);
        sqlite3_bind_null(m_stmt, i);
        return *this;
    }
    Statement& bind(int i, const std::optional<int64_t>& v) {
        if (v)
            return bind(i, *v);
        sqlite3_bind_null(m_stmt, i);
        return *this;
    }
    // True while a row is available.
    bool step() {
        int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // The message and extended code are read before the reset, because the reset can change
        // the connection's error state.
        std::string message = sqlite3_errmsg(m_db);
        int ext = sqlite3_extended_errcode(m_db);
        sqlite3_reset(m_stmt);
        // Unique and primary-key violations become ConstraintError so callers such as create_user
        // can treat them as an expected outcome; every other failure is a runtime_error.
        if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY)
            throw ConstraintError(message);
        throw std::runtime_error("step: " + message);
    }
    // Steps to completion and discards any rows; used for statements that return none.
    void run() {
        while (step()) {
        }
    }
    bool is_null(int c) { return sqlite3_column_type(m_stmt, c) == SQLITE_NULL; }
    int64_t i64(int c) { return sqlite3_column_int64(m_stmt, c); }
    // The length comes from sqlite3_column_bytes, so embedded NUL bytes survive. A NULL column
    // reads as an empty string; opt_text is the variant that tells NULL apart.
    std::string text(int c) {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, c)))
                 : std::string();
    }
    std::optional<std::string> opt_text(int c) {
        if (is_null(c))
            return std::nullopt;
        return text(c);
    }
    std::optional<int64_t> opt_i64(int c) {
        if (is_null(c))
            return std::nullopt;
        return i64(c);
    }

  private:
    // The connection, kept only to read error messages and codes.
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

namespace {

// Resets the statement when the caller is done with it, even on an exception, so no read
// stays open.
class Use {
  public:
    // The guard references the cached Statement and does not own it; the Statement stays in the
    // cache after the guard is gone.
    explicit Use(Statement& s) : m_s(s) {}
    ~Use() { m_s.reset(); }
    Statement* operator->() { return &m_s; }
    Statement& operator*() { return m_s; }

  private:
    Statement& m_s;
};

} // namespace

// Declares a Use guard named `name` over the cached statement for `sql`; the statement is reset
// when that name goes out of scope.
#define QUERY(name, sql) Use name(prepare(sql))

// With NOMUTEX SQLite does no locking of its own on this connection, so a Storage must not be used
// from two threads at once.
Storage::Storage(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even on failure, and it must still be closed; a null
        // handle means the allocation itself failed.
        std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open database " + path + ": " + message);
    }
    // Extended result codes are what let Statement::step tell unique and primary-key violations
    // apart from other constraint failures.
    sqlite3_extended_result_codes(m_db, 1);
    // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 5000);
    exec("PRAGMA journal_mode = WAL");
    // FULL: a commit is on disk before its answer goes out, power loss included.
    exec("PRAGMA synchronous = FULL");
    // Foreign-key enforcement is per connection in SQLite and off by default, so it is switched on
    // for every open.
    exec("PRAGMA foreign_keys = ON");
    exec("PRAGMA trusted_schema = OFF");
    migrate();
}

// A pending batch is committed rather than lost on shutdown.
Storage::~Storage() {
    if (m_batch)
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    // All statements are finalized before sqlite3_close, which refuses to close a connection that
    // still has unfinalized statements.
    m_statements.clear();
    if (m_db) {
        // The truncating checkpoint copies the write-ahead log into the main database file and
        // empties the log.
        sqlite3_exec(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
}

// Runs one or more statements without parameters; SQLite's error text is freed before the
// exception is thrown.
void Storage::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string message = err ? err : "unknown error";
        sqlite3_free(err);
        throw std::runtime_error(std::string("sql: ") + message);
    }
}

// Prepares a statement on first use of the given SQL and returns the cached one afterwards; the
// same Statement is shared by every later QUERY with that SQL.
Statement& Storage::prepare(const char* sql) {
    auto it = m_statements.find(sql);
    if (it == m_statements.end())
        it = m_statements.emplace(sql, std::make_unique<Statement>(m_db, sql)).first;
    return *it->second;
}

// user_version holds the number of migration steps already applied; it is 0 in a new database.
int Storage::schema_version() {
    QUERY(q, "PRAGMA user_version");
    q->step();
    return static_cast<int>(q->i64(0));
}

// The batch is committed first, because uncommitted changes cannot be moved into the main file.
void Storage::checkpoint() {
    commit_batch();
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

void Storage::migrate() {
    const auto& steps = schema::migrations();
    int version = schema_version();
    // A version above the number of known steps means the file was written by a newer schema, and
    // opening stops rather than touching it.
    if (version > static_cast<int>(steps.size()))
        throw std::runtime_error("the database was written by a newer plenta-server (schema " +
                                 std::to_string(version) + ")");
    // Version v means steps[0..v-1] are applied. Example: version 2 with 5 steps runs steps 2, 3
    // and 4, setting user_version to 3, 4 and 5, each step in its own transaction.
    for (int v = version; v < static_cast<int>(steps.size()); ++v) {
        // The step and its version bump commit together, so a failed step leaves the version at
        // the last completed step.
        exec("BEGIN IMMEDIATE");
        try {
            exec(steps[static_cast<size_t>(v)].c_str());
            exec(("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
            exec("COMMIT");
        } catch (...) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
}

// Only the outermost Transaction (depth 0 to 1) owns SQL. Inside a batch it opens the savepoint
// "request"; otherwise it starts an immediate transaction, which takes the write lock at once.
Storage::Transaction::Transaction(Storage& s) : m_storage(s) {
    if (m_storage.m_transaction_depth++ == 0) {
        m_savepoint = m_storage.m_batch;
        m_storage.exec(m_savepoint ? "SAVEPOINT request" : "BEGIN IMMEDIATE");
        m_owner = true;
    }
}

// The depth drops in every case. An owner that was not committed undoes its work: in a batch it
// rolls back to the savepoint and releases it, so the batch stays open without this request's
// changes.
Storage::Transaction::~Transaction() {
    --m_storage.m_transaction_depth;
    if (!m_owner || m_done)
        return;
    if (m_savepoint) {
        sqlite3_exec(m_storage.m_db, "ROLLBACK TO request", nullptr, nullptr, nullptr);
        sqlite3_exec(m_storage.m_db, "RELEASE request", nullptr, nullptr, nullptr);
    } else {
        sqlite3_exec(m_storage.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// A nested Transaction only records that it is done; its work becomes permanent only when the
// outermost owner commits. Example: delete_user's outer transaction also decides for the one
// opened inside clear_user_data.
void Storage::Transaction::commit() {
    if (m_owner && !m_done)
        m_storage.exec(m_savepoint ? "RELEASE request" : "COMMIT");
    m_done = true;
}

// Opens one long write transaction that stays open across requests; calling it while a batch is
// already open does nothing.
void Storage::begin_batch() {
    if (m_batch)
        return;
    exec("BEGIN IMMEDIATE");
    m_batch = true;
}

void Storage::commit_batch() {
    if (!m_batch)
        return;
    // The flag is cleared before COMMIT, so a failed commit, after its rollback, never leaves a
    // batch marked open.
    m_batch = false;
    try {
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Discards every change made since begin_batch; without an open batch it does nothing.
void Storage::rollback_batch() {
    if (!m_batch)
        return;
    m_batch = false;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// ---- users ----

namespace {
// The column order here is the order read_user reads by index.
const char* kUserColumns = "id, email, password_hash, is_email_verified, timezone, use_areas, "
                           "settings, token_version, created_at";
}

static User read_user(Statement& st) {
    User u;
    u.id = st.i64(0);
    u.email = st.text(1);
    u.password_hash = st.opt_text(2);
    u.is_email_verified = st.i64(3) != 0;
    u.timezone = st.text(4);
    u.use_areas = st.i64(5) != 0;
    // Parsing does not throw: unreadable text gives a discarded value, and that or any non-object
    // is replaced by an empty object.
    u.settings = nlohmann::json::parse(st.text(6), nullptr, false);
    if (!u.settings.is_object())
        u.settings = nlohmann::json::object();
    u.token_version = st.i64(7);
    u.created_at = st.i64(8);
    return u;
}

// Returns the new row id, or std::nullopt when the insert hits a unique or primary-key constraint.
std::optional<Id> Storage::create_user(const std::string& email,
                                       const std::optional<std::string>& password_hash,
                                       const std::string& timezone, const std::string& source,
                                       bool verified) {
    QUERY(q, "INSERT INTO users (email, password_hash, timezone, registration_source, "
             "is_email_verified, created_at) VALUES (?, ?, ?, ?, ?, ?)");
    q->bind(1, email).bind(2, password_hash).bind(3, timezone).bind(4, source);
    q->bind(5, int64_t(verified ? 1 : 0)).bind(6, timeutil::now_ms());
    try {
        q->run();
    } catch (const ConstraintError&) {
        return std::nullopt;
    }
    return sqlite3_last_insert_rowid(m_db);
}

std::optional<User> Storage::find_user(Id user_id) {
    // Built once per process; the static string keeps the composed SQL, and its c_str(), alive for
    // the statement cache.
    static const std::string sql =
        std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?";
    QUERY(q, sql.c_str());
    q->bind(1, user_id);
    if (!q->step())
        return std::nullopt;
    return read_user(*q);
}

std::optional<User> Storage::find_user_by_email(const std::string& email) {
    static const std::string sql =
        std::string("SELECT ") + kUserColumns + " FROM users WHERE email = ?";
    QUERY(q, sql.c_str());
    q->bind(1, email);
    if (!q->step())
        return std::nullopt;
    return read_user(*q);
}

void Storage::update_profile(Id user_id, const std::string& timezone, bool use_areas,
                             const nlohmann::json& settings) {
    QUERY(q, "UPDATE users SET timezone = ?, use_areas = ?, settings = ? WHERE id = ?");
    q->bind(1, timezone).bind(2, int64_t(use_areas ? 1 : 0)).bind(3, settings.dump());
    q->bind(4, user_id).run();
}

// Setting a password also increments token_version, in the same update.
void Storage::set_password(Id user_id, const std::string& password_hash) {
    QUERY(q, "UPDATE users SET password_hash = ?, token_version = token_version + 1 "
             "WHERE id = ?");
    q->bind(1, password_hash).bind(2, user_id).run();
}

void Storage::set_email_verified(Id user_id) {
    QUERY(q, "UPDATE users SET is_email_verified = 1 WHERE id = ?");
    q->bind(1, user_id).run();
}

void Storage::bump_token_version(Id user_id) {
    QUERY(q, "UPDATE users SET token_version = token_version + 1 WHERE id = ?");
    q->bind(1, user_id).run();
}

// The user's data and the user row are removed in one transaction, so a failure keeps both.
void Storage::delete_user(Id user_id) {
    Transaction tx(*this);
    clear_user_data(user_id);
    QUERY(q, "DELETE FROM users WHERE id = ?");
    q->bind(1, user_id).run();
    tx.commit();
}

// Deletes everything that belongs to the user but keeps the user row.
void Storage::clear_user_data(Id user_id) {
    Transaction tx(*this);
    // Order matters: tiles, entries and area links go before activities; parents are cleared
    // before the activities are deleted, so no activity still references a parent; areas go after
    // the links to them.
    const char* steps[] = {
        "DELETE FROM tiles WHERE user_id = ?",
        "DELETE FROM time_entries WHERE user_id = ?",
        "DELETE FROM activity_areas WHERE activity_id IN "
        "(SELECT id FROM activities WHERE user_id = ?)",
        "UPDATE activities SET parent_id = NULL WHERE user_id = ?",
        "DELETE FROM activities WHERE user_id = ?",
        "DELETE FROM areas WHERE user_id = ?",
        "UPDATE users SET pomodoro_state = NULL WHERE id = ?",
    };
    // Each iteration's guard resets its statement before the next step runs.
    for (const char* sql : steps) {
        QUERY(q, sql);
        q->bind(1, user_id).run();
    }
    tx.commit();
}

// std::nullopt both when the user does not exist and when the stored state is NULL.
std::optional<std::string> Storage::pomodoro_state(Id user_id) {
    QUERY(q, "SELECT pomodoro_state FROM users WHERE id = ?");
    q->bind(1, user_id);
    if (!q->step())
        return std::nullopt;
    return q->opt_text(0);
}

void Storage::set_pomodoro_state(Id user_id, const std::string& state_json) {
    QUERY(q, "UPDATE users SET pomodoro_state = ? WHERE id = ?");
    q->bind(1, state_json).bind(2, user_id).run();
}

std::optional<SocialAccount> Storage::find_social(const std::string& provider,
                                                  const std::string& subject) {
    QUERY(q, "SELECT user_id, provider, subject, email, name FROM social_accounts "
             "WHERE provider = ? AND subject = ?");
    q->bind(1, provider).bind(2, subject);
    if (!q->step())
        return std::nullopt;
    // Fields follow the column order of the SELECT.
    return SocialAccount{q->i64(0), q->text(1), q->text(2), q->text(3), q->text(4)};
}

void Storage::add_social(const SocialAccount& a) {
    QUERY(q, "INSERT INTO social_accounts (user_id, provider, subject, email, name, created_at) "
             "VALUES (?, ?, ?, ?, ?, ?)");
    q->bind(1, a.user_id).bind(2, a.provider).bind(3, a.subject).bind(4, a.email);
    q->bind(5, a.name).bind(6, timeutil::now_ms()).run();
}

void Storage::add_refresh_token(Id user_id, const std::string& digest, const std::string& family,
                                Millis expires_at) {
    QUERY(q, "INSERT INTO refresh_tokens (user_id, token_digest, family, created_at, expires_at) "
             "VALUES (?, ?, ?, ?, ?)");
    q->bind(1, user_id).bind(2, digest).bind(3, family).bind(4, timeutil::now_ms());
    q->bind(5, expires_at).run();
}

std::optional<RefreshToken> Storage::find_refresh_token(const std::string& digest) {
    QUERY(q, "SELECT id, user_id, family, expires_at, rotated_at, revoked_at FROM refresh_tokens "
             "WHERE token_digest = ?");
    q->bind(1, digest);
    if (!q->step())
        return std::nullopt;
    // Rotation and revocation times are NULL until set, hence the optional reads.
    return RefreshToken{q->i64(0), q->i64(1), q->text(2), q->i64(3), q->opt_i64(4), q->opt_i64(5)};
}

// Only the first rotation is recorded; a later call leaves the earlier time in place.
void Storage::mark_refresh_rotated(Id token_id, Millis at) {
    QUERY(q, "UPDATE refresh_tokens SET rotated_at = ? WHERE id = ? AND rotated_at IS NULL");
    q->bind(1, at).bind(2, token_id).run();
}

// Tokens already revoked keep their first revocation time.
void Storage::revoke_refresh_family(const std::string& family, Millis at) {
    QUERY(q, "UPDATE refresh_tokens SET revoked_at = ? WHERE family = ? AND revoked_at IS NULL");
    q->bind(1, at).bind(2, family).run();
}

// The family is looked up only among this user's tokens, so a digest belonging to another user, or
// an unknown digest, yields no family and revokes nothing.
void Storage::revoke_refresh_token(Id user_id, const std::string& digest, Millis at) {
    // Logging out ends the whole chain of rotations that this token belongs to.
    QUERY(q, "UPDATE refresh_tokens SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL "
             "AND family = (SELECT family FROM refresh_tokens WHERE token_digest = ? "
             "AND user_id = ?)");
    q->bind(1, at).bind(2, user_id).bind(3, digest).bind(4, user_id).run();
}

void Storage::revoke_all_refresh_tokens(Id user_id, Millis at) {
    QUERY(q, "UPDATE refresh_tokens SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL");
    q->bind(1, at).bind(2, user_id).run();
}

void Storage::add_email_token(Id user_id, const std::string& purpose, const std::string& digest,
                              Millis expires_at) {
    QUERY(q, "INSERT INTO email_tokens (user_id, purpose, token_digest, created_at, expires_at) "
             "VALUES (?, ?, ?, ?, ?)");
    q->bind(1, user_id).bind(2, purpose).bind(3, digest).bind(4, timeutil::now_ms());
    q->bind(5, expires_at).run();
}

// A token counts only if it matches purpose and digest, is unused and expires strictly after
// `now`. The user id is returned after the token is marked used.
std::optional<Id> Storage::consume_email_token(const std::string& purpose,
                                               const std::string& digest, Millis now) {
    Id user_id = 0;
    {
        // The braces end this read before the UPDATE below runs.
        QUERY(q, "SELECT user_id FROM email_tokens WHERE purpose = ? AND token_digest = ? "
                 "AND used_at IS NULL AND expires_at > ?");
        q->bind(1, purpose).bind(2, digest).bind(3, now);
        if (!q->step())
            return std::nullopt;
        user_id = q->i64(0);
    }
    QUERY(q, "UPDATE email_tokens SET used_at = ? WHERE token_digest = ?");
    q->bind(1, now).bind(2, digest).run();
    return user_id;
}

// MAX always returns one row; it is NULL when the user has no token of that purpose, which becomes
// std::nullopt.
std::optional<Millis> Storage::last_email_token_at(Id user_id, const std::string& purpose) {
    QUERY(q, "SELECT MAX(created_at) FROM email_tokens WHERE user_id = ? AND purpose = ?");
    q->bind(1, user_id).bind(2, purpose);
    if (!q->step())
        return std::nullopt;
    return q->opt_i64(0);
}

// ---- areas ----

static Area read_area(Statement& st) {
    // Reads the columns in the order used by list_areas and find_area.
    return Area{st.i64(0), st.text(1), st.opt_text(2), st.i64(3), st.i64(4), st.i64(5)};
}

// Ordered by position, with id breaking ties.
std::vector<Area> Storage::list_areas(Id user_id) {
    QUERY(q, "SELECT id, name, color, position, created_at, updated_at FROM areas "
             "WHERE user_id = ? ORDER BY position, id");
    q->bind(1, user_id);
    std::vector<Area> out;
    while (q->step())
        out.push_back(read_area(*q));
    return out;
}

std::optional<Area> Storage::find_area(Id user_id, Id area_id) {
    QUERY(q, "SELECT id, name, color, position, created_at, updated_at FROM areas "
             "WHERE user_id = ? AND id = ?");
    q->bind(1, user_id).bind(2, area_id);
    if (!q->step())
        return std::nullopt;
    return read_area(*q);
}

// New areas go 1024 after the current highest position, so the first one gets 1024; positions
// spaced this way leave room to place an area between two neighbours without renumbering.
int64_t Storage::next_area_position(Id user_id) {
    QUERY(q, "SELECT COALESCE(MAX(position), 0) FROM areas WHERE user_id = ?");
    q->bind(1, user_id);
    q->step();
    return q->i64(0) + 1024;
}

Id Storage::insert_area(Id user_id, const std::string& name,
                        const std::optional<std::string>& color) {
    int64_t position = next_area_position(user_id);
    Millis now = timeutil::now_ms();
    QUERY(q, "INSERT INTO areas (user_id, name, color, position, created_at, updated_at) "
             "VALUES (?, ?, ?, ?, ?, ?)");
    q->bind(1, user_id).bind(2, name).bind(3, color).bind(4, position).bind(5, now).bind(6, now);
    q->run();
    return sqlite3_last_insert_rowid(m_db);
}

void Storage::update_area(Id user_id, const Area& area) {
    QUERY(q, "UPDATE areas SET name = ?, color = ?, updated_at = ? WHERE user_id = ? AND id = ?");
    q->bind(1, area.name).bind(2, area.color).bind(3, timeutil::now_ms()).bind(4, user_id);
    q->bind(5, area.id).run();
}

// Only links from activities that are not removed count; areas linked solely to removed activities
// are not in use.
bool Storage::area_in_use(Id user_id, Id area_id) {
    QUERY(q, "SELECT 1 FROM activity_areas aa JOIN activities a ON a.id = aa.activity_id "
             "WHERE a.user_id = ? AND aa.area_id = ? AND a.deleted_at IS NULL LIMIT 1");
    q->bind(1, user_id).bind(2, area_id);
    return q->step();
}

void Storage::delete_area(Id user_id, Id area_id) {
    QUERY(q, "DELETE FROM areas WHERE user_id = ? AND id = ?");
    q->bind(1, user_id).bind(2, area_id).run();
}

void Storage::set_area_position(Id user_id, Id area_id, int64_t position) {
    QUERY(q, "UPDATE areas SET position = ? WHERE user_id = ? AND id = ?");
    q->bind(1, position).bind(2, user_id).bind(3, area_id).run();
}

// ---- activities ----

#define ACTIVITY_COLUMNS                                                                           \
    "id, name, icon, icon_color, parent_id, position, trackable, goal, created_at, updated_at, "   \
    "deleted_at"

// Reads columns in ACTIVITY_COLUMNS order; a non-NULL deleted_at marks the activity as removed.
Activity Storage::read_activity(Statement& st) {
    Activity a;
    a.id = st.i64(0);
    a.name = st.text(1);
    a.icon = st.opt_text(2);
    a.icon_color = st.opt_text(3);
    a.parent_id = st.opt_i64(4);
    a.position = st.i64(5);
    a.trackable = st.i64(6) != 0;
    auto goal = st.opt_text(7);
    // A NULL goal column becomes JSON null, and goal text that fails to parse also becomes null
    // instead of throwing.
    a.goal = goal ? nlohmann::json::parse(*goal, nullptr, false) : nlohmann::json();
    if (a.goal.is_discarded())
        a.goal = nullptr;
    a.created_at = st.i64(8);
    a.updated_at = st.i64(9);
    a.deleted = !st.is_null(10);
    return a;
}

// Assignments of one activity in area order, restricted to activities of this user.
std::vector<Assignment> Storage::assignments_of(Id user_id, Id activity_id) {
    QUERY(q, "SELECT aa.area_id, ar.name, aa.percentage FROM activity_areas aa "
             "JOIN activities a ON a.id = aa.activity_id JOIN areas ar ON ar.id = aa.area_id "
             "WHERE a.user_id = ? AND aa.activity_id = ? ORDER BY ar.position, ar.id");
    q->bind(1, user_id).bind(2, activity_id);
    std::vector<Assignment> out;
    while (q->step())
        out.push_back({q->i64(0), q->text(1), static_cast<int>(q->i64(2))});
    return out;
}

// Two reads: the activities first, then every assignment of the user. The index map attaches each
// assignment to its activity in one pass; assignment rows for activities not listed are skipped.
std::vector<Activity> Storage::list_activities(Id user_id, bool include_removed) {
    std::vector<Activity> out;
    std::map<Id, size_t> index;
    {
        QUERY(q, "SELECT " ACTIVITY_COLUMNS " FROM activities WHERE user_id = ? "
                 "AND (deleted_at IS NULL OR ?) ORDER BY position, id");
        // The flag is bound as 0 or 1, so `deleted_at IS NULL OR ?` keeps removed activities only
        // when include_removed is true.
        q->bind(1, user_id).bind(2, int64_t(include_removed ? 1 : 0));
        while (q->step()) {
            index[q->i64(0)] = out.size();
            out.push_back(read_activity(*q));
        }
    }
    QUERY(q, "SELECT aa.activity_id, aa.area_id, ar.name, aa.percentage FROM activity_areas aa "
             "JOIN activities a ON a.id = aa.activity_id JOIN areas ar ON ar.id = aa.area_id "
             "WHERE a.user_id = ? AND (a.deleted_at IS NULL OR ?) ORDER BY ar.position, ar.id");
    q->bind(1, user_id).bind(2, int64_t(include_removed ? 1 : 0));
    while (q->step()) {
        auto it = index.find(q->i64(0));
        if (it != index.end())
            out[it->second].assignments.push_back(
                {q->i64(1), q->text(2), static_cast<int>(q->i64(3))});
    }
    return out;
}

// A removed activity is found only when include_removed is set; assignments are read after the
// activity read has been reset.
std::optional<Activity> Storage::find_activity(Id user_id, Id activity_id, bool include_removed) {
    std::optional<Activity> a;
    {
        QUERY(q, "SELECT " ACTIVITY_COLUMNS " FROM activities WHERE user_id = ? AND id = ?");
        q->bind(1, user_id).bind(2, activity_id);
        if (!q->step())
            return std::nullopt;
        a = read_activity(*q);
    }
    if (a->deleted && !include_removed)
        return std::nullopt;
    a->assignments = assignments_of(user_id, activity_id);
    return a;
}

int64_t Storage::next_activity_position(Id user_id, std::optional<Id> parent_id) {
    // `parent_id IS ?` also matches when both are NULL, which `=` never does, so top-level
    // activities get a position among their top-level siblings.
    QUERY(q, "SELECT COALESCE(MAX(position), 0) FROM activities WHERE user_id = ? "
             "AND parent_id IS ? AND deleted_at IS NULL");
    q->bind(1, user_id).bind(2, parent_id);
    q->step();
    return q->i64(0) + 1024;
}

// The position is taken from the Activity as given. A null goal is stored as SQL NULL, any other
// goal as its JSON text.
Id Storage::insert_activity(Id user_id, const Activity& a) {
    Millis now = timeutil::now_ms();
    QUERY(q, "INSERT INTO activities (user_id, name, icon, icon_color, parent_id, position, "
             "trackable, goal, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    q->bind(1, user_id).bind(2, a.name).bind(3, a.icon).bind(4, a.icon_color);
    q->bind(5, a.parent_id).bind(6, a.position).bind(7, int64_t(a.trackable ? 1 : 0));
    q->bind(8, a.goal.is_null() ? std::optional<std::string>() : a.goal.dump());
    q->bind(9, now).bind(10, now).run();
    return sqlite3_last_insert_rowid(m_db);
}

void Storage::update_activity(Id user_id, const Activity& a) {
    QUERY(q, "UPDATE activities SET name = ?, icon = ?, icon_color = ?, parent_id = ?, "
             "trackable = ?, goal = ?, updated_at = ? WHERE user_id = ? AND id = ?");
    q->bind(1, a.name).bind(2, a.icon).bind(3, a.icon_color).bind(4, a.parent_id);
    q->bind(5, int64_t(a.trackable ? 1 : 0));
    q->bind(6, a.goal.is_null() ? std::optional<std::string>() : a.goal.dump());
    q->bind(7, timeutil::now_ms()).bind(8, user_id).bind(9, a.id).run();
}

// Replaces all assignments of the activity in one transaction, so a failure keeps the old ones.
void Storage::set_assignments(Id user_id, Id activity_id, const std::vector<Assignment>& list) {
    Transaction tx(*this);
    {
        // The subquery limits the delete to an activity of this user; for any other id it removes
        // nothing.
        QUERY(q, "DELETE FROM activity_areas WHERE activity_id = "
                 "(SELECT id FROM activities WHERE user_id = ? AND id = ?)");
        q->bind(1, user_id).bind(2, activity_id).run();
    }
    for (const auto& item : list) {
        // The SELECT only yields a row when both the activity and the area are this user's.
        QUERY(q, "INSERT INTO activity_areas (activity_id, area_id, percentage) "
                 "SELECT a.id, ar.id, ? FROM activities a, areas ar WHERE a.user_id = ? "
                 "AND a.id = ? AND ar.user_id = ? AND ar.id = ?");
        // An entry whose activity or area is not this user's inserts nothing, without an error.
        q->bind(1, int64_t(item.percentage)).bind(2, user_id).bind(3, activity_id);
        q->bind(4, user_id).bind(5, item.area_id).run();
    }
    tx.commit();
}

void Storage::set_activity_position(Id user_id, Id activity_id, std::optional<Id> parent_id,
                                    int64_t position) {
    QUERY(q, "UPDATE activities SET parent_id = ?, position = ? WHERE user_id = ? AND id = ?");
    q->bind(1, parent_id).bind(2, position).bind(3, user_id).bind(4, activity_id).run();
}

// Soft removal: entries stay, the first removal time is kept, and the activity's tiles are
// deleted.
void Storage::remove_activity_keep_history(Id user_id, Id activity_id) {
    Millis now = timeutil::now_ms();
    {
        QUERY(q, "UPDATE activities SET deleted_at = ?, updated_at = ? WHERE user_id = ? "
                 "AND id = ? AND deleted_at IS NULL");
        q->bind(1, now).bind(2, now).bind(3, user_id).bind(4, activity_id).run();
    }
    QUERY(q, "DELETE FROM tiles WHERE user_id = ? AND activity_id = ?");
    q->bind(1, user_id).bind(2, activity_id).run();
}

// Removes the activity, its entries and every child's parent link in one transaction.
void Storage::delete_activity_and_history(Id user_id, Id activity_id) {
    Transaction tx(*this);
    {
        QUERY(q, "DELETE FROM time_entries WHERE user_id = ? AND activity_id = ?");
        q->bind(1, user_id).bind(2, activity_id).run();
    }
    {
        // Removed children (kept for their history) lose their parent, not their rows.
        QUERY(q, "UPDATE activities SET parent_id = NULL WHERE user_id = ? AND parent_id = ?");
        q->bind(1, user_id).bind(2, activity_id).run();
    }
    QUERY(q, "DELETE FROM activities WHERE user_id = ? AND id = ?");
    q->bind(1, user_id).bind(2, activity_id).run();
    tx.commit();
}

// ---- entries ----

#define ENTRY_SELECT                                                                               \
    "SELECT e.id, e.activity_id, a.name, a.icon, a.icon_color, e.start_time, e.end_time, "         \
    "e.created_at, e.updated_at FROM time_entries e JOIN activities a ON a.id = e.activity_id "

// Reads columns in ENTRY_SELECT order; a NULL end_time means the entry is still running.
Entry Storage::read_entry(Statement& st) {
    Entry e;
    e.id = st.i64(0);
    e.activity_id = st.i64(1);
    e.activity_name = st.text(2);
    e.activity_icon = st.opt_text(3);
    e.activity_icon_color = st.opt_text(4);
    e.start_time = st.i64(5);
    e.end_time = st.opt_i64(6);
    e.created_at = st.i64(7);
    e.updated_at = st.i64(8);
    return e;
}

// Returns the first row with no end time, or std::nullopt when nothing is running.
std::optional<Entry> Storage::running_entry(Id user_id) {
    QUERY(q, ENTRY_SELECT "WHERE e.user_id = ? AND e.end_time IS NULL");
    q->bind(1, user_id);
    if (!q->step())
        return std::nullopt;
    return read_entry(*q);
}

std::optional<Entry> Storage::find_entry(Id user_id, Id entry_id) {
    QUERY(q, ENTRY_SELECT "WHERE e.user_id = ? AND e.id = ?");
    q->bind(1, user_id).bind(2, entry_id);
    if (!q->step())
        return std::nullopt;
    return read_entry(*q);
}

// INSERT … SELECT inserts a row only when the activity belongs to this user, including a removed
// one. The change count then tells the two cases apart.
Id Storage::insert_entry(Id user_id, Id activity_id, Millis start, std::optional<Millis> end) {
    Millis now = timeutil::now_ms();
    QUERY(q, "INSERT INTO time_entries (user_id, activity_id, start_time, end_time, created_at, "
             "updated_at) SELECT ?, id, ?, ?, ?, ? FROM activities WHERE user_id = ? AND id = ?");
    q->bind(1, user_id).bind(2, start).bind(3, end).bind(4, now).bind(5, now);
    q->bind(6, user_id).bind(7, activity_id).run();
    if (sqlite3_changes(m_db) != 1)
        throw std::runtime_error("entry for an activity of another user");
    return sqlite3_last_insert_rowid(m_db);
}

void Storage::set_entry_times(Id user_id, Id entry_id, Millis start, std::optional<Millis> end) {
    QUERY(q, "UPDATE time_entries SET start_time = ?, end_time = ?, updated_at = ? "
             "WHERE user_id = ? AND id = ?");
    q->bind(1, start).bind(2, end).bind(3, timeutil::now_ms()).bind(4, user_id);
    q->bind(5, entry_id).run();
}

void Storage::set_entry_activity(Id user_id, Id entry_id, Id activity_id) {
    // The EXISTS check leaves the entry unchanged when the target activity is not this user's; the
    // call still returns without an error.
    QUERY(q, "UPDATE time_entries SET activity_id = ?, updated_at = ? WHERE user_id = ? AND id = ? "
             "AND EXISTS (SELECT 1 FROM activities WHERE user_id = ? AND id = ?)");
    q->bind(1, activity_id).bind(2, timeutil::now_ms()).bind(3, user_id).bind(4, entry_id);
    q->bind(5, user_id).bind(6, activity_id).run();
}

void Storage::delete_entry(Id user_id, Id entry_id) {
    QUERY(q, "DELETE FROM time_entries WHERE user_id = ? AND id = ?");
    q->bind(1, user_id).bind(2, entry_id).run();
}

// A user's entries never overlap, so of those that began before `from` only the latest can
// reach into [from, to). Starting the index range there keeps every period query proportional
// to the entries of the period, not to the whole history before it.
#define SINCE_LATEST_BEFORE_FROM                                                                   \
    "start_time >= COALESCE((SELECT start_time FROM time_entries WHERE user_id = ?1 "              \
    "AND start_time < ?3 ORDER BY start_time DESC LIMIT 1), ?3) "

std::vector<Entry> Storage::entries_overlapping(Id user_id, Millis from, Millis to) {
    // Example: entries starting at 8:00, 9:00 and 11:00 with from = 10:00 make the bounding
    // subquery return 9:00, so the 8:00 entry is never read. Running entries count as reaching any
    // later end.
    QUERY(q,
          ENTRY_SELECT "WHERE e.user_id = ?1 AND e.start_time < ?2 AND e." SINCE_LATEST_BEFORE_FROM
                       "AND (e.end_time IS NULL OR e.end_time > ?3) ORDER BY e.start_time, e.id");
    // The numbered placeholders fix the binding: ?1 user, ?2 end of the window, ?3 start of the
    // window.
    q->bind(1, user_id).bind(2, to).bind(3, from);
    std::vector<Entry> out;
    while (q->step())
        out.push_back(read_entry(*q));
    return out;
}

// One query per id. A running entry counts up to `now`, and each activity's milliseconds are
// truncated to seconds before they are added. Example: 1999 ms adds 1 second.
Storage::EntryStats Storage::entry_stats_for_activities(Id user_id, const std::vector<Id>& ids,
                                                        Millis now) {
    EntryStats total;
    for (Id id : ids) {
        QUERY(q, "SELECT COUNT(*), COALESCE(SUM(COALESCE(end_time, ?) - start_time), 0) "
                 "FROM time_entries WHERE user_id = ? AND activity_id = ?");
        q->bind(1, now).bind(2, user_id).bind(3, id);
        q->step();
        total.count += q->i64(0);
        total.seconds += q->i64(1) / 1000;
    }
    return total;
}

// Only finished entries count, each clipped to [from, to); the per-activity sums are truncated to
// whole seconds.
std::map<Id, int64_t> Storage::finished_seconds_by_activity(Id user_id, Millis from, Millis to) {
    QUERY(q, "SELECT activity_id, SUM(MIN(end_time, ?2) - MAX(start_time, ?3)) FROM time_entries "
             "WHERE user_id = ?1 AND end_time IS NOT NULL AND start_time < ?2 AND end_time > ?3 "
             "AND " SINCE_LATEST_BEFORE_FROM "GROUP BY activity_id");
    q->bind(1, user_id).bind(2, to).bind(3, from);
    std::map<Id, int64_t> out;
    while (q->step())
        out[q->i64(0)] = q->i64(1) / 1000;
    return out;
}

// Running entries end at `now`. Spans are not clipped to the window, so callers clip them
// themselves, and they come back ordered by start.
std::vector<Storage::Span> Storage::spans_overlapping(Id user_id, Millis from, Millis to,
                                                      Millis now) {
    QUERY(q, "SELECT activity_id, start_time, COALESCE(end_time, ?4) FROM time_entries "
             "WHERE user_id = ?1 AND start_time < ?2 AND COALESCE(end_time, ?4) > ?3 "
             "AND " SINCE_LATEST_BEFORE_FROM "ORDER BY start_time");
    q->bind(1, user_id).bind(2, to).bind(3, from).bind(4, now);
    std::vector<Span> out;
    while (q->step())
        out.push_back({q->i64(0), q->i64(1), q->i64(2)});
    return out;
}

// Each entry is clipped to [from, to), with a running entry ending at `now`. Sums of zero or less
// are dropped, so every activity in the result has positive time.
std::map<Id, int64_t> Storage::tracked_ms_by_activity(Id user_id, Millis from, Millis to,
                                                      Millis now) {
    QUERY(q,
          "SELECT activity_id, SUM(MIN(COALESCE(end_time, ?4), ?2) - MAX(start_time, ?3)) "
          "FROM time_entries WHERE user_id = ?1 AND start_time < ?2 "
          "AND COALESCE(end_time, ?4) > ?3 AND " SINCE_LATEST_BEFORE_FROM "GROUP BY activity_id");
    q->bind(1, user_id).bind(2, to).bind(3, from).bind(4, now);
    std::map<Id, int64_t> out;
    while (q->step())
        if (q->i64(1) > 0)
            out[q->i64(0)] = q->i64(1);
    return out;
}

// Newest first, with ties broken by id, and at most `limit` rows.
std::vector<Entry> Storage::entries_started_since(Id user_id, Millis since, int limit) {
    QUERY(q, ENTRY_SELECT "WHERE e.user_id = ? AND e.start_time >= ? "
                          "ORDER BY e.start_time DESC, e.id DESC LIMIT ?");
    q->bind(1, user_id).bind(2, since).bind(3, int64_t(limit));
    std::vector<Entry> out;
    while (q->step())
        out.push_back(read_entry(*q));
    return out;
}

// ---- tiles ----

std::vector<Tile> Storage::list_tiles(Id user_id) {
    // Tiles of removed activities are hidden; rows come ordered by row, then column.
    QUERY(q, "SELECT t.activity_id, t.col, t.row FROM tiles t JOIN activities a "
             "ON a.id = t.activity_id WHERE t.user_id = ? AND a.deleted_at IS NULL "
             "ORDER BY t.row, t.col, t.activity_id");
    q->bind(1, user_id);
    std::vector<Tile> out;
    while (q->step())
        out.push_back({q->i64(0), static_cast<int>(q->i64(1)), static_cast<int>(q->i64(2))});
    return out;
}

// Replaces the whole layout in one transaction.
void Storage::replace_tiles(Id user_id, const std::vector<Tile>& tiles) {
    Transaction tx(*this);
    {
        QUERY(q, "DELETE FROM tiles WHERE user_id = ?");
        q->bind(1, user_id).run();
    }
    for (const auto& t : tiles) {
        // A tile is inserted only for an activity of this user that is not removed; other tiles
        // are dropped without an error.
        QUERY(q, "INSERT INTO tiles (user_id, activity_id, col, row) SELECT ?, id, ?, ? "
                 "FROM activities WHERE user_id = ? AND id = ? AND deleted_at IS NULL");
        q->bind(1, user_id).bind(2, int64_t(t.col)).bind(3, int64_t(t.row)).bind(4, user_id);
        q->bind(5, t.activity_id).run();
    }
    tx.commit();
}

// ---- offline uploads ----

bool Storage::upload_applied(Id user_id, const std::string& client_id) {
    // True when a mark exists for this user and client id.
    QUERY(q, "SELECT 1 FROM offline_uploads WHERE user_id = ? AND client_id = ?");
    q->bind(1, user_id).bind(2, client_id);
    return q->step();
}

void Storage::mark_upload_applied(Id user_id, const std::string& client_id, Millis at) {
    // OR IGNORE turns a constraint conflict, such as a repeated mark, into no change instead of a
    // ConstraintError.
    QUERY(q, "INSERT OR IGNORE INTO offline_uploads (user_id, client_id, applied_at) "
             "VALUES (?, ?, ?)");
    q->bind(1, user_id).bind(2, client_id).bind(3, at).run();
}
