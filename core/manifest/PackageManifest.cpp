/*
 * Turns asset and bundle records into a linked, searchable manifest and answers lookups from it. A
 * reader sets the header fields first, because sizing the maps and deriving bundle values read
 * them, then prepares and fills the lists and links them last. The maps keep list indices instead
 * of texts, so a record must already be in its list when one of its keys is added. Linking checks
 * the bundle IDs and then writes main assets and reverse dependencies into the bundles. Lookups go
 * from a location or GUID to an asset path, from there to the asset record, and by bundle ID to
 * the bundles.
 */
#include "core/manifest/PackageManifest.h"

#include "core/manifest/AssetInfo.h"
#include "core/utility/PathUtility.h"
#include "core/utility/QelLogger.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace qel {

namespace {

// Functions that return a const std::string& need an object that outlives the call, so a failed
// lookup refers to this one.
const std::string EmptyText;

// The path without its extension, when it has one after its last folder.
bool ExtensionlessForm(std::string_view path, std::string_view& form) {
    // One backward scan: the first '.' or '/' from the end decides.
    for (size_t i = path.size(); i-- > 0;) {
        // Reaching a slash first means that the last name has no full stop: "v1.2/readme" has no
        // form, although its folder holds a full stop. "ui/icon.hd.png" gives "ui/icon.hd",
        // because just the last extension is cut.
        if (path[i] == '/') return false;
        if (path[i] == '.') {
            form = path.substr(0, i);
            return true;
        }
    }
    // Neither character occurs, as in "readme". As with the slash case, form keeps the value it
    // had.
    return false;
}

// Map values are list indices; the location map also keeps which text of
// the asset the key is, in the top two bits.
constexpr uint32_t KindShift = 30;
// The low 30 bits, 0x3FFFFFFF or 1,073,741,823. Asset 5 stored under its address is (2 << 30) | 5
// = 0x80000005; shifting right by 30 gives kind 2 back, and masking gives index 5.
constexpr uint32_t IndexMask = (1u << KindShift) - 1;
// Being zero, this kind leaves the index unchanged, and LocationKey reads it through its default
// case.
constexpr uint32_t PathKey = 0;
constexpr uint32_t ExtensionlessKey = 1;
constexpr uint32_t AddressKey = 2;

// File hashes name cache folders and files: lowercase hex only.
bool IsLowercaseHex(std::string_view text) {
    // The length test also turns away an empty text, which all_of alone would accept. "0af3"
    // passes; "0AF3" and "a" do not.
    return text.size() >= 2 && std::all_of(text.begin(), text.end(),
                                           [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

constexpr uint32_t NotFound = TextKeyNotFound;

}  // namespace

// This and the functors below give a map the key text behind a stored value. The views point into
// the records, so a record's key texts must not change once it is in a map.
std::string_view PackageManifest::AssetPathKey::operator()(uint32_t value) const {
    return Owner->AssetList[value].AssetPath;
}

// One asset can stand in the location map up to three times, so the top two bits choose the text
// and the rest choose the record.
std::string_view PackageManifest::LocationKey::operator()(uint32_t value) const {
    const PackageAsset& asset = Owner->AssetList[value & IndexMask];
    switch (value >> KindShift) {
        case ExtensionlessKey: {
            std::string_view form;
            // The result needs no test: FillAsset stores this kind just for paths that have such a
            // form. The form is cut again from AssetPath, so the returned view refers to the
            // record and not to a local copy.
            ExtensionlessForm(asset.AssetPath, form);
            return form;
        }
        case AddressKey: return asset.Address;
        default: return asset.AssetPath;
    }
}

std::string_view PackageManifest::AssetGUIDKey::operator()(uint32_t value) const {
    return Owner->AssetList[value].AssetGUID;
}

std::string_view PackageManifest::BundleNameKey::operator()(uint32_t value) const {
    return Owner->BundleList[value].BundleName;
}

// FileName throws for a bundle whose values are not derived, so InitBundle has to run before a
// bundle enters this map.
std::string_view PackageManifest::FileNameKey::operator()(uint32_t value) const {
    return Owner->BundleList[value].FileName();
}

std::string_view PackageManifest::FileHashKey::operator()(uint32_t value) const {
    return Owner->BundleList[value].FileHash;
}

// Reads nothing but header flags, so it can run before any list is prepared.
void PackageManifest::CheckHeaderRules() const {
    if (EnableAddressable && LocationToLower) throw std::runtime_error("Addressable not support location to lower !");
    if (ReplaceAssetPathWithAddress && !EnableAddressable)
        throw std::runtime_error("Replace asset path with address need enable Addressable !");
}

// The header flags must hold their final values here: they fix the size and case mode of the maps,
// and FillAsset later decides by the same flags which keys to add.
void PackageManifest::PrepareAssetList(size_t count) {
    if (count > IndexMask) throw std::length_error(fmt::format("Invalid asset count : {0}", count));
    AssetList.clear();
    AssetList.shrink_to_fit();
    AssetList.reserve(count);
    _assetDic.Reset(count, false, AssetPathKey{this});
    // Room for the path, the extensionless form and, when addressable, the address of each asset:
    // 1,000 assets give 3,000 keys, or 2,000 without addresses. This map alone may ignore case;
    // the asset path map stays exact.
    _assetPathMapping1.Reset(EnableAddressable ? count * 3 : count * 2, LocationToLower, LocationKey{this});
    _assetPathMapping2.Reset(IncludeAssetGUID ? count : 0, false, AssetGUIDKey{this});
}

void PackageManifest::FillAsset(PackageAsset&& asset, bool replacePath) {
    // The list may outgrow the prepared count, so the limit is tested again for each record. An
    // index past 30 bits would run into the kind bits.
    if (AssetList.size() >= IndexMask) throw std::length_error("Too many assets !");
    const auto index = static_cast<uint32_t>(AssetList.size());
    AssetList.push_back(std::move(asset));
    // The key views below are taken from the stored record, not from the parameter, whose strings
    // have been moved away. They stay valid for this call because nothing more is appended in it.
    const PackageAsset& stored = AssetList.back();

    std::string_view form;
    const bool withForm = SupportExtensionless && ExtensionlessForm(stored.AssetPath, form);
    const bool withGUID = IncludeAssetGUID;
    // Assets without an address are skipped, so any number of them can exist. With replacePath the
    // path already is the address, and adding it again would fail as a duplicate of the asset's
    // own key.
    const bool withAddress = EnableAddressable && !replacePath && !stored.Address.empty();

    // Every key goes to a different place of a large table: start all the
    // loads first so that their misses overlap.
    const size_t pathHash = _assetDic.Hash(stored.AssetPath);
    // A hash can be shared while both maps compare exact text. With LocationToLower the location
    // map ignores case, so the same path needs a second hash made by that map.
    const size_t locationHash = LocationToLower ? _assetPathMapping1.Hash(stored.AssetPath) : pathHash;
    const size_t formHash = withForm ? _assetPathMapping1.Hash(form) : 0;
    const size_t guidHash = withGUID ? _assetPathMapping2.Hash(stored.AssetGUID) : 0;
    const size_t addressHash = withAddress ? _assetPathMapping1.Hash(stored.Address) : 0;
    _assetDic.Prefetch(pathHash);
    _assetPathMapping1.Prefetch(locationHash);
    if (withForm) _assetPathMapping1.Prefetch(formHash);
    if (withGUID) _assetPathMapping2.Prefetch(guidHash);
    if (withAddress) _assetPathMapping1.Prefetch(addressHash);

    // The record stays in the list when this or a later key throws, so a manifest whose filling
    // failed is not fit for further use.
    if (!_assetDic.TryAdd(stored.AssetPath, pathHash, index))
        throw std::invalid_argument(fmt::format("Duplicate asset path : {0}", stored.AssetPath));
    // This can fail although the path was new to the map above. With LocationToLower, "ui/A.png"
    // and "ui/a.png" are two asset paths but one location. A path also collides with an address or
    // extensionless form added earlier.
    if (!_assetPathMapping1.TryAdd(stored.AssetPath, locationHash, index | (PathKey << KindShift)))
        throw std::invalid_argument(
            fmt::format("Duplicate location : {0} Asset path : {1}", stored.AssetPath, stored.AssetPath));
    // A form that another location holds already is skipped, not an error.
    if (withForm && !_assetPathMapping1.TryAdd(form, formHash, index | (ExtensionlessKey << KindShift)))
        QelLogger::Warning("Location have existed : " + std::string(form));
    if (withGUID && !_assetPathMapping2.TryAdd(stored.AssetGUID, guidHash, index))
        throw std::invalid_argument(
            fmt::format("Duplicate asset GUID : {0} Asset path : {1}", stored.AssetGUID, stored.AssetPath));
    if (withAddress && !_assetPathMapping1.TryAdd(stored.Address, addressHash, index | (AddressKey << KindShift)))
        throw std::invalid_argument(
            fmt::format("Duplicate location : {0} Asset path : {1}", stored.Address, stored.AssetPath));
}

void PackageManifest::PrepareBundleList(size_t count) {
    // Bundle values carry no kind bits, but the same limit keeps each position within int32_t, the
    // type of bundle IDs.
    if (count > IndexMask) throw std::length_error(fmt::format("Invalid bundle count : {0}", count));
    BundleList.clear();
    BundleList.shrink_to_fit();
    BundleList.reserve(count);
    _bundleDic1.Reset(count, false, BundleNameKey{this});
    _bundleDic2.Reset(count, false, FileNameKey{this});
    _bundleDic3.Reset(count, false, FileHashKey{this});
}

void PackageManifest::FillBundle(PackageBundle&& bundle) {
    // Names and hashes come from the content server and become cache paths.
    if (!PathUtility::IsSafeRelativeName(bundle.BundleName) || bundle.BundleName.find("..") != std::string::npos)
        throw std::invalid_argument(fmt::format("Invalid bundle name : {0}", bundle.BundleName));
    if (!IsLowercaseHex(bundle.FileHash))
        throw std::invalid_argument(
            fmt::format("Invalid bundle file hash : {0} Bundle name : {1}", bundle.FileHash, bundle.BundleName));

    if (BundleList.size() >= IndexMask) throw std::length_error("Too many bundles !");
    // Must come before the record is stored and indexed: the file name it derives is checked next
    // and is the key of the second map.
    bundle.InitBundle(*this);
    if (!PathUtility::IsSafeRelativeName(bundle.FileName()))
        throw std::invalid_argument(
            fmt::format("Invalid bundle file name : {0} Bundle name : {1}", bundle.FileName(), bundle.BundleName));
    const auto index = static_cast<uint32_t>(BundleList.size());
    BundleList.push_back(std::move(bundle));
    const PackageBundle& stored = BundleList.back();

    // The three maps each refuse repeats, so a name, a file name or a file hash leads to at most
    // one bundle. Two bundles with different names but the same file hash are therefore rejected.
    if (!_bundleDic1.TryAdd(stored.BundleName, index))
        throw std::invalid_argument(fmt::format("Duplicate bundle name : {0}", stored.BundleName));
    if (!_bundleDic2.TryAdd(stored.FileName(), index))
        throw std::invalid_argument(
            fmt::format("Duplicate bundle file name : {0} Bundle name : {1}", stored.FileName(), stored.BundleName));
    if (!_bundleDic3.TryAdd(stored.FileHash, index))
        throw std::invalid_argument(
            fmt::format("Duplicate bundle file hash : {0} Bundle name : {1}", stored.FileHash, stored.BundleName));
}

// Run linking once per filled manifest. A second run would start again at phase 0 and append each
// main asset a second time.
void PackageManifest::Initialize() {
    LinkProgress progress;
    while (!LinkSome(progress)) {}
}

// Does one piece of one phase and keeps its place in progress. Phases 0 and 1 check and count, 2
// reserves, 3 links main assets and 4 links references. A bad ID thus throws before any bundle's
// derived lists are touched.
bool PackageManifest::LinkSome(LinkProgress& progress) {
    // Records per piece: small enough that a piece is far below a frame,
    // large enough that the caller's clock reads do not show.
    constexpr size_t Piece = 512;
    const auto bundleCount = static_cast<int64_t>(BundleList.size());
    const auto inRange = [bundleCount](int32_t id) { return id >= 0 && id < bundleCount; };
    // A reference, so the loops below advance the stored position and the next call resumes there.
    // With 1,300 assets a phase over them handles 0 to 511, 512 to 1023 and 1024 to 1299 in three
    // calls.
    size_t& i = progress.Index;
    const auto pieceEnd = [&i](size_t size) { return std::min(size, i + Piece); };
    // Moves on once the list is used up and restarts the index for the next phase. An empty list
    // passes at once, so an empty manifest still goes through each phase.
    const auto nextPhase = [&progress](size_t size) {
        if (progress.Index < size) return false;
        ++progress.Phase;
        progress.Index = 0;
        return true;
    };

    switch (progress.Phase) {
        case 0:
            // Every ID is checked here, so a bad one fails the read, not a later load.
            // The same pass counts the links, so each list is sized once.
            if (i == 0) {
                // Done just on the first call of the phase, since a resumed one starts at 512 or
                // later and must keep its counts. It also runs when there are no assets, so phase
                // 1 finds its counters sized.
                progress.MainAssets.assign(BundleList.size(), 0);
                progress.References.assign(BundleList.size(), 0);
            }
            for (const size_t end = pieceEnd(AssetList.size()); i < end; ++i) {
                const PackageAsset& asset = AssetList[i];
                if (!inRange(asset.BundleID))
                    throw std::out_of_range(
                        fmt::format("Invalid bundle id : {0} Asset path : {1}", asset.BundleID, asset.AssetPath));
                for (const int32_t id : asset.DependBundleIDs)
                    if (!inRange(id))
                        throw std::out_of_range(
                            fmt::format("Invalid depend bundle id : {0} Asset path : {1}", id, asset.AssetPath));
                // Safe as an index because the ID was range-checked at the top of this round.
                ++progress.MainAssets[static_cast<size_t>(asset.BundleID)];
            }
            nextPhase(AssetList.size());
            return false;
        case 1:
            for (const size_t end = pieceEnd(BundleList.size()); i < end; ++i) {
                const PackageBundle& bundle = BundleList[i];
                for (const int32_t id : bundle.DependBundleIDs) {
                    if (!inRange(id))
                        throw std::out_of_range(
                            fmt::format("Invalid depend bundle id : {0} Bundle name : {1}", id, bundle.BundleName));
                    // Counts an ID as often as it is listed, while AddReferenceBundleID drops
                    // repeats. The reserved size is thus an upper bound: a bundle that lists 7
                    // twice counts as two but adds one reference.
                    ++progress.References[static_cast<size_t>(id)];
                }
            }
            nextPhase(BundleList.size());
            return false;
        case 2:
            for (const size_t end = pieceEnd(BundleList.size()); i < end; ++i) {
                BundleList[i]._includeMainAssets.reserve(progress.MainAssets[i]);
                BundleList[i]._referenceBundleIDs.reserve(progress.References[i]);
            }
            nextPhase(BundleList.size());
            return false;
        case 3:
            // Stores addresses of list elements, so AssetList must not grow or be reordered from
            // here on.
            for (const size_t end = pieceEnd(AssetList.size()); i < end; ++i)
                BundleList[static_cast<size_t>(AssetList[i].BundleID)]._includeMainAssets.push_back(&AssetList[i]);
            nextPhase(AssetList.size());
            return false;
        case 4:
            // Turns the dependencies round. Since i rises, each list receives its IDs in
            // increasing order: if bundles 2 and 5 both need bundle 0, bundle 0 gets 2 and then 5.
            for (const size_t end = pieceEnd(BundleList.size()); i < end; ++i)
                for (const int32_t id : BundleList[i].DependBundleIDs)
                    BundleList[static_cast<size_t>(id)].AddReferenceBundleID(static_cast<int32_t>(i));
            if (!nextPhase(BundleList.size())) return false;
            progress.MainAssets = {};
            progress.References = {};
            return true;
        // A finished progress stays finished, and further calls with it change nothing.
        default: return true;
    }
}

PackageDetails PackageManifest::GetPackageDetails() const {
    PackageDetails details;
    details.FileVersion = FileVersion;
    details.EnableAddressable = EnableAddressable;
    details.SupportExtensionless = SupportExtensionless;
    details.LocationToLower = LocationToLower;
    details.IncludeAssetGUID = IncludeAssetGUID;
    details.ReplaceAssetPathWithAddress = ReplaceAssetPathWithAddress;
    details.OutputNameStyle = OutputNameStyle;
    details.BuildBundleType = BuildBundleType;
    details.BuildPipeline = BuildPipeline;
    details.PackageName = PackageName;
    details.PackageVersion = PackageVersion;
    details.PackageNote = PackageNote;
    // The fill steps stop at 1,073,741,823 records, so both counts fit into int32_t.
    details.AssetTotalCount = static_cast<int32_t>(AssetList.size());
    details.BundleTotalCount = static_cast<int32_t>(BundleList.size());
    return details;
}

const std::string& PackageManifest::TryMappingToAssetPath(std::string_view location) const {
    if (location.empty()) return EmptyText;
    const uint32_t value = _assetPathMapping1.Find(location);
    // NotFound must be tested on the whole value, before the mask takes the top bits away.
    // Whichever text matched, the result is the full asset path, so an address or extensionless
    // location also resolves to it.
    return value == NotFound ? EmptyText : AssetList[value & IndexMask].AssetPath;
}

const std::string& PackageManifest::ConvertLocationToAssetInfoMapping(std::string_view location) const {
    if (location.empty()) {
        QelLogger::Error("Failed to mapping location to asset path, The location is null or empty.");
        return EmptyText;
    }
    const std::string& path = TryMappingToAssetPath(location);
    if (path.empty()) QelLogger::Warning("Failed to mapping location to asset path : " + std::string(location));
    return path;
}

// Resolves in two steps, location to path and path to record. A failure still returns an info
// object, with a message that tells an empty location from an unknown one; logging is left to the
// mapping call.
std::shared_ptr<AssetInfo> PackageManifest::ConvertLocationToAssetInfo(std::string_view location,
                                                                       const engine::Type* assetType) const {
    const std::string& assetPath = ConvertLocationToAssetInfoMapping(location);
    if (const PackageAsset* asset = assetPath.empty() ? nullptr : TryGetPackageAsset(assetPath))
        return MakeAssetInfo(*asset, assetType);
    if (location.empty()) return std::make_shared<AssetInfo>(PackageName, "The location is null or empty !");
    return std::make_shared<AssetInfo>(PackageName, "The location is invalid : " + std::string(location));
}

const std::string& PackageManifest::ConvertAssetGUIDToAssetInfoMapping(std::string_view assetGUID) const {
    if (assetGUID.empty()) {
        QelLogger::Error("Failed to mapping assetGUID to asset path, The assetGUID is null or empty.");
        return EmptyText;
    }
    // GUID values are plain indices, so unlike location values they need no mask.
    const PackageAsset* asset = AssetAt(_assetPathMapping2.Find(assetGUID));
    if (!asset) {
        QelLogger::Warning("Failed to mapping assetGUID to asset path : " + std::string(assetGUID));
        return EmptyText;
    }
    return asset->AssetPath;
}

std::shared_ptr<AssetInfo> PackageManifest::ConvertAssetGUIDToAssetInfo(std::string_view assetGUID,
                                                                        const engine::Type* assetType) const {
    // Without stored GUIDs the map is empty and each lookup would look like a wrong GUID, so this
    // case is reported separately and first.
    if (!IncludeAssetGUID) {
        QelLogger::Warning("Package manifest not include asset guid ! Please check asset bundle collector settings.");
        return std::make_shared<AssetInfo>(PackageName, "AssetGUID data is empty !");
    }
    const std::string& assetPath = ConvertAssetGUIDToAssetInfoMapping(assetGUID);
    if (const PackageAsset* asset = assetPath.empty() ? nullptr : TryGetPackageAsset(assetPath))
        return MakeAssetInfo(*asset, assetType);
    if (assetGUID.empty()) return std::make_shared<AssetInfo>(PackageName, "The assetGUID is null or empty !");
    return std::make_shared<AssetInfo>(PackageName, "The assetGUID is invalid : " + std::string(assetGUID));
}

// Just logs and never rejects. The quotes make a trailing blank visible, as in "Hero ", and one
// location can cause both warnings.
void PackageManifest::DebugCheckLocation(std::string_view location) const {
    if (location.empty()) return;
    std::string quoted;
    quoted.reserve(location.size() + 2);
    quoted.append(1, '"').append(location).append(1, '"');
    if (location.back() == ' ') QelLogger::Warning("Found blank character in location : " + quoted);
    // NUL is the one character that paths cannot hold on Linux and Android.
    if (location.find('\0') != std::string_view::npos)
        QelLogger::Warning("Found illegal character in location : " + quoted);
}

// Takes the exact asset path, with case significant even under LocationToLower. A caller's
// free-form location has to be mapped to its path first.
const PackageAsset* PackageManifest::TryGetPackageAsset(std::string_view assetPath) const {
    return AssetAt(_assetDic.Find(assetPath));
}

const PackageBundle* PackageManifest::TryGetPackageBundleByBundleName(std::string_view bundleName) const {
    return BundleAt(_bundleDic1.Find(bundleName));
}

const PackageBundle* PackageManifest::TryGetPackageBundleByFileName(std::string_view fileName) const {
    return BundleAt(_bundleDic2.Find(fileName));
}

const PackageBundle* PackageManifest::TryGetPackageBundleByBundleGUID(std::string_view bundleGUID) const {
    return BundleAt(_bundleDic3.Find(bundleGUID));
}

bool PackageManifest::ContainsBundleFile(std::string_view bundleGUID) const { return _bundleDic3.Contains(bundleGUID); }

// Unlike the TryGet lookups it throws instead of returning null. The sign is tested first, because
// a negative ID cast to size_t would become a huge number.
const PackageBundle& PackageManifest::GetMainPackageBundle(int32_t bundleID) const {
    if (bundleID < 0 || static_cast<size_t>(bundleID) >= BundleList.size())
        throw std::out_of_range(fmt::format("Invalid bundle id : {0}", bundleID));
    return BundleList[static_cast<size_t>(bundleID)];
}

const PackageBundle& PackageManifest::GetMainPackageBundle(const PackageAsset& packageAsset) const {
    return GetMainPackageBundle(packageAsset.BundleID);
}

// Follows the asset's own ID list one level deep. The order and any repeats are kept, the main
// bundle appears just if it is listed, and no pointer is null because a bad ID throws.
std::vector<const PackageBundle*> PackageManifest::GetAssetAllDependencies(const PackageAsset& packageAsset) const {
    std::vector<const PackageBundle*> result;
    result.reserve(packageAsset.DependBundleIDs.size());
    for (const int32_t id : packageAsset.DependBundleIDs) result.push_back(&GetMainPackageBundle(id));
    return result;
}

std::vector<const PackageBundle*> PackageManifest::GetBundleAllDependencies(const PackageBundle& packageBundle) const {
    std::vector<const PackageBundle*> result;
    result.reserve(packageBundle.DependBundleIDs.size());
    for (const int32_t id : packageBundle.DependBundleIDs) result.push_back(&GetMainPackageBundle(id));
    return result;
}

// Each info shares ownership of the manifest, so keeping a single one keeps all its records in
// memory.
std::vector<std::shared_ptr<AssetInfo>> PackageManifest::GetAllAssetInfos() const {
    std::vector<std::shared_ptr<AssetInfo>> result;
    result.reserve(AssetList.size());
    for (const PackageAsset& asset : AssetList) result.push_back(MakeAssetInfo(asset, nullptr));
    return result;
}

// The test is made once per asset, so an asset that matches several tags still appears once.
std::vector<std::shared_ptr<AssetInfo>> PackageManifest::GetAssetInfosByTags(std::span<const std::string> tags) const {
    std::vector<std::shared_ptr<AssetInfo>> result;
    for (const PackageAsset& asset : AssetList)
        if (asset.HasAnyTag(tags)) result.push_back(MakeAssetInfo(asset, nullptr));
    return result;
}

// Expects a plain index or NotFound; a location map value must have its kind bits masked off
// first.
const PackageAsset* PackageManifest::AssetAt(uint32_t index) const {
    return index == NotFound ? nullptr : &AssetList[index];
}

const PackageBundle* PackageManifest::BundleAt(uint32_t index) const {
    return index == NotFound ? nullptr : &BundleList[index];
}

// The asset must be an element of this manifest's AssetList, since the info receives its address.
// shared_from_this throws std::bad_weak_ptr if no shared_ptr owns the manifest.
std::shared_ptr<AssetInfo> PackageManifest::MakeAssetInfo(const PackageAsset& asset,
                                                          const engine::Type* assetType) const {
    // The info holds the manifest, so the asset record outlives a manifest switch.
    return std::make_shared<AssetInfo>(PackageName, shared_from_this(), &asset, assetType);
}

}  // namespace qel
