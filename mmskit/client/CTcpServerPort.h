// Transport port over plain POSIX TCP sockets for programs outside the
// module (tests, tools, benchmarks): one listening socket, non-blocking
// connections, all driven from the task that runs the server's Service().
#pragma once

#include "CMmsServer.h"
#include "Tpkt.h"

#include <map>
#include <vector>
#include <string>

namespace MmsKit::Client {

class CTcpServerPort : public Server::ITransportPort {
public:
    CTcpServerPort() = default;
    ~CTcpServerPort() override;
    // Listens on address:port (port 0 picks one; Port() tells which). 0 or -1.
    int Listen(const std::string& address, std::uint16_t port);
    std::uint16_t Port() const { return m_port; }
    // Blocks up to ms until a socket is readable (for an idle service loop);
    // the following Event() calls then only touch the sockets that were ready.
    void Wait(int ms);

    int Event(Server::CMmsServer& server) override;
    int Send(Server::ConnHandle conn, std::span<const std::uint8_t> tpkt) override;
    int Close(Server::ConnHandle conn) override;

private:
    struct SConn {
        int fd = -1;
        int kitId = -1;
        bool closing = false;
        Iso::CTpktFramer framer;
    };
    int m_listen = -1;
    std::uint16_t m_port = 0;
    std::map<int, SConn> m_conns;   // by fd
    bool m_haveReadiness = false;   // set by Wait: only m_ready sockets are read
    bool m_listenReady = false;
    std::vector<int> m_ready;
};

} // namespace MmsKit::Client
