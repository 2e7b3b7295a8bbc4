#pragma once
// The simulated main board's own web server: HTTPS on a port of the board's
// address, the far end of the module's HTTPS tunnel (the relay connects to
// it for every connection the module announces and carries the bytes
// unchanged, so TLS runs between the client and this server).
//
// It answers GET and HEAD of "/" with one HTML page (the caller's text),
// anything else with 404 or 405, one request per connection. Its key and
// certificate are made at start (EC P-256, self-signed, valid for a day),
// so no secret is kept anywhere: a client accepts it without verification
// (curl -k). Each connection is served on its own thread, at most
// kMaxConnections at a time; one that sends nothing for kIdleMs is closed.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct ssl_ctx_st;

namespace MainBoard {

class CWebServer {
public:
    static constexpr int kMaxConnections = 8;
    static constexpr int kIdleMs = 5000;

    CWebServer() = default;
    ~CWebServer();
    CWebServer(const CWebServer&) = delete;
    CWebServer& operator=(const CWebServer&) = delete;

    // Listens on address:port (0: a free port, see GetPort); false with the
    // reason in error.
    bool Start(const std::string& address, uint16_t port, std::string page, std::string& error);
    void Stop();
    uint16_t GetPort() const { return m_Port; }
    uint32_t GetServed() const { return m_Served; }

    // The whole response to a request head (request line and header lines
    // up to the empty line): the page for GET of "/" or "/index.html"
    // (without a body for HEAD), 404 for another target, 405 for another
    // method; empty for a head without its empty line or request line.
    static std::string Answer(const std::string& head, const std::string& page);

private:
    void Accepting();
    void Serve(int fd);

    ssl_ctx_st* m_Context = nullptr;
    int m_Listener = -1;
    uint16_t m_Port = 0;
    std::string m_Page;
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Active{0};
    std::atomic<uint32_t> m_Served{0};
    std::thread m_Acceptor;
    struct SWorker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<SWorker> m_Workers;  // acceptor thread only, until Stop
};

}  // namespace MainBoard
