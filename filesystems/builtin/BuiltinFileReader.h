#pragma once
// The two ways the built-in readers get a file inside the application
// package: the ordinary file API where the streaming folder is a folder,
// else a request of the file's file URL (60 seconds, whatever the caller's
// timeout). Both are bounded by what the file may hold. Held by one reader
// operation, whose steps call it; the request it makes is that
// operation's child. Main thread only.

#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class NativeWebRequestOperation;

class BuiltinFileReader {
public:
    static constexpr int32_t RequestTimeout = 60;

    enum class EKind { Text, Data };
    enum class EResult { Read, NotFound, Running, Failed };

    BuiltinFileReader(EKind kind, int64_t maxBytes) : _kind(kind), _maxBytes(maxBytes) {}

    // Read when the file was there, NotFound when the request must follow;
    // Failed (error set) for a refused path or a file over the bound.
    EResult TryLoad(const std::string& filePath, std::string& error);
    // Creates the request once, as a child of owner, and updates it: Read
    // when it succeeded, Running while it runs, Failed with its error.
    EResult Request(AsyncOperationBase& owner, std::string& error);

    const std::vector<uint8_t>& Bytes() const { return _bytes; }
    std::vector<uint8_t> TakeBytes() { return std::move(_bytes); }
    // The bytes as text; a leading byte-order mark is not part of it.
    std::string Text() const;

private:
    EKind _kind;
    int64_t _maxBytes;
    std::string _filePath;
    std::shared_ptr<NativeWebRequestOperation> _request;  // also in the owner's Children
    std::vector<uint8_t> _bytes;                          // the file, once read
};

}  // namespace qel
