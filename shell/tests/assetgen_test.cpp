/*
 * Runs the asset generator as an external program on a scratch work directory and checks what it
 * writes. It should produce a generated C++ table of sorted keys with escaped names, and a cache
 * of one file per asset that is reused when nothing changed and pruned when a file changes. A
 * missing input directory should still give a table with no entries. The generator path and the
 * work root come from build-time macros.
 */
#include "core/environment.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The arguments are the input dist directory, the cache directory, the output table path and a
// fixed 5; stdout is discarded and std::system's status is returned, so 0 means the generator
// succeeded.
int run_generator(const fs::path& work) {
    std::string command = std::string(PLENTA_ASSETGEN) + " " + (work / "dist").string() + " " +
                          (work / "cache").string() + " " + (work / "table.cpp").string() +
                          " 5 > /dev/null";
    return std::system(command.c_str());
}

std::set<std::string> cache_files(const fs::path& work) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(work / "cache"))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(AssetGenerator, RecompressesOnlyChangedFilesAndKeepsAnUnchangedTable) {
    fs::path work = fs::path(PLENTA_TEST_WORK_DIR) / "assetgen";
    fs::remove_all(work);
    write(work / "dist/index.html", "<p>start</p>");
    write(work / "dist/settings/general.html", "<p>general</p>");
    // A name with a double quote and a question mark checks that the generator escapes both inside
    // the C++ string literal; the test below expects them as octal escapes.
    write(work / "dist/a\"b?.txt", "quote and question mark");
    ASSERT_EQ(run_generator(work), 0);

    auto table = plenta::read_whole_file((work / "table.cpp").string()).value();
    auto index = table.find("\"/index.html\"sv");
    auto general = table.find("\"/settings/general.html\"sv");
    ASSERT_NE(index, std::string::npos);
    ASSERT_NE(general, std::string::npos);
    EXPECT_LT(index, general); // sorted, for binary search
    EXPECT_NE(table.find(R"("/a\042b\077.txt"sv)"), std::string::npos);
    auto first_cache = cache_files(work);
    EXPECT_EQ(first_cache.size(), 3u);
    auto table_time = fs::last_write_time(work / "table.cpp");

    // The pause makes sure a rewrite of the table would carry a different modification time, so
    // equal times show the second run left it alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(run_generator(work), 0);
    EXPECT_EQ(fs::last_write_time(work / "table.cpp"), table_time);
    EXPECT_EQ(cache_files(work), first_cache);

    write(work / "dist/index.html", "<p>changed</p>");
    ASSERT_EQ(run_generator(work), 0);
    auto second_cache = cache_files(work);
    EXPECT_EQ(second_cache.size(), 3u); // the old entry is pruned
    std::vector<std::string> kept;
    std::set_intersection(first_cache.begin(), first_cache.end(), second_cache.begin(),
                          second_cache.end(), std::back_inserter(kept));
    // Two of the three cache names survive the change, so only the edited page got a new cache
    // file and its old one was removed.
    EXPECT_EQ(kept.size(), 2u);
}

TEST(AssetGenerator, MissingInterfaceGivesAnEmptyTable) {
    fs::path work = fs::path(PLENTA_TEST_WORK_DIR) / "assetgen-empty";
    fs::remove_all(work);
    // A missing input directory must still exit with status 0; both output streams are discarded
    // here.
    ASSERT_EQ(std::system((std::string(PLENTA_ASSETGEN) + " " + (work / "none").string() + " " +
                           (work / "cache").string() + " " + (work / "table.cpp").string() +
                           " 5 2> /dev/null > /dev/null")
                              .c_str()),
              0);
    auto table = plenta::read_whole_file((work / "table.cpp").string()).value();
    EXPECT_NE(table.find("return {};"), std::string::npos);
}

} // namespace
