/*
 * Runs SettingsStore against real SQLite files and checks what it reads back, what it logs and
 * what it leaves on disk. The fixtures give a test its own folder and an open store; many tests
 * write, close and reopen, so that a value is checked both in the running store and from the file.
 * Faults are planted through separate SQL on the same file: values of a wrong type, or a trigger
 * that refuses a key. Log lines and trace events are caught by a TraceRecorder, which has to exist
 * before the calls it is meant to observe. The last tests cover opening, the choice of data folder
 * and the process-wide current store, where leftover state could leak from one test into another.
 */
#include "platform/storage/settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>

#include "platform/core/trace.h"
#include "tests/platform/storage/store_test_support.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

namespace fs = std::filesystem;
using test::TraceRecorder;

// Keys that would break a store building SQL text, or one that trims, folds case or stops at odd bytes.
std::vector<std::string> AwkwardKeys() {
    // Tests use the position in this list as part of the stored value or key, so entries may be
    // added but must stay distinct.
    return {
        "",
        "GoldCurrent",
        "goldcurrent",
        "GoldCurrent ",
        " GoldCurrent",
        "it's",
        "say \"hi\"",
        "'; DROP TABLE settings; --",
        "SELECT * FROM settings",
        "NULL",
        "?1 :key @key $key %s {0}",
        "back\\slash",
        "tab\tand\nnewline\r",
        "\x01\x7f control bytes",
        "\xc3\xbc\xc3\x9f \xe9\x94\xae \xf0\x9f\x90\xac",  // "üß 键 🐬"
        std::string(100000, 'k'),
    };
}

// Texts that must come back byte for byte and keep being texts, numbers among them.
std::vector<std::string> AwkwardTexts() {
    std::string big;
    // Counting numbers fill at least 1 MiB (1048576 bytes). Because the text does not simply
    // repeat, a lost or swapped piece would change it even if the length stayed right.
    for (int i = 0; big.size() < (1u << 20); ++i)
        big += std::to_string(i) + ",";
    return {
        "",
        "0",
        "12",
        "-7",
        " 007",
        "3.5",
        "1e3",
        "NULL",
        "null",
        "0,1,2",
        "it's \"quoted\"",
        "'); DELETE FROM settings; --",
        "line one\nline two\r\n",
        "\xf0\x9f\x90\xac dolphin \xe2\x80\x94 sea",
        "   ",
        big,
    };
}

// Opens a store in a folder named after the running test. Derived fixtures inherit this setup and
// may alter the file behind the open store.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::FreshDir(std::string("settings-") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        store_ = SettingsStore::Open(dir_);
        ASSERT_NE(store_, nullptr);
    }

    // Closes the store and opens it again on the same folder, so that later reads come from what
    // reached the file.
    void Reopen() {
        // The old store must be gone before Open runs. A plain assignment would open the second
        // store while the first still held the file.
        store_.reset();
        store_ = SettingsStore::Open(dir_);
        ASSERT_NE(store_, nullptr);
    }

    fs::path dir_;
    std::unique_ptr<SettingsStore> store_;
};

TEST_F(SettingsStoreTest, AwkwardKeysAreDistinctAndKeptExactly) {
    const auto keys = AwkwardKeys();
    // Each key gets its own number, so two keys treated as one show up: if case were folded,
    // "goldcurrent" would overwrite "GoldCurrent" and its 101 would read as 102. No number equals
    // the default -1.
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_TRUE(store_->SetInt(keys[i], static_cast<int32_t>(i) + 100));
    // The first pass reads through the store that did the writing, the second through a reopened
    // one.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE("key #" + std::to_string(i) + " after " + (pass ? "reopening" : "writing"));
            EXPECT_TRUE(store_->HasKey(keys[i]));
            EXPECT_EQ(store_->GetInt(keys[i], -1), static_cast<int32_t>(i) + 100);
        }
        Reopen();
    }
    // A prefix of the long key is another key.
    EXPECT_FALSE(store_->HasKey(std::string(99999, 'k')));
    // This spelling was not written, but it would be found if lookups ignored case.
    EXPECT_FALSE(store_->HasKey("goldCurrent"));
}

