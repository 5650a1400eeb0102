/*
 * Turns container bytes from a file, memory or a stream into registered bundles and creates their
 * objects on demand. A file load has two halves: ReadContainerFile reads and parses without
 * touching the registry, so a worker can run it, and Adopt then logs the failure or registers the
 * bundle. Memory and stream loads go through Open instead. The registry holds bundles strongly
 * until Unload, while the objects handed out are tracked by weak slots, so repeated loads share an
 * instance for as long as someone holds it.
 */
#include "engine/bundle/AssetBundle.h"

#include "engine/bundle/AssetObject.h"
#include "engine/runtime/Log.h"
#include "engine/threads/ThreadPoolJob.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

namespace qel::engine {

namespace {

std::vector<std::shared_ptr<AssetBundle>>& Loaded() {
    static std::vector<std::shared_ptr<AssetBundle>> loaded;
    return loaded;
}

// One registered object kind: Matches asks its type, and Materialise builds objects with its
// factory.
struct Kind {
    const Type* KindType;
    AssetBundle::ObjectFactory Factory;
};

// Read on the main thread only: an asynchronous load decides before it queues its read.
std::unordered_set<std::string>& RefusedFileLoads() {
    static std::unordered_set<std::string> refused;
    return refused;
}

std::unordered_map<std::string, Kind>& Kinds() {
    // Keyed by the type's full name, the same string a container entry carries in its Type.
    static std::unordered_map<std::string, Kind> kinds;
    return kinds;
}

void Refuse(const std::string& source, const std::string& reason) {
    Log::Error("Failed to load bundle container " + source + " : " + reason);
}

// All bits set, so that 0 stays free to mean that nothing is left to read.
constexpr uint64_t UnknownSize = ~uint64_t{0};

// Reads header then body from the stream's position; an empty result
// means the stream ended early or held no container. available is what
// the source holds from here on, when it is known (a file).
std::vector<uint8_t> ReadContainer(std::istream& in, std::string& error, uint64_t available = UnknownSize) {
    std::vector<uint8_t> bytes(BundleContainer::HeaderSize);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        error = "bundle container is truncated";
        return {};
    }
    const uint64_t bodySize = BundleContainer::ReadBodySize(bytes);
    // A body size of 0 is taken as the sign of a foreign header, so no container with an empty
    // body can load.
    if (bodySize == 0) {
        error = "not a bundle container";
        return {};
    }
    // Comparing by subtraction keeps a huge body size from overflowing a sum, and testing the
    // header size first keeps that subtraction from wrapping below zero.
    if (available != UnknownSize) {
        // A file's length is known: refuse a short one before reading it, and
        // read into one buffer of the real size instead of growing (a 64 MiB
        // container would otherwise be copied several times on the way).
        if (available < BundleContainer::HeaderSize || bodySize > available - BundleContainer::HeaderSize) {
            error = "bundle container is truncated";
            return {};
        }
        bytes.reserve(BundleContainer::HeaderSize + static_cast<size_t>(bodySize));
    }
    // Grow as data arrives rather than trusting the header's size up front
    // (a file's buffer was sized above, so there the resizes do not move it).
    constexpr size_t Chunk = 1 << 20;
    // A body of 2.5 MiB takes three passes of 1 MiB, 1 MiB and 0.5 MiB. When the header claims far
    // more than the source holds, the first short read ends the loop, with the buffer at most one
    // chunk longer than the data that arrived.
    uint64_t left = bodySize;
    while (left > 0) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(left, Chunk));
        const size_t at = bytes.size();
        bytes.resize(at + step);
        in.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(step));
        if (in.gcount() != static_cast<std::streamsize>(step)) {
            error = "bundle container is truncated";
            return {};
        }
        left -= step;
    }
    return bytes;
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

// The slots mirror the container: _objects[i] belongs to entry i, and _subObjects[i][j] to
// sub-object j of that entry. The load methods use one index for both sides, so the sizes must
// stay in step with the container.
AssetBundle::AssetBundle(std::string name, BundleContainer container, std::shared_ptr<std::istream> stream)
    : Object(std::move(name)), _container(std::move(container)), _stream(std::move(stream)) {
    _objects.resize(_container.Objects().size());
    _subObjects.resize(_container.Objects().size());
    for (size_t i = 0; i < _container.Objects().size(); ++i)
        _subObjects[i].resize(_container.Objects()[i].SubObjects.size());
}

