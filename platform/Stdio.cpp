#include "Stdio.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "IoLib.h"
#include "Slots.h"

namespace Platform {

struct FILE {
  int fd = -1;
  bool canRead = false;
  bool canWrite = false;
  bool eof = false;
  bool error = false;
  std::vector<char> out;  // pending output
  std::vector<char> in;   // read-ahead
  std::size_t inPos = 0;
};

namespace {
constexpr std::size_t kBufferSize = 4096;

bool FlushOut(FILE* f) {
  std::size_t done = 0;
  while (done < f->out.size()) {
    const long n = write(f->fd, f->out.data() + done, f->out.size() - done);
    if (n <= 0) {
      f->error = true;
      f->out.clear();
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  f->out.clear();
  return true;
}

// Gives back read-ahead bytes so that the descriptor's position is the stream's.
void DropReadAhead(FILE* f) {
  const std::size_t unread = f->in.size() - f->inPos;
  if (unread > 0) lseek(f->fd, -static_cast<long>(unread), 1);
  f->in.clear();
  f->inPos = 0;
}

bool Fill(FILE* f) {
  f->in.resize(kBufferSize);
  f->inPos = 0;
  const long n = read(f->fd, f->in.data(), kBufferSize);
  if (n <= 0) {
    f->in.clear();
    if (n == 0) f->eof = true; else f->error = true;
    return false;
  }
  f->in.resize(static_cast<std::size_t>(n));
  return true;
}
}  // namespace

FILE* fopen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) {
    errnoSet(EINVAL);
    return nullptr;
  }
  const bool plus = std::strchr(mode, '+') != nullptr;
  int flags = 0;
  switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errnoSet(EINVAL); return nullptr;
  }
  const int fd = open(path, flags, 0644);
  if (fd < 0) return nullptr;
  FILE* f = new (std::nothrow) FILE;
  if (f == nullptr) {
    close(fd);
    errnoSet(ENOMEM);
    return nullptr;
  }
  f->fd = fd;
  f->canRead = mode[0] == 'r' || plus;
  f->canWrite = mode[0] != 'r' || plus;
  return f;
}

int fclose(FILE* stream) {
  if (stream == nullptr) return -1;
  const bool flushed = FlushOut(stream);
  const STATUS closed = close(stream->fd);
  delete stream;
  return flushed && closed == OK ? 0 : -1;
}

std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count, FILE* stream) {
  if (stream == nullptr || !stream->canWrite || size == 0 || count == 0) return 0;
  if (!stream->in.empty()) DropReadAhead(stream);
  const char* bytes = static_cast<const char*>(buffer);
  const std::size_t total = size * count;
  stream->out.insert(stream->out.end(), bytes, bytes + total);
  if (stream->out.size() >= kBufferSize && !FlushOut(stream)) return 0;
  return count;
}

std::size_t fread(void* buffer, std::size_t size, std::size_t count, FILE* stream) {
  if (stream == nullptr || !stream->canRead || size == 0 || count == 0) return 0;
  if (!stream->out.empty() && !FlushOut(stream)) return 0;
  char* bytes = static_cast<char*>(buffer);
  const std::size_t total = size * count;
  std::size_t done = 0;
  while (done < total) {
    if (stream->inPos >= stream->in.size() && !Fill(stream)) break;
    const std::size_t n = std::min(total - done, stream->in.size() - stream->inPos);
    std::memcpy(bytes + done, stream->in.data() + stream->inPos, n);
    stream->inPos += n;
    done += n;
  }
  return done / size;
}

int fflush(FILE* stream) {
  if (stream == nullptr) return 0;
  return FlushOut(stream) ? 0 : -1;
}

int fputs(const char* text, FILE* stream) {
  const std::size_t n = std::strlen(text);
  return fwrite(text, 1, n, stream) == n ? static_cast<int>(n) : -1;
}

char* fgets(char* buffer, int size, FILE* stream) {
  if (stream == nullptr || buffer == nullptr || size <= 0 || !stream->canRead) return nullptr;
  if (!stream->out.empty() && !FlushOut(stream)) return nullptr;
  int used = 0;
  while (used < size - 1) {
    if (stream->inPos >= stream->in.size() && !Fill(stream)) break;
    const char c = stream->in[stream->inPos++];
    buffer[used++] = c;
    if (c == '\n') break;
  }
  if (used == 0) return nullptr;
  buffer[used] = '\0';
  return buffer;
}

int fseek(FILE* stream, long offset, int whence) {
  if (stream == nullptr) return -1;
  if (!FlushOut(stream)) return -1;
  if (whence == 1) offset -= static_cast<long>(stream->in.size() - stream->inPos);
  stream->in.clear();
  stream->inPos = 0;
  stream->eof = false;
  return lseek(stream->fd, offset, whence) < 0 ? -1 : 0;
}

long ftell(FILE* stream) {
  if (stream == nullptr) return -1;
  const long position = lseek(stream->fd, 0, 1);
  if (position < 0) return -1;
  return position + static_cast<long>(stream->out.size()) - static_cast<long>(stream->in.size() - stream->inPos);
}

int feof(FILE* stream) { return stream != nullptr && stream->eof ? 1 : 0; }
int ferror(FILE* stream) { return stream != nullptr && stream->error ? 1 : 0; }
int fileno(FILE* stream) { return stream == nullptr ? -1 : stream->fd; }

int vfprintf(FILE* stream, const char* format, va_list args) {
  char small[512];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return -1;
  if (static_cast<std::size_t>(n) < sizeof small) {
    return fwrite(small, 1, static_cast<std::size_t>(n), stream) == static_cast<std::size_t>(n) ? n : -1;
  }
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, args);
  return fwrite(big.data(), 1, static_cast<std::size_t>(n), stream) == static_cast<std::size_t>(n) ? n : -1;
}

int fprintf(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vfprintf(stream, format, args);
  va_end(args);
  return n;
}

int vprintf(const char* format, va_list args) {
  char small[512];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return -1;
  if (static_cast<std::size_t>(n) < sizeof small) {
    return write(STD_OUT, small, static_cast<std::size_t>(n)) < 0 ? -1 : n;
  }
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, args);
  return write(STD_OUT, big.data(), static_cast<std::size_t>(n)) < 0 ? -1 : n;
}

int printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vprintf(format, args);
  va_end(args);
  return n;
}

int puts(const char* text) {
  const std::size_t n = std::strlen(text);
  if (write(STD_OUT, text, n) < 0 || write(STD_OUT, "\n", 1) < 0) return -1;
  return static_cast<int>(n + 1);
}

}  // namespace Platform
