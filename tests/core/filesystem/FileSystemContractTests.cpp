/*
 * Checks the contract between FileSystemParameters and the file systems it creates. Parameters are
 * kept in the order added; CreateFileSystem looks up the class by name, hands each value to
 * SetParameter and then calls OnCreate, and a failure on the way is logged and gives null. A
 * recording file system is registered for the tests so that this order can be read back. The later
 * tests cover the conversions a file system applies to its values, the default parameter sets, and
 * the small option, enum and finished-operation types.
 */
#include "core/filesystem/EFileClearMode.h"
#include "core/filesystem/EFileVerifyLevel.h"
#include "core/filesystem/FSClearCacheFilesCompleteOperation.h"
#include "core/filesystem/FSInitializeCompleteOperation.h"
#include "core/filesystem/FSLoadBundleCompleteOperation.h"
#include "core/filesystem/FileSystemParameters.h"
#include "core/filesystem/FileSystemParametersDefine.h"
#include "core/filesystem/ICopyLocalFileServices.h"
#include "core/filesystem/IDecryptionServices.h"
#include "core/filesystem/IFileSystem.h"
#include "core/filesystem/IRemoteServices.h"
#include "core/manifest/PackageBundle.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

namespace qel::test {
namespace {

using Define = FileSystemParametersDefine;
using engine::LogType;

// Main and fallback addresses differ in the host part, so a test can tell which of the two was
// asked for.
class Remote : public IRemoteServices {
public:
    std::string GetRemoteMainURL(const std::string& f) override { return "http://main/" + f; }
    std::string GetRemoteFallbackURL(const std::string& f) override { return "http://fallback/" + f; }
};

// Reads the keys a cache-like file system reads and records the calls.
class RecordingFileSystem : public IFileSystem {
public:
    // Static because the instance is made inside CreateFileSystem, and its first calls come before
    // a test can hold it. It is used without a null check, so it must point to a live list
    // whenever a file system of this class is created or given a parameter.
    static inline std::vector<std::string>* Calls = nullptr;

    const std::string& PackageName() const override { return _packageName; }
    const std::string& FileRoot() const override { return _root; }
    int32_t FileCount() const override { return 0; }
    std::shared_ptr<FSInitializeFileSystemOperation> InitializeFileSystemAsync() override {
        return std::make_shared<FSInitializeCompleteOperation>();
    }
    // The operations that these tests do not ask for return null; the others return ones that
    // finish as soon as they are started.
    std::shared_ptr<FSLoadPackageManifestOperation> LoadPackageManifestAsync(const std::string&, int32_t) override {
        return nullptr;
    }
    std::shared_ptr<FSRequestPackageVersionOperation> RequestPackageVersionAsync(bool, int32_t) override {
        return nullptr;
    }
    std::shared_ptr<FSClearCacheFilesOperation> ClearCacheFilesAsync(const std::shared_ptr<const PackageManifest>&,
                                                                     const ClearCacheFilesOptions&) override {
        return std::make_shared<FSClearCacheFilesCompleteOperation>();
    }
    std::shared_ptr<FSDownloadFileOperation> DownloadFileAsync(const PackageBundle&,
                                                               const DownloadFileOptions&) override {
        return nullptr;
    }
    std::shared_ptr<FSLoadBundleOperation> LoadBundleFile(const PackageBundle& bundle) override {
        return std::make_shared<FSLoadBundleCompleteOperation>("cannot serve " + bundle.BundleName);
    }
    // Reads three keys and answers any other with a warning, so an unknown key does not stop the
    // creation. A value of the wrong kind makes the conversion throw, and the exception is left to
    // the caller.
    void SetParameter(const std::string& name, const std::any& value) override {
        // Recorded before the value is converted, so a call whose conversion throws still appears
        // in the list.
        Calls->push_back("SetParameter " + name);
        if (name == Define::REMOTE_SERVICES) _remote = FileSystemParameters::ToService<IRemoteServices>(value);
        else if (name == Define::DECRYPTION_SERVICES)
            _decryption = FileSystemParameters::ToService<IDecryptionServices>(value);
        else if (name == Define::FILE_VERIFY_LEVEL) _verifyLevel = FileSystemParameters::ToInt32(value);
        else QelLogger::Warning("Invalid parameter : " + name);
    }
    // Runs after the parameters are set; the package name and root are not known to the file
    // system before this.
    void OnCreate(const std::string& packageName, const std::string& packageRoot) override {
        Calls->push_back("OnCreate " + packageName + " " + packageRoot);
        _packageName = packageName;
        _root = packageRoot;
    }
    void OnDestroy() override {}
    bool OwnsBundle(const PackageBundle&) override { return true; }
    bool Exists(const PackageBundle&) override { return false; }
    bool NeedDownload(const PackageBundle&) override { return false; }
    bool NeedUnpack(const PackageBundle&) override { return false; }
    bool NeedImport(const PackageBundle&) override { return false; }
    std::string GetBundleFilePath(const PackageBundle&) override { return {}; }
    std::vector<uint8_t> ReadBundleFileData(const PackageBundle&) override { return {}; }
    std::string ReadBundleFileText(const PackageBundle&) override { return {}; }

