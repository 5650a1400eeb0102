// Loading cached bundles: engine bundles (plain and through the game's
// decryption service), raw files, the second attempt when the engine
// refuses a file, and the on-demand steps that do not need a server.

#include "core/filesystem/IDecryptionServices.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleContainerWriter.h"
#include "engine/runtime/Player.h"
#include "engine/threads/ThreadPool.h"
#include "filesystems/bundle/AssetBundleResult.h"
#include "filesystems/bundle/RawBundleResult.h"
#include "tests/filesystems/cache/CacheFixture.h"
#include "tests/support/PoolBlocker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <streambuf>

namespace qel::test {
namespace {

using Define = FileSystemParametersDefine;
using engine::LogType;
namespace fs = std::filesystem;

// XOR with one byte is its own inverse, so the same helper encrypts and decrypts: 0x33 ^ 0x5a =
// 0x69, and 0x69 ^ 0x5a = 0x33.
constexpr uint8_t Key = 0x5a;
// Length of the filler in front of the container in an Offset file. EncryptedFile writes it and
// TestDecryption skips it, so both must use this constant.
constexpr size_t PrefixSize = 16;

// Builds a container with a single object named "asset"; tests look that name up to prove that a
// loaded bundle is readable.
std::vector<uint8_t> Container() {
    engine::BundleContainerWriter writer;
    writer.AddObject("asset", "T", "payload");
    return writer.Build();
}

// Takes the bytes by value, so the caller's copy stays as it was and can still serve as the
// reference.
std::vector<uint8_t> Xor(std::vector<uint8_t> bytes, uint8_t key) {
    for (auto& b : bytes) b ^= key;
    return bytes;
}

// A path that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decrypts a file as it is read: the engine pulls the container through it.
class XorStreamBuf : public std::streambuf {
public:
    XorStreamBuf(const std::string& path, uint8_t key) : _in(path, std::ios::binary), _key(key) {}

protected:
    // Called when the decrypted bytes in the buffer are used up. Seeking is not overridden, so the
    // stream can only be read forward from the start.
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        _in.read(_buffer, sizeof(_buffer));
        // A short read at the end of the file sets the stream's fail state, so the count decides
        // and not the state. A 600-byte file arrives as 256, 256 and 88 bytes; the next call gets
        // 0 and reports the end.
        const auto got = _in.gcount();
        if (got <= 0) return traits_type::eof();
        for (std::streamsize i = 0; i < got; ++i) _buffer[i] = static_cast<char>(_buffer[i] ^ static_cast<char>(_key));
        // The readable range ends at the bytes just read, not at the end of the buffer, or
        // leftovers of the previous block would be served after a short read.
        setg(_buffer, _buffer, _buffer + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::ifstream _in;
    uint8_t _key;
    char _buffer[256];
};

class XorStream : public std::istream {
public:
    // The base class is constructed before _buf exists, so it starts without a buffer and gets it
    // in the body. Attaching it through rdbuf also clears the bad state that a null buffer leaves
    // behind.
    XorStream(const std::string& path, uint8_t key) : std::istream(nullptr), _buf(path, key) { rdbuf(&_buf); }

private:
    XorStreamBuf _buf;
};

// Offset puts filler before a plain container and lets the engine skip it. Stream and Memory both
// XOR the whole file, but Stream decrypts while the engine reads and Memory decrypts everything
// beforehand.
enum class Kind { Offset, Stream, Memory };

// The three ways a game may open an encrypted bundle. Every stream handed
// out is remembered weakly, so a test sees whether any stays open.
class TestDecryption : public IDecryptionServices {
public:
    explicit TestDecryption(Kind kind) : _kind(kind) {}

    bool FirstAttemptUnreadable = false;  // stream kind: the first attempt decrypts with a wrong key
    bool FallbackUnreadable = false;      // the fallback yields no bundle (its stream, if any, is handed out)
    std::vector<std::weak_ptr<std::istream>> Streams;
    std::vector<std::weak_ptr<std::istream>> FallbackStreams;

