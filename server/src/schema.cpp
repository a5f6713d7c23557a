/*
 * Holds the SQLite schema as an ordered list of SQL scripts, each of which moves the database up
 * by one version. Step one creates every table: users with their sign-in data, the area and
 * activity catalogue with percentage assignments, time entries, dashboard tiles, and a record of
 * applied offline uploads. Step two adds an index that lets period sums be read from the index
 * alone. Times are INTEGER columns. The vector is built once, on the first call, and returned by
 * reference.
 */
#include "schema.h"

namespace schema {

// A step's position is its version: step i moves a database from version i to i + 1, so reordering
// steps or removing one would make existing databases skip or repeat SQL.
const std::vector<std::string>& migrations() {
    // Step one enforces several rules in the database itself. Refresh and e-mail tokens are stored
    // only as unique digests. Assignment percentages must be 1 to 100, tile columns 0 to 11, and
    // end_time must not be before start_time. A partial unique index allows only one entry per
    // user with a null end_time. Deleting a user cascades to every table, but only while SQLite
    // foreign keys are enabled on the connection. time_entries.activity_id has no ON DELETE
    // action, so activities are removed by setting deleted_at. offline_uploads is keyed by user
    // and client_id, so each client id can be recorded only once per user.
    static const std::vector<std::string> steps = {
        // 1: accounts, catalogue, tracking
        R"SQL(
CREATE TABLE users (
    id INTEGER PRIMARY KEY,
    email TEXT NOT NULL UNIQUE,
    password_hash TEXT,
    is_email_verified INTEGER NOT NULL DEFAULT 0,
    timezone TEXT NOT NULL DEFAULT 'UTC',
    use_areas INTEGER NOT NULL DEFAULT 1,
    settings TEXT NOT NULL DEFAULT '{}',
    pomodoro_state TEXT,
    token_version INTEGER NOT NULL DEFAULT 0,
    registration_source TEXT,
    created_at INTEGER NOT NULL
);

CREATE TABLE social_accounts (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    provider TEXT NOT NULL,
    subject TEXT NOT NULL,
    email TEXT,
    name TEXT,
    created_at INTEGER NOT NULL,
    UNIQUE (provider, subject)
);
CREATE INDEX social_accounts_user ON social_accounts(user_id);

CREATE TABLE refresh_tokens (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    token_digest TEXT NOT NULL UNIQUE,
    family TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL,
    rotated_at INTEGER,
    revoked_at INTEGER
);
CREATE INDEX refresh_tokens_user ON refresh_tokens(user_id);
CREATE INDEX refresh_tokens_family ON refresh_tokens(family);

CREATE TABLE email_tokens (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    purpose TEXT NOT NULL CHECK (purpose IN ('verify', 'reset')),
    token_digest TEXT NOT NULL UNIQUE,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL,
    used_at INTEGER
);
CREATE INDEX email_tokens_user ON email_tokens(user_id, purpose);

CREATE TABLE areas (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    color TEXT,
    position INTEGER NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE INDEX areas_user ON areas(user_id, position);

-- Removed activities whose history is kept stay as rows with deleted_at set, so their
-- entries keep a name and icon.
CREATE TABLE activities (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    icon TEXT,
    icon_color TEXT,
    parent_id INTEGER REFERENCES activities(id) ON DELETE SET NULL,
    position INTEGER NOT NULL,
    trackable INTEGER NOT NULL DEFAULT 1,
    goal TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    deleted_at INTEGER
);
CREATE INDEX activities_user ON activities(user_id, deleted_at);
CREATE INDEX activities_parent ON activities(parent_id);

CREATE TABLE activity_areas (
    activity_id INTEGER NOT NULL REFERENCES activities(id) ON DELETE CASCADE,
    area_id INTEGER NOT NULL REFERENCES areas(id) ON DELETE CASCADE,
    percentage INTEGER NOT NULL CHECK (percentage BETWEEN 1 AND 100),
    PRIMARY KEY (activity_id, area_id)
);
CREATE INDEX activity_areas_area ON activity_areas(area_id);

CREATE TABLE time_entries (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    activity_id INTEGER NOT NULL REFERENCES activities(id),
    start_time INTEGER NOT NULL,
    end_time INTEGER CHECK (end_time IS NULL OR end_time >= start_time),
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE INDEX time_entries_user_start ON time_entries(user_id, start_time);
CREATE INDEX time_entries_activity ON time_entries(activity_id);
-- At most one running entry per user, whatever the code above does.
CREATE UNIQUE INDEX time_entries_one_running ON time_entries(user_id) WHERE end_time IS NULL;

CREATE TABLE tiles (
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    activity_id INTEGER NOT NULL REFERENCES activities(id) ON DELETE CASCADE,
    col INTEGER NOT NULL CHECK (col BETWEEN 0 AND 11),
    row INTEGER NOT NULL CHECK (row >= 0),
    PRIMARY KEY (user_id, activity_id)
);

CREATE TABLE offline_uploads (
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    client_id TEXT NOT NULL,
    applied_at INTEGER NOT NULL,
    PRIMARY KEY (user_id, client_id)
) WITHOUT ROWID;
)SQL",
        // 2: periods are summed from the index alone, without visiting the table
        R"SQL(
-- EXPLAIN QUERY PLAN of the period sum (Storage::spans_overlapping):
--   SEARCH time_entries USING COVERING INDEX time_entries_user_span (user_id=? AND start_time<?)
CREATE INDEX time_entries_user_span ON time_entries(user_id, start_time, end_time, activity_id);
)SQL",
    };
    // Step two's index holds user_id, start_time, end_time and activity_id, which is every column
    // a query filtering on user and start_time needs to read end_time and activity_id.
    return steps;
}

} // namespace schema