    // Public so that the tests can look at what the conversions delivered. Both services stay null
    // if their key is absent or carries a null value.
    std::shared_ptr<IRemoteServices> _remote;
    std::shared_ptr<IDecryptionServices> _decryption;
    int32_t _verifyLevel = 0;

private:
    std::string _packageName;
    std::string _root;
};

class FileSystemContractTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Must be set before a test creates a file system, since the recorder writes through this
        // pointer.
        RecordingFileSystem::Calls = &_calls;
        FileSystemParameters::RegisterFileSystemClass("Recording",
                                                      [] { return std::make_shared<RecordingFileSystem>(); });
        // A class that is known but whose factory gives nothing, which is a different failure from
        // an unknown name.
        FileSystemParameters::RegisterFileSystemClass("Refusing", [] { return nullptr; });
    }
    // The registered classes are shared by the whole process, so they are removed again for the
    // tests that follow. The pointer is cleared as well, because the list it refers to ends with
    // this fixture.
    void TearDown() override {
        FileSystemParameters::UnregisterFileSystemClass("Recording");
        FileSystemParameters::UnregisterFileSystemClass("Refusing");
        RecordingFileSystem::Calls = nullptr;
        EngineFixture::TearDown();
    }
    std::vector<std::string> _calls;
};

TEST_F(FileSystemContractTest, CreationAppliesParametersInOrderThenOnCreate) {
    FileSystemParameters parameters("Recording", "/root");
    parameters.AddParameter(Define::FILE_VERIFY_LEVEL, EFileVerifyLevel::High);
    // Stored under the interface type itself. Passing an object under its own class is covered by
    // a later test.
    parameters.AddParameter(Define::REMOTE_SERVICES, std::shared_ptr<IRemoteServices>(std::make_shared<Remote>()));
    parameters.AddParameter(Define::DISABLE_CATALOG_FILE, true);
    // The key is refused before its value matters: even a null value throws, and the service added
    // first stays in place, as the calls below show.
    EXPECT_THROW(parameters.AddParameter(Define::REMOTE_SERVICES, nullptr), std::invalid_argument)
        << "a key is added once";

    auto fileSystem = std::dynamic_pointer_cast<RecordingFileSystem>(parameters.CreateFileSystem("pkg"));
    ASSERT_TRUE(fileSystem);
    EXPECT_EQ(_calls, (std::vector<std::string>{"SetParameter FILE_VERIFY_LEVEL", "SetParameter REMOTE_SERVICES",
                                                "SetParameter DISABLE_CATALOG_FILE", "OnCreate pkg /root"}));
    // The enum value High arrives as 3, because ToInt32 accepts enum values as well as plain
    // numbers.
    EXPECT_EQ(fileSystem->_verifyLevel, 3);
    // Calling the service shows that the pointer which arrived really leads to the object passed
    // in.
    EXPECT_EQ(fileSystem->_remote->GetRemoteMainURL("v"), "http://main/v");
    EXPECT_TRUE(Log().Contains(LogType::Warning, "Invalid parameter : DISABLE_CATALOG_FILE"))
        << "a key the file system does not read is only a warning";
    EXPECT_EQ(Log().Count(LogType::Error), 0u);
}

