// qel-demo: a small game client on the engine layer. It boots its content
// through EasyPackage the way a game's start-up code would: the offline
// start from the files shipped with it, the last completely downloaded
// version activated from the cache, optionally an update from the content
// server with a progress bar, then every asset of the active version
// loaded and compared with the source files it was built from.
// scripts/demo drives it; the exit status says whether the run behaved as
// the command line expected (0), did not (1), or was misused (2).
//
// qel-demo --streaming DIR --data DIR --server URL [--package NAME] [--build ID]
//          [--source VERSION=DIR]... [--location-prefix TEXT]
//          [--update none|downloaded|failed|any] [--expect-version V[,V...]]
//          [--diag-port N [--diag-hold]] [--timeout SECONDS] [--verbose]
// --diag-port listens for the diagnostics viewer (tools/qel-diag) on
// 127.0.0.1:N (0: a free port, printed) and puts a RuntimeDebuggerHandler
// on a persistent object; without it nothing listens. --diag-hold keeps the
// checked assets loaded until a viewer has connected and gone again.

#include "core/entry/QelAssets.h"
#include "core/entry/QelLifecycle.h"
#include "core/entry/RuntimeDebuggerHandler.h"
#include "core/operations/GameAsyncOperation.h"
#include "core/package/ResourcePackage.h"
#include "engine/bundle/AssetObject.h"
#include "engine/editor/PlayerConnection.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Object.h"
#include "engine/runtime/Player.h"
#include "facade/EasyPackage.h"
#include "filesystems/DefaultFileSystems.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace qel;
using Clock = std::chrono::steady_clock;

struct Options {
    std::string streaming;
    std::string data;
    std::string server;
    std::string package = "DemoGame";
    std::string build = "qel-demo-build-1";
    std::map<std::string, std::string> sources;  // version -> source folder
    std::string locationPrefix = "Assets/";
    std::string update;                       // empty: never talk to the server
    std::vector<std::string> expectVersions;  // empty: any
    int timeoutSeconds = 60;
    bool verbose = false;
    int diagPort = -1;  // -1: no diagnostics listener
    bool diagHold = false;
};

// One terminal line may hold the progress bar; every other line clears it
// first, so log lines and messages never run into it.
class Console {
public:
    static bool Tty() {
        static const bool tty = ::isatty(STDOUT_FILENO) == 1;
        return tty;
    }
    static void Line(const std::string& text) {
        ClearBar();
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
    static void Bar(const std::string& text) {
        std::printf("\r%s\x1b[K", text.c_str());
        std::fflush(stdout);
        _barShown = true;
    }
    static void ClearBar() {
        if (!_barShown) return;
        std::printf("\r\x1b[K");
        _barShown = false;
    }
    static void EndBar() {
        if (!_barShown) return;
        std::printf("\n");
        std::fflush(stdout);
        _barShown = false;
    }

private:
    static inline bool _barShown = false;  // the bar holds the current line
};

void Say(const std::string& text) { Console::Line("  " + text); }

std::string Size(int64_t bytes) {
    char text[32];
    if (bytes >= 1024 * 1024) std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024 * 1024));
    else if (bytes >= 1024) std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024);
    else std::snprintf(text, sizeof text, "%" PRId64 " B", bytes);
    return text;
}

// Turns the facade's progress reports into a bar: bytes, files, rate, ETA.
// The counts come from its "downloading" text; rate and ETA are measured
// here over the last two seconds. On a terminal the bar is redrawn in place
// (at most ten times a second); elsewhere a plain line at most twice a
// second, so a log stays readable.
class ProgressBar {
public:
    void Report(float fraction, const std::string& text) {
        int32_t files = 0, totalFiles = 0;
        long long bytes = 0, totalBytes = 0;
        if (std::sscanf(text.c_str(), "downloading %d/%d  %lld/%lld bytes", &files, &totalFiles, &bytes, &totalBytes) ==
            4) {
            Update(fraction, files, totalFiles, bytes, totalBytes);
            return;
        }
        char name[256];
        long long size = 0;
        if (std::sscanf(text.c_str(), "begin: %255s (%lld bytes)", name, &size) == 2) {
            if (!Console::Tty()) Say("fetching " + std::string(name) + " (" + Size(size) + ")");
            return;
        }
        Flush();
        _last = text;
        Say(text);
    }

    // The final figures, once the download has ended either way.
    void Flush() {
        if (!_seen) return;
        Draw(true);
        if (Console::Tty()) Console::EndBar();
        _seen = false;
    }