    DecryptResult LoadAssetBundle(const DecryptFileInfo& info) override { return Open(info, false, false); }
    DecryptResult LoadAssetBundleAsync(const DecryptFileInfo& info) override { return Open(info, true, false); }
    // The fallback is opened synchronously even when the first attempt was asynchronous, so it
    // hands back a bundle or nothing, not a request.
    DecryptResult LoadAssetBundleFallback(const DecryptFileInfo& info) override { return Open(info, false, true); }
    std::vector<uint8_t> ReadFileData(const DecryptFileInfo& info) override { return Decrypt(info.FileLoadPath); }
    std::string ReadFileText(const DecryptFileInfo& info) override {
        const auto bytes = Decrypt(info.FileLoadPath);
        return {bytes.begin(), bytes.end()};
    }

    // A stream counts as open while anyone still owns it. For the Offset and Memory kinds both
    // lists stay empty and the answer is false.
    bool AnyStreamOpen() const {
        for (const auto& s : Streams)
            if (!s.expired()) return true;
        for (const auto& s : FallbackStreams)
            if (!s.expired()) return true;
        return false;
    }

private:
    std::vector<uint8_t> Decrypt(const std::string& path) const {
        auto bytes = ReadFile(path);
        // The minimum keeps the start within the vector when the file is shorter than the prefix:
        // 20 bytes leave 4, and 10 bytes leave an empty vector.
        if (_kind == Kind::Offset) return {bytes.begin() + std::min(bytes.size(), PrefixSize), bytes.end()};
        return Xor(std::move(bytes), Key);
    }

    // Fills CreateRequest for an asynchronous open and AssetBundleResult for a synchronous one.
    // ManagedStream is set for the Stream kind alone.
    DecryptResult Open(const DecryptFileInfo& info, bool async, bool fallback) {
        DecryptResult result;
        // Each call obeys one of the two flags, so a test can break the first attempt and leave
        // the fallback working. An Offset file ignores the flag on its first attempt.
        const bool unreadable = fallback ? FallbackUnreadable : FirstAttemptUnreadable;
        switch (_kind) {
            case Kind::Offset:
                // The fallback strips the prefix in memory instead of passing an offset, so it
                // does not depend on the engine opening the file. When unreadable, the result is
                // left without a bundle.
                if (fallback) {
                    if (!unreadable)
                        result.AssetBundleResult = engine::AssetBundle::LoadFromMemory(Decrypt(info.FileLoadPath));
                } else if (async) {
                    result.CreateRequest =
                        engine::AssetBundle::LoadFromFileAsync(info.FileLoadPath, info.FileLoadCRC, PrefixSize);
                } else {
                    result.AssetBundleResult =
                        engine::AssetBundle::LoadFromFile(info.FileLoadPath, info.FileLoadCRC, PrefixSize);
                }
                break;
            case Kind::Stream: {
                // The wrong key is 0x5a ^ 0xff = 0xa5, which turns every container byte into its
                // complement. The file on disk stays intact, so a check of its content still
                // passes.
                auto stream = std::make_shared<XorStream>(info.FileLoadPath, unreadable ? Key ^ 0xff : Key);
                (fallback ? FallbackStreams : Streams).push_back(stream);
                // The caller receives a share of the stream because the engine goes on reading
                // from it after the load; the recorded references are weak and would not keep it
                // alive.
                result.ManagedStream = stream;
                if (async) result.CreateRequest = engine::AssetBundle::LoadFromStreamAsync(stream, info.FileLoadCRC);
                else result.AssetBundleResult = engine::AssetBundle::LoadFromStream(stream, info.FileLoadCRC);
                break;
            }
            case Kind::Memory: {
                auto bytes = Decrypt(info.FileLoadPath);
                // Inverting the correctly decrypted bytes gives the same content as reading
                // through the wrong key does for a stream.
                if (unreadable) bytes = Xor(std::move(bytes), 0xff);
                if (async)
                    result.CreateRequest = engine::AssetBundle::LoadFromMemoryAsync(std::move(bytes), info.FileLoadCRC);
                else result.AssetBundleResult = engine::AssetBundle::LoadFromMemory(std::move(bytes), info.FileLoadCRC);
                break;
            }
        }
        return result;
    }

