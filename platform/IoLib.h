// Files and devices. Every absolute path names a place below the host's run
// directory ("/tffs0/...", "/main/...", "/ram0/..."); a path that would leave
// it (a ".." component, a symbolic link) is refused with EACCES. Devices
// ("/timer/0", "/SystemTime", "/usdelay", pipe devices) are opened by name.
// Descriptors 0, 1 and 2 are the console's input, output and error output.
#pragma once

#include <cstddef>

#include "Types.h"

namespace Platform {

// Open flags (the C library's values; its own macros may stand in for them).
#ifndef O_RDONLY
inline constexpr int O_RDONLY = Abi::kORdOnly;
#endif
#ifndef O_WRONLY
inline constexpr int O_WRONLY = Abi::kOWrOnly;
#endif
#ifndef O_RDWR
inline constexpr int O_RDWR = Abi::kORdWr;
#endif
#ifndef O_CREAT
inline constexpr int O_CREAT = Abi::kOCreat;
#endif
#ifndef O_EXCL
inline constexpr int O_EXCL = Abi::kOExcl;
#endif
#ifndef O_TRUNC
inline constexpr int O_TRUNC = Abi::kOTrunc;
#endif
#ifndef O_APPEND
inline constexpr int O_APPEND = Abi::kOAppend;
#endif
#ifndef O_NONBLOCK
inline constexpr int O_NONBLOCK = Abi::kONonBlock;
#endif

// ioctl requests.
#ifndef FIONREAD
inline constexpr int FIONREAD = Abi::kFioNRead;
#endif
#ifndef FIONBIO
inline constexpr int FIONBIO = Abi::kFioNBio;
#endif
inline constexpr int FIOFLUSH = Abi::kFioFlush;
inline constexpr int FIOSEEK = Abi::kFioSeek;
inline constexpr int FIOWHERE = Abi::kFioWhere;
inline constexpr int FIONMSGS = Abi::kFioNMsgs;
inline constexpr int FIOSYNC = Abi::kFioSync;
inline constexpr int FIOMKDIR = Abi::kFioMkDir;
inline constexpr int FIORMDIR = Abi::kFioRmDir;
inline constexpr int FIOREADDIR = Abi::kFioReadDir;
inline constexpr int FIOFSTATGET = Abi::kFioFStatGet;
inline constexpr int FIOTRUNC = Abi::kFioTrunc;

inline constexpr int STD_IN = 0;
inline constexpr int STD_OUT = 1;
inline constexpr int STD_ERR = 2;

// Access modes of access().
inline constexpr int kAccessExists = 0;
inline constexpr int kAccessRead = 4;
inline constexpr int kAccessWrite = 2;

// Descriptor, or ERROR.
int open(const char* path, int flags, int mode = 0644);
int creat(const char* path, int mode);
STATUS close(int fd);
// Bytes read (0 at end of file), or ERROR.
long read(int fd, void* buffer, std::size_t nBytes);
long write(int fd, const void* buffer, std::size_t nBytes);
int ioctl(int fd, int request, Word argument);
inline int ioctl(int fd, int request, void* argument) {
  return ioctl(fd, request, reinterpret_cast<Word>(argument));
}
STATUS remove(const char* path);
STATUS unlink(const char* path);
STATUS rename(const char* oldPath, const char* newPath);
STATUS access(const char* path, int mode);
STATUS chdir(const char* path);
char* getcwd(char* buffer, int size);

// Built on ioctl.
long lseek(int fd, long offset, int whence);  // whence 0 set, 1 current, 2 end
STATUS mkdir(const char* path);               // creates missing parents too
STATUS rmdir(const char* path);
STATUS fstat(int fd, Abi::SStat* info);
STATUS stat(const char* path, Abi::SStat* info);
// Next directory entry of a descriptor opened on a directory; false at the end.
bool readDir(int fd, Abi::SDirEntry* entry);

}  // namespace Platform
