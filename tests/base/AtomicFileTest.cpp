/*
 * Checks file writing and reading against a real temporary folder: what lands on disk, what a
 * refused write leaves behind and which error kind a failure carries. A small helper turns text
 * into the bytes that are written and compared. Each test has its own folder, so no test sees
 * another's files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "base/AtomicFile.h"
#include "common/TempDir.h"

using base::AtomicFile;
using base::AtomicReplace;
using base::ErrorKind;

namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

} // namespace

TEST(AtomicFile, WritesReadsAndSaysWhyNot) {
    TempDir dir;
    const auto file = dir.path / "song";
    ASSERT_TRUE(AtomicFile::Write(file, Bytes("first"), AtomicReplace::KeepExisting));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the permission bits are compared, since st_mode also holds the file type. 0600 lets the
    // owner read and write and nobody else do anything.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const auto kept = AtomicFile::Write(file, Bytes("second"), AtomicReplace::KeepExisting);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.Error().kind, ErrorKind::Exists);
    EXPECT_EQ(*AtomicFile::ReadAll(file, 64), Bytes("first"));
    // A refused write must not leave its temporary file beside the target.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));

    ASSERT_TRUE(AtomicFile::Write(file, Bytes("second"), AtomicReplace::Overwrite));
    EXPECT_EQ(*AtomicFile::ReadAll(file, 64), Bytes("second"));

    struct Case {
        const char* what;
        std::filesystem::path path;
        size_t limit;
        ErrorKind kind;
    };
    // The file now holds "second", six bytes, so a limit of 5 is one too few.
    const Case cases[] = {
        {"over the limit", file, 5, ErrorKind::TooLarge},
        {"missing", dir.path / "none", 64, ErrorKind::Io},
        {"a folder", dir.path, 64, ErrorKind::Invalid},
    };
    for (const auto& c : cases) {
        const auto read = AtomicFile::ReadAll(c.path, c.limit);
        ASSERT_FALSE(read) << c.what;
        EXPECT_EQ(read.Error().kind, c.kind) << c.what;
        EXPECT_FALSE(read.Error().message.empty()) << c.what;
    }
}

TEST(AtomicFile, FailedWriteKeepsThePreviousFile) {
    TempDir dir;
    const auto file = dir.path / "gs.sv";
    ASSERT_TRUE(AtomicFile::Write(file, Bytes("old"), AtomicReplace::Overwrite));
    std::filesystem::create_directory(file.string() + ".tmp"); // the temporary name is taken
    // The folder in the way makes the write fail before the target is replaced, so the old content
    // must survive even with Overwrite.
    const auto written = AtomicFile::Write(file, Bytes("new"), AtomicReplace::Overwrite);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.Error().kind, ErrorKind::Io);
    EXPECT_EQ(*AtomicFile::ReadAll(file, 64), Bytes("old"));
}
