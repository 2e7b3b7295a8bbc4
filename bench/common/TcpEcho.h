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

// Runs the benchmark loop over an echo listening on address:port (port 0:
// any free one).
inline void RunTcpEcho(benchmark::State& state, const std::string& address, std::uint16_t port,
                       std::size_t request, std::size_t answer)
{
    const int ls = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    socklen_t len = sizeof a;
    if (::bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(ls, 1) != 0 ||
        ::getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(ls);
        state.SkipWithError("echo bind failed");
        return;
    }
    std::thread echo([ls, request, answer] {
        const int fd = ::accept(ls, nullptr, nullptr);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::vector<char> in(request), out(answer, 'y');
        for (;;) {
            std::size_t got = 0;
            while (got < in.size()) {
                const ssize_t n = ::recv(fd, in.data() + got, in.size() - got, 0);
                if (n <= 0) {
                    ::close(fd);
                    return;
                }
                got += static_cast<std::size_t>(n);
            }
            ::send(fd, out.data(), out.size(), 0);
        }
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::vector<char> msg(request, 'x'), back(answer);
    for (auto _ : state) {
        ::send(fd, msg.data(), msg.size(), 0);
        std::size_t got = 0;
        while (got < back.size()) {
            const ssize_t n = ::recv(fd, back.data() + got, back.size() - got, 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
    }
    state.counters["request_bytes"] = static_cast<double>(request);
    state.counters["answer_bytes"] = static_cast<double>(answer);
    ::close(fd);
    echo.join();
    ::close(ls);
}

}  // namespace Bench