TEST_F(SettingsStoreTest, AwkwardTextsComeBackByteForByte) {
    const auto keys = AwkwardKeys();
    const auto texts = AwkwardTexts();
    for (size_t i = 0; i < texts.size(); ++i) {
        // The appended index keeps the keys distinct even if the texts come to outnumber the keys.
        // With both lists at 16 entries, the 1 MiB text lands under the key of 100000 characters.
        ASSERT_TRUE(store_->SetString(keys[i % keys.size()] + "/" + std::to_string(i), texts[i]));
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE("text #" + std::to_string(i) + " after " + (pass ? "reopening" : "writing"));
            const std::string key = keys[i % keys.size()] + "/" + std::to_string(i);
            const std::string got = store_->GetString(key, "<default>");
            // Size and equality are checked separately, so a mismatch in the large text does not
            // print a megabyte of output.
            EXPECT_EQ(got.size(), texts[i].size());
            EXPECT_TRUE(got == texts[i]);
            // A text that looks like a number is still a text.
            EXPECT_EQ(store_->GetInt(key, -99), -99);
        }
        Reopen();
    }
}

TEST_F(SettingsStoreTest, IntegersKeepTheirFullRange) {
    // The list holds both ends of the range and their neighbours. The default 12345 is not among
    // them, so a value that was lost or refused cannot pass for the stored one.
    const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, 1000, INT32_MAX - 1, INT32_MAX};
    for (int32_t v : values) {
        SCOPED_TRACE(v);
        ASSERT_TRUE(store_->SetInt("n", v));
        EXPECT_EQ(store_->GetInt("n", 12345), v);
        Reopen();
        EXPECT_EQ(store_->GetInt("n", 12345), v);
    }
}

