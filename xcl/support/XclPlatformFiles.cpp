#include "XclPlatformFiles.h"

#include <cstdint>
#include <cstring>

#include "IoLib.h"
#include "Slots.h"

namespace Orvanta::Korvelan::Scl {

namespace {
// The module's binding: the operating-system layer's file calls, which keep
// every path inside the host's run directory.
std::intptr_t ToHandle(int fd) { return static_cast<std::intptr_t>(fd) + 1; }
int ToFd(void* h) { return static_cast<int>(reinterpret_cast<std::intptr_t>(h) - 1); }
void* PfOpen(const char* name, const char* mode, int* error)
{
    int flags = Platform::O_RDONLY;
    if (mode[0] == 'w') {
        flags = (std::strchr(mode, '+') ? Platform::O_RDWR : Platform::O_WRONLY) | Platform::O_CREAT | Platform::O_TRUNC;
    } else if (std::strchr(mode, '+')) {
        flags = Platform::O_RDWR;
    }
    int fd = Platform::open(name, flags, 0644);
    if (fd < 0) {
        if (error) *error = Platform::errnoGet();
        return nullptr;
    }
    return reinterpret_cast<void*>(ToHandle(fd));
}
int PfClose(void* h) { return Platform::close(ToFd(h)) == 0 ? 0 : -1; }
std::size_t PfRead(void* h, void* b, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        long r = Platform::read(ToFd(h), static_cast<char*>(b) + done, n - done);
        if (r <= 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}
std::size_t PfWrite(void* h, const void* b, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        long r = Platform::write(ToFd(h), static_cast<const char*>(b) + done, n - done);
        if (r <= 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}
int PfSeek(void* h, long off, int whence) { return Platform::lseek(ToFd(h), off, whence) < 0 ? -1 : 0; }
long PfTell(void* h) { return Platform::lseek(ToFd(h), 0, 1); }
int PfFlush(void*) { return 0; }
int PfExists(const char* name) { return Platform::access(name, Platform::kAccessExists) == 0 ? 1 : 0; }
const tXclFileSystem g_platformFileSystem = {PfOpen, PfClose, PfRead, PfWrite, PfSeek, PfTell, PfFlush, PfExists};

}  // namespace

const tXclFileSystem* XclPlatformFileSystem() { return Platform::AllSlotsBound() ? &g_platformFileSystem : nullptr; }

}  // namespace Orvanta::Korvelan::Scl