    Kind _kind;
};

// The counterpart of TestDecryption::Decrypt: decrypting this file with the same kind gives the
// container back.
std::vector<uint8_t> EncryptedFile(Kind kind, const std::vector<uint8_t>& container) {
    if (kind != Kind::Offset) return Xor(container, Key);
    std::vector<uint8_t> file(PrefixSize, 0xee);
    file.insert(file.end(), container.begin(), container.end());
    return file;
}

class CacheBundleLoadTest : public CacheFixture {
protected:
    // The next case of a table starts from an empty cache folder and a clean engine.
    void Again() {
        // Saved across SetUp so that a test can choose the bundle type once, before its loop, and
        // keep it for every case.
        const auto type = _manifest.BuildBundleType;
        // The order matters: the old fixture is torn down before its folder is deleted, and the
        // new one is set up on the empty folder. The framework's own TearDown at the end of the
        // test pairs with the last SetUp.
        TearDown();
        fs::remove_all(Root());
        SetUp();
        _manifest.BuildBundleType = type;
    }

    static void Frame(bool waitForPool = true) {
        // Waiting first means that work already queued on the pool is finished when the operations
        // are updated. Pass false while a PoolBlocker is in place, since the pool cannot become
        // idle then.
        if (waitForPool) engine::ThreadPool::WaitForIdle();
        engine::Player::RunFrame();
        OperationSystem::Update();
    }

    // Lays the file out as cached and runs the start-up so it is recorded.
    std::shared_ptr<DefaultCacheFileSystem> Cached(const std::string& hash, const std::vector<uint8_t>& file,
                                                   const std::string& dataName = "__data",
                                                   const std::vector<std::pair<std::string, std::any>>& params = {},
                                                   std::shared_ptr<IDecryptionServices> decryption = nullptr) {
        // The file has to be on disk before Start, because the start-up is what finds and records
        // it.
        WriteCached(hash, file, dataName);
        auto p = FileSystemParameters::CreateDefaultCacheFileSystemParameters(nullptr, std::move(decryption), Root());
        for (const auto& [name, value] : params) p.AddParameter(name, value);
        auto fileSystem = std::dynamic_pointer_cast<DefaultCacheFileSystem>(p.CreateFileSystem("pkg"));
        Start(fileSystem);
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(fileSystem->IsRecordBundleFile(hash)) << "the start-up recorded " << hash;
        return fileSystem;
    }

    // The synchronous way runs no frame and no system update, so WaitForAsyncComplete must carry
    // the load through on its own. The asynchronous way gives up after 100 frames, and the
    // caller's status check then fails.
    static void Run(const std::shared_ptr<FSLoadBundleOperation>& op, bool sync) {
        if (sync) {
            op->WaitForAsyncComplete();
            return;
        }
        OperationSystem::StartOperation("pkg", op);
        for (int frame = 0; frame < 100 && !op->IsDone(); ++frame) Frame();
    }

