// File access of the parsers: open, read, write, seek, flush and close of one
// file, through a file-system binding that the program can replace (the module
// binds the operating-system layer, tools and tests may keep the default).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Orvanta::Korvelan::Scl {

struct tXclFileSystem {
    // Each returns the C-library convention: null / -1 / short count on failure
    // with the error number in *error.
    void* (*open)(const char* name, const char* mode, int* error);
    int (*close)(void* handle);
    std::size_t (*read)(void* handle, void* buffer, std::size_t size);
    std::size_t (*write)(void* handle, const void* buffer, std::size_t size);
    int (*seek)(void* handle, long offset, int whence);  // whence 0 set, 1 current, 2 end
    long (*tell)(void* handle);
    int (*flush)(void* handle);
    int (*exists)(const char* name);  // 1 when the file can be accessed
};

// Null restores the default: the operating-system layer once its system calls
// are bound, else the C library.
void SetXclFileSystem(const tXclFileSystem* fileSystem);
const tXclFileSystem& GetXclFileSystem();

class CXclFile {
public:
    CXclFile() = default;
    ~CXclFile() { Close(); }
    CXclFile(const CXclFile&) = delete;
    CXclFile& operator=(const CXclFile&) = delete;

    // 0 open; 1 refused (LastError() holds the error number).
    int Open(const char* name, const char* mode);
    int Close();
    bool IsOpen() const { return m_handle != nullptr; }
    std::size_t Read(void* buffer, std::size_t size);
    std::size_t Write(const void* buffer, std::size_t size);
    int Seek(long offset, int whence);
    long Tell();
    int Flush();
    int LastError() const { return m_error; }

    static bool Exists(const char* name);
    // "Operation not permitted.", "No such file or directory.", "Permission denied." or "".
    static const char* ErrorText(int error);

private:
    const tXclFileSystem* m_pFs = nullptr;
    void* m_handle = nullptr;
    int m_error = 0;
};

}  // namespace Orvanta::Korvelan::Scl