TEST_F(SettingsStoreTest, MissingKeyOrOtherTypeReadsAsTheDefault) {
    // At most one of the two stored values is set in a row; with neither, the key is absent. The
    // getters do not convert: a stored 42 read as text gives "d", and a stored "42" read as an
    // integer gives 7, while HasKey is true for both.
    struct Case {
        const char* label;
        std::optional<int32_t> storedInt;
        std::optional<std::string> storedText;
        int32_t intDefault;
        const char* textDefault;
        bool has;
        int32_t wantInt;
        std::string wantText;
    };
    const Case cases[] = {
        {"missing", std::nullopt, std::nullopt, 7, "d", false, 7, "d"},
        {"missing, plain defaults", std::nullopt, std::nullopt, 0, "", false, 0, ""},
        {"int read as text", 42, std::nullopt, 7, "d", true, 42, "d"},
        {"zero read as text", 0, std::nullopt, 7, "", true, 0, ""},
        {"numeric text read as int", std::nullopt, "42", 7, "d", true, 7, "42"},
        {"empty text read as int", std::nullopt, "", 7, "d", true, 7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Rows share the key "k", so the store is emptied first, or the rows for a missing key
        // would depend on their place in the table.
        ASSERT_TRUE(store_->DeleteAll());
        if (c.storedInt) {
            ASSERT_TRUE(store_->SetInt("k", *c.storedInt));
        }
        if (c.storedText) {
            ASSERT_TRUE(store_->SetString("k", *c.storedText));
        }
        EXPECT_EQ(store_->HasKey("k"), c.has);
        EXPECT_EQ(store_->GetInt("k", c.intDefault), c.wantInt);
        EXPECT_EQ(store_->GetString("k", c.textDefault), c.wantText);
    }
}

// A value the store itself never writes, put into the file by hand (an editor, an older or damaged
// file), and how it reads.
struct UnreadableCase {
    // This also becomes part of the test's name, where gtest accepts only letters, digits and
    // underscores.
    const char* name;
    const char* storedSql;  // the value as an SQL literal; quote() gives it back the same way
    bool asText;            // read with GetString instead of GetInt
    const char* described;  // how the warning shows the value
};

// Lets the store create its own file and table, closes it, and then adds a row that the typed
// setters could not have written. A test therefore starts with the bad value on disk and no store
// open.
class SettingsStoreUnreadableTest : public ::testing::TestWithParam<UnreadableCase> {
protected:
    void SetUp() override {
        dir_ = test::FreshDir(std::string("settings-unreadable-") + GetParam().name);
        auto store = SettingsStore::Open(dir_);
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(store->SetInt("other", 1));
        // The path is kept because the raw SQL here and in the test runs while no store exists to
        // ask for it.
        file_ = store->File();
        store.reset();
        // The literal is pasted in without quoting, so a case must supply valid SQL, including the
        // quotes around a text.
        test::ExecSql(file_, std::string("INSERT INTO settings (key, value) VALUES ('GoldCurrent', ") +
                                 GetParam().storedSql + ")");
    }
    // What the key reads as, with designer-looking defaults that no case stores.
    static void ExpectReadsAsTheDefault(const SettingsStore& store) {
        if (GetParam().asText) {
            EXPECT_EQ(store.GetString("GoldCurrent", "none"), "none");
        } else {
            EXPECT_EQ(store.GetInt("GoldCurrent", -321), -321);
        }
    }

    fs::path dir_;
    fs::path file_;
};

TEST_P(SettingsStoreUnreadableTest, ReadsAsTheDefaultWithOneWarningAndTheNextSaveKeepsTheOldValue) {
    const UnreadableCase& c = GetParam();
    TraceRecorder trace(true);
    auto store = SettingsStore::Open(dir_);
    ASSERT_NE(store, nullptr);
    // The value is read twice on purpose: the second read must give the default again without
    // logging a second warning.
    ExpectReadsAsTheDefault(*store);
    ExpectReadsAsTheDefault(*store);
    EXPECT_TRUE(store->HasKey("GoldCurrent"));
    const auto warnings = trace.LogLines("warning");
    ASSERT_EQ(warnings.size(), 1u) << "one warning however often the key is read";
    EXPECT_NE(warnings[0].find("'GoldCurrent'"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(c.described), std::string::npos) << warnings[0];

    // The game's save writes the key as usual, and the value it could not read survives beside it.
    // Twice in one batch: only the value that could not be read is kept, not the first new one.
    SettingsStore::Batch save;
    for (int32_t gold : {54, 55}) {
        if (c.asText) {
            save.SetString("GoldCurrent", gold == 54 ? "first" : "new");
        } else {
            save.SetInt("GoldCurrent", gold);
        }
    }
    save.SetInt("GoldTotal", 3);
    ASSERT_TRUE(store->Commit(save));
    // The file is inspected with the store closed. Comparing with a list of one row also proves
    // that nothing else was kept: after the writes of 54 and 55 over 4294967303, only 4294967303
    // may be there.
    store.reset();
    EXPECT_EQ(test::QueryRows(file_, "SELECT quote(value) FROM settings_unreadable WHERE key = 'GoldCurrent'"),
              std::vector<std::string>{c.storedSql});

    store = SettingsStore::Open(dir_);
    ASSERT_NE(store, nullptr);
    if (c.asText) {
        EXPECT_EQ(store->GetString("GoldCurrent"), "new");
    } else {
        EXPECT_EQ(store->GetInt("GoldCurrent"), 55);
    }
    EXPECT_EQ(store->GetInt("GoldTotal"), 3);
    // The trace has not been cleared, so the one warning counted is still the one from before the
    // save.
    EXPECT_EQ(trace.LogLines("warning").size(), 1u) << "the written value reads without a warning";
    EXPECT_TRUE(trace.Errors().empty());

    // Clearing the store clears what was kept aside too.
    ASSERT_TRUE(store->DeleteAll());
    store.reset();
    // The side table itself must be gone, which is stronger than finding no rows in it.
    EXPECT_TRUE(test::QueryRows(file_, "SELECT name FROM sqlite_schema WHERE name = 'settings_unreadable'").empty());
}

// The two integers lie just outside 32 bits and would look plausible if cut down: 4294967303 is
// 2^32 + 7 and would read as 7, while -2147483649 would wrap to INT32_MAX. The other rows store a
// different type than the getter asks for, among them 3.0, which is refused as an integer although
// it is whole.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsStoreUnreadableTest,
    ::testing::Values(UnreadableCase{"IntegerPast32Bits", "4294967303", false, "the integer 4294967303"},
                      UnreadableCase{"IntegerBelow32Bits", "-2147483649", false, "the integer -2147483649"},
                      UnreadableCase{"NumericText", "'1500'", false, "the text '1500'"},
                      UnreadableCase{"WholeReal", "3.0", false, "the real number 3"},
                      UnreadableCase{"Binary", "X'00FF'", false, "2 bytes of binary data"},
                      UnreadableCase{"IntegerReadAsText", "42", true, "the integer 42"},
                      UnreadableCase{"RealReadAsText", "2.5", true, "the real number 2.5"}),
    [](const ::testing::TestParamInfo<UnreadableCase>& tc) { return std::string(tc.param.name); });

// An integer of the full 32-bit range is not mistaken for one past it.
TEST_F(SettingsStoreTest, IntegersAtThe32BitEndsReadWithoutAWarning) {
    TraceRecorder trace(true);
    // The rows are inserted behind the open store, which must still see them on its next read.
    test::ExecSql(store_->File(), "INSERT INTO settings (key, value) VALUES ('lo', -2147483648), ('hi', 2147483647)");
    EXPECT_EQ(store_->GetInt("lo"), INT32_MIN);
    EXPECT_EQ(store_->GetInt("hi"), INT32_MAX);
    EXPECT_TRUE(trace.LogLines("warning").empty());
}

TEST_F(SettingsStoreTest, WritingTheOtherTypeReplacesTheValue) {
    // A key holds one value of one type. After each change of type the former getter must fall
    // back to its default rather than find the earlier value.
    ASSERT_TRUE(store_->SetInt("k", 5));
    ASSERT_TRUE(store_->SetString("k", "five"));
    EXPECT_EQ(store_->GetInt("k", -1), -1);
    EXPECT_EQ(store_->GetString("k"), "five");
    ASSERT_TRUE(store_->SetInt("k", 6));
    EXPECT_EQ(store_->GetInt("k", -1), 6);
    EXPECT_EQ(store_->GetString("k", "none"), "none");
}

TEST_F(SettingsStoreTest, DeleteKeyRemovesOnlyThatKeyAndDeleteAllEmptiesTheStore) {
    ASSERT_TRUE(store_->SetInt("a", 1));
    ASSERT_TRUE(store_->SetString("b", "two"));
    // The empty string is an ordinary key, so it must survive the deletion of another key and
    // disappear only with DeleteAll.
    ASSERT_TRUE(store_->SetInt("", 3));
    ASSERT_TRUE(store_->DeleteKey("a"));
    // Deleting a key that does not exist counts as success.
    ASSERT_TRUE(store_->DeleteKey("never written"));
    EXPECT_FALSE(store_->HasKey("a"));
    EXPECT_EQ(store_->GetInt("a", -1), -1);
    EXPECT_TRUE(store_->HasKey("b"));
    EXPECT_TRUE(store_->HasKey(""));

    ASSERT_TRUE(store_->DeleteAll());
    // Reopening shows that the deletion reached the file and was not just a change in the running
    // store.
    Reopen();
    EXPECT_FALSE(store_->HasKey("b"));
    EXPECT_FALSE(store_->HasKey(""));
    // The store is still usable after being emptied.
    ASSERT_TRUE(store_->SetInt("a", 4));
    EXPECT_EQ(store_->GetInt("a"), 4);
}

TEST_F(SettingsStoreTest, StoreLivesInOneFileOfTheDataFolder) {
    ASSERT_TRUE(store_->SetInt("GoldCurrent", 250));
    EXPECT_EQ(store_->File(), dir_ / "settings.sqlite3");
    EXPECT_TRUE(fs::is_regular_file(dir_ / "settings.sqlite3"));
    EXPECT_TRUE(fs::exists(dir_ / "settings.sqlite3-wal")) << "writes go through a write-ahead log";
    store_.reset();
    // Closing folds the write-ahead log back into the file, so the file alone carries the values.
    EXPECT_FALSE(fs::exists(dir_ / "settings.sqlite3-wal"));
    const fs::path copy = test::FreshDir("settings-copy");
    // Only the main file is copied, so a value still waiting in the log would be missing from the
    // copy.
    fs::copy_file(dir_ / "settings.sqlite3", copy / "settings.sqlite3");
    auto copied = SettingsStore::Open(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetInt("GoldCurrent"), 250);
}

TEST_F(SettingsStoreTest, BatchAppliesItsWritesInOrder) {
    ASSERT_TRUE(store_->SetInt("gone", 1));
    SettingsStore::Batch batch;
    batch.SetInt("a", 1);
    batch.SetString("b", "x");
    batch.DeleteKey("a");
    batch.SetInt("c", 3);
    batch.SetInt("c", 4);
    batch.DeleteKey("gone");
    // Writes are counted one by one and not merged by key: six writes touch the four keys "a",
    // "b", "c" and "gone".
    EXPECT_EQ(batch.Size(), 6u);
    ASSERT_TRUE(store_->Commit(batch));
    // Commit leaves the batch filled, so a caller who reuses it has to call Clear first or the old
    // writes are applied again.
    EXPECT_EQ(batch.Size(), 6u);
    Reopen();
    EXPECT_FALSE(store_->HasKey("a"));
    EXPECT_FALSE(store_->HasKey("gone"));
    EXPECT_EQ(store_->GetString("b"), "x");
    EXPECT_EQ(store_->GetInt("c"), 4);
    // Committing a batch without writes succeeds.
    EXPECT_TRUE(store_->Commit(SettingsStore::Batch{}));
}

// A batch kept and filled again (as the progress save at every kill does) holds only what was
// written since Clear(), whatever its earlier writes were.
TEST_F(SettingsStoreTest, BatchFilledAgainAfterClearWritesOnlyItsNewWrites) {
    // The first filling has three writes and the second two, with the types swapped in the first
    // two places. Anything left over would show as the long text, the number 5 or a third write in
    // the count.
    SettingsStore::Batch batch;
    batch.SetString("TutorialCompletedLongKeyName", "first text, longer than a short string");
    batch.SetInt("kept", 5);
    batch.DeleteKey("nothing");
    ASSERT_TRUE(store_->Commit(batch));
    batch.Clear();
    EXPECT_TRUE(batch.Empty());
    EXPECT_TRUE(store_->Commit(batch));
    batch.SetInt("TutorialCompletedLongKeyName", 7);  // a text's slot now an integer
    batch.SetString("b", "");                          // an integer's slot now a text
    EXPECT_EQ(batch.Size(), 2u);
    ASSERT_TRUE(store_->Commit(batch));
    Reopen();
    EXPECT_EQ(store_->GetInt("TutorialCompletedLongKeyName"), 7);
    EXPECT_TRUE(store_->HasKey("b"));
    // The stored empty text must be returned as it is; "default" would mean that the key is
    // missing or still holds an integer.
    EXPECT_EQ(store_->GetString("b", "default"), "");
    EXPECT_EQ(store_->GetInt("kept"), 5);
    EXPECT_FALSE(store_->HasKey("nothing"));
}

// A trigger that refuses one key makes the store's own write fail half way through, as a full disk or
// an I/O error would.
class SettingsStoreFailureTest : public SettingsStoreTest {
protected:
    // The trigger becomes part of the file's schema, so it still applies after Reopen. It fires on
    // inserts of the key "boom" alone and leaves other keys writable.
    void RefuseKeyBoom() {
        test::ExecSql(store_->File(),
                      "CREATE TRIGGER refuse BEFORE INSERT ON settings WHEN NEW.key = 'boom' "
                      "BEGIN SELECT RAISE(ABORT, 'refused by test trigger'); END;");
    }
};

TEST_F(SettingsStoreFailureTest, FailingBatchLeavesNothingOfItAndSaysWhy) {
    ASSERT_TRUE(store_->SetInt("GoldCurrent", 10));
    ASSERT_TRUE(store_->SetString("TamedAllies", "0,2"));
    RefuseKeyBoom();

    TraceRecorder trace;
    SettingsStore::Batch batch;
    // The refused write comes fourth, after an overwrite, a deletion and a new key have already
    // been carried out. Rolling back must undo these three kinds of change, and "after" must not
    // be written either.
    batch.SetInt("GoldCurrent", 99);
    batch.DeleteKey("TamedAllies");
    batch.SetInt("new", 1);
    batch.SetInt("boom", 1);
    batch.SetInt("after", 1);
    EXPECT_FALSE(store_->Commit(batch));

    const auto errors = trace.LogLines("error");
    // One failed batch gives one error line, which must carry both SQLite's reason and the key
    // that caused it.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("refused by test trigger"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("boom"), std::string::npos) << errors[0];
    // No write may be traced for a batch that was rolled back, or the trace would report values
    // the store does not hold.
    EXPECT_TRUE(trace.Events("setting").empty());

    // The old values are checked first in the store that failed and then after reopening, where
    // only the file counts.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(store_->GetInt("GoldCurrent"), 10);
        EXPECT_EQ(store_->GetString("TamedAllies"), "0,2");
        EXPECT_FALSE(store_->HasKey("new"));
        EXPECT_FALSE(store_->HasKey("after"));
        Reopen();
    }

    // The store is not left inside a transaction: the next batch of good keys goes through.
    SettingsStore::Batch good;
    good.SetInt("GoldCurrent", 11);
    good.SetInt("new", 2);
    EXPECT_TRUE(store_->Commit(good));
    EXPECT_EQ(store_->GetInt("GoldCurrent"), 11);
    EXPECT_EQ(store_->GetInt("new"), 2);
}

