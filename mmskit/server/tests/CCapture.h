// Loopback capture with dumpcap for the tests that check what tshark makes
// of the PDUs on the wire, and a shell helper to run tshark.
#pragma once

#include <chrono>
#include <cstdio>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <iterator>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "WaitFor.h"

namespace MmsKit::KitTest {

// The display filter of the frames a capture must not hold: malformed PDUs
// and expert marks from warning up. TCP's own analysis is left out: a
// retransmission, duplicate ACK or D-SACK on a loaded machine's loopback is the
// machine's, and the first transmission carries the same PDUs.
inline constexpr const char* kMarkedFrames =
    "_ws.malformed || (_ws.expert.severity >= warning && !tcp.analysis.flags && !tcp.options.sack.dsack)";

inline std::string Shell(const std::string& cmd)
{
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
    return out;
}

// dumpcap hands packets to its file in blocks, and a block not yet handed
// over when it stops is lost. So the capture also takes datagrams to the
// discard port of the host's address: it counts as capturing once a start
// datagram has reached the file, and stops once an end datagram sent after
// the test's own packets has (the packets before it are in the file then).
class CCapture {
public:
    CCapture(const std::string& host, std::uint16_t port, const std::string& file) : m_host(host), m_file(file)
    {
        if (Shell("command -v dumpcap").empty()) return;
        std::remove(file.c_str());
        m_pid = ::fork();
        if (m_pid == 0) {
            std::string filter = "host " + host + " and (tcp port " + std::to_string(port) + " or udp port 9)";
            int devnull = ::open("/dev/null", 1);
            ::dup2(devnull, 2);
            ::execlp("dumpcap", "dumpcap", "-q", "-i", "lo", "-f", filter.c_str(), "-w", file.c_str(), nullptr);
            ::_exit(127);
        }
        m_ok = Mark("capture started " + std::to_string(::getpid()));
    }
    bool Ok() const { return m_ok; }
    void Stop()
    {
        if (m_pid <= 0) return;
        if (m_ok) m_ok = Mark("capture ended " + std::to_string(::getpid()));
        if (m_pid <= 0) return;  // dumpcap ended by itself
        ::kill(m_pid, SIGINT);
        int st = 0;
        ::waitpid(m_pid, &st, 0);
        m_pid = -1;
    }
    ~CCapture() { Stop(); }

private:
    // Sends the text to the discard port, again every 50 ms, until the file
    // holds it (10 s at most, less when dumpcap ends).
    bool Mark(const std::string& text)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(9);
        if (::inet_pton(AF_INET, m_host.c_str(), &to.sin_addr) != 1) return false;
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (s < 0) return false;
        auto lastSent = std::chrono::steady_clock::time_point{};
        bool ended = false;
        const bool seen = DaruTest::WaitFor(
            [&] {
                if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) ended = true;
                if (ended) return true;
                const auto now = std::chrono::steady_clock::now();
                if (now - lastSent >= std::chrono::milliseconds(50)) {
                    ::sendto(s, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                    lastSent = now;
                }
                std::ifstream f(m_file, std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
                return bytes.find(text) != std::string::npos;
            },
            10000, 10);
        ::close(s);
        if (ended) m_pid = -1;  // dumpcap ended: no capture here
        return seen && !ended;
    }

    std::string m_host;
    std::string m_file;
    pid_t m_pid = -1;
    bool m_ok = false;
};


} // namespace MmsKit::KitTest
