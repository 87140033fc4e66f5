// The compress tool run as a program on generated tables: every block of its
// output reads back through the engine's reader as the input's bytes, and
// bad arguments or files end it with status 1.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/process_runner.h"
#include "tests/tablebase_compressed_support.h"
#include "tests/tablebase_test_support.h"

namespace {

// The arguments go to the tool exactly as given, so an empty or short list can be tried too.
// Nothing is asserted here; callers judge the exit status and the two output streams.
ProcessResult compressFile(const std::vector<std::string>& arguments)
{
    ProcessOptions options;
    options.arguments = arguments;
    options.timeoutMillis = 120000;
    return runProcess(CORVINA_TABLEBASE_COMPRESS, options);
}

tbtest::Bytes readBytes(const std::string& path)
{
    // The file is held as text first and then copied byte for byte, so values above 127 keep their
    // bit pattern.
    const std::string text = readTextFile(path);
    return tbtest::Bytes(text.begin(), text.end());
}

}  // namespace

TEST(TablebaseCompressTool, GeneratedTablesReadBackExactly)
{
    const std::string dir = makeTestDirectory();
    // kbnk is compressed by the probe tests, which need it anyway.
    ASSERT_EQ(tablebase_test::generateTables(dir, {"krk", "kqk", "kpk"}).exitCode, 0);
    for (const char* name : {"krk.nbw", "krk.nbb", "kqk.nbw", "kqk.nbb", "kpk.nbw", "kpk.nbb"}) {
        const std::string in = dir + "/" + name;
        const std::string out = in + ".emd";
        const ProcessResult run = compressFile({in, out});
        ASSERT_EQ(run.exitCode, 0) << name << run.err;
        // The leading space and the exact "(0 stored)" make this fail as soon as one block is
        // reported as stored.
        EXPECT_NE(run.out.find(" blocks (0 stored)"), std::string::npos) << run.out;
        const tbtest::Bytes original = readBytes(in);
        const tbtest::Bytes compressed = readBytes(out);
        EXPECT_LT(compressed.size(), original.size() / 2) << name;
        const tbtest::ReadBack back = tbtest::readImage(compressed);
        // The return code has to be 0 before the data is compared, since a failed read gives
        // nothing worth comparing.
        ASSERT_EQ(back.code, 0) << name;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both tables in full.
        EXPECT_TRUE(back.data == original) << name;
    }
    removeTestDirectory(dir);
}

TEST(TablebaseCompressTool, BadArgumentsAndFilesEndWithStatusOne)
{
    const std::string dir = makeTestDirectory();
    {
        // The temporary stream is destroyed at the end of the statement, so the empty file exists
        // and is closed before the tool runs.
        std::ofstream(dir + "/empty.nbw");
    }
    {
        std::ofstream(dir + "/one.nbw") << "x";
    }
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // The last case reads a good one-byte input, which leaves the absent output directory as the
    // reason for its failure.
    const Case cases[] = {
        {{}, "usage: tablebase_compress IN OUT"},
        {{dir + "/one.nbw"}, "usage: tablebase_compress IN OUT"},
        {{dir + "/missing.nbw", dir + "/missing.emd"}, "cannot read"},
        {{dir + "/empty.nbw", dir + "/empty.emd"}, "the table is empty"},
        {{dir + "/one.nbw", dir + "/no/such/dir/one.emd"}, "cannot create"},
    };
    for (const Case& c : cases) {
        const ProcessResult run = compressFile(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // The same one-byte input succeeds with a writable output path, which confirms that the
    // "cannot create" case failed on its path and not on the input's size.
    EXPECT_EQ(compressFile({dir + "/one.nbw", dir + "/one.emd"}).exitCode, 0);
    removeTestDirectory(dir);
}
