/*
 * Converts a loosely typed parameter into texts and deletes a list of bundles in slices. A derived
 * clear first calls SetClearList, then ClearSomeFiles once per update until it returns true. The
 * list and its starting size are the state these two share, and progress is computed from both.
 */
#include "filesystems/cache/ClearCacheBundleFilesOperationBase.h"

#include "core/operations/OperationSystem.h"
#include "engine/runtime/Type.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"

#include <cstddef>
#include <string_view>

namespace qel {

namespace {

void EraseAll(std::string& text, std::string_view part) {
    // The search resumes at the erased spot, since the rest of the text has moved up to it:
    // "std::__1::vector" becomes "std::vector".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

}  // namespace

std::string ClearCacheBundleFilesOperationBase::ReadableTypeName(const std::type_info& type) {
    std::string name = engine::Type::DemangledName(type);
    EraseAll(name, "__cxx11::");
    EraseAll(name, "__1::");
    return name;
}

bool ClearCacheBundleFilesOperationBase::ReadClearParam(const std::any& clearParam, std::vector<std::string>& texts,
                                                        std::string& error) {
    texts.clear();
    const std::type_info& type = clearParam.type();
    // An empty std::any reports the type void, so without this test it would end in the
    // invalid-type error instead of the null one.
    if (!clearParam.has_value() || type == typeid(std::nullptr_t)) {
        error = "Clear param is null !";
        return false;
    }
    // Types must match exactly, with no conversion: a char* or a std::list of texts ends in the
    // error branch. Texts are copied out, so pointers and views in the parameter need to stay
    // valid only until this call returns.
    if (type == typeid(std::string)) {
        texts.push_back(std::any_cast<const std::string&>(clearParam));
    } else if (type == typeid(const char*)) {
        const char* text = std::any_cast<const char*>(clearParam);
        if (!text) {
            error = "Clear param is null !";
            return false;
        }
        texts.emplace_back(text);
    } else if (type == typeid(std::string_view)) {
        texts.emplace_back(std::any_cast<std::string_view>(clearParam));
    } else if (type == typeid(std::vector<std::string>)) {
        texts = std::any_cast<const std::vector<std::string>&>(clearParam);
    } else if (type == typeid(std::vector<std::string_view>)) {
        for (const auto text : std::any_cast<const std::vector<std::string_view>&>(clearParam))
            texts.emplace_back(text);
    } else if (type == typeid(std::vector<const char*>)) {
        // A null entry matches nothing; it is kept as an empty text.
        for (const char* text : std::any_cast<const std::vector<const char*>&>(clearParam))
            texts.emplace_back(text ? text : "");
    } else {
        error = "Invalid clear param : " + ReadableTypeName(type);
        return false;
    }
    return true;
}

void ClearCacheBundleFilesOperationBase::SetClearList(std::vector<std::string> bundleGUIDs) {
    _clearBundleGUIDs = std::move(bundleGUIDs);
    _clearFileTotalCount = static_cast<int32_t>(_clearBundleGUIDs.size());
}

bool ClearCacheBundleFilesOperationBase::ClearSomeFiles(DefaultCacheFileSystem& fileSystem) {
    while (!_clearBundleGUIDs.empty()) {
        // A GUID no longer recorded is skipped; a folder that cannot be
        // deleted is logged by the record and does not fail the clear.
        fileSystem.DeleteCacheBundleFile(_clearBundleGUIDs.back());
        _clearBundleGUIDs.pop_back();
        // Tested after a deletion, not before, so the clear moves on even in a frame that is
        // already busy.
        if (OperationSystem::IsBusy()) break;
    }
    // An empty list would otherwise divide zero by zero and give a progress that is not a number.
    if (_clearFileTotalCount == 0) {
        SetProgress(1.0f);
    } else {
        const double remaining = static_cast<double>(_clearBundleGUIDs.size());
        // With 4 bundles at the start and 1 left, this gives 1 - 1/4 = 0.75.
        SetProgress(static_cast<float>(1.0 - remaining / static_cast<double>(_clearFileTotalCount)));
    }
    return _clearBundleGUIDs.empty();
}

// The step belongs to the derived class, which must set it to Done itself.
void ClearCacheBundleFilesOperationBase::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

}  // namespace qel
