/*
 * Turns the bytes of a binary manifest into a linked PackageManifest through a state machine
 * driven by InternalUpdate. Control runs on from step to step within one call and leaves it when a
 * list or the linking yields, or when the read ends. The read methods share one BufferReader, so
 * the order of the steps and of the field reads is the file layout. The remaining counts and
 * _linkProgress mark where the next update resumes. A standard exception from any step ends in one
 * handler, which drops the half-built manifest.
 */
#include "core/manifest/DeserializeManifestOperation.h"

#include "core/manifest/IManifestRestoreServices.h"
#include "core/manifest/ManifestConstants.h"
#include "core/manifest/PackageManifest.h"
#include "core/operations/OperationSystem.h"
#include "engine/runtime/Time.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <stdexcept>
#include <string_view>

namespace qel {

namespace {

// Smallest encodings of the records: every text and array empty.
constexpr size_t MinimumAssetRecordSize = 2 + 2 + 2 + 2 + 4 + 2;
// Adds up to 25 bytes, the terms standing in the order ReadBundles reads the fields. A field added
// there has to be added here; a sum above the true minimum would make ReadCount reject valid
// files.
constexpr size_t MinimumBundleRecordSize = 2 + 4 + 2 + 4 + 8 + 1 + 2 + 2;

// A dotted version number of two to four non-negative components; a
// missing component sorts before any present one ("2025.9" < "2025.9.0").
using Version = std::array<int64_t, 4>;

Version ParseVersion(std::string_view text) {
    // The -1 stands for a missing component, and std::array compares from the left: "2025.9" gives
    // {2025, 9, -1, -1}, which is below {2025, 9, 0, -1}.
    Version version{-1, -1, -1, -1};
    size_t parts = 0;
    size_t start = 0;
    while (true) {
        // Without a further dot find returns npos, which min turns into the end of the text, so
        // the last component is read like the others.
        const size_t end = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        int32_t value = 0;
        const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // The count is tested before the store below, so a fifth component throws instead of
        // writing past the array. from_chars accepts a minus sign and stops quietly at a foreign
        // character, hence the tests for '-' and for ptr: "9a" fails on the latter, "2025..9" on
        // the empty part.
        if (parts == version.size() || part.empty() || part.front() == '-' || ec != std::errc() ||
            ptr != part.data() + part.size())
            throw std::runtime_error("The manifest file version is invalid : " + std::string(text));
        version[parts++] = value;
        if (end == text.size()) break;
        start = end + 1;
    }
    if (parts < 2) throw std::runtime_error("The manifest file version is invalid : " + std::string(text));
    return version;
}

// 1 - remaining / total, as the exact fraction (total - remaining) / total.
float ListProgress(int32_t remaining, int32_t total) {
    // A double holds every int32_t exactly, so rounding is left to the division and the cast: 1 of
    // 4 remaining gives 0.75. The total is not zero here, since a record has been read before each
    // call.
    return static_cast<float>(static_cast<double>(total - remaining) / static_cast<double>(total));
}

}  // namespace

DeserializeManifestOperation::DeserializeManifestOperation(std::shared_ptr<IManifestRestoreServices> services,
                                                           std::vector<uint8_t> binaryData)
    : _services(std::move(services)), _sourceData(std::move(binaryData)) {}

void DeserializeManifestOperation::InternalStart() { _steps = ESteps::RestoreFileData; }

void DeserializeManifestOperation::InternalUpdate() {
    // Failures are reported through the status only; the caller decides
    // what to log, so the exception is caught here, not by the base.
    try {
        // The break in a case leaves just the switch, so the next step starts in the same update.
        while (true) {
            switch (_steps) {
                case ESteps::None:
                case ESteps::Done: return;
                case ESteps::RestoreFileData:
                    if (_services) {
                        // An empty result leaves the bytes as they are. The replacement has to
                        // come before the reader is made, because the reader works over
                        // _sourceData.
                        if (auto restored = _services->RestoreManifest(_sourceData)) _sourceData = std::move(*restored);
                    }
                    _buffer.emplace(_sourceData);
                    _steps = ESteps::DeserializeFileHeader;
                    break;
                case ESteps::DeserializeFileHeader:
                    ReadHeader();
                    _steps = ESteps::PrepareAssetList;
                    break;
                case ESteps::PrepareAssetList:
                    // The first counter runs down to zero while the second keeps the full length
                    // for the progress.
                    _packageAssetCount = _progressTotalValue = ReadCount("asset", MinimumAssetRecordSize);
                    _manifest->PrepareAssetList(static_cast<size_t>(_packageAssetCount));
                    // Depends on header flags, so it can't be worked out before ReadHeader.
                    // Keeping the answer treats every record alike, even when the list spans
                    // several updates.
                    _replacePath = engine::Time::IsPlaying() && _manifest->EnableAddressable &&
                                   _manifest->ReplaceAssetPathWithAddress;
                    _steps = ESteps::DeserializeAssetList;
                    break;
                case ESteps::DeserializeAssetList:
                    // _steps stays unchanged on this return, so the next update enters ReadAssets
                    // again with the records that are left.
                    if (!ReadAssets()) return;  // resumes in the next update
                    _steps = ESteps::PrepareBundleList;
                    break;
                case ESteps::PrepareBundleList:
                    _packageBundleCount = _progressTotalValue = ReadCount("bundle", MinimumBundleRecordSize);
                    _manifest->PrepareBundleList(static_cast<size_t>(_packageBundleCount));
                    _steps = ESteps::DeserializeBundleList;
                    break;
                case ESteps::DeserializeBundleList:
                    if (!ReadBundles()) return;
                    _steps = ESteps::InitManifest;
                    break;
                case ESteps::InitManifest:
                    // Linking a large manifest takes longer than a frame: it yields as the lists do.
                    if (!_manifest->InitializeStep(_linkProgress, [this] { return ShouldYield(); })) return;
                    // Handed over before the status changes, so whoever sees Succeeded also finds
                    // Manifest() set.
                    _result = std::move(_manifest);
                    _steps = ESteps::Done;
                    SetStatus(EOperationStatus::Succeeded);
                    return;
            }
        }
    } catch (const std::exception& e) {
        // Also releases a manifest that was partly filled or linked, so that none of it can be
        // reached after a failure.
        _manifest.reset();
        _result.reset();
        _steps = ESteps::Done;
        SetStatus(EOperationStatus::Failed);
        SetError(e.what());
    }
}

void DeserializeManifestOperation::InternalWaitForAsyncComplete() {
    // While IsWaitForAsyncComplete is true, ShouldYield returns false and the list readers run to
    // their end without pausing.
    while (!ExecuteWhileDone()) {}
    _steps = ESteps::Done;
}

void DeserializeManifestOperation::ReadHeader() {
    BufferReader& reader = *_buffer;
    if (!reader.IsValid()) throw std::runtime_error("Buffer is invalid !");
    // Tested before the first text is read, so bytes of another format are not taken for a text
    // length.
    if (reader.ReadUInt32() != ManifestConstants::FileSign)
        throw std::runtime_error("The manifest file format is invalid !");

    std::string fileVersion = reader.ReadUTF8();
    const Version version = ParseVersion(fileVersion);
    // Compares numbers, not text: 2025.10.1 is above 2025.9.30, though as strings it would sort
    // below. There is no upper bound, so a layout change in a later version needs its own test,
    // like the one below.
    if (version < ParseVersion(ManifestConstants::Version2025_8_28))
        throw std::runtime_error("The manifest file version are not compatible : " + fileVersion +
                                 " != " + ManifestConstants::FileVersion);
    const bool hasReplaceFlag = version >= ParseVersion(ManifestConstants::Version2025_9_30);

    auto manifest = std::make_shared<PackageManifest>();
    manifest->FileVersion = std::move(fileVersion);
    manifest->EnableAddressable = reader.ReadBool();
    manifest->SupportExtensionless = reader.ReadBool();
    manifest->LocationToLower = reader.ReadBool();
    manifest->IncludeAssetGUID = reader.ReadBool();
    // Older files do not contain this byte. Reading it regardless would take the first byte of
    // OutputNameStyle and shift every field after it.
    manifest->ReplaceAssetPathWithAddress = hasReplaceFlag ? reader.ReadBool() : false;
    manifest->OutputNameStyle = static_cast<EOutputNameStyle>(reader.ReadInt32());
    manifest->BuildBundleType = static_cast<EBuildBundleType>(reader.ReadInt32());
    manifest->BuildPipeline = reader.ReadUTF8();
    manifest->PackageName = reader.ReadUTF8();
    manifest->PackageVersion = reader.ReadUTF8();
    manifest->PackageNote = reader.ReadUTF8();
    // Runs once the header fields are filled; a throw here leaves _manifest unset.
    manifest->CheckHeaderRules();
    _manifest = std::move(manifest);
}

int32_t DeserializeManifestOperation::ReadCount(const char* what, size_t minimumRecordSize) {
    const int32_t count = _buffer->ReadInt32();
    // The sign is tested first, as the cast would turn -1 into a huge value. Dividing the bytes
    // left avoids the overflow a multiplication could bring: with 100 bytes and 14 per asset, 7
    // passes and 8 throws. Zero passes and leaves the list empty.
    if (count < 0 || static_cast<size_t>(count) > _buffer->Remaining() / minimumRecordSize)
        throw std::length_error(fmt::format("Invalid {0} count : {1}", what, count));
    return count;
}

bool DeserializeManifestOperation::ReadAssets() {
    BufferReader& reader = *_buffer;
    while (_packageAssetCount > 0) {
        PackageAsset asset;
        asset.Address = reader.ReadUTF8();
        if (_replacePath) {
            asset.AssetPath = asset.Address;
            // The stored path is not needed, but the reader has to move past it, or AssetGUID
            // would be read from its bytes.
            reader.SkipUTF8();
        } else {
            asset.AssetPath = reader.ReadUTF8();
        }
        asset.AssetGUID = reader.ReadUTF8();
        asset.AssetTags = reader.ReadUTF8Array();
        asset.BundleID = reader.ReadInt32();
        asset.DependBundleIDs = reader.ReadInt32Array();
        _manifest->FillAsset(std::move(asset), _replacePath);

        --_packageAssetCount;
        SetProgress(ListProgress(_packageAssetCount, _progressTotalValue));
        // Asked after a whole record, so each update reads at least one even when the slice is
        // already spent, and a pause can't split a record. After the last record it goes straight
        // on to the next step.
        if (_packageAssetCount > 0 && ShouldYield()) return false;
    }
    return true;
}

bool DeserializeManifestOperation::ReadBundles() {
    BufferReader& reader = *_buffer;
    while (_packageBundleCount > 0) {
        PackageBundle bundle;
        bundle.BundleName = reader.ReadUTF8();
        bundle.NativeCRC = reader.ReadUInt32();
        bundle.FileHash = reader.ReadUTF8();
        bundle.FileCRC = reader.ReadUInt32();
        bundle.FileSize = reader.ReadInt64();
        bundle.Encrypted = reader.ReadBool();
        bundle.Tags = reader.ReadUTF8Array();
        bundle.DependBundleIDs = reader.ReadInt32Array();
        _manifest->FillBundle(std::move(bundle));

        --_packageBundleCount;
        // The total is now the bundle count, so progress starts again from the bottom: the first
        // of 200 bundles sets 0.005.
        SetProgress(ListProgress(_packageBundleCount, _progressTotalValue));
        if (_packageBundleCount > 0 && ShouldYield()) return false;
    }
    return true;
}

bool DeserializeManifestOperation::ShouldYield() const {
    // Also handed to InitializeStep, so the linking pauses by the same rule as the lists.
    return !IsWaitForAsyncComplete() && OperationSystem::IsBusy();
}

}  // namespace qel
