// Loopback capture with dumpcap for the tests that check what tshark makes
// of the PDUs on the wire, and a shell helper to run tshark.
#pragma once

#include <cstdio>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace MmsKit::KitTest {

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

class CCapture {
public:
    CCapture(const std::string& host, std::uint16_t port, const std::string& file) : m_file(file)
    {
        if (Shell("command -v dumpcap").empty()) return;
        std::remove(file.c_str());
        m_pid = ::fork();
        if (m_pid == 0) {
            std::string filter = "host " + host + " and tcp port " + std::to_string(port);
            int devnull = ::open("/dev/null", 1);
            ::dup2(devnull, 2);
            ::execlp("dumpcap", "dumpcap", "-q", "-i", "lo", "-f", filter.c_str(), "-w", file.c_str(), nullptr);
            ::_exit(127);
        }
        // dumpcap writes the file header once it captures.
        for (int i = 0; i < 300; ++i) {
            std::ifstream f(file, std::ios::binary | std::ios::ate);
            if (f && f.tellg() > 0) {
                m_ok = true;
                break;
            }
            ::usleep(10000);
        }
        ::usleep(200000);
    }
    bool Ok() const { return m_ok; }
    void Stop()
    {
        if (m_pid <= 0) return;
        ::usleep(300000);
        ::kill(m_pid, SIGINT);
        int st = 0;
        ::waitpid(m_pid, &st, 0);
        m_pid = -1;
    }
    ~CCapture() { Stop(); }

private:
    std::string m_file;
    pid_t m_pid = -1;
    bool m_ok = false;
};


} // namespace MmsKit::KitTest
