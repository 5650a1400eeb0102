/*
 * Keeps a file system's class name, root and named values until CreateFileSystem turns them into a
 * live object through one shared table of factories. The class must be registered before that
 * call, while its parameters may be gathered earlier. The static readers serve the other end:
 * SetParameter uses them to turn a std::any back into a number, list or text, and what they throw
 * there is caught in CreateFileSystem.
 */
#include "core/filesystem/FileSystemParameters.h"

#include "core/filesystem/EFileVerifyLevel.h"
#include "core/filesystem/FileSystemParametersDefine.h"
#include "core/filesystem/IFileSystem.h"
#include "core/utility/QelLogger.h"
#include "engine/runtime/Type.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace qel {

namespace {

// A function-local static is built on first use, so a registration made during another file's
// static initialisation still finds a constructed map.
std::unordered_map<std::string, FileSystemParameters::Factory>& Registry() {
    static std::unordered_map<std::string, FileSystemParameters::Factory> registry;
    return registry;
}

// Calls visit with the value in its own arithmetic type, so 64-bit
// integers keep their exact value; false for any other kind.
template <typename Visit>
bool VisitNumber(const std::any& value, Visit&& visit) {
    // std::any matches exact types only, so the fundamental types are listed rather than the
    // fixed-width aliases: long and long long differ even where both have 64 bits. An empty value
    // has type void and matches none.
    const auto& type = value.type();
#define QEL_NUMBER(T)                   \
    if (type == typeid(T)) {            \
        visit(std::any_cast<T>(value)); \
        return true;                    \
    }
    QEL_NUMBER(bool)
    QEL_NUMBER(signed char)
    QEL_NUMBER(unsigned char)
    QEL_NUMBER(short)
    QEL_NUMBER(unsigned short)
    QEL_NUMBER(int)
    QEL_NUMBER(unsigned int)
    QEL_NUMBER(long)
    QEL_NUMBER(unsigned long)
    QEL_NUMBER(long long)
    QEL_NUMBER(unsigned long long)
    QEL_NUMBER(float)
    QEL_NUMBER(double)
#undef QEL_NUMBER
    if (type == typeid(EFileVerifyLevel)) {
        // A scoped enum has no implicit conversion to a number, so it is passed on as its value:
        // High arrives as 3.
        visit(static_cast<int32_t>(std::any_cast<EFileVerifyLevel>(value)));
        return true;
    }
    return false;
}

template <typename Target>
Target ToInteger(const std::any& value) {
    Target result = 0;
    auto convert = [&](auto number) {
        using N = decltype(number);
        if constexpr (std::is_floating_point_v<N>) {
            // Rounded to the nearest, ties to even, as a number conversion does.
            const double rounded = std::nearbyint(static_cast<double>(number));
            // The upper bound is written as minus the minimum because the largest int64 has no
            // exact double, while 2^63 has. For int32, 2147483647.4 rounds to 2147483647 and
            // passes; 2147483648 is refused. The negated form also refuses NaN, for which both
            // comparisons are false.
            if (!(rounded >= static_cast<double>(std::numeric_limits<Target>::min()) &&
                  rounded < -static_cast<double>(std::numeric_limits<Target>::min())))
                throw std::overflow_error("Value was either too large or too small for an integer.");
            result = static_cast<Target>(rounded);
        } else if constexpr (std::is_same_v<N, bool>) {
            // bool needs its own branch, since std::in_range does not accept it.
            result = number ? 1 : 0;
        } else {
            // Compares by value across signedness: an unsigned 4294967295 read as int32 throws
            // instead of becoming -1.
            if (!std::in_range<Target>(number))
                throw std::overflow_error("Value was either too large or too small for an integer.");
            result = static_cast<Target>(number);
        }
    };
    if (!VisitNumber(value, convert)) throw std::bad_any_cast();
    return result;
}

}  // namespace

FileSystemParameters::ServiceKindError::ServiceKindError(const std::type_info& wanted, const std::any& value) {
    // A wrapped service is reported by the class it was given as; the std::any's own type would
    // name only the ServiceObject wrapper.
    const auto* object = std::any_cast<ServiceObject>(&value);
    const std::type_info& given = object && object->Class ? *object->Class : value.type();
    _message = "The parameter value is not a " + engine::Type::DemangledName(wanted) + " : " +
               engine::Type::DemangledName(given);
}

FileSystemParameters::FileSystemParameters(std::string fileSystemClass, std::string packageRoot)
    : _fileSystemClass(std::move(fileSystemClass)), _packageRoot(std::move(packageRoot)) {
    // Room for 100 entries up front, not a limit.
    _createParameters.reserve(100);
}

// Searches the list instead of keeping a map, because the insertion order is also the order of
// application. The check runs before the append, so a refused duplicate leaves the first value in
// place.
void FileSystemParameters::AddParameter(const std::string& name, std::any value) {
    for (const auto& entry : _createParameters)
        if (entry.first == name)
            throw std::invalid_argument("An item with the same key has already been added. Key: " + name);
    _createParameters.emplace_back(name, std::move(value));
}