TEST_F(SettingsStoreFailureTest, FailingSingleWriteReturnsFalseAndKeepsTheOldValue) {
    ASSERT_TRUE(store_->SetInt("other", 5));
    RefuseKeyBoom();
    TraceRecorder trace;
    EXPECT_FALSE(store_->SetInt("boom", 1));
    EXPECT_FALSE(store_->SetString("boom", "x"));
    EXPECT_FALSE(store_->HasKey("boom"));
    // Each of the two refused writes logs its own error.
    EXPECT_EQ(trace.LogLines("error").size(), 2u);
    EXPECT_TRUE(trace.Events("setting").empty());
    EXPECT_TRUE(store_->SetInt("other", 6));
    EXPECT_EQ(store_->GetInt("other"), 6);
}

TEST_F(SettingsStoreTest, EveryWriteIsTraced) {
    TraceRecorder trace;
    ASSERT_TRUE(store_->SetInt("GoldCurrent", 7));
    ASSERT_TRUE(store_->SetString("TamedAllies", "1,3"));
    ASSERT_TRUE(store_->DeleteKey("GoldCurrent"));
    ASSERT_TRUE(store_->DeleteAll());
    // The events are expected in the order of the calls. A deletion carries a flag in place of a
    // value, and DeleteAll gives a single event without a key.
    const std::vector<Json> want = {
        {{"key", "GoldCurrent"}, {"value", 7}},
        {{"key", "TamedAllies"}, {"value", "1,3"}},
        {{"key", "GoldCurrent"}, {"deleted", true}},
        {{"all", true}, {"deleted", true}},
    };
    const auto events = trace.Events("setting");
    ASSERT_EQ(events.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        Json fields = events[i];
        // These three fields belong to the event as such. With them removed the whole object is
        // compared, so an unexpected extra field fails the test too.
        fields.erase("frame");
        fields.erase("t");
        fields.erase("ev");
        EXPECT_EQ(fields, want[i]) << events[i].dump();
    }
}

