// A second copy of the program started on a data folder that is in use stops with one line and leaves
// the first one's store alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/storage/settings_store.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

struct Outcome {
    int status = -1;
    std::string err;
};

// Starts the real program with `args`, its output thrown away and its error output kept.
Outcome Start(const std::vector<std::string>& args) {
    int err[2];
    if (::pipe(err) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err[1], 2);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(err[0]);
        std::vector<char*> argv{const_cast<char*>(BF_BRINEFALL_EXE)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(BF_BRINEFALL_EXE, argv.data());
        ::_exit(127);
    }
    ::close(err[1]);
    Outcome o;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(err[0], buf, sizeof buf)) > 0)
        o.err.append(buf, static_cast<size_t>(n));
    ::close(err[0]);
    int raw = 0;
    if (pid > 0 && ::waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) o.status = WEXITSTATUS(raw);
    return o;
}

TEST(DataFolderLock, SecondInstanceIsRefusedWithOneLineAndTheFirstKeepsPlaying) {
    const auto dir = test::FreshDir("data-folder-lock") / "data";
    const std::vector<std::string> args = {"--headless", "--scene", "sandbox", "--frames", "3", "--data-dir",
                                           dir.string()};
    // This test is the first instance: it holds the folder's store as the running game does.
    auto first = SettingsStore::Open(dir);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->SetInt("GoldCurrent", 321));

    const Outcome second = Start(args);
    EXPECT_EQ(second.status, 2);
    ASSERT_FALSE(second.err.empty());
    EXPECT_EQ(second.err.find('\n'), second.err.size() - 1) << "one line: " << second.err;
    EXPECT_EQ(second.err.rfind("brinefall: the data folder '" + dir.string() + "' is in use", 0), 0u)
        << second.err;
    EXPECT_NE(second.err.find((dir / "settings.lock").string()), std::string::npos) << second.err;

    ASSERT_TRUE(first->SetInt("GoldCurrent", 322));
    EXPECT_EQ(first->GetInt("GoldCurrent"), 322);
    first.reset();

    // Once the first has ended the folder is free again, and the progress it saved is there.
    EXPECT_EQ(Start(args).status, 0);
    auto after = SettingsStore::Open(dir);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetInt("GoldCurrent"), 322);
}

}  // namespace
}  // namespace bf