    // Gives null when there is no result or when the result is of another kind, such as a raw
    // bundle.
    static std::shared_ptr<engine::AssetBundle> Loaded(const FSLoadBundleOperation& op) {
        const auto result = std::dynamic_pointer_cast<AssetBundleResult>(op.Result);
        return result ? result->Bundle() : nullptr;
    }
};

// --- Engine bundles ---

TEST_F(CacheBundleLoadTest, ServesACachedBundleFromItsRecordedFile) {
    const auto container = Container();
    struct Case {
        const char* what;
        bool sync;
        bool appendExtension;
        bool encrypted;
    } cases[] = {
        {"async", false, false, false},
        {"sync", true, false, false},
        // Recorded without the extension the setting now appends: opened where
        // the record found it, not failed forever.
        {"async, recorded without the extension", false, true, false},
        {"sync, recorded without the extension", true, true, false},
        {"async, encrypted, recorded without the extension", false, true, true},
        {"sync, encrypted, recorded without the extension", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string hash = Hash(1);
        // The manifest entry is built from these same bytes, so for an encrypted case it describes
        // the encrypted file and not the container inside.
        const auto file = c.encrypted ? EncryptedFile(Kind::Offset, container) : container;
        const auto fileSystem = Cached(hash, file, "__data", {{Define::APPEND_FILE_EXTENSION, c.appendExtension}},
                                       std::make_shared<TestDecryption>(Kind::Offset));
        auto bundle = Bundle(hash, file);
        bundle.Encrypted = c.encrypted;
        // Drops whatever the start-up logged, so the error count below covers the load alone.
        Log().Clear();
        const auto op = fileSystem->LoadBundleFile(bundle);
        Run(op, c.sync);
        ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
        ASSERT_TRUE(Loaded(*op));
        EXPECT_TRUE(Loaded(*op)->Contains("asset"));
        // A cached bundle must report complete progress and its full size although nothing was
        // downloaded.
        EXPECT_EQ(op->DownloadProgress, 1.0f);
        EXPECT_EQ(op->DownloadedBytes, bundle.FileSize);
        EXPECT_EQ(Log().Count(LogType::Error), 0u) << "the engine opened the file at once, no second attempt";
        EXPECT_TRUE(Exists(BundleFolder(hash) + "/__data")) << "an engine bundle is never moved";
        op->Result->UnloadBundleFile();
        Again();
    }
}

TEST_F(CacheBundleLoadTest, EngineRefusalOfTheFileIsCheckedAndRetriedOrDeleted) {
    const auto container = Container();
    auto damaged = container;
    // One flipped bit leaves the file size unchanged, so the damage shows only in the content.
    damaged[damaged.size() / 2] ^= 0x01;
    const std::vector<uint8_t> notAContainer(64, 0x33);
    struct Case {
        const char* what;
        // A case counts as damaged when this differs from the manifest bytes below, and as intact
        // when the two are equal, even if the engine can do nothing with them.
        std::vector<uint8_t> cached;    // the file in the cache
        std::vector<uint8_t> manifest;  // the file the manifest describes
        bool refuseFile;                // the engine cannot open the intact file
        std::string error;              // empty: served from memory
        bool deleted;
    } cases[] = {
        {"intact, the engine refuses the file: served from memory", container, container, true, "", false},
        {"damaged: CRC no longer matches", damaged, container, false,
         "Find corrupted asset bundle file and delete : b.bundle", true},
        {"intact bytes that are no bundle", notAContainer, notAContainer, false,
         "Failed to load asset bundle from memory : b.bundle", false},
        {"intact and empty", {}, {}, false, "Failed to read asset bundle file bytes : b.bundle", false},
    };
    for (const bool sync : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (sync ? " (sync)" : " (async)"));
            const std::string hash = Hash(2);
            const auto fileSystem = Cached(hash, c.cached);
            const auto bundle = Bundle(hash, c.manifest);
            // Refused after the start-up has recorded the file and before the load begins. The
            // refusal is tied to the path, so the same bytes can still be opened from memory.
            if (c.refuseFile) engine::AssetBundle::RefuseFileLoadsForTests(BundleFolder(hash) + "/__data");
            Log().Clear();
            const auto op = fileSystem->LoadBundleFile(bundle);
            Run(op, sync);
            ASSERT_TRUE(op->IsDone());
            if (c.error.empty()) {
                ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
                ASSERT_TRUE(Loaded(*op));
                EXPECT_TRUE(Loaded(*op)->Contains("asset"));
            } else {
                EXPECT_EQ(op->Status(), EOperationStatus::Failed);
                EXPECT_EQ(op->Error(), c.error);
                EXPECT_TRUE(Log().Contains(LogType::Error, c.error)) << "logged as an error";
                EXPECT_FALSE(op->Result);
            }
            // Record and folder must go together: a corrupt file loses both, while an intact file
            // that cannot be used keeps both.
            EXPECT_EQ(fileSystem->IsRecordBundleFile(hash), !c.deleted);
            EXPECT_EQ(Exists(BundleFolder(hash)), !c.deleted) << "only a corrupt file costs its folder";
            Again();
        }
    }
}

TEST_F(CacheBundleLoadTest, TheCheckAndReadOfARefusedFileRunOnThePoolWhileFramesGoOn) {
    const auto container = Container();
    const std::string hash = Hash(3);
    const auto fileSystem = Cached(hash, container);
    const auto bundle = Bundle(hash, container);
    engine::AssetBundle::RefuseFileLoadsForTests(BundleFolder(hash) + "/__data");
    const auto op = fileSystem->LoadBundleFile(bundle);
    {
        // The blocker is in place before the operation starts, so the check and read queue up
        // behind it; leaving the scope frees the pool.
        PoolBlocker blocker;
        OperationSystem::StartOperation("pkg", op);
        // Without the pool wait, frames keep running, and five are enough for the engine's refusal
        // to arrive while the file check still cannot run.
        for (int frame = 0; frame < 5; ++frame) Frame(false);
        EXPECT_FALSE(op->IsDone()) << "the main thread does not read the file itself while the pool is busy";
    }
    for (int frame = 0; frame < 10 && !op->IsDone(); ++frame) Frame();
    ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    EXPECT_TRUE(Loaded(*op)->Contains("asset"));
}

TEST_F(CacheBundleLoadTest, DroppingTheOperationOrTheFileSystemDuringThePoolReadIsSafe) {
    const auto container = Container();
    for (const bool dropFileSystem : {false, true}) {
        SCOPED_TRACE(dropFileSystem ? "file system destroyed" : "operation dropped");
        const std::string hash = Hash(4);
        auto fileSystem = Cached(hash, container);
        const auto bundle = Bundle(hash, container);
        engine::AssetBundle::RefuseFileLoadsForTests(BundleFolder(hash) + "/__data");
        auto op = fileSystem->LoadBundleFile(bundle);
        {
            PoolBlocker blocker;
            // Stepped by hand instead of being handed to OperationSystem, so that the test decides
            // exactly where the load stands when something is dropped.
            op->StartOperation();
            engine::Player::RunFrame();
            op->UpdateOperation();
            engine::Player::RunFrame();
            op->UpdateOperation();  // the engine's refusal is in; the check is queued behind the blocker
            ASSERT_FALSE(op->IsDone());
            if (dropFileSystem) {
                fileSystem->OnDestroy();
                fileSystem.reset();
            } else {
                op.reset();
            }
        }
        // The blocker is gone, so the queued work runs now, after its operation or file system was
        // dropped. Waiting here makes any bad access happen inside this test.
        engine::ThreadPool::WaitForIdle();
        // The operation is still there only in the file system case. It must notice the loss at
        // its next update and fail, not use the pool's result.
        if (op) {
            Frame();
            op->UpdateOperation();
            EXPECT_EQ(op->Status(), EOperationStatus::Failed);
            EXPECT_EQ(op->Error(), "The cache file system is destroyed !");
        }
        Again();
    }
}

TEST_F(CacheBundleLoadTest, SyncWaitOnAPendingRequestFinishesItAtOnceWithOneWarning) {
    const auto container = Container();
    const std::string hash = Hash(5);
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        const auto file = encrypted ? Xor(container, Key) : container;
        const auto fileSystem = Cached(hash, file, "__data", {}, std::make_shared<TestDecryption>(Kind::Stream));
        auto bundle = Bundle(hash, file);
        bundle.Encrypted = encrypted;
        const auto op = fileSystem->LoadBundleFile(bundle);
        // Start and one update without an engine frame leave the request unfinished, which is the
        // state the wait has to resolve.
        op->StartOperation();
        op->UpdateOperation();  // the asynchronous request is made and pending
        ASSERT_FALSE(op->IsDone());
        op->WaitForAsyncComplete();
        ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
        EXPECT_TRUE(Loaded(*op)->Contains("asset"));
        // The log is not cleared in this test, so the count of one also requires a start-up
        // without warnings.
        EXPECT_EQ(Log().Count(LogType::Warning), 1u);
        EXPECT_TRUE(Log().Contains(LogType::Warning, "Suspend the main thread to load native bundle."));
        op->Result->UnloadBundleFile();
        Again();
    }
}

// --- Encrypted bundles ---

TEST_F(CacheBundleLoadTest, EncryptedBundlesLoadThroughEachKindOfDecryption) {
    const auto container = Container();
    for (const Kind kind : {Kind::Offset, Kind::Stream, Kind::Memory}) {
        for (const bool sync : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + (sync ? " sync" : " async"));
            const std::string hash = Hash(6);
            const auto file = EncryptedFile(kind, container);
            const auto services = std::make_shared<TestDecryption>(kind);
            const auto fileSystem = Cached(hash, file, "__data", {}, services);
            auto bundle = Bundle(hash, file);
            bundle.Encrypted = true;
            const auto op = fileSystem->LoadBundleFile(bundle);
            Run(op, sync);
            ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
            EXPECT_TRUE(Loaded(*op)->Contains("asset"));
            op->Result->UnloadBundleFile();
            // Checked after the unload, since the bundle may read from its stream until then. It
            // tells something only for the Stream kind; the other two record no streams.
            EXPECT_FALSE(services->AnyStreamOpen()) << "the result let its stream go at unload";
            Again();
        }
    }
}