TEST_F(SettingsStoreTest, BatchIsTracedOnceWhenItCommits) {
    TraceRecorder trace;
    SettingsStore::Batch batch;
    batch.SetInt("a", 1);
    batch.SetString("b", "two");
    batch.DeleteKey("c");
    // Filling a batch traces nothing, because the writes may still fail or never be committed.
    EXPECT_TRUE(trace.Events("setting").empty());
    ASSERT_TRUE(store_->Commit(batch));
    const auto events = trace.Events("setting");
    // Each write has its own event, in the order in which the batch was filled.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].at("key"), "a");
    EXPECT_EQ(events[0].at("value"), 1);
    EXPECT_EQ(events[1].at("key"), "b");
    EXPECT_EQ(events[1].at("value"), "two");
    EXPECT_EQ(events[2].at("key"), "c");
    EXPECT_EQ(events[2].at("deleted"), true);
}

TEST(SettingsStoreOpen, FolderOrFileThatCannotBeMadeGivesNullAndNamesThePath) {
    const fs::path dir = test::FreshDir("settings-open-failures");
    test::WriteBytes(dir / "plain-file", "not a folder");
    // A folder takes the name of the store file, so the data folder itself is fine and only
    // opening the database can fail.
    fs::create_directories(dir / "holder" / "settings.sqlite3");
    struct Case {
        const char* label;
        fs::path dataDir;
        // The path the error must mention: the data folder when that cannot be made, the store
        // file when the folder is usable.
        fs::path named;
    };
    const Case cases[] = {
        {"data folder is a file", dir / "plain-file", dir / "plain-file"},
        {"data folder below a file", dir / "plain-file" / "sub", dir / "plain-file" / "sub"},
        {"store file is a folder", dir / "holder", dir / "holder" / "settings.sqlite3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TraceRecorder trace;
        EXPECT_EQ(SettingsStore::Open(c.dataDir), nullptr);
        const auto errors = trace.LogLines("error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.named.string()), std::string::npos) << errors[0];
        EXPECT_TRUE(trace.LogLines("warning").empty());
    }
    // Nothing was moved out of the way of the folder that sits where the file belongs; the folder's lock
    // file is all that was added.
    EXPECT_TRUE(fs::is_directory(dir / "holder" / "settings.sqlite3"));
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir / "holder"))
        entries.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before the comparison.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"settings.lock", "settings.sqlite3"}));
}

