/*
 * Runs Storage against a real SQLite file in a fresh temporary directory for each test, and
 * removes the directory in TearDown. The tests check that opening brings the schema to the newest
 * migration, that the database itself refuses a second running entry, that reads and writes are
 * scoped by owner, and that emails are unique.
 */
#include "schema.h"
#include "storage.h"

#include <cstdlib>
#include <glib.h>
#include <gtest/gtest.h>

namespace {

class StorageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The XXXXXX is replaced to make a unique directory; the returned path is newly allocated,
        // hence the g_free.
        gchar* dir = g_dir_make_tmp("plenta-storage-XXXXXX", nullptr);
        m_dir = dir;
        g_free(dir);
        db = std::make_unique<Storage>(m_dir + "/db.sqlite3");
    }
    void TearDown() override {
        // The Storage is closed first so the database file is not open while its directory is
        // deleted.
        db.reset();
        std::string cmd = "rm -rf '" + m_dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    Id user(const std::string& email) {
        return *db->create_user(email, "hash", "UTC", "test", false);
    }
    Id activity(Id owner, const std::string& name) {
        Activity a;
        a.name = name;
        return db->insert_activity(owner, a);
    }
    std::unique_ptr<Storage> db;
    std::string m_dir;
};

TEST_F(StorageTest, SchemaIsAtTheNewestVersionAndReopens) {
    // The expected version is the number of migrations, so appending a migration raises it without
    // touching this test.
    EXPECT_EQ(db->schema_version(), static_cast<int>(schema::migrations().size()));
    Id u = user("a@example.com");
    // Reopening the same file must keep its rows and must not fail on an already-migrated schema.
    db.reset();
    db = std::make_unique<Storage>(m_dir + "/db.sqlite3");
    EXPECT_TRUE(db->find_user(u));
}

TEST_F(StorageTest, TheDatabaseItselfRefusesASecondRunningEntry) {
    Id u = user("a@example.com"), other = user("b@example.com");
    Id x = activity(u, "X"), y = activity(u, "Y"), z = activity(other, "Z");
    // A nullopt end time makes the entry running.
    db->insert_entry(u, x, 1000, std::nullopt);
    EXPECT_THROW(db->insert_entry(u, y, 2000, std::nullopt), ConstraintError);
    // Finished entries and other users are not affected.
    EXPECT_NO_THROW(db->insert_entry(u, y, 0, 500));
    EXPECT_NO_THROW(db->insert_entry(other, z, 1000, std::nullopt));
}

TEST_F(StorageTest, RowsAreScopedByTheirOwner) {
    Id u = user("a@example.com"), other = user("b@example.com");
    Id x = activity(u, "X");
    Id e = db->insert_entry(u, x, 1000, 2000);
    EXPECT_FALSE(db->find_activity(other, x));
    EXPECT_FALSE(db->find_entry(other, e));
    // An entry for someone else's activity cannot be written.
    EXPECT_ANY_THROW(db->insert_entry(other, x, 3000, 4000));
    // Deleting with the wrong owner throws nothing and leaves the entry in place.
    db->delete_entry(other, e);
    EXPECT_TRUE(db->find_entry(u, e));
    Id area = db->insert_area(u, "Work", std::nullopt);
    // Assignments written under the wrong owner do not attach the area to u's activity.
    db->set_assignments(other, x, {{area, "", 100}});
    EXPECT_FALSE(db->area_in_use(u, area));
}

TEST_F(StorageTest, DuplicateEmailIsRefused) {
    user("a@example.com");
    // A duplicate is reported by an empty result, not by an exception; a missing password hash is
    // accepted.
    EXPECT_FALSE(db->create_user("a@example.com", std::nullopt, "UTC", "", false));
}

} // namespace
