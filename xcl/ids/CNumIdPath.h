// Numeric address of an object of the device model: numeric ids followed by
// string ids ("3/12:4711", "\5", ":(20,21)"), as text, as a stream of 32-bit
// values and in the bit-compressed form tCompressedPath.
#pragma once
#include <cstdint>
#include <string>

#include "tBinData.h"

namespace Orvanta::Korvelan::Scl {

#pragma pack(push, 1)
struct tNumIdPathElement {
    std::uint8_t kind = 0;  // 1 numeric id, 0 string id
    std::int32_t ids[3] = {0, 0, 0};
    std::uint8_t count = 0;  // 1 to 3

    static tNumIdPathElement Numeric(std::int32_t id);
    static tNumIdPathElement StringIds(const std::int32_t* ids, std::uint8_t count);
    bool operator==(const tNumIdPathElement& other) const;
    bool operator<(const tNumIdPathElement& other) const;
};
#pragma pack(pop)

class CNumIdPath {
public:
    static constexpr std::uint8_t MAX_ELEMENTS = 10;
    static constexpr std::uint8_t MAX_IDS = 3;
    // A path stream written by GetCompressedPath holds at most this many values.
    static constexpr std::uint32_t MAX_STREAM_VALUES = 31;

    CNumIdPath() = default;
    CNumIdPath(const CNumIdPath& other) = default;
    explicit CNumIdPath(const char* text);
    explicit CNumIdPath(const tCompressedPath& compressed);
    explicit CNumIdPath(std::uint8_t count);
    virtual ~CNumIdPath() = default;
    CNumIdPath& operator=(const CNumIdPath& other) = default;

    bool IsValid() const { return m_count != 0; }
    std::uint8_t GetCount() const { return m_count; }
    const tNumIdPathElement& GetElement(int index) const;
    bool SetElements(const tNumIdPathElement* elements, int count);
    bool AppendElement(const tNumIdPathElement& element);
    bool AppendPath(const tCompressedPath& compressed);
    bool RemoveLastElement();
    bool HasStringIdElement() const { return GetFirstStringIdElementIndex() >= 0; }
    int GetFirstStringIdElementIndex() const;
    bool GetLeadingBackslash() const { return m_leadingBackslash != 0; }
    void SetLeadingBackslash(bool on) { m_leadingBackslash = on ? 1 : 0; }

    std::string ToString() const;
    // Text into a 255-byte buffer from the caller's allocator; null for an empty path
    // is never returned: an empty path gives a static empty text.
    const char* ToCString(char* (*allocator)(std::size_t)) const;
    bool SetNumIdPath(const char* text);

    // Path stream: word 0 holds the number of values that follow. `size` is the
    // array size in bytes on entry and the bytes used on return.
    bool WriteToBinaryStream(std::uint32_t* array, std::uint32_t& size, int firstElement) const;
    // `words` bounds the array (in 32-bit words, word 0 included).
    bool ReadFromBinaryStream(const std::uint32_t* array, std::uint32_t words);

    tCompressedPath GetCompressedPath(int firstElement = 0) const;
    static tCompressedPath GetStringIdPart(const tCompressedPath& compressed);
    // Decodes a compressed path; false (reported) on a malformed input.
    bool SetFromCompressedPath(const tCompressedPath& compressed);
    bool SetFromCompressedBytes(const std::uint8_t* bytes, std::uint32_t length);

    bool operator==(const CNumIdPath& other) const;
    bool operator!=(const CNumIdPath& other) const { return !(*this == other); }
    bool operator<(const CNumIdPath& other) const;

    static std::string IntToString(std::int32_t value);

private:
    std::uint8_t m_count = 0;
    tNumIdPathElement m_elements[MAX_ELEMENTS];
    std::uint8_t m_leadingBackslash = 0;
};

}  // namespace Orvanta::Korvelan::Scl
