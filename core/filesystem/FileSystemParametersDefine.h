/*
 * Gives callers and file systems one shared spelling for the names passed to
 * IFileSystem::SetParameter. A misspelt constant fails to compile, while a misspelt literal would
 * reach the file system as an unknown name and bring no more than a logged warning. The class
 * holds no state; order matters at SetParameter, which has to run before OnCreate.
 */
#pragma once
// The parameter keys a file system may read; each key's text is its name.
// Which file systems read which key, and the value each expects, is
// listed beside FileSystemParameters.

namespace qel {

class FileSystemParametersDefine {
public:
    // These are pointers to string literals, so keys have to be compared by content, for example
    // as std::string; == between two const char* compares addresses.
    static constexpr const char* FILE_VERIFY_LEVEL = "FILE_VERIFY_LEVEL";
    static constexpr const char* FILE_VERIFY_MAX_CONCURRENCY = "FILE_VERIFY_MAX_CONCURRENCY";
    static constexpr const char* INSTALL_CLEAR_MODE = "INSTALL_CLEAR_MODE";
    static constexpr const char* REMOTE_SERVICES = "REMOTE_SERVICES";
    static constexpr const char* DECRYPTION_SERVICES = "DECRYPTION_SERVICES";
    static constexpr const char* MANIFEST_SERVICES = "MANIFEST_SERVICES";
    static constexpr const char* APPEND_FILE_EXTENSION = "APPEND_FILE_EXTENSION";
    static constexpr const char* DISABLE_CATALOG_FILE = "DISABLE_CATALOG_FILE";
    static constexpr const char* DISABLE_NATIVE_WEB_CACHE = "DISABLE_NATIVE_WEB_CACHE";
    static constexpr const char* DISABLE_ONDEMAND_DOWNLOAD = "DISABLE_ONDEMAND_DOWNLOAD";
    static constexpr const char* DOWNLOAD_MAX_CONCURRENCY = "DOWNLOAD_MAX_CONCURRENCY";
    static constexpr const char* DOWNLOAD_MAX_REQUEST_PER_FRAME = "DOWNLOAD_MAX_REQUEST_PER_FRAME";
    static constexpr const char* DOWNLOAD_WATCH_DOG_TIME = "DOWNLOAD_WATCH_DOG_TIME";
    static constexpr const char* RESUME_DOWNLOAD_MINIMUM_SIZE = "RESUME_DOWNLOAD_MINIMUM_SIZE";
    static constexpr const char* RESUME_DOWNLOAD_RESPONSE_CODES = "RESUME_DOWNLOAD_RESPONSE_CODES";
    static constexpr const char* VIRTUAL_WEBGL_MODE = "VIRTUAL_WEBGL_MODE";
    static constexpr const char* VIRTUAL_DOWNLOAD_MODE = "VIRTUAL_DOWNLOAD_MODE";
    static constexpr const char* VIRTUAL_DOWNLOAD_SPEED = "VIRTUAL_DOWNLOAD_SPEED";
    static constexpr const char* ASYNC_SIMULATE_MIN_FRAME = "ASYNC_SIMULATE_MIN_FRAME";
    static constexpr const char* ASYNC_SIMULATE_MAX_FRAME = "ASYNC_SIMULATE_MAX_FRAME";
    static constexpr const char* COPY_BUILDIN_PACKAGE_MANIFEST = "COPY_BUILDIN_PACKAGE_MANIFEST";
    // This text begins with the whole of the key above, so a name has to be matched in full: a
    // prefix test for COPY_BUILDIN_PACKAGE_MANIFEST would accept both.
    static constexpr const char* COPY_BUILDIN_PACKAGE_MANIFEST_DEST_ROOT = "COPY_BUILDIN_PACKAGE_MANIFEST_DEST_ROOT";
    static constexpr const char* COPY_LOCAL_FILE_SERVICES = "COPY_LOCAL_FILE_SERVICES";
    static constexpr const char* UNPACK_FILE_SYSTEM_ROOT = "UNPACK_FILE_SYSTEM_ROOT";
};

}  // namespace qel
