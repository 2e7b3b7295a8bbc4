#include "CXclFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "XclPlatformFiles.h"

namespace Orvanta::Korvelan::Scl {

namespace {
// Default binding: the C library's streams. The module replaces it with the
// operating-system layer's file calls before it reads or writes documents.
void* StdOpen(const char* name, const char* mode, int* error)
{
    errno = 0;
    std::FILE* f = std::fopen(name, mode);
    if (!f && error) {
        *error = errno;
    }
    return f;
}
int StdClose(void* h) { return std::fclose(static_cast<std::FILE*>(h)); }
std::size_t StdRead(void* h, void* b, std::size_t n) { return std::fread(b, 1, n, static_cast<std::FILE*>(h)); }
std::size_t StdWrite(void* h, const void* b, std::size_t n) { return std::fwrite(b, 1, n, static_cast<std::FILE*>(h)); }
int StdSeek(void* h, long off, int whence)
{
    static const int w[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return std::fseek(static_cast<std::FILE*>(h), off, w[whence < 0 || whence > 2 ? 0 : whence]);
}
long StdTell(void* h) { return std::ftell(static_cast<std::FILE*>(h)); }
int StdFlush(void* h) { return std::fflush(static_cast<std::FILE*>(h)); }
int StdExists(const char* name)
{
    std::FILE* f = std::fopen(name, "rb");
    if (!f) {
        return 0;
    }
    std::fclose(f);
    return 1;
}

const tXclFileSystem g_stdFileSystem = {StdOpen, StdClose, StdRead, StdWrite, StdSeek, StdTell, StdFlush, StdExists};

const tXclFileSystem* g_fileSystem = nullptr;
}  // namespace

void SetXclFileSystem(const tXclFileSystem* fileSystem) { g_fileSystem = fileSystem; }

// Without an explicit binding the module's file calls are used once the
// system calls are bound (inside the host); programs that run library code
// without a host (tools, unit tests) use the C library's streams.
const tXclFileSystem& GetXclFileSystem()
{
    if (g_fileSystem) {
        return *g_fileSystem;
    }
    const tXclFileSystem* platform = XclPlatformFileSystem();
    return platform ? *platform : g_stdFileSystem;
}

int CXclFile::Open(const char* name, const char* mode)
{
    Close();
    m_error = 0;
    if (!name || !mode) {
        return 1;
    }
    m_pFs = &GetXclFileSystem();
    m_handle = m_pFs->open(name, mode, &m_error);
    return m_handle ? 0 : 1;
}

int CXclFile::Close()
{
    if (!m_handle) {
        return 0;
    }
    int r = m_pFs->close(m_handle);
    m_handle = nullptr;
    return r == 0 ? 0 : -1;
}

std::size_t CXclFile::Read(void* buffer, std::size_t size) { return m_handle ? m_pFs->read(m_handle, buffer, size) : 0; }
std::size_t CXclFile::Write(const void* buffer, std::size_t size) { return m_handle ? m_pFs->write(m_handle, buffer, size) : 0; }
int CXclFile::Seek(long offset, int whence) { return m_handle ? m_pFs->seek(m_handle, offset, whence) : -1; }
long CXclFile::Tell() { return m_handle ? m_pFs->tell(m_handle) : -1; }
int CXclFile::Flush() { return m_handle ? m_pFs->flush(m_handle) : -1; }
bool CXclFile::Exists(const char* name) { return name && GetXclFileSystem().exists(name) == 1; }

const char* CXclFile::ErrorText(int error)
{
    switch (error) {
    case 1: return "Operation not permitted.";
    case 2: return "No such file or directory.";
    case 13: return "Permission denied.";
    default: return "";
    }
}

}  // namespace Orvanta::Korvelan::Scl