TEST(SettingsStoreOpen, CreatesMissingDataFolders) {
    // Three levels below the fresh folder are missing, so creating just the last one would not be
    // enough.
    const fs::path dir = test::FreshDir("settings-create") / "a" / "b" / "brinefall";
    auto store = SettingsStore::Open(dir);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->SetInt("x", 1));
    EXPECT_TRUE(fs::is_regular_file(dir / "settings.sqlite3"));
}

// Sets or clears environment variables for one scope and puts the old values back.
class EnvOverride {
public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old value is copied at once, because the pointer from getenv may no longer be valid
        // after the variable is changed.
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        // A null value removes the variable, which is a different case from setting it to an empty
        // text.
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvOverride() {
        // Undoing in reverse order matters when one variable is set twice: going from A to B to C
        // saves A and then B, and the restore puts back B first and A last.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

private:
    // One entry for each call of Set, oldest first; an empty optional means that the variable did
    // not exist.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(SettingsStoreDataDir, OptionThenXdgDataHomeThenHome) {
    struct Case {
        const char* option;
        const char* xdg;  // nullptr: not set
        const char* home;
        const char* want;
    };
    // An option is taken as it stands, even when relative, and gets no "brinefall" appended.
    // XDG_DATA_HOME counts only if it is an absolute path; unset, empty or relative, it gives way
    // to the folder below HOME.
    const Case cases[] = {
        {"/srv/dolphin", "/xdg", "/srv/p", "/srv/dolphin"},
        {"relative/dir", "/xdg", "/srv/p", "relative/dir"},
        {"", "/xdg/data", "/srv/p", "/xdg/data/brinefall"},
        {"", "/xdg/data/", "/srv/p", "/xdg/data/brinefall"},
        {"", "relative/xdg", "/srv/p", "/srv/p/.local/share/brinefall"},
        {"", "", "/srv/p", "/srv/p/.local/share/brinefall"},
        {"", nullptr, "/srv/p", "/srv/p/.local/share/brinefall"},
        {"", nullptr, "/srv/with space", "/srv/with space/.local/share/brinefall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("option '") + c.option + "', XDG_DATA_HOME " + (c.xdg ? c.xdg : "unset"));
        // Created anew for each row, so the real environment is back before the next row changes
        // it.
        EnvOverride env;
        env.Set("XDG_DATA_HOME", c.xdg);
        env.Set("HOME", c.home);
        // Both paths are normalised, so the comparison is about the folder meant and not about
        // doubled slashes.
        EXPECT_EQ(ResolveDataDir(c.option).lexically_normal(), fs::path(c.want).lexically_normal());
    }
}

TEST(SettingsStoreCurrent, InstalledStoreIsTheCurrentOneUntilRemovedOrDestroyed) {
    auto store = SettingsStore::OpenInMemory();
    ASSERT_NE(store, nullptr);
    // SetCurrent receives a plain pointer; the unique_ptr here still owns the store.
    SettingsStore::SetCurrent(store.get());
    EXPECT_EQ(SettingsStore::Current(), store.get());
    SettingsStore::SetCurrent(nullptr);
    // With nothing installed, Current gives a fallback store rather than null, so callers need no
    // check.
    SettingsStore* fallback = SettingsStore::Current();
    ASSERT_NE(fallback, nullptr);
    EXPECT_NE(fallback, store.get());

    SettingsStore::SetCurrent(store.get());
    // The store is destroyed while installed, so it must withdraw itself, or Current would return
    // a dangling pointer. Getting the earlier fallback back also shows that no second one is made.
    store.reset();
    // A destroyed store never stays reachable.
    EXPECT_EQ(SettingsStore::Current(), fallback);
}

// Without an installed store the game still reads and writes, and the log says once that nothing is
// kept. Runs in a fresh process so that no earlier test has made the fallback already.
TEST(SettingsStoreCurrentDeathTest, FallbackWorksAndIsAnnouncedOnce) {
    // In this style gtest starts the test program again for the child instead of only forking,
    // which gives the fresh process the test depends on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int warnings = 0;
            Trace::SetListener([&](const Json& e) {
                // The lookups have defaults, so an event without a level is passed over instead of
                // throwing.
                if (e.value("ev", "") == "log" && e.value("level", "") == "warning") ++warnings;
            });
            SettingsStore::SetCurrent(nullptr);
            SettingsStore* store = SettingsStore::Current();
            const bool works = store && store->SetInt("GoldCurrent", 3) &&
                               store->GetInt("GoldCurrent") == 3 && store->File().empty();
            const bool same = SettingsStore::Current() == store && SettingsStore::Current() == store;
            Trace::SetListener(nullptr);
            std::_Exit(works && same && warnings == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "kept in memory");
}

}  // namespace
}  // namespace bf
