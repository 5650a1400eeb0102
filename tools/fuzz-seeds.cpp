// Writes the seed corpora of fuzz/manifest_binary and fuzz/manifest_json:
// small manifests that reach every branch of the readers, encoded by the
// tests' own layout encoder so the seeds do not depend on the writer.
// Run from the repository root:  build/fuzz-seeds fuzz/corpus

#include "core/manifest/ManifestTools.h"
#include "core/utility/FileUtility.h"
#include "tests/core/manifest/ManifestFixtures.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

using namespace qel;
using namespace qel::test;

// Builds four small manifest drafts in memory, then creates the two corpus folders and writes each
// draft once as JSON and at least once in binary form. All drafts exist before the first folder is
// made, so an exception while building one leaves the disk untouched. An exception later ends the
// run with status 1 and keeps the files already written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz-seeds CORPUS_DIR   (e.g. fuzz/corpus)\n";
        return 2;
    }
    try {
        auto small =
            Draft({Asset("Assets/UI/a.png", 0, "icon_a", "0a", {"ui"}, {1}), Asset("Assets/UI/b.prefab", 1, "", "0b")},
                  {Bundle("ui/a.bundle", "00ff", {1}, {"ui"}), Bundle("ui/b.rawfile", "ab01")});
        small->EnableAddressable = true;
        small->SupportExtensionless = true;
        small->IncludeAssetGUID = true;
        auto replaced =
            Draft({Asset("Assets/a.png", 0, "a"), Asset("Assets/b.png", 0, "b")}, {Bundle("a.bundle", "aa")});
        replaced->EnableAddressable = true;
        replaced->ReplaceAssetPathWithAddress = true;
        // The capital in "Assets/A.png" gives LocationToLower something to fold; the two paths
        // stay distinct in lower case (assets/a.png, assets/b.png).
        auto lower = Draft({Asset("Assets/A.png"), Asset("Assets/b.png")}, {Bundle("x/a.bundle", "aa")});
        lower->LocationToLower = true;
        lower->OutputNameStyle = EOutputNameStyle::BundleName_HashName;
        const auto generated = Generated(40, 8);

        const std::string binary = std::string(argv[1]) + "/manifest_binary/";
        const std::string json = std::string(argv[1]) + "/manifest_json/";
        // Missing parents are made too, and an existing folder is accepted, so a second run over
        // the same corpus gets past this step. A failure throws and lands in the handler below.
        std::filesystem::create_directories(binary);
        std::filesystem::create_directories(json);
        FileUtility::WriteAllBytes(binary + "small.bytes", Encode(*small));
        // The same draft as small.bytes; only the encoding options differ, so any difference
        // between the two seeds comes from them.
        FileUtility::WriteAllBytes(binary + "old_2025_8_28.bytes", Encode(*small, {"2025.8.28", false}));
        FileUtility::WriteAllBytes(binary + "replaced.bytes", Encode(*replaced));
        FileUtility::WriteAllBytes(binary + "lower.bytes", Encode(*lower));
        FileUtility::WriteAllBytes(binary + "generated.bytes", Encode(*generated));
        FileUtility::WriteAllText(json + "small.json", ManifestTools::SerializeToJsonText(*small));
        FileUtility::WriteAllText(json + "replaced.json", ManifestTools::SerializeToJsonText(*replaced));
        FileUtility::WriteAllText(json + "lower.json", ManifestTools::SerializeToJsonText(*lower));
        FileUtility::WriteAllText(json + "generated.json", ManifestTools::SerializeToJsonText(*generated));
    } catch (const std::exception& e) {
        std::cerr << "fuzz-seeds: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