TEST_F(CacheBundleLoadTest, EncryptedFallbackKeepsOnlyTheStreamThatFeedsTheBundle) {
    const auto container = Container();
    for (const bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "sync" : "async");
        const std::string hash = Hash(7);
        const auto file = EncryptedFile(Kind::Stream, container);
        const auto services = std::make_shared<TestDecryption>(Kind::Stream);
        // The first stream decrypts with the wrong key over an intact file, so the load must pass
        // the file check and go on to the fallback, which has the right key.
        services->FirstAttemptUnreadable = true;
        const auto fileSystem = Cached(hash, file, "__data", {}, services);
        auto bundle = Bundle(hash, file);
        bundle.Encrypted = true;
        const auto op = fileSystem->LoadBundleFile(bundle);
        Run(op, sync);
        ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
        EXPECT_TRUE(Loaded(*op)->Contains("asset"));
        // One stream in each list shows that each attempt was made exactly once, with no repeated
        // try.
        ASSERT_EQ(services->Streams.size(), 1u);
        ASSERT_EQ(services->FallbackStreams.size(), 1u);
        EXPECT_TRUE(services->Streams[0].expired()) << "the failed attempt's stream is closed";
        EXPECT_FALSE(services->FallbackStreams[0].expired()) << "the bundle still reads from the fallback's stream";
        op->Result->UnloadBundleFile();
        EXPECT_FALSE(services->AnyStreamOpen());
        Again();
    }
}

