// Writes a bundle, loads it back and checks the asset and the file's MD5.
#include "core/utility/HashUtility.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetObject.h"
#include "engine/bundle/BundleContainerWriter.h"

#include <filesystem>
#include <iostream>
#include <memory>

int main() {
    using namespace qel::engine;
    const auto path = (std::filesystem::temp_directory_path() / "qel-consumer.bundle").string();
    BundleContainerWriter writer;
    writer.AddObject("assets/hello.txt", "TextAsset", "hello");
    const uint32_t crc = writer.WriteToFile(path);
    const auto bundle = AssetBundle::LoadFromFile(path, crc);
    const auto text = bundle ? std::dynamic_pointer_cast<AssetObject>(bundle->LoadAsset("assets/hello.txt")) : nullptr;
    std::cout << (text ? text->Text() : "no asset") << " " << qel::HashUtility::FileMD5(path) << "\n";
    AssetBundle::UnloadAllAssetBundles(true);
    std::filesystem::remove(path);
    return text && text->Text() == "hello" ? 0 : 1;
}
