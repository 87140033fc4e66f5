// The compress tool run as a program on generated tables: every block of its
// output reads back through the engine's reader as the input's bytes, and
// bad arguments or files end it with status 1. It never writes over its
// input, and a failed run leaves no output nor a temporary file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
        std::ofstream(dir + "/empty.nbw");
    }
    {
        std::ofstream(dir + "/one.nbw") << "x";
    }
    ASSERT_EQ(mkdir((dir + "/directory.emd").c_str(), 0755), 0);
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{}, "usage: tablebase_compress IN OUT"},
        {{dir + "/one.nbw"}, "usage: tablebase_compress IN OUT"},
        {{dir + "/missing.nbw", dir + "/missing.emd"}, "cannot read"},
        {{dir + "/empty.nbw", dir + "/empty.emd"}, "the table is empty"},
        {{dir + "/one.nbw", dir + "/no/such/dir/one.emd"}, "cannot create"},
        // Only a regular file is replaced; a directory or a device is not.
        {{dir + "/one.nbw", dir + "/directory.emd"}, "cannot create"},
    };
    for (const Case& c : cases) {
        const ProcessResult run = compressFile(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(directoryNames(dir), (std::vector<std::string>{"directory.emd", "empty.nbw", "one.nbw"}));
    EXPECT_EQ(compressFile({dir + "/one.nbw", dir + "/one.emd"}).exitCode, 0);
    removeTestDirectory(dir);
}

// The same file under another name (the same path, a symbolic link, a hard
// link) is refused before anything is written: the table stays as it was.
TEST(TablebaseCompressTool, AnOutputThatIsTheInputIsRefused)
{
    const std::string dir = makeTestDirectory();
    ASSERT_EQ(tablebase_test::generateTables(dir, {"krk"}).exitCode, 0);
    const std::string in = dir + "/krk.nbw";
    const std::string table = readTextFile(in);
    ASSERT_FALSE(table.empty());
    ASSERT_EQ(symlink("krk.nbw", (dir + "/symbolic.emd").c_str()), 0);
    ASSERT_EQ(symlink("symbolic.emd", (dir + "/chained.emd").c_str()), 0);
    ASSERT_EQ(link(in.c_str(), (dir + "/hard.emd").c_str()), 0);
    const std::vector<std::string> names = directoryNames(dir);
    for (const std::string& out :
         {in, dir + "/./krk.nbw", dir + "/symbolic.emd", dir + "/chained.emd", dir + "/hard.emd"}) {
        const ProcessResult run = compressFile({in, out});
        EXPECT_EQ(run.exitCode, 1) << out;
        EXPECT_EQ(run.err, "tablebase_compress: " + out + " is the input file " + in + "\n");
        EXPECT_TRUE(readTextFile(in) == table) << out << ": the table changed";
        EXPECT_EQ(directoryNames(dir), names) << out;
    }
    // Given the other way round, a link is the input and the table the output.
    const ProcessResult run = compressFile({dir + "/symbolic.emd", in});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(readTextFile(in) == table) << "the table changed";
    removeTestDirectory(dir);
}

// A write that fails, here beyond a file size limit of 512 bytes, leaves no
// output and no temporary file, and an earlier output as it was. The tool
// ignores SIGXFSZ itself, so that the write fails instead of ending it, and
// does the same when the shell has set it to be ignored.
TEST(TablebaseCompressTool, AFailedWriteLeavesNoOutputAndKeepsAnEarlierOne)
{
    const std::string dir = makeTestDirectory();
    ASSERT_EQ(tablebase_test::generateTables(dir, {"krk"}).exitCode, 0);
    const std::string in = dir + "/krk.nbw";
    const std::string out = dir + "/krk.nbw.emd";
    struct Case {
        const char* earlier;  // the output file before the run, or none
        const char* shell;
    };
    const Case cases[] = {
        {nullptr, "ulimit -f 1 && exec \"$0\" \"$1\" \"$2\""},
        {"earlier output", "ulimit -f 1 && exec \"$0\" \"$1\" \"$2\""},
        {"earlier output", "ulimit -f 1 && trap '' XFSZ && exec \"$0\" \"$1\" \"$2\""},
    };
    for (const Case& c : cases) {
        if (c.earlier != nullptr) std::ofstream(out) << c.earlier;
        const std::vector<std::string> names = directoryNames(dir);
        ProcessOptions options;
        options.arguments = {"-c", c.shell, CORVINA_TABLEBASE_COMPRESS, in, out};
        const ProcessResult run = runProcess("/bin/sh", options);
        EXPECT_EQ(run.signal, 0) << c.shell;
        EXPECT_EQ(run.exitCode, 1) << c.shell << run.err;
        EXPECT_EQ(run.err, "tablebase_compress: cannot write " + out + "\n") << c.shell;
        EXPECT_EQ(directoryNames(dir), names) << c.shell;
        if (c.earlier != nullptr) {
            EXPECT_EQ(readTextFile(out), c.earlier) << c.shell;
        }
    }
    // Without the limit the output replaces the earlier one; it is well over
    // the limit, so the runs above failed on the way.
    const ProcessResult run = compressFile({in, out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const tbtest::Bytes compressed = readBytes(out);
    EXPECT_GT(compressed.size(), 2048u);
    const tbtest::ReadBack back = tbtest::readImage(compressed);
    EXPECT_EQ(back.code, 0);
    EXPECT_TRUE(back.data == readBytes(in));
    EXPECT_EQ(directoryNames(dir), (std::vector<std::string>{"krk.nbb", "krk.nbw", "krk.nbw.emd"}));
    removeTestDirectory(dir);
}
