#include "CTcpServerPort.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace MmsKit::Client {

CTcpServerPort::~CTcpServerPort()
{
    for (auto& [fd, c] : m_conns) ::close(fd);
    if (m_listen >= 0) ::close(m_listen);
}

int CTcpServerPort::Listen(const std::string& address, std::uint16_t port)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listen < 0) return -1;
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) return -1;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    if (::listen(m_listen, 16) != 0) return -1;
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    return 0;
}

void CTcpServerPort::Wait(int ms)
{
    std::vector<pollfd> fds;
    fds.push_back({m_listen, POLLIN, 0});
    for (auto& [fd, c] : m_conns) fds.push_back({fd, POLLIN, 0});
    int n = ::poll(fds.data(), fds.size(), ms);
    m_ready.clear();
    m_listenReady = n > 0 && (fds[0].revents & POLLIN) != 0;
    for (std::size_t i = 1; n > 0 && i < fds.size(); ++i)
        if (fds[i].revents != 0) m_ready.push_back(fds[i].fd);
    m_haveReadiness = n >= 0;
}

int CTcpServerPort::Event(Server::CMmsServer& server)
{
    // Whole TPKTs already framed go first, one per call.
    for (auto& [fd, c] : m_conns) {
        std::vector<std::uint8_t> tpkt;
        Iso::TpktStatus st = c.framer.Next(tpkt);
        if (st == Iso::TpktStatus::Ok) {
            if (!c.closing) server.OnTpkt(c.kitId, tpkt);
            return 1;
        }
        if (st != Iso::TpktStatus::Incomplete && !c.closing) {
            // Bad TPKT: the connection ends like a peer close.
            c.closing = true;
            ::shutdown(fd, SHUT_RDWR);
            return 1;
        }
    }
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = -1;
    if (!m_haveReadiness || m_listenReady) {
        m_listenReady = false;
        fd = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    }
    if (fd >= 0) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int id = server.OnConnect(static_cast<Server::ConnHandle>(fd), ntohl(peer.sin_addr.s_addr),
                                  ntohs(peer.sin_port));
        if (id < 0) {
            ::close(fd);
        } else {
            SConn c;
            c.fd = fd;
            c.kitId = id;
            m_conns.emplace(fd, std::move(c));
        }
        return 1;
    }
    std::uint8_t buf[4096];
    for (auto it = m_conns.begin(); it != m_conns.end(); ++it) {
        SConn& c = it->second;
        if (m_haveReadiness) {
            auto r = std::find(m_ready.begin(), m_ready.end(), it->first);
            if (r == m_ready.end()) continue;
            m_ready.erase(r);
        }
        ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            if (!c.framer.Feed(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)))) {
                c.closing = true;
                ::shutdown(c.fd, SHUT_RDWR);
            }
            return 1;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            int id = c.kitId;
            ::close(c.fd);
            m_conns.erase(it);
            server.OnDisconnect(id);
            return 1;
        }
    }
    return 0;
}

int CTcpServerPort::Send(Server::ConnHandle conn, std::span<const std::uint8_t> tpkt)
{
    int fd = static_cast<int>(conn);
    std::size_t done = 0;
    while (done < tpkt.size()) {
        ssize_t n = ::send(fd, tpkt.data() + done, tpkt.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) > 0) continue;
        }
        return 1;
    }
    return 0;
}

int CTcpServerPort::Close(Server::ConnHandle conn)
{
    int fd = static_cast<int>(conn);
    auto it = m_conns.find(fd);
    if (it != m_conns.end()) it->second.closing = true;
    ::shutdown(fd, SHUT_RDWR);
    return 0;
}

} // namespace MmsKit::Client
