#include "filesystems/builtin/BuiltinFileReader.h"

#include "core/web/NativeWebDataRequestOperation.h"
#include "core/web/NativeWebTextRequestOperation.h"
#include "core/web/WebRequestUtility.h"
#include "filesystems/cache/CacheManifestFileHelper.h"

namespace qel {

BuiltinFileReader::EResult BuiltinFileReader::TryLoad(const std::string& filePath, std::string& error) {
    using Helper = CacheManifestFileHelper;
    _filePath = filePath;
    if (filePath.empty()) {
        // The path helper refused the name and logged it.
        error = "The builtin file name would leave the builtin folder !";
        return EResult::Failed;
    }
    const auto read = Helper::ReadBoundedFile(filePath, _maxBytes, _bytes);
    if (read == Helper::EReadResult::Missing) return EResult::NotFound;
    if (read == Helper::EReadResult::TooLarge) {
        error = "Builtin file is too large : " + filePath;
        return EResult::Failed;
    }
    return EResult::Read;
}

BuiltinFileReader::EResult BuiltinFileReader::Request(AsyncOperationBase& owner, std::string& error) {
    if (!_request) {
        const std::string url = WebRequestUtility::ConvertToFileUrl(_filePath);
        const auto maxBytes = static_cast<uint64_t>(_maxBytes);
        if (_kind == EKind::Text)
            _request = std::make_shared<NativeWebTextRequestOperation>(url, RequestTimeout, maxBytes);
        else _request = std::make_shared<NativeWebDataRequestOperation>(url, RequestTimeout, maxBytes);
        _request->StartOperation();
        owner.AddChildOperation(_request);
    }
    _request->UpdateOperation();
    if (!_request->IsDone()) return EResult::Running;
    if (_request->Status() != EOperationStatus::Succeeded) {
        error = _request->Error();
        return EResult::Failed;
    }
    if (_kind == EKind::Text) {
        const std::string& text = static_cast<NativeWebTextRequestOperation&>(*_request).Result();
        _bytes.assign(text.begin(), text.end());
    } else {
        _bytes = static_cast<NativeWebDataRequestOperation&>(*_request).Result();
    }
    return EResult::Read;
}

std::string BuiltinFileReader::Text() const {
    size_t start = 0;
    if (_bytes.size() >= 3 && _bytes[0] == 0xEF && _bytes[1] == 0xBB && _bytes[2] == 0xBF) start = 3;
    return std::string(reinterpret_cast<const char*>(_bytes.data()) + start, _bytes.size() - start);
}

}  // namespace qel