TEST_F(CacheBundleLoadTest, EveryEncryptedFailureClosesItsStreams) {
    const auto container = Container();
    struct Case {
        const char* what;
        bool withServices;
        // Damage is paired with a readable fallback, yet the corruption text is expected: the file
        // check has to speak before the fallback's result does.
        bool damage;
        bool fallbackUnreadable;
        std::string error;
    } cases[] = {
        {"no decryption service", false, false, false, "The IDecryptionServices is null !"},
        {"fallback yields nothing", true, false, true, "Failed to load encrypted asset bundle file : b.bundle"},
        {"damaged file", true, true, false, "Find corrupted asset bundle file and delete : b.bundle"},
    };
    for (const bool sync : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (sync ? " (sync)" : " (async)"));
            const std::string hash = Hash(8);
            const auto file = EncryptedFile(Kind::Stream, container);
            const auto services = std::make_shared<TestDecryption>(Kind::Stream);
            services->FirstAttemptUnreadable = true;
            services->FallbackUnreadable = c.fallbackUnreadable;
            const auto fileSystem = Cached(hash, file, "__data", {}, c.withServices ? services : nullptr);
            // Damaged after the start-up, so the file system has recorded an intact file and meets
            // the damage only when loading.
            if (c.damage) {
                auto damaged = file;
                damaged[damaged.size() / 2] ^= 0x01;
                WriteFile(BundleFolder(hash) + "/__data", damaged);
            }
            // Built from the undamaged bytes, which is what makes the changed file on disk count
            // as corrupt.
            auto bundle = Bundle(hash, file);
            bundle.Encrypted = true;
            Log().Clear();
            const auto op = fileSystem->LoadBundleFile(bundle);
            Run(op, sync);
            EXPECT_EQ(op->Status(), EOperationStatus::Failed);
            EXPECT_EQ(op->Error(), c.error);
            EXPECT_TRUE(Log().Contains(LogType::Error, c.error));
            EXPECT_FALSE(services->AnyStreamOpen()) << "no stream stays open after a failure";
            // Deleting is reserved for damage: a missing service or a failed fallback says nothing
            // against the file, so its folder stays.
            EXPECT_EQ(Exists(BundleFolder(hash)), !c.damage);
            Again();
        }
    }
}

