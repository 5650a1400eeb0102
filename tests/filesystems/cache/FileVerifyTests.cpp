/*
 * Checks file verification at two layers: a direct call that compares a file with an expected size
 * and CRC, and an operation that runs the same kind of check for a temporary file through the
 * thread pool. Each test writes real files into the fixture's folder and takes the expected CRC
 * from the bytes it wrote. The operation reads its inputs from a shared element, which also
 * carries the result. The pool is process-wide state, so the order of its shutdown, reset and idle
 * waits decides what each later step can observe.
 */
#include "filesystems/cache/FileVerifyHelper.h"
#include "filesystems/cache/TempFileElement.h"
#include "filesystems/cache/VerifyTempFileOperation.h"
#include "tests/filesystems/cache/CacheFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qel::test {
namespace {

namespace fs = std::filesystem;
using L = EFileVerifyLevel;
using R = EFileVerifyResult;

class FileVerifyTest : public CacheFixture {};

TEST_F(FileVerifyTest, SizeAndCrcAtEachLevel) {
    const auto content = Content(1000, 9);
    const uint32_t crc = HashUtility::BytesCRC32Value(content);
    const std::string file = _dir.File("f");
    WriteFile(file, content);
    const std::string outside = _dir.File("outside");
    WriteFile(outside, content);
    // The target is an intact copy with matching size and CRC, so only the link itself can make
    // this case fail.
    const std::string link = _dir.File("link");
    fs::create_symlink(outside, link);
    struct Case {
        std::string path;
        // Size and CRC are what the caller expects, not what the file has: for the 1000-byte file,
        // 1001 gives FileNotComplete and 999 gives FileOverflow.
        int64_t size;
        uint32_t crc;
        L level;
        R expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        {file, 1000, crc, L::High, R::Succeeded, "intact"},
        {file, 1000, crc + 1, L::High, R::FileCrcError, "content changed"},
        {file, 1000, crc + 1, L::Medium, R::Succeeded, "Medium does not read the content"},
        {file, 1000, crc + 1, L::Low, R::Succeeded, "nor does Low"},
        {file, 1001, crc, L::Medium, R::FileNotComplete, "one byte short"},
        {file, 999, crc, L::Low, R::FileOverflow, "one byte long"},
        {_dir.File("missing"), 1, 0, L::High, R::DataFileNotExisted, "missing"},
        {_dir.Str(), 0, 0, L::High, R::DataFileNotExisted, "a folder is not a file"},
        {link, 1000, crc, L::High, R::DataFileNotExisted, "a link is never followed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileVerifyHelper::FileVerify(c.path, c.size, c.crc, c.level), c.expected) << c.why;
    EXPECT_EQ(ToString(R::FileCrcError), "FileCrcError");
}

TEST_F(FileVerifyTest, TemporaryFileIsCheckedInFullAndFailsWithItsText) {
    const auto content = Content(5000, 4);
    const std::string file = _dir.File("TempFiles/" + Hash(1));
    WriteFile(file, content);
    const uint32_t crc = HashUtility::BytesCRC32Value(content);

    auto good = std::make_shared<VerifyTempFileOperation>(std::make_shared<TempFileElement>(file, crc, 5000));
    OperationSystem::StartOperation("pkg", good);
    // Flipping the lowest bit guarantees a different CRC while path and size still match, so only
    // a read of the content can tell the two operations apart.
    auto bad = std::make_shared<VerifyTempFileOperation>(std::make_shared<TempFileElement>(file, crc ^ 1, 5000));
    OperationSystem::StartOperation("pkg", bad);
    // Updates advance the operations and the idle wait lets their workers finish in between. The
    // cap of 100 frames turns a hang into failed expectations instead of an endless loop.
    for (int frame = 0; frame < 100 && !(good->IsDone() && bad->IsDone()); ++frame) {
        QelAssets::Update();
        engine::ThreadPool::WaitForIdle();
    }
    EXPECT_EQ(good->Status(), EOperationStatus::Succeeded);
    EXPECT_EQ(good->VerifyResult(), R::Succeeded);
    EXPECT_EQ(bad->Status(), EOperationStatus::Failed);
    EXPECT_EQ(bad->VerifyResult(), R::FileCrcError) << "always High, whatever the cache's level";
    EXPECT_EQ(bad->Error(), "Failed to verify file : " + file + " ! ErrorCode : FileCrcError");
    EXPECT_TRUE(Exists(file)) << "the downloader decides what happens to the file";
}

TEST_F(FileVerifyTest, RefusingPoolIsRetriedAndASynchronousWaitVerifiesItself) {
    const auto content = Content(3000, 5);
    const std::string file = _dir.File("t");
    WriteFile(file, content);
    const uint32_t crc = HashUtility::BytesCRC32Value(content);
    // With the pool shut down, work handed to it is refused. The operations below are driven by
    // hand, so exactly two updates meet that refusal.
    engine::ThreadPool::Shutdown();

    auto retried = std::make_shared<VerifyTempFileOperation>(std::make_shared<TempFileElement>(file, crc, 3000));
    retried->StartOperation();
    retried->UpdateOperation();
    retried->UpdateOperation();
    EXPECT_FALSE(retried->IsDone()) << "refused: tried again next update, silently";
    EXPECT_EQ(Log().Count(engine::LogType::Warning), 0u);

    // The pool is still down here, so success means the wait did the check without a worker.
    auto waited = std::make_shared<VerifyTempFileOperation>(std::make_shared<TempFileElement>(file, crc, 3000));
    waited->WaitForAsyncComplete();
    EXPECT_EQ(waited->Status(), EOperationStatus::Succeeded) << waited->Error();
    EXPECT_EQ(waited->VerifyResult(), R::Succeeded);

    // The operation refused earlier must still be able to finish once the pool is reset; a refusal
    // leaves no lasting failure.
    engine::ThreadPool::Reset();
    retried->WaitForAsyncComplete();
    EXPECT_EQ(retried->Status(), EOperationStatus::Succeeded);
}

TEST_F(FileVerifyTest, DroppingTheOperationWhileItsWorkerRunsIsSafe) {
    const std::string file = _dir.File("big");
    // 8 << 20 is 8388608 bytes, large enough that a worker is likely still reading when its
    // operation goes away.
    WriteFile(file, Content(8 << 20, 6));
    for (int i = 0; i < 8; ++i) {
        auto op = std::make_shared<VerifyTempFileOperation>(std::make_shared<TempFileElement>(file, 0, 8 << 20));
        op->StartOperation();
        op->UpdateOperation();
    }  // each dropped with its item queued or running
    engine::ThreadPool::WaitForIdle();
    // And a shutdown that drops queued items still ends a wait on them.
    auto element = std::make_shared<TempFileElement>(file, 0, 8 << 20);
    // The test keeps its own reference to the element so that the result can be read after the
    // shutdown.
    auto op = std::make_shared<VerifyTempFileOperation>(element);
    op->StartOperation();
    op->UpdateOperation();
    engine::ThreadPool::Shutdown();
    // Zero stands for no result yet. The shutdown may come before, during or after the check, so
    // the exact value is left open.
    EXPECT_NE(element->Result.load(), 0) << "run or dropped, the element has a result";
}

}  // namespace
}  // namespace qel::test
