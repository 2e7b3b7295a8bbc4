// The machine's floor for a request/answer exchange over loopback: a plain
// TCP echo that answers each request of `request` bytes with `answer`
// bytes, both ends with TCP_NODELAY. The benchmarks put it beside the
// exchange they measure, in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace Bench {

// Sends (send) or receives exactly n bytes; false when the peer has gone.
inline bool Exact(int fd, char* p, std::size_t n, bool send)
{
    while (n > 0) {
        const ssize_t r = send ? ::send(fd, p, n, 0) : ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// A socket listening on address:port (port 0: any free one), its address in
// a; -1 when it cannot listen.
inline int ListenOn(const std::string& address, std::uint16_t port, int backlog, sockaddr_in& a)
{
    const int ls = ::socket(AF_INET, SOCK_STREAM, 0);
    a = sockaddr_in{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    socklen_t len = sizeof a;
    if (::bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(ls, backlog) != 0 ||
        ::getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(ls);
        return -1;
    }
    return ls;
}

inline void NoDelay(int fd)
{
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The echo's side of one connection: answers every request until the peer
// goes, then closes the connection.
inline void Echo(int fd, std::size_t request, std::size_t answer)
{
    NoDelay(fd);
    std::vector<char> in(request), out(answer, 'y');
    while (Exact(fd, in.data(), in.size(), false) && Exact(fd, out.data(), out.size(), true)) {
    }
    ::close(fd);
}

// Runs the benchmark loop over an echo listening on address:port (port 0:
// any free one).
inline void RunTcpEcho(benchmark::State& state, const std::string& address, std::uint16_t port,
                       std::size_t request, std::size_t answer)
{
    sockaddr_in a{};
    const int ls = ListenOn(address, port, 1, a);
    if (ls < 0) {
        state.SkipWithError("echo bind failed");
        return;
    }
    std::thread echo([ls, request, answer] { Echo(::accept(ls, nullptr, nullptr), request, answer); });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    NoDelay(fd);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::vector<char> msg(request, 'x'), back(answer);
    for (auto _ : state) {
        if (!Exact(fd, msg.data(), msg.size(), true) || !Exact(fd, back.data(), back.size(), false)) break;
    }
    state.counters["request_bytes"] = static_cast<double>(request);
    state.counters["answer_bytes"] = static_cast<double>(answer);
    ::close(fd);
    echo.join();
    ::close(ls);
}

}  // namespace Bench