// --- Raw bundles ---

TEST_F(CacheBundleLoadTest, RawBundleIsServedAndMovedToTheCurrentExtension) {
    // Set before the file system is created; Again carries it over to each following case.
    _manifest.BuildBundleType = EBuildBundleType::RawBundle;
    const auto content = Content(100, 9);
    struct Case {
        const char* what;
        const char* dataName;
        bool appendExtension;
        bool moved;
    } cases[] = {
        {"cached under the load name", "__data", false, false},
        {"cached without the extension now appended", "__data", true, true},
    };
    for (const bool sync : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (sync ? " (sync)" : " (async)"));
            const std::string hash = Hash(10);
            const auto fileSystem =
                Cached(hash, content, c.dataName, {{Define::APPEND_FILE_EXTENSION, c.appendExtension}});
            const auto bundle = Bundle(hash, content);
            const auto op = fileSystem->LoadBundleFile(bundle);
            Run(op, sync);
            ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
            ASSERT_TRUE(std::dynamic_pointer_cast<RawBundleResult>(op->Result));
            // The load path follows the current extension setting. In the second case it differs
            // from "__data", so the file has to be renamed during the load.
            const std::string loadPath = fileSystem->GetCacheBundleFileLoadPath(bundle);
            EXPECT_TRUE(Exists(loadPath));
            // The old name must be gone after a move, so a copy left beside the new file would
            // fail here.
            EXPECT_EQ(Exists(BundleFolder(hash) + "/" + c.dataName), !c.moved);
            EXPECT_EQ(fileSystem->GetRecordFileElement(bundle)->DataFilePath(), loadPath) << "the record follows";
            // Verified after the move, so the check has to find the file under its new name and
            // not the one the start-up saw.
            EXPECT_EQ(fileSystem->VerifyCacheFile(bundle), EFileVerifyResult::Succeeded);
            EXPECT_EQ(op->Result->ReadBundleFileData(), content);
            Again();
        }
    }
}