std::shared_ptr<IFileSystem> FileSystemParameters::CreateFileSystem(const std::string& packageName) const {
    const auto found = Registry().find(_fileSystemClass);
    if (found == Registry().end()) {
        QelLogger::Error("Can not found file system class type " + _fileSystemClass);
        return nullptr;
    }
    // A name registered with an empty Factory is handled like a factory that returned null, as
    // calling an empty std::function would throw.
    auto fileSystem = found->second ? found->second() : nullptr;
    if (!fileSystem) {
        QelLogger::Error("Failed to create file system instance " + _fileSystemClass);
        return nullptr;
    }
    // A parameter of the wrong kind (or a file system that fails while it
    // takes one) must not unwind through package initialisation.
    std::string step;
    try {
        for (const auto& [name, value] : _createParameters) {
            // Set before the call it describes, so the catch below can log which parameter, or
            // OnCreate, failed.
            step = "parameter " + name;
            fileSystem->SetParameter(name, value);
        }
        step = "OnCreate";
        fileSystem->OnCreate(packageName, _packageRoot);
    } catch (const std::exception& e) {
        QelLogger::Error("Failed to create file system " + _fileSystemClass + " at " + step + " : " + e.what());
        return nullptr;
    }
    return fileSystem;
}

FileSystemParameters FileSystemParameters::CreateDefaultEditorFileSystemParameters(const std::string& packageRoot) {
    return FileSystemParameters(DefaultEditorFileSystemClass, packageRoot);
}

FileSystemParameters FileSystemParameters::CreateDefaultBuiltinFileSystemParameters(
    std::shared_ptr<IDecryptionServices> decryptionServices, const std::string& packageRoot) {
    FileSystemParameters parameters(DefaultBuiltinFileSystemClass, packageRoot);
    // Picks the shared_ptr overload, which stores the service by its interface views. A null
    // service is stored as a null view, and ToService reads it back as null.
    parameters.AddParameter(FileSystemParametersDefine::DECRYPTION_SERVICES, std::move(decryptionServices));
    return parameters;
}

FileSystemParameters FileSystemParameters::CreateDefaultCacheFileSystemParameters(
    std::shared_ptr<IRemoteServices> remoteServices, std::shared_ptr<IDecryptionServices> decryptionServices,
    const std::string& packageRoot) {
    FileSystemParameters parameters(DefaultCacheFileSystemClass, packageRoot);
    parameters.AddParameter(FileSystemParametersDefine::REMOTE_SERVICES, std::move(remoteServices));
    parameters.AddParameter(FileSystemParametersDefine::DECRYPTION_SERVICES, std::move(decryptionServices));
    return parameters;
}

FileSystemParameters FileSystemParameters::CreateDefaultWebServerFileSystemParameters(
    std::shared_ptr<IWebDecryptionServices> decryptionServices, bool disableNativeWebCache) {
    FileSystemParameters parameters(DefaultWebServerFileSystemClass, {});
    parameters.AddParameter(FileSystemParametersDefine::DECRYPTION_SERVICES, std::move(decryptionServices));
    // A plain bool takes the std::any overload and is stored as bool, ready for ToBool.
    parameters.AddParameter(FileSystemParametersDefine::DISABLE_NATIVE_WEB_CACHE, disableNativeWebCache);
    return parameters;
}

FileSystemParameters FileSystemParameters::CreateDefaultWebRemoteFileSystemParameters(
    std::shared_ptr<IRemoteServices> remoteServices, std::shared_ptr<IWebDecryptionServices> decryptionServices,
    bool disableNativeWebCache) {
    FileSystemParameters parameters(DefaultWebRemoteFileSystemClass, {});
    parameters.AddParameter(FileSystemParametersDefine::REMOTE_SERVICES, std::move(remoteServices));
    parameters.AddParameter(FileSystemParametersDefine::DECRYPTION_SERVICES, std::move(decryptionServices));
    parameters.AddParameter(FileSystemParametersDefine::DISABLE_NATIVE_WEB_CACHE, disableNativeWebCache);
    return parameters;
}

void FileSystemParameters::RegisterFileSystemClass(const std::string& className, Factory factory) {
    // Registering a name again replaces its factory, which later CreateFileSystem calls then use.
    Registry()[className] = std::move(factory);
}

// Erasing an unknown name does nothing. Only the factory goes; file systems already created are
// held by their own pointers.
void FileSystemParameters::UnregisterFileSystemClass(const std::string& className) { Registry().erase(className); }

bool FileSystemParameters::IsFileSystemClassRegistered(const std::string& className) {
    return Registry().count(className) != 0;
}

// Tests the value unrounded, so 0.5 is true here although ToInt32 rounds it to 0.
bool FileSystemParameters::ToBool(const std::any& value) {
    bool result = false;
    if (!VisitNumber(value, [&](auto number) { result = number != 0; })) throw std::bad_any_cast();
    return result;
}

int32_t FileSystemParameters::ToInt32(const std::any& value) { return ToInteger<int32_t>(value); }

int64_t FileSystemParameters::ToInt64(const std::any& value) { return ToInteger<int64_t>(value); }

std::vector<int64_t> FileSystemParameters::ToInt64List(const std::any& value) {
    auto copy = [](const auto& list) { return std::vector<int64_t>(list.begin(), list.end()); };
    if (value.type() == typeid(std::vector<int64_t>)) return std::any_cast<std::vector<int64_t>>(value);
    if (value.type() == typeid(std::vector<int32_t>)) return copy(std::any_cast<const std::vector<int32_t>&>(value));
    // Where int64_t is long, a long long vector is a distinct type and needs this copy; where the
    // two are one type, the first test has already taken it.
    if (value.type() == typeid(std::vector<long long>))
        return copy(std::any_cast<const std::vector<long long>&>(value));
    throw std::bad_any_cast();
}

std::string FileSystemParameters::ToText(const std::any& value) {
    if (value.type() == typeid(std::string)) return std::any_cast<std::string>(value);
    // A string literal put into a std::any decays to const char*, so it is accepted beside
    // std::string and copied into the result.
    if (value.type() == typeid(const char*)) return std::any_cast<const char*>(value);
    throw std::bad_any_cast();
}

}  // namespace qel
