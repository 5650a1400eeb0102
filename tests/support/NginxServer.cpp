#include "tests/support/NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qel::test {

namespace {

constexpr const char* NginxPath = "/usr/sbin/nginx";

// A port nobody listens on now; nginx may still lose it to another process
// before it binds, so the caller retries.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// A socket connected to the port on loopback, or -1.
int ConnectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return fd;
    ::close(fd);
    return -1;
}

bool Accepts(int port) {
    const int fd = ConnectLoopback(port);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The whole answer to a bare HTTP/1.0 GET; false when the server is gone.
bool Fetch(int port, const std::string& path) {
    const int fd = ConnectLoopback(port);
    if (fd < 0) return false;
    const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
    bool ok = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    char buffer[4096];
    while (ok) {
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got == 0) break;
        if (got < 0) ok = false;
    }
    ::close(fd);
    return ok;
}

}  // namespace

bool NginxServer::Available() { return ::access(NginxPath, X_OK) == 0; }

NginxServer::NginxServer(std::string root, Options options) : _root(std::move(root)) {
    for (int attempt = 0; attempt < 5; ++attempt)
        if (StartOnce(options)) return;
    std::ifstream log(_work.File("logs/error.log"));
    std::stringstream text;
    text << log.rdbuf();
    throw std::runtime_error("nginx did not start: " + text.str());
}

NginxServer::~NginxServer() { Stop(); }

bool NginxServer::StartOnce(const Options& options) {
    namespace fs = std::filesystem;
    fs::create_directories(_work.File("logs"));
    fs::create_directories(_work.File("temp"));
    _port = FreePort();
    if (_port == 0) return false;
    const std::string work = _work.Str();
    std::ofstream conf(_work.File("nginx.conf"), std::ios::trunc);
    // As root the workers would drop to an account that cannot read the
    // test's folders.
    if (::getuid() == 0) conf << "user root;\n";
    conf << "worker_processes 1;\n"
         << "daemon off;\n"
         << "pid " << work << "/nginx.pid;\n"
         << "error_log " << work << "/logs/error.log warn;\n"
         << "events { worker_connections 256; }\n"
         << "http {\n"
         << "  access_log " << work << "/logs/access.log;\n"
         << "  sendfile on;\n"
         << "  log_not_found off;\n"
         << "  client_body_temp_path " << work << "/temp/body;\n"
         << "  proxy_temp_path " << work << "/temp/proxy;\n"
         << "  fastcgi_temp_path " << work << "/temp/fastcgi;\n"
         << "  uwsgi_temp_path " << work << "/temp/uwsgi;\n"
         << "  scgi_temp_path " << work << "/temp/scgi;\n"
         << "  types { }\n"
         << "  default_type application/octet-stream;\n"
         << (options.Ranges ? "" : "  max_ranges 0;\n") << "  server {\n"
         << "    listen 127.0.0.1:" << _port << ";\n"
         << "    root " << _root << ";\n"
         << "  }\n"
         << "}\n";
    conf.close();

    // Built before the fork: the child of a threaded process may only exec.
    const std::string confPath = work + "/nginx.conf";
    // "-e" sends the start-up's own errors to our log, not the system's.
    const std::string errorLog = work + "/logs/error.log";
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::execl(NginxPath, NginxPath, "-p", work.c_str(), "-e", errorLog.c_str(), "-c", confPath.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    _pid = pid;
    for (int i = 0; i < 200; ++i) {
        if (Accepts(_port)) return true;
        int status = 0;
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;  // exited: most likely the port was taken meanwhile
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Stop();
    return false;
}

void NginxServer::Stop() {
    if (_pid <= 0) return;
    // QUIT lets the worker finish nothing new; TERM ends it at once, which is
    // what a test that cuts a transfer wants.
    ::kill(_pid, SIGTERM);
    int status = 0;
    ::waitpid(_pid, &status, 0);
    _pid = -1;
}

std::string NginxServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(_port); }

std::string NginxServer::Url(const std::string& path) const {
    std::string url = BaseUrl();
    if (!path.starts_with('/')) url += '/';
    url += path;
    return url;
}

// nginx logs a request only after its last byte went out, so a client can
// read the log before the line is there. The one worker handles requests in
// turn: once a marker request of our own is logged, every request answered
// before it is too.
void NginxServer::SettleLog() const {
    if (_pid <= 0) return;  // stopped: the log is final
    const std::string marker = "/.log-marker-" + std::to_string(++_markers);
    if (!Fetch(_port, marker)) return;
    const std::string wanted = " " + marker + " ";
    for (int i = 0; i < 500; ++i) {
        std::ifstream log(_work.File("logs/access.log"));
        for (std::string line; std::getline(log, line);)
            if (line.find(wanted) != std::string::npos) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<NginxServer::Response> NginxServer::Responses(const std::string& path) const {
    SettleLog();
    std::string wanted = " ";
    if (!path.starts_with('/')) wanted += '/';
    wanted += path;
    wanted += ' ';
    std::ifstream log(_work.File("logs/access.log"));
    std::vector<Response> responses;
    // The default format: ... "GET /path HTTP/1.1" STATUS BODY_BYTES "referer" "agent"
    for (std::string line; std::getline(log, line);) {
        const auto at = line.find(wanted);
        if (at == std::string::npos) continue;
        const auto quote = line.find('"', at);
        if (quote == std::string::npos) continue;
        std::istringstream fields(line.substr(quote + 1));
        Response response;
        fields >> response.Status >> response.BodyBytes;
        responses.push_back(response);
    }
    return responses;
}

int NginxServer::RequestCount(const std::string& path) const {
    SettleLog();
    std::string wanted = " ";
    if (!path.starts_with('/')) wanted += '/';
    wanted += path;
    wanted += ' ';
    std::ifstream log(_work.File("logs/access.log"));
    int count = 0;
    for (std::string line; std::getline(log, line);)
        if (line.find(wanted) != std::string::npos) ++count;
    return count;
}

}  // namespace qel::test