TEST_F(CacheBundleLoadTest, RawMoveThatFailsKeepsTheRecord) {
    _manifest.BuildBundleType = EBuildBundleType::RawBundle;
    const auto content = Content(100, 11);
    const std::string hash = Hash(11);
    const auto fileSystem = Cached(hash, content, "__data", {{Define::APPEND_FILE_EXTENSION, true}});
    const auto bundle = Bundle(hash, content);
    // A folder in the way of the rename.
    WriteFile(BundleFolder(hash) + "/__data.bundle/blocker", {1});
    Log().Clear();
    const auto op = fileSystem->LoadBundleFile(bundle);
    Run(op, false);
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);
    // rfind with position 0 matches only at the start of the text, so this is a prefix test. The
    // rest is the reason for the failed rename, which can differ between systems, so only its
    // presence is checked next.
    EXPECT_EQ(op->Error().rfind("Faild rename raw data file : ", 0), 0u) << op->Error();
    EXPECT_GT(op->Error().size(), std::string("Faild rename raw data file : ").size()) << "carries the reason";
    EXPECT_EQ(Log().Count(LogType::Error), 0u) << "no log line";
    // The record still names the old path, where the file still lies, so a failed move does not
    // cost the cached bundle.
    EXPECT_EQ(fileSystem->GetRecordFileElement(bundle)->DataFilePath(), BundleFolder(hash) + "/__data");
    EXPECT_TRUE(Exists(BundleFolder(hash) + "/__data"));
}

// --- On-demand steps without a server ---

TEST_F(CacheBundleLoadTest, UncachedBundleFailsWithoutADownloadWhenItCannotHaveOne) {
    struct Case {
        const char* what;
        bool disableOnDemand;
        bool abortFirst;
        // The expected text is also used to search the warnings: it must appear there when warning
        // is set and be absent otherwise.
        std::string error;
        bool warning;
        size_t errorLogs;
    } cases[] = {
        {"on-demand download off", true, false, "The bundle not cached : b.bundle", true, 0},
        // Set before any download began: none is started (the download's text would show).
        {"abort before the download", false, true, "Abort download file !", false, 0},
        // The download's own text, unchanged (logged once, by the download).
        {"download fails", false, false, "The IRemoteServices is null !", false, 1},
    };
    // Both bundle types must give the same texts, so three causes, two ways of running and two
    // types make twelve cases.
    for (const auto type : {EBuildBundleType::AssetBundle, EBuildBundleType::RawBundle}) {
        for (const bool sync : {false, true}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (sync ? " (sync) " : " (async) ") +
                             std::to_string(static_cast<int>(type)));
                _manifest.BuildBundleType = type;
                // Nothing is written to the cache folder here, so the bundle asked for below is
                // not recorded and the load has to decide about a download.
                const auto fileSystem = Create({{Define::DISABLE_ONDEMAND_DOWNLOAD, c.disableOnDemand}});
                Start(fileSystem);
                const auto bundle = Bundle(Hash(12), Content(10, 1));
                Log().Clear();
                const auto op = fileSystem->LoadBundleFile(bundle);
                // Set on the operation before Run starts it, so the abort is already known when
                // the download would begin.
                op->AbortDownloadFile = c.abortFirst;
                Run(op, sync);
                EXPECT_EQ(op->Status(), EOperationStatus::Failed);
                EXPECT_EQ(op->Error(), c.error);
                EXPECT_EQ(Log().Contains(LogType::Warning, c.error), c.warning);
                EXPECT_EQ(Log().Count(LogType::Error), c.errorLogs);
                // Only the third case may have a child operation; in the other two a child would
                // mean that a download was created despite the setting or the abort.
                EXPECT_TRUE(op->Children().empty() == (c.disableOnDemand || c.abortFirst))
                    << "a download child only when one was asked for";
                Again();
            }
        }
    }
}

}  // namespace
}  // namespace qel::test
