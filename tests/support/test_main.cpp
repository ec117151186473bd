#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/log.h"
#include "platform/web/web.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The player's preferences of every test and of every game a test starts live in the suite's
    // scratch folder, never in the real home.
    const char* scratch = std::getenv("BF_TEST_TMP");
    const std::filesystem::path base = scratch && *scratch ? std::filesystem::path(scratch)
                                                           : std::filesystem::temp_directory_path() / "brinefall-tests";
    const std::filesystem::path config = base / ("config-" + std::to_string(::getpid()));
    setenv("XDG_CONFIG_HOME", std::filesystem::absolute(config).c_str(), 1);
    // Tests check behaviour, not chatter: warnings and errors still reach stderr.
    bf::Log::SetLevel(bf::LogLevel::Warning);
    // Tests talk to servers of their own on this machine, never beyond it.
    bf::Web::SetLoopbackOnly(true);
    return RUN_ALL_TESTS();
}
