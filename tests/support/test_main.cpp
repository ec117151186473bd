#include <gtest/gtest.h>

#include "platform/core/log.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Tests check behaviour, not chatter: warnings and errors still reach stderr.
    bf::Log::SetLevel(bf::LogLevel::Warning);
    return RUN_ALL_TESTS();
}
