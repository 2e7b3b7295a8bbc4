#include "MemoryFiles.h"

#include <cstring>
#include <map>

#include "CXclFile.h"

namespace XclFuzz {

namespace {
std::map<std::string, std::vector<std::uint8_t>> g_files;

struct tHandle {
    std::vector<std::uint8_t>* file;
    long pos;
};

void* Open(const char* name, const char* mode, int* error)
{
    auto it = g_files.find(name);
    if (mode[0] == 'w') {
        g_files[name].clear();
        it = g_files.find(name);
    } else if (it == g_files.end()) {
        if (error) *error = 2;
        return nullptr;
    }
    return new tHandle{&it->second, 0};
}
int Close(void* h)
{
    delete static_cast<tHandle*>(h);
    return 0;
}
std::size_t Read(void* h, void* b, std::size_t n)
{
    auto* f = static_cast<tHandle*>(h);
    const std::size_t left = f->pos < static_cast<long>(f->file->size()) ? f->file->size() - f->pos : 0;
    const std::size_t k = n < left ? n : left;
    std::memcpy(b, f->file->data() + f->pos, k);
    f->pos += static_cast<long>(k);
    return k;
}
std::size_t Write(void* h, const void* b, std::size_t n)
{
    auto* f = static_cast<tHandle*>(h);
    if (f->file->size() < f->pos + n) f->file->resize(f->pos + n);
    std::memcpy(f->file->data() + f->pos, b, n);
    f->pos += static_cast<long>(n);
    return n;
}
int Seek(void* h, long off, int whence)
{
    auto* f = static_cast<tHandle*>(h);
    long base = whence == 0 ? 0 : whence == 1 ? f->pos : static_cast<long>(f->file->size());
    if (base + off < 0) return -1;
    f->pos = base + off;
    return 0;
}
long Tell(void* h) { return static_cast<tHandle*>(h)->pos; }
int Flush(void*) { return 0; }
int Exists(const char* name) { return g_files.count(name) ? 1 : 0; }

const Orvanta::Korvelan::Scl::tXclFileSystem g_memory = {Open, Close, Read, Write, Seek, Tell, Flush, Exists};
}  // namespace

void InstallMemoryFiles() { Orvanta::Korvelan::Scl::SetXclFileSystem(&g_memory); }

void PutFile(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    g_files[name].assign(data, data + size);
}

const std::vector<std::uint8_t>* GetFile(const std::string& name)
{
    auto it = g_files.find(name);
    return it == g_files.end() ? nullptr : &it->second;
}

}  // namespace XclFuzz
