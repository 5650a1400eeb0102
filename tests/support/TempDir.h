#pragma once
// A unique temporary folder per test, removed with everything in it when the
// object goes away. Unique across processes (ctest runs tests in parallel).

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qel::test {

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0;; ++attempt) {
            _path = base / ("qel-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                            std::to_string(attempt));
            std::error_code ec;
            if (std::filesystem::create_directories(_path, ec)) break;
            if (attempt >= 100) throw std::runtime_error("cannot create a temporary folder under " + base.string());
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return _path; }
    std::string Str() const { return _path.generic_string(); }
    std::string File(const std::string& relative) const { return (_path / relative).generic_string(); }

private:
    std::filesystem::path _path;
};

}  // namespace qel::test
