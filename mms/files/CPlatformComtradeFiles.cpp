#include "CPlatformComtradeFiles.h"

#include "IoLib.h"
#include "Stdio.h"

namespace MMS {

namespace P = Platform;

void* CPlatformComtradeFiles::Open(const std::string& path) { return P::fopen(path.c_str(), "rb"); }

int CPlatformComtradeFiles::Seek(void* file, std::uint32_t position)
{
    return P::fseek(static_cast<P::FILE*>(file), static_cast<long>(position), 0) == 0 ? 0 : -1;
}

int CPlatformComtradeFiles::Stat(void* file, std::uint32_t& size, std::uint32_t& modified)
{
    P::Abi::SStat st{};
    if (P::fstat(P::fileno(static_cast<P::FILE*>(file)), &st) != P::OK) return -1;
    size = static_cast<std::uint32_t>(st.size);
    modified = static_cast<std::uint32_t>(st.mtime);
    return 0;
}

long CPlatformComtradeFiles::Read(void* file, std::uint8_t* buffer, std::size_t size)
{
    auto* f = static_cast<P::FILE*>(file);
    std::size_t got = P::fread(buffer, 1, size, f);
    return got == 0 && P::ferror(f) ? -1 : static_cast<long>(got);
}

int CPlatformComtradeFiles::Close(void* file) { return P::fclose(static_cast<P::FILE*>(file)) == 0 ? 0 : -1; }

} // namespace MMS
