// A settings file that cannot be used is moved aside, never overwritten, and the game starts afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "platform/storage/settings_store.h"
#include "tests/platform/storage/store_test_support.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

namespace fs = std::filesystem;

// The bytes depend only on the index, so equal sizes give equal content: 7, 138, 18 and so on,
// repeating after 251 bytes because 131 and 251 share no factor.
std::string Garbage(size_t size) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i)
        bytes += static_cast<char>((i * 131 + 7) % 251);
    return bytes;
}

// A store with enough settings to span several pages, closed so that all of it sits in the file.
void WriteFullStore(const fs::path& dir) {
    // The 300 values of 200 bytes come to 60000 bytes, which is more than fourteen pages of 4096.
    // The store is closed when this local pointer goes out of scope, so callers may edit the file
    // right after the call.
    auto store = SettingsStore::Open(dir);
    ASSERT_NE(store, nullptr);
    SettingsStore::Batch batch;
    for (int i = 0; i < 300; ++i)
        batch.SetString("key" + std::to_string(i), std::string(200, 'v'));
    ASSERT_TRUE(store->Commit(batch));
}

// settings.sqlite3.unreadable-YYYYMMDDTHHMMSSZ
bool IsMovedAsideName(const std::string& name) {
    const std::string prefix = "settings.sqlite3.unreadable-";
    // D stands for one digit, while T and Z must match literally. A name has to be exactly 28 + 16
    // = 44 characters long, so a moved journal with "-wal" behind the stamp is not counted as a
    // moved store.
    const std::string stamp = "DDDDDDDDTDDDDDDZ";
    if (name.size() != prefix.size() + stamp.size() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = 0; i < stamp.size(); ++i) {
        const char c = name[prefix.size() + i];
        // isdigit is undefined for negative values, which a plain char may hold, hence the cast.
        if (stamp[i] == 'D' ? !std::isdigit(static_cast<unsigned char>(c)) : c != stamp[i]) return false;
    }
    return true;
}

// make fills an empty folder before any store is opened on it by the test; label only names the
// case in failure output.
struct UnreadableCase {
    const char* label;
    std::function<void(const fs::path& dir)> make;
};

const UnreadableCase kUnreadableCases[] = {
    {"garbage bytes with a garbage journal",
     [](const fs::path& dir) {
         test::WriteBytes(dir / "settings.sqlite3", Garbage(5000));
         test::WriteBytes(dir / "settings.sqlite3-wal", Garbage(700));
     }},
    {"short text file",
     [](const fs::path& dir) { test::WriteBytes(dir / "settings.sqlite3", "key=value\n"); }},
    {"database of another program",
     [](const fs::path& dir) {
         test::ExecSql(dir / "settings.sqlite3",
                       "CREATE TABLE scores (name TEXT, points INTEGER);"
                       "INSERT INTO scores VALUES ('key0', 1);");
     }},
    {"store of a newer layout",
     [](const fs::path& dir) {
         // The content is a valid store, so the raised user_version alone has to make Open refuse
         // it.
         WriteFullStore(dir);
         test::ExecSql(dir / "settings.sqlite3", "PRAGMA user_version = 2;");
     }},
    {"store with damaged pages",
     [](const fs::path& dir) {
         WriteFullStore(dir);
         const fs::path file = dir / "settings.sqlite3";
         std::string bytes = test::ReadBytes(file);
         // The file must be longer than 16384 bytes, or too few pages would lie behind the first
         // one for the damage to matter.
         ASSERT_GT(bytes.size(), 4u * 4096);
         // Page 1 (header and schema) stays; the table's pages behind it are overwritten.
         const std::string junk = Garbage(bytes.size() - 4096);
         // The junk is as long as the part it replaces, so the file keeps its size and the damage
         // shows in the page contents, not as a truncated file.
         bytes.replace(4096, junk.size(), junk);
         test::WriteBytes(file, bytes);
     }},
};

