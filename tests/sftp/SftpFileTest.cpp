// Files over SFTP: downloads and uploads of several sizes arrive byte for byte, also from an
// offset and appended; and a shutdown from another thread ends a request the server holds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <random>

#include "SftpFixture.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::SftpFixture;

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    return bytes;
}

// Everything the file gives until its end, in reads of an awkward size.
std::string ReadToEnd(RemoteFile& file) {
    std::string got;
    std::vector<char> buffer(10007);
    for (int quiet = 0; quiet < 600;) {
        const std::optional<std::size_t> n = file.Read(buffer.data(), buffer.size(), 100ms);
        if (!n) {
            ++quiet;  // a minute of nothing at most
            continue;
        }
        if (*n == 0) {
            return got;
        }
        got.append(buffer.data(), *n);
    }
    ADD_FAILURE() << "the download stalled after " << got.size() << " bytes";
    return got;
}

void WriteAll(RemoteFile& file, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        sent += file.Write(bytes.data() + sent, bytes.size() - sent, 100ms);
    }
}

struct SizeCase {
    const char* name;
    std::size_t size;
    std::size_t offset;  // a resumed file starts here
};

const SizeCase kSizes[] = {
    {"Empty", 0, 0},
    {"OneMiB", 1u << 20, 0},
    {"SixteenMiBAndABit", (16u << 20) + 123, 0},
    {"ResumedInsideABlock", (1u << 20) + 5, 70001},
    {"ResumedAtTheEnd", 4096, 4096},
};

class SftpFileTest : public SftpFixture, public ::testing::WithParamInterface<SizeCase> {
  protected:
    fs::path Folder() {
        const fs::path folder = Server().Root() / GetParam().name;
        fs::create_directory(folder);
        struct stat root {};
        ::stat(Server().Root().c_str(), &root);
        EXPECT_EQ(::chown(folder.c_str(), root.st_uid, root.st_gid), 0);
        return folder;
    }
};

TEST_P(SftpFileTest, DownloadsByteIdentical) {
    const SizeCase& c = GetParam();
    const fs::path folder = Folder();
    const std::string bytes = RandomBytes(c.size, 7);
    WriteWhole(folder / "down.bin", bytes);
    auto session = LoggedIn();
    ASSERT_TRUE(session->ChangeFolder(c.name).ok);
    EXPECT_EQ(session->FileSize("down.bin"), std::optional<std::int64_t>(c.size));
    EXPECT_TRUE(session->CanResume());

    std::string error;
    auto file = session->OpenDownload("down.bin", static_cast<std::int64_t>(c.offset), error);
    ASSERT_TRUE(file) << error;
    const std::string got = ReadToEnd(*file);
    EXPECT_TRUE(file->EndedWhole(static_cast<std::int64_t>(c.size)));
    EXPECT_TRUE(file->Finish());
    ASSERT_EQ(got.size(), c.size - c.offset);
    EXPECT_TRUE(got == bytes.substr(c.offset)) << "the bytes differ";
    EXPECT_NE(LogText().find("Opened down.bin for reading"), std::string::npos) << LogText();

    EXPECT_FALSE(session->OpenDownload("missing.bin", 0, error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(session->FileSize("missing.bin").has_value());
}

TEST_P(SftpFileTest, UploadsByteIdentical) {
    const SizeCase& c = GetParam();
    const fs::path folder = Folder();
    const std::string bytes = RandomBytes(c.size, 11);
    auto session = LoggedIn();
    ASSERT_TRUE(session->ChangeFolder(c.name).ok);
    // A resumed upload finds the first part there, and something after it that it overwrites.
    if (c.offset > 0) {
        WriteWhole(folder / "up.bin", bytes.substr(0, c.offset) + "stale");
        fs::permissions(folder / "up.bin", fs::perms(0666));
    }
    std::string error;
    auto file = session->OpenUpload("up.bin", static_cast<std::int64_t>(c.offset), false, error);
    ASSERT_TRUE(file) << error;
    WriteAll(*file, bytes.substr(c.offset));
    EXPECT_TRUE(file->Finish()) << file->Error();
    const std::string stored = ReadWhole(folder / "up.bin");
    const std::string expected = c.offset > 0 && c.offset + 5 > c.size
                                     ? bytes + std::string("stale").substr(c.size - c.offset)
                                     : bytes;
    ASSERT_EQ(stored.size(), expected.size());
    EXPECT_TRUE(stored == expected) << "the bytes differ";

    // Appending adds to what is there.
    file = session->OpenUpload("up.bin", 0, true, error);
    ASSERT_TRUE(file) << error;
    WriteAll(*file, "tail");
    EXPECT_TRUE(file->Finish()) << file->Error();
    EXPECT_TRUE(ReadWhole(folder / "up.bin") == expected + "tail");

    // Written from the start, a file loses what it had.
    file = session->OpenUpload("up.bin", 0, false, error);
    ASSERT_TRUE(file) << error;
    WriteAll(*file, "new");
    EXPECT_TRUE(file->Finish());
    EXPECT_EQ(ReadWhole(folder / "up.bin"), "new");
}

INSTANTIATE_TEST_SUITE_P(Sizes, SftpFileTest, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.name); });

// An upload stopped with many writes still unanswered leaves the session in step: its next
// requests get their own answers.
TEST_F(SftpFixture, AnUploadStoppedHalfWayLeavesTheSessionUsable) {
    const std::string bytes = RandomBytes(8u << 20, 5);
    auto session = LoggedIn();
    std::string error;
    auto file = session->OpenUpload(Server().Root().string() + "/half.bin", 0, false, error);
    ASSERT_TRUE(file) << error;
    WriteAll(*file, bytes.substr(0, 4u << 20));
    file->Abort(5s, false);
    file.reset();
    EXPECT_TRUE(session->Connected());
    EXPECT_EQ(session->FileSize(Server().Root().string() + "/half.bin"),
              std::optional<std::int64_t>(4 << 20));
    file = session->OpenUpload(Server().Root().string() + "/half.bin", 4 << 20, false, error);
    ASSERT_TRUE(file) << error;
    WriteAll(*file, bytes.substr(4u << 20));
    EXPECT_TRUE(file->Finish()) << file->Error();
    EXPECT_TRUE(ReadWhole(Server().Root() / "half.bin") == bytes);
}

class SftpShutdownTest : public SftpFixture {};

// The server's open of a pipe nobody writes to blocks; a shutdown from another thread ends our
// wait for its answer long before the session's time-out.
TEST_F(SftpShutdownTest, EndsABlockedRequest) {
    const fs::path pipe = Server().Root() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    auto session = LoggedIn();
    auto opened = std::async(std::launch::async, [&] {
        std::string error;
        const bool ok = session->OpenDownload("pipe", 0, error) != nullptr;
        return std::make_pair(ok, error);
    });
    EXPECT_EQ(opened.wait_for(500ms), std::future_status::timeout);  // the server holds it
    session->Shutdown();
    // Well below the 30 s a request may otherwise wait.
    ASSERT_EQ(opened.wait_for(10s), std::future_status::ready);
    const auto [ok, error] = opened.get();
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(session->Lost() || !session->Connected());
    EXPECT_TRUE(session->Close());
    // Lets the server's open end, so that its process goes.
    const int writer = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    if (writer >= 0) {
        ::close(writer);
    }
}

}  // namespace
}  // namespace kovra
