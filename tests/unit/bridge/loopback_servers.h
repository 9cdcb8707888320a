// Servers on 127.0.0.1 for the HTTP proxy's tests, each started by the test
// on a free port and stopped with it: a real HTTP server, a catcher that
// keeps the raw bytes of each request (for what a real server would refuse
// to parse, such as a lower-case method), and a port that accepts
// connections but never answers.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A listening socket on 127.0.0.1 with a port the system chose.
inline int listenOnLoopback(int &port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // sin_port stays zero from the braces, which asks bind for any free port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The order matters: each call runs only if the one before succeeded, and getsockname writes
    // the chosen port back into address, where it is read below.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        // The test is marked failed but goes on: port keeps the caller's value and -1 comes back
        // in place of a descriptor.
        ADD_FAILURE() << "cannot listen on loopback";
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A port nothing listens on: taken from the system, then given back.
inline int closedLoopbackPort() {
    int port = 0;
    const int fd = listenOnLoopback(port);
    ::close(fd);
    return port;
}

// Holds copies, so a test can read them after the handler has returned and its request is gone.
struct SeenRequest {
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;
};

class LoopbackHttpServer {
public:
    LoopbackHttpServer() {
        // Runs on the server's threads while the test reads from its own, so seen_ is touched only
        // under mutex_. The inner block frees the lock before the notify, so a woken waiter can
        // take it at once.
        const auto record = [this](const httplib::Request &request, httplib::Response &response) {
            {
                const std::lock_guard lock(mutex_);
                seen_.push_back({request.method, request.path, request.headers, request.body});
            }
            seenChanged_.notify_all();
            response.set_content("echo", "text/plain");
        };
        server_.Get("/echo", record);
        server_.Post("/echo", record);
        server_.Put("/echo", record);
        server_.Patch("/echo", record);
        server_.Delete("/echo", record);
        server_.Options("/echo", record);
        server_.Get(R"(/status/(\d+))", [](const httplib::Request &request, httplib::Response &response) {
            response.status = std::stoi(request.matches[1]);
            // A 204 response carries no body, so none is set for it.
            if (response.status != 204) response.set_content("status " + request.matches[1].str(), "text/plain");
        });
        server_.Get(R"(/text/(\d+))", [](const httplib::Request &request, httplib::Response &response) {
            response.set_content(std::string(std::stoul(request.matches[1]), 'x'), "text/plain");
        });
        server_.Get("/not-utf8", [](const httplib::Request &, httplib::Response &response) {
            // 0xE9 opens a three-byte sequence that the space breaks, and 0xFF is never valid.
            response.set_content("caf\xE9 \xFF", "text/plain");
        });
        server_.Get("/large-bad-end", [](const httplib::Request &, httplib::Response &response) {
            // 5 << 20 is 5242880 valid bytes, then a lead byte with nothing after it. Only a check
            // that runs to the very end of the body can tell that it is not UTF-8.
            response.set_content(std::string(5 << 20, 'a') + "\xC3", "text/plain");
        });
        server_.Get("/large", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(std::string(5 << 20, 'a'), "text/plain");
        });
        server_.Get("/slow", [](const httplib::Request &, httplib::Response &response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            response.set_content("slow", "text/plain");
        });
        server_.Get("/to-file", [](const httplib::Request &, httplib::Response &response) {
            // Points out of HTTP altogether, to show what a client does with a redirect to another
            // scheme.
            response.set_redirect("file:///etc/hostname");
        });
        server_.Get("/to-echo", [](const httplib::Request &, httplib::Response &response) {
            // Leads to a recorded route, so seen_ shows whether the redirect was followed and with
            // which method.
            response.set_redirect("/echo");
        });
        server_.set_payload_max_length(64 << 20);
        // Binding happens before the thread starts, so port_ is set, and url() usable, by the time
        // the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits for about two seconds at least before giving up, so that a test, or the
        // destructor's stop(), normally meets a server already running.
        for (int i = 0; i < 2000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackHttpServer() {
        // Must come before the join: listen_after_bind returns only once the server is stopped.
        server_.stop();
        thread_.join();
    }

    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }

    // Waits until the server has seen `count` requests to /echo.
    std::vector<SeenRequest> waitForSeen(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The predicate is checked before sleeping, so requests that came earlier count. After 20
        // seconds the list is returned as it is, perhaps shorter than count, so callers must check
        // its size.
        seenChanged_.wait_for(lock, std::chrono::seconds(20), [&] { return seen_.size() >= count; });
        return seen_;
    }
    std::vector<SeenRequest> seen() {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable seenChanged_;
    std::vector<SeenRequest> seen_;
};

// Keeps the bytes of every request it receives and answers each with "ok".
class RawRequestCatcher {
public:
    RawRequestCatcher() : listener_(listenOnLoopback(port_)) {
        // Started in the body, when the members that serve() uses, mutex_ and requests_ among
        // them, have been built.
        thread_ = std::thread([this] { serve(); });
    }
    // shutdown makes the blocked accept4 fail, which ends serve(). The listener is closed only
    // after the join, so the thread never uses a descriptor number that has been given away.
    ~RawRequestCatcher() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    std::vector<std::string> requests() {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        for (;;) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return;
            std::string request;
            // Stands for "length not known yet": reading goes on until the end of the head has
            // been seen.
            std::size_t wanted = std::string::npos;
            char buffer[4096];
            while (request.size() < wanted) {
                const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                // A client that closes early or fails still has its partial bytes recorded below.
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
                const std::size_t headEnd = request.find("\r\n\r\n");
                if (headEnd == std::string::npos) continue;
                std::size_t length = 0;
                // Both spellings are 18 characters long with the line break and the space, hence
                // at + 18. A match past headEnd belongs to the body and is ignored.
                for (const char *name : {"\r\nContent-Length: ", "\r\ncontent-length: "}) {
                    const std::size_t at = request.find(name);
                    if (at != std::string::npos && at < headEnd) length = std::stoul(request.substr(at + 18));
                }
                // The 4 is the blank line's "\r\n\r\n": a head ending at 100 with a length of 5
                // needs 109 bytes. Without a length header the request ends with its head.
                wanted = headEnd + 4 + length;
            }
            {
                // Recorded before the answer is sent, so a client that has its "ok" is sure to
                // find its request in requests().
                const std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            constexpr std::string_view kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            // MSG_NOSIGNAL keeps a client that has already left from killing the test process with
            // SIGPIPE.
            [[maybe_unused]] const ssize_t sent = ::send(connection, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
            ::close(connection);
        }
    }

    // Must stay declared before listener_: members are initialised in this order, and
    // listenOnLoopback writes the port here. The other way round, the zero would overwrite it.
    int port_ = 0;
    int listener_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

// Connections to it complete in the kernel's queue and then hear nothing.
class SilentPort {
public:
    SilentPort() : listener_(listenOnLoopback(port_)) {}
    ~SilentPort() { ::close(listener_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    // Waits until a connection is queued, so a request is surely under way.
    bool waitForConnection() const {
        pollfd entry{listener_, POLLIN, 0};
        // A timeout after 20 seconds gives 0 and an error -1, both reported as false. The
        // connection is not accepted, so it stays queued.
        return ::poll(&entry, 1, 20000) == 1;
    }

private:
    // Declared before listener_ so that its zero is set before listenOnLoopback stores the real
    // port.
    int port_ = 0;
    int listener_;
};
