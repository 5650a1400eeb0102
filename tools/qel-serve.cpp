// Serves a folder read-only over HTTP for local use: the content server a
// developer or the demo points a game at. The work is in
// tools/serve/StaticContentServer; this is its command line.

#include "tools/serve/StaticContentServer.h"

#include <pthread.h>

#include <csignal>
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// Turns the command line into server options, then keeps the process alive until a signal ends it.
// Parsing fills one options struct and leaves with status 2 at the first bad argument. After that
// the order matters: signals are blocked, the server is built and started, the address is printed,
// and the main thread sleeps in sigwait while other threads answer requests. Exceptions from setup
// end in status 1.
constexpr const char* Help = R"(usage: qel-serve DIR [--port N] [--host ADDR] [--rate BYTES_PER_SECOND]

Serves the files of DIR read-only: GET and HEAD, single byte ranges
("bytes=S-", "bytes=S-E") answered 206, other or unsatisfiable ranges 416,
missing files 404, no directory listing, names with "..", backslashes or
leading to outside DIR refused (403).

  --port N      port to listen on; 0 (the default) picks a free one
  --host ADDR   address to bind; 127.0.0.1 (loopback) by default
  --rate N      send each response at about N bytes a second

Prints "qel-serve: serving DIR on http://HOST:PORT" once listening and
stops cleanly on SIGINT or SIGTERM.
)";

int Usage(const std::string& error) {
    std::cerr << "qel-serve: " << error << "\n(qel-serve --help shows the usage)\n";
    return 2;
}

// Digits only, so signs, spaces and suffixes are refused before stoull sees them. Nineteen digits
// stay below the 64-bit limit of about 1.8e19, so stoull cannot overflow. With max 65535, "65536"
// returns false though value has already been written.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t& value) {
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoull(text);
    return value <= max;
}

}  // namespace

int main(int argc, char** argv) {
    qel::tools::StaticContentServer::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << Help;
            return 0;
        }
        if (arg == "--port" || arg == "--host" || arg == "--rate") {
            if (i + 1 >= argc) return Usage(std::string(arg) + " needs a value");
            // Consumes the next argument whatever it looks like, so the loop does not read it
            // again as an option or folder.
            const std::string value = argv[++i];
            uint64_t number = 0;
            if (arg == "--host") {
                options.Host = value;
            } else if (arg == "--port") {
                if (!ParseNumber(value, 65535, number)) return Usage("--port takes 0 to 65535");
                options.Port = static_cast<int>(number);
            } else {
                if (!ParseNumber(value, UINT64_MAX / 1000000, number)) return Usage("--rate takes a byte count");
                options.BytesPerSecond = number;
            }
        } else if (arg.starts_with("-") || !options.Root.empty()) {
            // Also reached by a second folder, since Root is already set.
            return Usage("unknown argument " + std::string(arg));
        } else {
            options.Root = std::string(arg);
        }
    }
    if (options.Root.empty()) return Usage("no folder given");

    // Blocked before any thread starts, so every thread inherits the mask
    // and the signals arrive only at the sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A client that hangs up mid-response must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        qel::tools::StaticContentServer server(options);
        server.Start();
        // Asks the server for the address because port 0 is replaced by the bound one. endl
        // flushes, so a program reading through a pipe sees the line at once.
        std::cout << "qel-serve: serving " << options.Root << " on " << server.BaseUrl() << std::endl;
        int received = 0;
        sigwait(&signals, &received);
        // Joins the listener before the last message; the destructor's own Stop then returns at
        // once.
        server.Stop();
        std::cout << "qel-serve: stopped" << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "qel-serve: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
