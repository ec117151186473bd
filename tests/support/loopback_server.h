// An HTTP server of a test's own on the loopback address, on a port the system picks, answering
// on its own thread until the test ends.
#pragma once
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace bf::test {

class LoopbackServer {
public:
    // One request a connection: a connection the client dropped is not waited on for more.
    LoopbackServer() { server_.set_keep_alive_max_count(1); }
    ~LoopbackServer() { Stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& routes() { return server_; }
    // A handler that stalls calls this: it returns once the test stops the server (or after
    // five seconds), long past any time-out of the tests.
    void Stall() const {
        for (int i = 0; i < 500 && !stopping_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Starts answering; the routes are set before.
    void Start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("no loopback port for the test server");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    void Stop() {
        if (!thread_.joinable()) return;
        // A stop before the server runs would be lost, and its thread would answer for ever.
        while (!server_.is_running())
            std::this_thread::yield();
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string Url(const std::string& path) const { return Base() + path; }

    // An address on which nothing listens: a port this server held and gave back.
    static std::string RefusingBase() {
        LoopbackServer s;
        s.Start();
        std::string base = s.Base();
        s.Stop();
        return base;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
};

}  // namespace bf::test
