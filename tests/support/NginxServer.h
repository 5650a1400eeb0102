#pragma once
// A real nginx serving a folder on 127.0.0.1, for the peer tests: started
// by the test from a temporary configuration on a free port, stopped (and
// its folder removed) when the object goes away. nginx honours Range; with
// ranges off it answers every request with the whole file (200).
//
// Available() is false when nginx is not installed; tests then skip. Every
// public call is made from the test's thread.

#include "tests/support/TempDir.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qel::test {

class NginxServer {
public:
    struct Options {
        bool Ranges = true;  // false: "max_ranges 0", so Range headers are ignored
    };

    static bool Available();

    // Throws std::runtime_error when nginx does not come up.
    explicit NginxServer(std::string root, Options options);
    explicit NginxServer(std::string root) : NginxServer(std::move(root), Options{}) {}
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int Port() const { return _port; }
    std::string BaseUrl() const;                     // "http://127.0.0.1:PORT"
    std::string Url(const std::string& path) const;  // path with or without the leading '/'
    // Number of requests nginx logged for the path (its access log), counting
    // every request answered before the call.
    int RequestCount(const std::string& path) const;
    // Status and body bytes sent of each request for the path, in log order.
    struct Response {
        int Status = 0;
        uint64_t BodyBytes = 0;
    };
    std::vector<Response> Responses(const std::string& path) const;

    void Stop();  // idempotent

private:
    bool StartOnce(const Options& options);
    void SettleLog() const;

    TempDir _work;
    std::string _root;
    int _port = 0;
    pid_t _pid = -1;
    mutable int _markers = 0;
};

}  // namespace qel::test