TEST(SettingsStoreRecovery, UnreadableFileIsMovedAsideWithOneWarningAndAFreshStoreStarts) {
    for (const UnreadableCase& c : kUnreadableCases) {
        SCOPED_TRACE(c.label);
        const fs::path dir = test::FreshDir("settings-recovery");
        c.make(dir);
        // Both files are read before Open, because afterwards the original names belong to the
        // fresh store.
        const std::string original = test::ReadBytes(dir / "settings.sqlite3");
        const bool hadJournal = fs::exists(dir / "settings.sqlite3-wal");
        const std::string originalJournal = hadJournal ? test::ReadBytes(dir / "settings.sqlite3-wal") : "";

        test::TraceRecorder trace;
        auto store = SettingsStore::Open(dir);
        ASSERT_NE(store, nullptr);

        std::vector<fs::path> moved;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (IsMovedAsideName(entry.path().filename().string())) moved.push_back(entry.path());
        }
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_TRUE(test::ReadBytes(moved[0]) == original)
            << "the moved file must be the old file, untouched";
        if (hadJournal) {
            // SQLite finds a write-ahead log by adding "-wal" to the database name, so the moved
            // journal must carry the moved file's full name, stamp included, to stay paired with
            // it.
            const fs::path movedJournal = moved[0].string() + "-wal";
            ASSERT_TRUE(fs::exists(movedJournal));
            EXPECT_TRUE(test::ReadBytes(movedJournal) == originalJournal);
        }

        const auto warnings = trace.LogLines("warning");
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(moved[0].string()), std::string::npos) << warnings[0];
        EXPECT_TRUE(trace.LogLines("error").empty());

        // A first start: none of the old keys, and writes stick.
        EXPECT_FALSE(store->HasKey("key0"));
        ASSERT_TRUE(store->SetInt("GoldCurrent", 5));
        // The store is closed first so that the second Open reads the value from disk. Clearing
        // the trace drops the warning of the first Open, and the check below then sees only what
        // the second one logs.
        store.reset();
        trace.Clear();
        store = SettingsStore::Open(dir);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->GetInt("GoldCurrent"), 5);
        EXPECT_TRUE(trace.LogLines("warning").empty());
    }
}

TEST(SettingsStoreRecovery, EmptyFileIsAFirstStart) {
    const fs::path dir = test::FreshDir("settings-empty-file");
    // SQLite takes a file of zero bytes for a new, empty database, so this must not count as
    // unreadable.
    test::WriteBytes(dir / "settings.sqlite3", "");
    test::TraceRecorder trace;
    auto store = SettingsStore::Open(dir);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(trace.LogLines("warning").empty());
    EXPECT_TRUE(store->SetInt("a", 1));
    // The count is taken while the store is open, since closing it removes the write-ahead log.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4)
        << "the file, its two journal files and the folder's lock file, nothing moved aside";
}

TEST(SettingsStoreRecovery, RepeatedMovesKeepEveryOldFile) {
    const fs::path dir = test::FreshDir("settings-two-moves");
    // The texts are listed in sorted order, because the result is sorted before it is compared
    // with them.
    std::vector<std::string> contents = {"first unreadable file", "second unreadable file"};
    // Both rounds can fall within the same second, where the stamp alone would give both files one
    // name. The second move must still not replace the first file.
    for (const std::string& content : contents) {
        test::WriteBytes(dir / "settings.sqlite3", content);
        // The journals of the previous round's store would not belong to the new content. Removing
        // a file that does not exist is no error here.
        fs::remove(dir / "settings.sqlite3-wal");
        fs::remove(dir / "settings.sqlite3-shm");
        ASSERT_NE(SettingsStore::Open(dir), nullptr);
    }
    std::vector<std::string> moved;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // The match is looser than IsMovedAsideName, so a name with something added to keep it
        // apart still counts.
        if (name.find(".unreadable-") != std::string::npos && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos) {
            moved.push_back(test::ReadBytes(entry.path()));
        }
    }
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(moved, contents);
}

}  // namespace
}  // namespace bf
