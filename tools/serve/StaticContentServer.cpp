#include "tools/serve/StaticContentServer.h"

#include "core/utility/PathUtility.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qel::tools {
namespace {

namespace fs = std::filesystem;

constexpr size_t ChunkSize = 64 * 1024;

struct ByteRange {
    uint64_t First = 0;
    uint64_t Last = 0;
};

bool Digits(const std::string& text) {
    return !text.empty() && text.size() <= 19 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "bytes=S-" or "bytes=S-E" inside the file; nothing for any other form
// (suffix and multiple ranges are not served) or a start past the end.
std::optional<ByteRange> ParseRange(const std::string& header, uint64_t size) {
    if (header.rfind("bytes=", 0) != 0) return std::nullopt;
    const std::string bounds = header.substr(6);
    const auto dash = bounds.find('-');
    if (dash == std::string::npos) return std::nullopt;
    const std::string first = bounds.substr(0, dash), last = bounds.substr(dash + 1);
    if (!Digits(first) || (!last.empty() && !Digits(last))) return std::nullopt;
    ByteRange range{std::stoull(first), last.empty() ? size - 1 : std::stoull(last)};
    if (size == 0 || range.First >= size || range.Last < range.First) return std::nullopt;
    range.Last = std::min(range.Last, size - 1);
    return range;
}

fs::path Resolved(const fs::path& path) {
    fs::path resolved = fs::weakly_canonical(path).lexically_normal();
    return resolved.has_filename() ? resolved : resolved.parent_path();
}

// On a whole-segment boundary, so /srv/a never admits /srv/ab.
bool Below(const fs::path& path, const fs::path& root) {
    const auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end() && pathAt != path.end();
}

void Text(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", "text/plain");
}

}  // namespace

StaticContentServer::StaticContentServer(Options options)
    : _options(std::move(options)), _server(std::make_unique<httplib::Server>()) {
    std::error_code error;
    if (!fs::is_directory(_options.Root, error)) throw std::runtime_error("not a folder: " + _options.Root);
    _root = Resolved(fs::absolute(_options.Root)).string();

    _server->Get(R"(/.*)",
                 [this](const httplib::Request& request, httplib::Response& response) { Serve(request, response); });
    // Read-only: every other method is refused by name.
    const auto refuse = [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Allow", "GET, HEAD");
        Text(response, 405, "only GET and HEAD");
    };
    _server->Post(R"(/.*)", refuse);
    _server->Put(R"(/.*)", refuse);
    _server->Patch(R"(/.*)", refuse);
    _server->Delete(R"(/.*)", refuse);
    _server->Options(R"(/.*)", refuse);
    // Idle kept-alive connections would hold Stop() for the whole keep-alive time.
    _server->set_keep_alive_timeout(1);

    _port = _options.Port == 0 ? _server->bind_to_any_port(_options.Host)
                               : (_server->bind_to_port(_options.Host, _options.Port) ? _options.Port : -1);
    if (_port <= 0) throw std::runtime_error("cannot bind to " + _options.Host + ":" + std::to_string(_options.Port));
}

StaticContentServer::~StaticContentServer() { Stop(); }

void StaticContentServer::Start() {
    if (_listener.joinable()) return;
    _listener = std::thread([this] { _server->listen_after_bind(); });
    // Bounded wait, so a caller that prints the address can be connected to at once.
    for (int i = 0; i < 5000 && !_server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void StaticContentServer::Stop() {
    if (_stopping->exchange(true)) return;
    _server->stop();
    if (_listener.joinable()) _listener.join();
}

std::string StaticContentServer::BaseUrl() const { return "http://" + _options.Host + ":" + std::to_string(_port); }

void StaticContentServer::Serve(const httplib::Request& request, httplib::Response& response) const {
    // Names are checked before the file system sees them: no "..", "." or
    // empty segment, no backslash or NUL, nothing absolute.
    const std::string name = request.path.size() > 1 ? request.path.substr(1) : std::string();
    if (name.empty()) return Text(response, 404, "not found");  // no listing
    if (request.path[0] != '/' || !PathUtility::IsSafeRelativeName(name)) return Text(response, 403, "refused");
    std::error_code error;
    // A link inside the folder may still point out of it.
    const fs::path file = fs::weakly_canonical(fs::path(_root) / name, error);
    if (error || !Below(file, _root)) return Text(response, 403, "refused");
    if (!fs::is_regular_file(file, error)) return Text(response, 404, "not found");
    const uint64_t size = fs::file_size(file, error);
    auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
    if (error || !*stream) return Text(response, 404, "not found");

    ByteRange range{0, size == 0 ? 0 : size - 1};
    bool partial = false;
    if (request.has_header("Range")) {
        const auto asked = ParseRange(request.get_header_value("Range"), size);
        if (!asked) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        range = *asked;
        partial = true;
    }
    const uint64_t length = size == 0 ? 0 : range.Last - range.First + 1;
    response.status = partial ? 206 : 200;
    if (partial)
        response.set_header("Content-Range", "bytes " + std::to_string(range.First) + "-" + std::to_string(range.Last) +
                                                 "/" + std::to_string(size));
    response.set_header("Accept-Ranges", "bytes");
    if (length == 0) {
        response.set_content("", "application/octet-stream");
        return;
    }
    // The length is set here and the provider has none, so the library
    // applies no range of its own on top of ours.
    response.set_header("Content-Length", std::to_string(length));
    stream->seekg(static_cast<std::streamoff>(range.First));
    const uint64_t rate = _options.BytesPerSecond;
    // The flag is shared so a response still running after Stop sees it.
    const std::shared_ptr<std::atomic<bool>> stopping = _stopping;
    response.set_content_provider(
        "application/octet-stream", [stream, length, rate, stopping](size_t, httplib::DataSink& sink) {
            const auto start = std::chrono::steady_clock::now();
            std::vector<char> buffer(rate > 0 ? std::clamp<uint64_t>(rate / 20, 1, ChunkSize) : ChunkSize);
            for (uint64_t sent = 0; sent < length;) {
                const auto step = static_cast<std::streamsize>(std::min<uint64_t>(buffer.size(), length - sent));
                if (!stream->read(buffer.data(), step)) return false;  // the file shrank: cut the response
                if (!sink.write(buffer.data(), static_cast<size_t>(step))) return false;
                sent += static_cast<uint64_t>(step);
                if (rate == 0) continue;
                // Paced against the start, so the average holds whatever each write took.
                const auto due = start + std::chrono::microseconds(sent * 1000000 / rate);
                while (std::chrono::steady_clock::now() < due) {
                    if (stopping->load()) return false;
                    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                        due - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
                }
            }
            sink.done();
            return true;
        });
}

}  // namespace qel::tools
