#ifndef CORVINA_TESTS_TEST_DIRECTORY_FIXTURE_H
#define CORVINA_TESTS_TEST_DIRECTORY_FIXTURE_H

// A fixture that gives every test a fresh directory under /tmp, removed
// after the test.
#include <gtest/gtest.h>

#include <string>

#include "process_runner.h"

class TestDirectoryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = makeTestDirectory();
        ASSERT_FALSE(directory.empty());
    }
    void TearDown() override { removeTestDirectory(directory); }

    std::string directory;
};

#endif