TEST_F(FileSystemContractTest, CreationFailuresAreLoggedAndGiveNoFileSystem) {
    EXPECT_EQ(FileSystemParameters("Unknown", "").CreateFileSystem("pkg"), nullptr);
    EXPECT_TRUE(Log().Contains(LogType::Error, "Can not found file system class type Unknown"));
    EXPECT_EQ(FileSystemParameters("Refusing", "").CreateFileSystem("pkg"), nullptr);
    EXPECT_TRUE(Log().Contains(LogType::Error, "Failed to create file system instance Refusing"));

    // A service of the wrong interface: logged, no file system, nothing thrown.
    FileSystemParameters wrongKind("Recording", "");
    // Adding a mismatched service succeeds, as the parameters do not know which interface a key
    // stands for. The mismatch comes to light when the file system converts the value.
    wrongKind.AddParameter(Define::DECRYPTION_SERVICES, std::shared_ptr<IRemoteServices>(std::make_shared<Remote>()));
    std::shared_ptr<IFileSystem> created;
    EXPECT_NO_THROW(created = wrongKind.CreateFileSystem("pkg"));
    EXPECT_EQ(created, nullptr);
    // One error for each failed creation so far: the unknown class, the refusing factory and the
    // wrong service.
    EXPECT_EQ(Log().Count(LogType::Error), 3u);
    EXPECT_TRUE(
        Log().Contains(LogType::Error,
                       "Failed to create file system Recording at parameter DECRYPTION_SERVICES : The parameter "
                       "value is not a qel::IDecryptionServices : qel::IRemoteServices"))
        << "the error names the interface asked for and the class given";
    EXPECT_EQ(_calls.back(), "SetParameter DECRYPTION_SERVICES") << "OnCreate never runs on a half-set file system";
}

// A game's own service class, as games pass it; one object may serve several keys.
class LocalServices : public Remote, public ICopyLocalFileServices {
public:
    void CopyFile(const CopyFileSourceInfo&, const std::string&) override {}
};

TEST_F(FileSystemContractTest, ServicesOfDerivedClassesAreReadThroughTheirInterfaces) {
    // One object is added under two keys, and each reader must get the interface it asks for.
    const auto services = std::make_shared<LocalServices>();
    FileSystemParameters parameters("Recording", "");
    parameters.AddParameter(Define::REMOTE_SERVICES, services);
    parameters.AddParameter(Define::COPY_LOCAL_FILE_SERVICES, services);
    // A null pointer that still has a class. It must be read as no service, not as a value of the
    // wrong type.
    parameters.AddParameter(Define::MANIFEST_SERVICES, std::shared_ptr<LocalServices>());
    auto fileSystem = std::dynamic_pointer_cast<RecordingFileSystem>(parameters.CreateFileSystem("pkg"));
    ASSERT_TRUE(fileSystem) << "a derived service object is accepted";
    // With two base classes, the interface parts of one object can lie at different addresses. The
    // cast moves the expected pointer to the right part before the comparison.
    EXPECT_EQ(fileSystem->_remote.get(), static_cast<IRemoteServices*>(services.get()));

    using P = FileSystemParameters;
    // The values stand in the order they were added: 0 is the remote service, 1 the copy service
    // and 2 the null object.
    const auto& values = parameters.CreateParameters();
    EXPECT_EQ(P::ToService<ICopyLocalFileServices>(values[1].second).get(),
              static_cast<ICopyLocalFileServices*>(services.get()))
        << "the same object through its other interface";
    EXPECT_EQ(P::ToService<ICopyLocalFileServices>(values[2].second), nullptr) << "a null object of the class";
    // The exception is caught by hand instead of with EXPECT_THROW, because its text is checked
    // too: it must name both the interface wanted and the class that was stored.
    try {
        P::ToService<IDecryptionServices>(values[0].second);
        ADD_FAILURE() << "the class implements no decryption";
    } catch (const std::bad_any_cast& e) {
        EXPECT_STREQ(e.what(),
                     "The parameter value is not a qel::IDecryptionServices : "
                     "qel::test::(anonymous namespace)::LocalServices");
    }
}

