// Read access to the converted COMTRADE files through the platform's
// streams (module paths such as "/mbram0/...").
#pragma once

#include "CComtradeTransfer.h"

namespace MMS {

class CPlatformComtradeFiles : public IComtradeFileAccess {
public:
    void* Open(const std::string& path) override;
    int Seek(void* file, std::uint32_t position) override;
    int Stat(void* file, std::uint32_t& size, std::uint32_t& modified) override;
    long Read(void* file, std::uint8_t* buffer, std::size_t size) override;
    int Close(void* file) override;
};

} // namespace MMS
