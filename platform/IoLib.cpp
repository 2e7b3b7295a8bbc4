#include "IoLib.h"

#include "Slots.h"

namespace Platform {
using Detail::Call;

int open(const char* path, int flags, int mode) { return static_cast<int>(Call(ESlot::Open, path, flags, mode)); }
int creat(const char* path, int mode) { return static_cast<int>(Call(ESlot::Creat, path, mode)); }
STATUS close(int fd) { return static_cast<STATUS>(Call(ESlot::Close, fd)); }
long read(int fd, void* buffer, std::size_t nBytes) { return static_cast<long>(Call(ESlot::Read, fd, buffer, nBytes)); }
long write(int fd, const void* buffer, std::size_t nBytes) {
  return static_cast<long>(Call(ESlot::Write, fd, buffer, nBytes));
}
int ioctl(int fd, int request, Word argument) { return static_cast<int>(Call(ESlot::Ioctl, fd, request, argument)); }
STATUS remove(const char* path) { return static_cast<STATUS>(Call(ESlot::Remove, path)); }
STATUS unlink(const char* path) { return static_cast<STATUS>(Call(ESlot::Unlink, path)); }
STATUS rename(const char* oldPath, const char* newPath) {
  return static_cast<STATUS>(Call(ESlot::Rename, oldPath, newPath));
}
STATUS access(const char* path, int mode) { return static_cast<STATUS>(Call(ESlot::Access, path, mode)); }
STATUS chdir(const char* path) { return static_cast<STATUS>(Call(ESlot::Chdir, path)); }
char* getcwd(char* buffer, int size) { return Call(ESlot::Getcwd, buffer, size) < 0 ? nullptr : buffer; }

long lseek(int fd, long offset, int whence) {
  long position = offset;
  if (whence == 1 || whence == 2) {
    Abi::SStat info{};
    long base = 0;
    if (whence == 1) {
      base = static_cast<long>(Call(ESlot::Ioctl, fd, FIOWHERE, 0));
      if (base < 0) return ERROR;
    } else {
      if (fstat(fd, &info) != OK) return ERROR;
      base = static_cast<long>(info.size);
    }
    position = base + offset;
  }
  if (Call(ESlot::Ioctl, fd, FIOSEEK, position) < 0) return ERROR;
  return position;
}

STATUS mkdir(const char* path) {
  const int fd = open("/", O_RDONLY, 0);
  if (fd < 0) return ERROR;
  const Word r = Call(ESlot::Ioctl, fd, FIOMKDIR, path);
  const int saved = errnoGet();
  close(fd);
  errnoSet(saved);
  return r < 0 ? ERROR : OK;
}

STATUS rmdir(const char* path) {
  const int fd = open("/", O_RDONLY, 0);
  if (fd < 0) return ERROR;
  const Word r = Call(ESlot::Ioctl, fd, FIORMDIR, path);
  const int saved = errnoGet();
  close(fd);
  errnoSet(saved);
  return r < 0 ? ERROR : OK;
}

STATUS fstat(int fd, Abi::SStat* info) { return static_cast<STATUS>(Call(ESlot::Ioctl, fd, FIOFSTATGET, info)); }

STATUS stat(const char* path, Abi::SStat* info) {
  const int fd = open(path, O_RDONLY, 0);
  if (fd < 0) return ERROR;
  const STATUS r = fstat(fd, info);
  const int saved = errnoGet();
  close(fd);
  errnoSet(saved);
  return r;
}

bool readDir(int fd, Abi::SDirEntry* entry) { return Call(ESlot::Ioctl, fd, FIOREADDIR, entry) == 1; }

}  // namespace Platform