TEST_F(FileSystemContractTest, DefaultParameterSetsNameTheirClassAndAlwaysPassTheirKeys) {
    // Gives the keys in their stored order, so the comparison below checks the order as well as
    // the names.
    auto keys = [](const FileSystemParameters& p) {
        std::vector<std::string> names;
        for (const auto& entry : p.CreateParameters()) names.push_back(entry.first);
        return names;
    };
    const auto remote = std::make_shared<Remote>();
    // The cache and web remote sets are built with a null decryption service and still list
    // DECRYPTION_SERVICES; the editor set has no keys at all.
    const struct {
        FileSystemParameters parameters;
        const char* className;
        std::string root;
        std::vector<std::string> keys;
    } cases[] = {
        {FileSystemParameters::CreateDefaultEditorFileSystemParameters("/editor"),
         "qel::DefaultEditorFileSystem",
         "/editor",
         {}},
        {FileSystemParameters::CreateDefaultBuiltinFileSystemParameters(),
         "qel::DefaultBuiltinFileSystem",
         "",
         {"DECRYPTION_SERVICES"}},
        {FileSystemParameters::CreateDefaultCacheFileSystemParameters(remote, nullptr, "/cache"),
         "qel::DefaultCacheFileSystem",
         "/cache",
         {"REMOTE_SERVICES", "DECRYPTION_SERVICES"}},
        {FileSystemParameters::CreateDefaultWebServerFileSystemParameters(),
         "qel::DefaultWebServerFileSystem",
         "",
         {"DECRYPTION_SERVICES", "DISABLE_NATIVE_WEB_CACHE"}},
        {FileSystemParameters::CreateDefaultWebRemoteFileSystemParameters(remote, nullptr, true),
         "qel::DefaultWebRemoteFileSystem",
         "",
         {"REMOTE_SERVICES", "DECRYPTION_SERVICES", "DISABLE_NATIVE_WEB_CACHE"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.parameters.FileSystemClass(), c.className);
        EXPECT_EQ(c.parameters.PackageRoot(), c.root) << c.className;
        EXPECT_EQ(keys(c.parameters), c.keys) << c.className;
    }

    // A cache set without decryption still carries the key, and the file system accepts the empty value.
    auto cache = FileSystemParameters::CreateDefaultCacheFileSystemParameters(remote);
    FileSystemParameters recording("Recording", "");
    // The stored values are passed on as they are. Adding them a second time must not wrap or
    // change them, or the file system could not read the services back.
    for (const auto& [name, value] : cache.CreateParameters()) recording.AddParameter(name, value);
    auto fileSystem = std::dynamic_pointer_cast<RecordingFileSystem>(recording.CreateFileSystem("pkg"));
    ASSERT_TRUE(fileSystem);
    EXPECT_EQ(fileSystem->_decryption, nullptr);
    // Compares pointers, so the service must be the very object given to the default set and not
    // another one like it.
    EXPECT_EQ(fileSystem->_remote, remote);
}

TEST_F(FileSystemContractTest, ValueConversions) {
    using P = FileSystemParameters;
    // Each value is stored with its own C++ type, and ToInt64 has to recognise that type. The two
    // fractions lie halfway between integers and go to the even neighbour: 2.5 becomes 2, and 3.5
    // becomes 4.
    const struct {
        std::any value;
        int64_t expected;
    } integers[] = {
        {7, 7},
        {int64_t{1} << 40, int64_t{1} << 40},  // 64-bit values keep their exact value
        {uint8_t{200}, 200},
        {2.5, 2},  // rounded half to even
        {3.5f, 4},
        {true, 1},
        {EFileVerifyLevel::Medium, 2},
    };
    for (const auto& c : integers) EXPECT_EQ(P::ToInt64(c.value), c.expected) << c.value.type().name();
    // 2 to the power of 40 is 1099511627776, well above the 32-bit maximum of 2147483647. ToInt64
    // accepts the same value in the table above, so the range check belongs to the narrower
    // target.
    EXPECT_THROW(P::ToInt32(int64_t{1} << 40), std::overflow_error);
    EXPECT_THROW(P::ToInt32(1e300), std::overflow_error);
    EXPECT_THROW(P::ToInt32(std::string("5")), std::bad_any_cast) << "texts are not numbers";
    // Numbers turn into truth values by comparison with zero, for integers and floating-point
    // values alike.
    EXPECT_TRUE(P::ToBool(1));
    EXPECT_FALSE(P::ToBool(0.0));
    // An empty value has no truth value and throws, while ToService below reads the same empty
    // value as no service.
    EXPECT_THROW(P::ToBool(std::any()), std::bad_any_cast);
    // A list of 32-bit numbers is widened element by element, so callers need not build a 64-bit
    // list themselves.
    EXPECT_EQ(P::ToInt64List(std::vector<int32_t>{416, 404}), (std::vector<int64_t>{416, 404}));
    EXPECT_EQ(P::ToText(std::string("/dest")), "/dest");
    // The three ways to say that there is no service, which are an empty value, a bare nullptr and
    // a null interface pointer, must all give null without throwing.
    EXPECT_EQ(P::ToService<IRemoteServices>(std::any()), nullptr);
    EXPECT_EQ(P::ToService<IRemoteServices>(nullptr), nullptr);
    EXPECT_EQ(P::ToService<IRemoteServices>(std::shared_ptr<IRemoteServices>()), nullptr);
    // The value is put into the std::any directly here. An any gives back only the exact type it
    // holds, so a pointer to Remote cannot be read as a pointer to its interface.
    EXPECT_THROW(P::ToService<IRemoteServices>(std::make_shared<Remote>()), std::bad_any_cast)
        << "only AddParameter turns a derived class into its interfaces";
}

TEST_F(FileSystemContractTest, OptionsEnumsAndCompleteResults) {
    DownloadFileOptions options(3);
    EXPECT_FALSE(options.IsValid()) << "URLs absent";
    // SetURL replaces both addresses together. Each half is tried without the other, since the
    // options count as valid only once both are given.
    options.SetURL("http://a", "");
    EXPECT_FALSE(options.IsValid()) << "fallback empty";
    options.SetURL("", "http://b");
    EXPECT_FALSE(options.IsValid()) << "main empty";
    options.SetURL("http://a", "http://b");
    EXPECT_TRUE(options.IsValid());

    EXPECT_EQ(ParseEFileClearMode("ClearUnusedBundleFiles"), EFileClearMode::ClearUnusedBundleFiles);
    EXPECT_EQ(ParseEFileClearMode("clearunusedbundlefiles"), std::nullopt) << "names compare exactly";
    // Turns each value from 0 to 5 into its name and back. A wrong or doubled name in either
    // direction would break the round trip for that value.
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ(ParseEFileClearMode(EFileClearModeName(static_cast<EFileClearMode>(i))),
                  static_cast<EFileClearMode>(i));

    // The pointers in this table keep the operations alive through both loops, so they can still
    // be asked after the scheduler has dealt with them.
    const struct {
        std::shared_ptr<AsyncOperationBase> op;
        EOperationStatus status;
        std::string error;
    } results[] = {
        {std::make_shared<FSInitializeCompleteOperation>(), EOperationStatus::Succeeded, ""},
        {std::make_shared<FSClearCacheFilesCompleteOperation>(), EOperationStatus::Succeeded, ""},
        {std::make_shared<FSClearCacheFilesCompleteOperation>(""), EOperationStatus::Succeeded, ""},
        {std::make_shared<FSClearCacheFilesCompleteOperation>("busy"), EOperationStatus::Failed, "busy"},
        {std::make_shared<FSLoadBundleCompleteOperation>("no such bundle"), EOperationStatus::Failed, "no such bundle"},
    };
    for (const auto& r : results) {
        // The outcome is fixed during this call: the status is checked right after it, before any
        // update has run.
        OperationSystem::StartOperation("pkg", r.op);
        EXPECT_EQ(r.op->Status(), r.status) << r.op->ClassName() << " finishes when started";
        EXPECT_EQ(r.op->Error(), r.error);
    }
    // A single update has to finalize all five. Having a status and being finalized are separate
    // steps, and the second one is left to the scheduler's update.
    OperationSystem::Update();
    for (const auto& r : results)
        EXPECT_TRUE(r.op->IsFinalized()) << r.op->ClassName() << " completes in its first update";
}

}  // namespace
}  // namespace qel::test