// Parses bytes that are already in memory; a failed parse is logged and gives null. The stream is
// not read here, the bundle just holds on to it until Unload.
std::shared_ptr<AssetBundle> AssetBundle::Open(const std::string& name, std::vector<uint8_t> bytes, uint32_t crc,
                                               std::shared_ptr<std::istream> stream) {
    std::string error;
    auto container = BundleContainer::Parse(std::move(bytes), crc, error);
    if (!container) {
        Refuse(name.empty() ? "from memory" : name, error);
        return nullptr;
    }
    auto bundle = std::make_shared<AssetBundle>(name, std::move(*container), std::move(stream));
    RegisterLoaded(bundle);
    return bundle;
}

// The I/O half of a file load. Failures travel in the returned value instead of being logged, so
// that Adopt can report them once the read is back on the main thread.
AssetBundle::ContainerRead AssetBundle::ReadContainerFile(const std::string& path, uint32_t crc, uint64_t offset) {
    ContainerRead read;
    read.Source = path;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        read.Error = "cannot open the file";
        return read;
    }
    std::error_code sizeError;
    const uint64_t fileSize = std::filesystem::file_size(path, sizeError);
    // For a file of 1000 bytes, offset 200 leaves 800, while offsets 1000 and 1200 both leave 0
    // instead of wrapping. If the size cannot be queried the length stays unknown, and a short
    // file shows only when a read falls short.
    const uint64_t available = sizeError ? UnknownSize : (offset < fileSize ? fileSize - offset : 0);
    in.seekg(static_cast<std::streamoff>(offset));
    auto bytes = in ? ReadContainer(in, read.Error, available) : std::vector<uint8_t>{};
    if (bytes.empty()) {
        // ReadContainer sets an error whenever it returns nothing, so an empty error here means
        // that the seek failed and nothing was read.
        if (read.Error.empty()) read.Error = "offset is past the end of the file";
        return read;
    }
    read.Name = FileName(path);
    // Failures above name the full path; a parse failure below names only the file.
    read.Source = read.Name;
    read.Container = BundleContainer::Parse(std::move(bytes), crc, read.Error);
    return read;
}

// Finishes a file load from its read result, which it consumes. The bundle gets no stream, because
// the container's bytes were read in full beforehand.
std::shared_ptr<AssetBundle> AssetBundle::Adopt(ContainerRead read) {
    if (!read.Container) {
        Refuse(read.Source, read.Error);
        return nullptr;
    }
    auto bundle = std::make_shared<AssetBundle>(read.Name, std::move(*read.Container), nullptr);
    RegisterLoaded(bundle);
    return bundle;
}

void AssetBundle::RefuseFileLoadsForTests(const std::string& path) { RefusedFileLoads().insert(path); }
void AssetBundle::ClearRefusedFileLoadsForTests() { RefusedFileLoads().clear(); }
bool AssetBundle::IsFileLoadRefused(const std::string& path) { return RefusedFileLoads().contains(path); }

