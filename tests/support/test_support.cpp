/*
 * Gives tests scratch folders and whole-file reads.
 */
#include "tests/support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace bf::test {
std::filesystem::path FreshDir(const std::string& name) {
    const char* root = std::getenv("BF_TEST_TMP");
    std::filesystem::path base = root ? root : std::filesystem::temp_directory_path() / "brinefall-tests";
    // The process id keeps test processes running at once apart; within one process, a second call
    // with the same name empties the first call's folder.
    auto dir = base / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string ReadFileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace bf::test
