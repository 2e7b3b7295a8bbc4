#include "tBinData.h"

#include <cstring>

#include "XclError.h"

namespace Orvanta::Korvelan::Scl {

namespace {
constexpr const char* PLACE_SET = "Orvanta::Korvelan::Scl::tBinDataVarLength::Set";

std::uint32_t LengthOf(const std::uint8_t* buffer)
{
    std::uint32_t n;
    std::memcpy(&n, buffer, 4);
    return n;
}
}  // namespace

tBinDataVarLength::tBinDataVarLength(const tBinDataVarLength& other)
{
    if (other.m_pBuffer) {
        std::uint32_t total = other.GetTotalSize();
        m_pBuffer = static_cast<std::uint8_t*>(XclAllocCurrent(total));
        if (!m_pBuffer) {
            XclReportError("Can't allocate memory for char[]!", "Orvanta::Korvelan::Scl::tBinDataVarLength::tBinDataVarLength", 2);
            return;
        }
        std::memcpy(m_pBuffer, other.m_pBuffer, total);
    }
}

tBinDataVarLength::~tBinDataVarLength() { Clear(); }

tBinDataVarLength& tBinDataVarLength::operator=(const tBinDataVarLength& other)
{
    if (this != &other) {
        Assign(other);
    }
    return *this;
}

tBinDataVarLength& tBinDataVarLength::operator=(tBinDataVarLength&& other) noexcept
{
    if (this != &other) {
        Clear();
        m_pBuffer = other.m_pBuffer;
        other.m_pBuffer = nullptr;
    }
    return *this;
}

std::uint32_t tBinDataVarLength::GetLength() const { return m_pBuffer ? LengthOf(m_pBuffer) : 0; }

void tBinDataVarLength::Clear()
{
    XclFree(m_pBuffer);
    m_pBuffer = nullptr;
}

bool tBinDataVarLength::Set(const std::uint8_t* lengthPrefixed)
{
    Clear();
    if (!lengthPrefixed) {
        return true;
    }
    return Set(LengthOf(lengthPrefixed), lengthPrefixed + 4);
}

bool tBinDataVarLength::Set(std::uint32_t length, const std::uint8_t* bytes)
{
    std::uint8_t* buffer = static_cast<std::uint8_t*>(XclAllocCurrent(std::size_t(length) + 4));
    if (!buffer) {
        XclReportError("Can't allocate memory for char[]!", PLACE_SET, 2);
        return false;
    }
    std::memcpy(buffer, &length, 4);
    if (length != 0 && bytes) {
        std::memcpy(buffer + 4, bytes, length);
    } else if (length != 0) {
        std::memset(buffer + 4, 0, length);
    }
    Clear();
    m_pBuffer = buffer;
    return true;
}

bool tBinDataVarLength::Assign(const tBinDataVarLength& other)
{
    if (this == &other) {
        return true;
    }
    if (!other.m_pBuffer) {
        Clear();
        return true;
    }
    return Set(other.GetLength(), other.GetData());
}

void tBinDataVarLength::Attach(std::uint8_t* lengthPrefixed, bool freeOld)
{
    if (freeOld) {
        Clear();
    }
    m_pBuffer = lengthPrefixed;
}

bool tBinDataVarLength::operator==(const tBinDataVarLength& other) const
{
    if (m_pBuffer == other.m_pBuffer) {
        return true;
    }
    if (!m_pBuffer || !other.m_pBuffer) {
        return false;
    }
    if (GetLength() != other.GetLength()) {
        return false;
    }
    return std::memcmp(m_pBuffer, other.m_pBuffer, GetTotalSize()) == 0;
}

}  // namespace Orvanta::Korvelan::Scl
