// Buffered streams over platform descriptors (the C library's stdio shape) and
// formatted output to the console (descriptor 1). Modes: "r", "w", "a", each
// with an optional "+" and "b". A stream belongs to one task at a time.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "Types.h"

namespace Platform {

struct FILE;

FILE* fopen(const char* path, const char* mode);
// 0, or EOF (-1) when flushing failed; the stream is freed in both cases.
int fclose(FILE* stream);
std::size_t fread(void* buffer, std::size_t size, std::size_t count, FILE* stream);
std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count, FILE* stream);
int fflush(FILE* stream);
int fputs(const char* text, FILE* stream);
// Reads a line (with its '\n') of at most size - 1 characters; null at the end.
char* fgets(char* buffer, int size, FILE* stream);
int fseek(FILE* stream, long offset, int whence);
long ftell(FILE* stream);
int feof(FILE* stream);
int ferror(FILE* stream);
int fileno(FILE* stream);
int fprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int vfprintf(FILE* stream, const char* format, va_list args);

// Console output (descriptor 1), unbuffered.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int vprintf(const char* format, va_list args);
int puts(const char* text);

}  // namespace Platform
