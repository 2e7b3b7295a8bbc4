// A peer outside the module: plain Linux sockets of the test process.
#pragma once

#include <string>

namespace HostTest {
// Connects over TCP to address:port, sends text, closes; false on failure.
bool SendOverTcp(const char* address, int port, const std::string& text);
// Creates a symbolic link at linkPath pointing to target.
bool MakeSymlink(const std::string& target, const std::string& linkPath);
bool HostFileExists(const std::string& path);
}  // namespace HostTest