    const std::string& LastText() const { return _last; }
    int64_t Bytes() const { return _bytes; }

private:
    void Update(float fraction, int32_t files, int32_t totalFiles, int64_t bytes, int64_t totalBytes) {
        const auto now = Clock::now();
        _seen = true;
        // A file that failed gives its bytes back; the rate starts over from there.
        if (bytes < _bytes) {
            _samples.clear();
            _restarted = true;
        }
        _fraction = fraction;
        _files = files;
        _totalFiles = totalFiles;
        _bytes = bytes;
        _totalBytes = totalBytes;
        _samples.emplace_back(now, bytes);
        while (_samples.size() > 2 && now - _samples.front().first > std::chrono::seconds(2)) _samples.pop_front();
        const auto interval = Console::Tty() ? std::chrono::milliseconds(100) : std::chrono::milliseconds(500);
        if (!_drawn || now - _lastDraw >= interval) Draw(false);
    }

    // Over the last two seconds once the samples span one; before that since
    // the download began (unless bytes were given back, then since that).
    double Rate() const {
        if (_samples.empty()) return 0;
        const auto now = Clock::now();
        auto [since, from] = _samples.front();
        if (now - since < std::chrono::seconds(1) && !_restarted) {
            since = _start;
            from = 0;
        }
        const double seconds = std::chrono::duration<double>(now - since).count();
        return seconds > 0.001 ? std::max(0.0, static_cast<double>(_samples.back().second - from) / seconds) : 0;
    }

    void Draw(bool final) {
        _lastDraw = Clock::now();
        _drawn = true;
        const double rate = Rate();
        const int64_t left = std::max<int64_t>(0, _totalBytes - _bytes);
        std::string eta = "--";
        if (left == 0) eta = "0 s";
        else if (rate > 0) eta = std::to_string(static_cast<int64_t>(static_cast<double>(left) / rate + 0.5)) + " s";
        const int percent = static_cast<int>(std::clamp(_fraction, 0.0f, 1.0f) * 100.0f + 0.5f);
        char figures[200];
        std::snprintf(figures, sizeof figures, "%d/%d files  %lld/%lld bytes  (%s of %s, %d%%)  %s/s  ETA %s", _files,
                      _totalFiles, static_cast<long long>(_bytes), static_cast<long long>(_totalBytes),
                      Size(_bytes).c_str(), Size(_totalBytes).c_str(), percent,
                      Size(static_cast<int64_t>(rate)).c_str(), eta.c_str());
        if (Console::Tty()) {
            constexpr int Width = 24;
            const int filled = percent * Width / 100;
            Console::Bar("  [" + std::string(filled, '#') + std::string(Width - filled, '.') + "] " + figures);
        } else {
            Say(std::string(final ? "download ended: " : "download: ") + figures);
        }
    }

    bool _seen = false;                       // a "downloading" report arrived since the last flush
    bool _drawn = false;                      // drawn at least once
    bool _restarted = false;                  // the byte count went back once
    Clock::time_point _start = Clock::now();  // the download began with the bar
    Clock::time_point _lastDraw;
    std::deque<std::pair<Clock::time_point, int64_t>> _samples;  // (time, bytes) over the last two seconds
    float _fraction = 0;
    int32_t _files = 0, _totalFiles = 0;
    int64_t _bytes = 0, _totalBytes = 0;
    std::string _last;  // the last report that was not a figure
};

