// Owner of one length-prefixed heap buffer (32-bit payload length in host byte
// order, then the payload), and the value types built on it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Orvanta::Korvelan::Scl {

class tBinDataVarLength {
public:
    tBinDataVarLength() = default;
    tBinDataVarLength(const tBinDataVarLength& other);
    tBinDataVarLength(tBinDataVarLength&& other) noexcept : m_pBuffer(other.m_pBuffer) { other.m_pBuffer = nullptr; }
    ~tBinDataVarLength();
    tBinDataVarLength& operator=(const tBinDataVarLength& other);
    tBinDataVarLength& operator=(tBinDataVarLength&& other) noexcept;

    std::uint32_t GetLength() const;
    std::uint32_t GetTotalSize() const { return m_pBuffer ? GetLength() + 4 : 0; }
    const std::uint8_t* GetData() const { return m_pBuffer ? m_pBuffer + 4 : nullptr; }
    std::uint8_t* GetData() { return m_pBuffer ? m_pBuffer + 4 : nullptr; }
    const std::uint8_t* GetBuffer() const { return m_pBuffer; }
    bool IsEmpty() const { return m_pBuffer == nullptr; }

    // Copies a length-prefixed buffer (null empties); false when out of memory.
    bool Set(const std::uint8_t* lengthPrefixed);
    // Copies `length` payload bytes; false when out of memory.
    bool Set(std::uint32_t length, const std::uint8_t* bytes);
    bool Assign(const tBinDataVarLength& other);
    // Takes over a buffer allocated with XclAlloc*.
    void Attach(std::uint8_t* lengthPrefixed, bool freeOld = true);
    void Clear();

    bool operator==(const tBinDataVarLength& other) const;
    bool operator!=(const tBinDataVarLength& other) const { return !(*this == other); }

private:
    std::uint8_t* m_pBuffer = nullptr;
};

class tCompressedPath : public tBinDataVarLength {};
class tBLOB : public tBinDataVarLength {};
class tBinData : public tBinDataVarLength {};
class tDaRef : public tBinDataVarLength {};

}  // namespace Orvanta::Korvelan::Scl