// Gives the same source and error as a file that cannot be opened, so a refused load takes the
// ordinary failure path through Adopt.
AssetBundle::ContainerRead AssetBundle::RefusedRead(const std::string& path) {
    ContainerRead read;
    read.Source = path;
    read.Error = "cannot open the file";
    return read;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, uint32_t crc, uint64_t offset) {
    if (IsFileLoadRefused(path)) return Adopt(RefusedRead(path));
    return Adopt(ReadContainerFile(path, crc, offset));
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path, uint32_t crc,
                                                                         uint64_t offset) {
    // The worker fills the read; the main thread adopts it once the job has run.
    auto read = std::make_shared<ContainerRead>();
    if (IsFileLoadRefused(path)) {
        *read = RefusedRead(path);
        // No job is queued here; the failure is still logged and returned only when the request
        // runs this callback.
        return std::make_shared<AssetBundleCreateRequest>([read] { return Adopt(std::move(*read)); });
    }
    // The job and the request's callback share the read, which therefore outlives this call. The
    // path is captured by value because the worker may run after the caller's string is gone.
    auto job =
        std::make_shared<ThreadPoolJob>([read, path, crc, offset] { *read = ReadContainerFile(path, crc, offset); });
    job->Queue();  // refused: the request's poll queues it again in a later frame
    return std::make_shared<AssetBundleCreateRequest>([read] { return Adopt(std::move(*read)); }, std::move(job));
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes, uint32_t crc) {
    return Open({}, std::move(bytes), crc, nullptr);
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::vector<uint8_t> bytes, uint32_t crc) {
    // Sharing the buffer lets the callback be copied without copying the bytes. The callback moves
    // them out, so only its first run finds the data.
    auto shared = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    return std::make_shared<AssetBundleCreateRequest>(
        [shared, crc] { return LoadFromMemory(std::move(*shared), crc); });
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromStream(std::shared_ptr<std::istream> stream, uint32_t crc) {
    if (!stream || !*stream) {
        Refuse("from stream", "the stream is not readable");
        return nullptr;
    }
    std::string error;
    // No length is passed for a stream, so a body size larger than the remaining data is noticed
    // only when the stream runs out.
    auto bytes = ReadContainer(*stream, error);
    if (bytes.empty()) {
        Refuse("from stream", error);
        return nullptr;
    }
    return Open({}, std::move(bytes), crc, std::move(stream));
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromStreamAsync(std::shared_ptr<std::istream> stream,
                                                                           uint32_t crc) {
    // Nothing is read until the request runs this callback, so the stream must still stand at the
    // container's start by then.
    return std::make_shared<AssetBundleCreateRequest>([stream, crc] { return LoadFromStream(stream, crc); });
}

void AssetBundle::RegisterObjectKind(const Type* type, ObjectFactory factory) {
    // Registering a full name again replaces the earlier kind. Only the type's pointer is stored,
    // so the type must outlive its entry.
    Kinds()[type->FullName()] = Kind{type, std::move(factory)};
}

void AssetBundle::ClearObjectKinds() { Kinds().clear(); }

void AssetBundle::RegisterLoaded(const std::shared_ptr<AssetBundle>& bundle) {
    // The lookups and loads answer with null, false or an empty list while this flag is unset, so
    // a bundle is usable only once registered.
    bundle->_loaded = true;
    Loaded().push_back(bundle);
}

bool AssetBundle::Contains(const std::string& name) const { return _loaded && _container.Find(name) >= 0; }

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    if (!_loaded) return names;
    for (const auto& entry : _container.Objects()) names.push_back(entry.Name);
    return names;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    return _loaded ? _container.ScenePaths() : std::vector<std::string>{};
}

// A null type accepts every entry, and an equal name matches without a lookup. Otherwise the
// registered type is compared, so a request for a base type also finds its subclasses; an entry of
// an unregistered type counts as an AssetObject.
bool AssetBundle::Matches(const BundleContainerEntry& entry, const Type* type) const {
    if (!type) return true;
    if (entry.Type == type->FullName()) return true;
    const auto kind = Kinds().find(entry.Type);
    const Type* actual = kind != Kinds().end() ? kind->second.KindType : TypeOf<AssetObject>();
    return actual == type || actual->IsSubclassOf(type);
}

// Returns the earlier instance while it is alive and not destroyed; otherwise it builds a new one
// and points the slot at it. An object that was destroyed but is still held by someone is
// therefore replaced, not handed out again.
std::shared_ptr<Object> AssetBundle::Materialise(const BundleContainerEntry& entry, std::weak_ptr<Object>& slot) {
    if (auto live = slot.lock(); live && !live->IsDestroyed()) return live;
    const auto payload = _container.Payload(entry);
    std::shared_ptr<Object> object;
    const auto kind = Kinds().find(entry.Type);
    if (kind != Kinds().end()) object = kind->second.Factory(entry.Name, payload);
    // Reached for an unregistered type and also when a factory returned null, so the caller gets
    // an object either way.
    if (!object) object = std::make_shared<AssetObject>(entry.Name, entry.Type, payload);
    slot = object;  // weak: the caller owns the object, the bundle only finds it again
    return object;
}

// Null stands for three cases: the bundle is unloaded, the name is unknown, or the entry does not
// match the type.
std::shared_ptr<Object> AssetBundle::LoadAsset(const std::string& name, const Type* type) {
    const int32_t index = _loaded ? _container.Find(name) : -1;
    if (index < 0 || !Matches(_container.Objects()[index], type)) return nullptr;
    return Materialise(_container.Objects()[index], _objects[index]);
}

// The type filters the main object and each sub-object separately, so a main object of another
// type does not hide matching sub-objects. The main object comes first, then the sub-objects in
// container order.
std::vector<std::shared_ptr<Object>> AssetBundle::LoadAssetWithSubAssets(const std::string& name, const Type* type) {
    std::vector<std::shared_ptr<Object>> result;
    const int32_t index = _loaded ? _container.Find(name) : -1;
    if (index < 0) return result;
    const auto& entry = _container.Objects()[index];
    if (Matches(entry, type)) result.push_back(Materialise(entry, _objects[index]));
    for (size_t i = 0; i < entry.SubObjects.size(); ++i)
        if (Matches(entry.SubObjects[i], type))
            result.push_back(Materialise(entry.SubObjects[i], _subObjects[index][i]));
    return result;
}

// Covers the container's top-level entries only; sub-objects are not included.
std::vector<std::shared_ptr<Object>> AssetBundle::LoadAllAssets(const Type* type) {
    std::vector<std::shared_ptr<Object>> result;
    if (!_loaded) return result;
    const auto& objects = _container.Objects();
    for (size_t i = 0; i < objects.size(); ++i)
        if (Matches(objects[i], type)) result.push_back(Materialise(objects[i], _objects[i]));
    return result;
}

// The async kinds hold the bundle strongly until they finish, as an engine
// keeps a bundle alive for its pending loads.
std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(const std::string& name, const Type* type) {
    auto self = std::static_pointer_cast<AssetBundle>(shared_from_this());
    // The load happens when the request runs this callback, so a bundle unloaded in the meantime
    // yields an empty result.
    return std::make_shared<AssetBundleRequest>([self, name, type] {
        auto object = self->LoadAsset(name, type);
        // A failed load becomes an empty list rather than a list holding null.
        return object ? std::vector<std::shared_ptr<Object>>{object} : std::vector<std::shared_ptr<Object>>{};
    });
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetWithSubAssetsAsync(const std::string& name,
                                                                             const Type* type) {
    auto self = std::static_pointer_cast<AssetBundle>(shared_from_this());
    return std::make_shared<AssetBundleRequest>(
        [self, name, type] { return self->LoadAssetWithSubAssets(name, type); });
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync(const Type* type) {
    auto self = std::static_pointer_cast<AssetBundle>(shared_from_this());
    return std::make_shared<AssetBundleRequest>([self, type] { return self->LoadAllAssets(type); });
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!_loaded) return;
    // Cleared before any hook runs, so an Unload called from within one returns at once.
    _loaded = false;
    // Without the flag, objects already handed out live on with their holders. Slots whose object
    // is gone lock to null, which Destroy ignores.
    if (unloadAllLoadedObjects) {
        for (auto& slot : _objects) Object::Destroy(slot.lock());
        for (auto& subs : _subObjects)
            for (auto& slot : subs) Object::Destroy(slot.lock());
    }
    OnUnload(unloadAllLoadedObjects);
    _stream.reset();
    // Erasing may drop the registry's reference to this very bundle.
    auto self = shared_from_this();
    auto& loaded = Loaded();
    loaded.erase(std::remove_if(loaded.begin(), loaded.end(), [this](const auto& b) { return b.get() == this; }),
                 loaded.end());
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
    auto bundles = Loaded();  // Unload edits the registry
    for (const auto& bundle : bundles) bundle->Unload(unloadAllObjects);
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() { return Loaded(); }

}  // namespace qel::engine