// Ends once a diagnostics viewer has connected and gone again, so a script
// can look at the loaded assets with qel-diag before they are released.
class WaitForViewerOperation : public GameAsyncOperation {
protected:
    void OnStart() override {}
    void OnUpdate() override {
        const bool connected = engine::PlayerConnection::Instance().IsConnected();
        if (connected) _seen = true;
        else if (_seen) SetStatus(EOperationStatus::Succeeded);
    }
    void OnAbort() override {}

private:
    bool _seen = false;  // a viewer was connected since the start
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Shown(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (line.size() > 72 || line.size() + 1 < text.size())
        return "\"" + line.substr(0, 72) + "...\" (" + Size(static_cast<int64_t>(text.size())) + ")";
    return "\"" + line + "\"";
}

std::string ActiveVersion(EasyPackage& game) {
    const auto& package = game.UnderlyingPackage();
    return package && package->IsManifestLoaded() ? package->GetPackageVersion() : std::string();
}

// Loads every asset the active version was built from and compares its text
// with the source file: a version is whole or the run did not behave.
Task<bool> LoadAndCheckAssets(EasyPackage& game, const Options& options) {
    const std::string version = ActiveVersion(game);
    const auto source = options.sources.find(version);
    if (source == options.sources.end()) {
        Say("no source folder given for version \"" + version + "\"; cannot check its assets");
        co_return false;
    }
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(source->second, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file()) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    if (error || files.empty()) {
        Say("cannot list the source folder " + source->second);
        co_return false;
    }

    int matching = 0;
    for (const auto& file : files) {
        const std::string location =
            options.locationPrefix + std::filesystem::relative(file, source->second).generic_string();
        const auto object = co_await game.LoadAsync<engine::Object>(location);
        const auto asset = std::dynamic_pointer_cast<engine::AssetObject>(object);
        if (!asset) {
            Say("FAILED to load " + location + ": " + game.LastError());
            continue;
        }
        const bool same = asset->Text() == ReadFile(file);
        if (same) ++matching;
        Say(std::string(same ? "loaded " : "WRONG TEXT ") + location + ": " + Shown(asset->Text()));
    }
    if (options.diagHold) {
        Say("diagnostics: holding the loaded assets until a viewer has come and gone");
        const auto wait = std::make_shared<WaitForViewerOperation>();
        QelAssets::StartOperation(wait);
        co_await *wait;
        Say("diagnostics: the viewer has gone");
    }
    const bool all = matching == static_cast<int>(files.size());
    if (all)
        Say("all " + std::to_string(files.size()) + " assets of version " + version +
            " loaded with the texts of that version");
    else
        Say(std::to_string(files.size() - static_cast<size_t>(matching)) + " of " + std::to_string(files.size()) +
            " assets of version " + version + " did not load as built");
    game.ReleaseAll();
    co_return all;
}

// The boot code, as a game writes it, with the demo's checks beside it.
Task<int> Boot(Options options) {
    bool behaved = true;
    const auto game = EasyPackage::Create(options.server, options.package);
    co_await game->WhenReady();
    if (!game->IsLocallyAvailable()) {
        Say("offline start brought no version up: " + game->LastError());
        co_return 1;
    }
    Say("offline start: version " + ActiveVersion(*game) + " from the files shipped with the game");

    // A complete earlier download wins over the shipped files.
    const std::string lastComplete = game->ReadLastValidPackageVersion();
    if (!lastComplete.empty() && lastComplete != ActiveVersion(*game)) {
        if (co_await game->ActivateManifestVersionAsync(lastComplete)) {
            Say("activated version " + lastComplete + " from the cache (the last complete download), no network");
        } else {
            Say("FAILED to activate version " + lastComplete + ", recorded as complete, from the cache");
            behaved = false;
        }
    }

    std::string outcome = "none";
    if (!options.update.empty()) {
        Say("asking " + options.server + " whether it has another version than " + ActiveVersion(*game) + " ...");
        const std::string before = ActiveVersion(*game);
        if (!(co_await game->NeedsUpdate())) {
            if (game->LastError().rfind("RequestPackageVersion failed", 0) == 0)
                Say("server not reachable (" + game->LastError() + "); carrying on with version " + before);
            else Say("the server has version " + before + " as well; nothing to download");
        } else {
            Say("the server has another version; downloading what the cache lacks");
            ProgressBar bar;
            co_await game->StartDownload(
                [&bar](float fraction, const std::string& text) { bar.Report(fraction, text); });
            bar.Flush();
            const std::string& last = bar.LastText();
            if (game->LastError().empty() &&
                (last == "Download complete" || last.rfind("Already up to date", 0) == 0)) {
                outcome = "downloaded";
                const std::string recorded = game->ReadLastValidPackageVersion();
                if (recorded == ActiveVersion(*game)) {
                    Say("update done: version " + recorded + " is active and recorded as the last complete version");
                } else {
                    Say("update done, but the cache records \"" + recorded + "\" as the last complete version, not " +
                        ActiveVersion(*game));
                    behaved = false;
                }
            } else {
                outcome = "failed";
                Say("update FAILED after " + Size(bar.Bytes()) + ": " + game->LastError());
                const std::string fallback = game->ReadLastValidPackageVersion();
                const std::string target = fallback.empty() ? before : fallback;
                if (co_await game->ActivateManifestVersionAsync(target)) {
                    Say("back on version " + target + ", the last complete one, from the cache");
                } else {
                    Say("FAILED to go back to version " + target);
                    behaved = false;
                }
            }
        }
        if (options.update != "any" && options.update != outcome) {
            Say("expected the update to end \"" + options.update + "\", it ended \"" + outcome + "\"");
            behaved = false;
        }
    }

    const std::string version = ActiveVersion(*game);
    Say("active version: " + version);
    if (!options.expectVersions.empty() && std::find(options.expectVersions.begin(), options.expectVersions.end(),
                                                     version) == options.expectVersions.end()) {
        Say("expected version " + options.expectVersions.front() +
            (options.expectVersions.size() > 1 ? " (or another listed)" : "") + ", found " + version);
        behaved = false;
    }
    if (!(co_await LoadAndCheckAssets(*game, options))) behaved = false;
    co_return behaved ? 0 : 1;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

int Usage(const std::string& problem) {
    std::fprintf(stderr,
                 "qel-demo: %s\n"
                 "usage: qel-demo --streaming DIR --data DIR --server URL [--package NAME] [--build ID]\n"
                 "                [--source VERSION=DIR]... [--location-prefix TEXT]\n"
                 "                [--update none|downloaded|failed|any] [--expect-version V[,V...]]\n"
                 "                [--diag-port N [--diag-hold]] [--timeout SECONDS] [--verbose]\n"
                 "  --diag-port N  serve diagnostics to qel-diag on 127.0.0.1:N (0: a free port)\n"
                 "  --diag-hold    keep the loaded assets until a viewer has connected and gone\n",
                 problem.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (arg == "--diag-hold") {
            options.diagHold = true;
            continue;
        }
        if (i + 1 >= argc) return Usage("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--streaming") options.streaming = value;
        else if (arg == "--data") options.data = value;
        else if (arg == "--server") options.server = value;
        else if (arg == "--package") options.package = value;
        else if (arg == "--build") options.build = value;
        else if (arg == "--location-prefix") options.locationPrefix = value;
        else if (arg == "--expect-version") options.expectVersions = Split(value, ',');
        else if (arg == "--update") {
            if (value != "none" && value != "downloaded" && value != "failed" && value != "any")
                return Usage("--update takes none, downloaded, failed or any");
            options.update = value;
        } else if (arg == "--timeout") {
            options.timeoutSeconds = std::atoi(value.c_str());
            if (options.timeoutSeconds <= 0) return Usage("--timeout takes a positive number of seconds");
        } else if (arg == "--diag-port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port < 0 || port > 65535)
                return Usage("--diag-port takes a port number (0: a free one)");
            options.diagPort = static_cast<int>(port);
        } else if (arg == "--source") {
            const size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0) return Usage("--source takes VERSION=DIR");
            options.sources[value.substr(0, equals)] = value.substr(equals + 1);
        } else {
            return Usage("unknown option " + arg);
        }
    }
    if (options.streaming.empty() || options.data.empty() || options.server.empty())
        return Usage("--streaming, --data and --server are required");
    if (options.diagHold && options.diagPort < 0) return Usage("--diag-hold needs --diag-port");

    engine::Application::SetStreamingAssetsPath(options.streaming);
    engine::Application::SetPersistentDataPath(options.data);
    engine::Application::SetDataPath(options.data);
    engine::Application::SetBuildGuid(options.build);
    const bool verbose = options.verbose;
    static bool quitting = false;  // the shutdown's abort notices are expected
    engine::Log::SetCaptureHook([verbose](const engine::LogEntry& entry) {
        if (entry.Type == engine::LogType::Log && !verbose) return;
        if (quitting && entry.Type == engine::LogType::Warning && !verbose) return;
        Console::Line(std::string("    [") + engine::LogTypeName(entry.Type) + "] " + entry.Message);
    });
    RegisterDefaultFileSystems();

    if (options.diagPort >= 0) {
        auto& connection = engine::PlayerConnection::Instance();
        std::string error;
        if (!connection.Listen(static_cast<uint16_t>(options.diagPort), &error)) {
            Say("cannot listen for diagnostics on 127.0.0.1:" + std::to_string(options.diagPort) + ": " + error);
            return 1;
        }
        // The handler answers the viewer's commands; its object lives for the whole run.
        const auto diagnostics = engine::GameObject::Create("QelDiagnostics");
        engine::Object::DontDestroyOnLoad(diagnostics);
        diagnostics->AddComponent<RuntimeDebuggerHandler>();
        Say("diagnostics: listening on 127.0.0.1:" + std::to_string(connection.Port()));
    }

    // Every wait of the boot code is bounded by this one deadline: a step that
    // never ends fails the run instead of hanging it.
    const auto deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
    Task<int> boot = Boot(options);
    while (!boot.IsDone()) {
        if (Clock::now() > deadline) {
            Console::Line("  TIMED OUT after " + std::to_string(options.timeoutSeconds) + " s");
            // The boot coroutine is still suspended inside the library; a
            // clean shutdown under it is not worth the risk here.
            std::_Exit(1);
        }
        engine::Player::RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    int status = 1;
    try {
        status = boot.Result();
    } catch (const std::exception& exception) {
        Say(std::string("boot failed with an exception: ") + exception.what());
    }
    quitting = true;
    QelLifecycle::Shutdown();
    return status;
}
