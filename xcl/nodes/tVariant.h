// Typed value of every attribute and simple element content: a 32-bit type
// code and a 32-bit value or a pointer to a heap value the variant owns.
#pragma once
#include <cstdint>
#include <string>

#include "tBinData.h"

namespace Orvanta::Korvelan::Scl {

enum eVariantType : std::uint32_t {
    VT_EMPTY = 0,
    VT_COMPRESSED_PATH = 1,
    VT_STRING_ID = 2,
    VT_SCL_STRING = 3,
    VT_SCL_VERSION = 4,
    VT_TEXT_REF = 5,
    VT_INT8 = 6,
    VT_UINT8 = 7,
    VT_INT16 = 8,
    VT_UINT16 = 9,
    VT_INT32 = 10,
    VT_UINT32 = 11,
    VT_INT64 = 12,
    VT_UINT64 = 13,
    VT_REAL32 = 14,
    VT_DOUBLE = 15,
    VT_BOOL = 16,
    VT_UTC_TIME = 17,
    VT_BLOB = 18,
    VT_BIN_DATA = 19,
    VT_DA_REF = 20,
    VT_EXTENDED_VERSION = 21,
    VT_DECIMAL = 22,
    VT_TYPE_COUNT = 23
};

using tSclVersion = std::uint32_t;
using SCL_STRING = std::string;

// Text reference: signed group number and unsigned text number.
struct tTextRef {
    std::int16_t sid = 0;
    std::uint16_t nr = 0;
    bool operator==(const tTextRef& o) const { return sid == o.sid && nr == o.nr; }
    bool operator<(const tTextRef& o) const { return sid != o.sid ? sid < o.sid : nr < o.nr; }
    std::uint32_t ToWord() const { return static_cast<std::uint16_t>(sid) | (std::uint32_t(nr) << 16); }
    static tTextRef FromWord(std::uint32_t w) { tTextRef r; r.sid = static_cast<std::int16_t>(w & 0xFFFF); r.nr = static_cast<std::uint16_t>(w >> 16); return r; }
};

class tVariant {
public:
    tVariant() = default;
    tVariant(const tVariant& other);
    tVariant(tVariant&& other) noexcept;
    tVariant(const char* text, std::uint32_t type = VT_SCL_STRING);
    tVariant(const std::string& text, std::uint32_t type = VT_SCL_STRING);
    tVariant(const tCompressedPath& value, std::uint32_t type = VT_COMPRESSED_PATH);
    tVariant(const tBLOB& value, std::uint32_t type = VT_BLOB);
    tVariant(const tBinData& value, std::uint32_t type = VT_BIN_DATA);
    tVariant(const tDaRef& value, std::uint32_t type = VT_DA_REF);
    tVariant(tTextRef value, std::uint32_t type = VT_TEXT_REF);
    tVariant(float value, std::uint32_t type = VT_REAL32);
    tVariant(bool value, std::uint32_t type = VT_BOOL);
    tVariant(std::int8_t value, std::uint32_t type = VT_INT8);
    tVariant(std::uint8_t value, std::uint32_t type = VT_UINT8);
    tVariant(std::int16_t value, std::uint32_t type = VT_INT16);
    tVariant(std::uint16_t value, std::uint32_t type = VT_UINT16);
    tVariant(std::int32_t value, std::uint32_t type = VT_INT32);
    tVariant(std::uint32_t value, std::uint32_t type = VT_UINT32);
    tVariant(std::int64_t value, std::uint32_t type = VT_INT64);
    tVariant(std::uint64_t value, std::uint32_t type = VT_UINT64);
    tVariant(double value, std::uint32_t type = VT_DOUBLE);
    ~tVariant();

    tVariant& operator=(const tVariant& other);
    tVariant& operator=(tVariant&& other) noexcept;

    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    std::uint32_t GetType() const { return m_type; }
    bool IsEmpty() const { return m_type == VT_EMPTY; }
    // Frees a heap value and sets the value to 0; the type code stays.
    void Clear();
    // Deep copy; 0, or 2 when memory ran out (reported).
    std::uint32_t CopyFrom(const tVariant& other);
    // Moves the other's type and value here and leaves the other empty.
    void TakeFrom(tVariant& other);

    const std::int32_t* GetStringId() const;
    const tCompressedPath* GetCompressedPath() const;
    const tTextRef* GetTextRef() const;
    const float* GetReal32() const;
    const double* GetDouble() const;
    const double* GetDecimal() const;
    const bool* GetBool() const;
    const std::int16_t* GetInt16() const;
    const std::uint16_t* GetUint16() const;
    const std::int8_t* GetInt8() const;
    const std::uint8_t* GetUint8() const;
    const std::int32_t* GetInt32() const;
    const std::uint32_t* GetUint32() const;
    const std::int64_t* GetInt64() const;
    const std::uint64_t* GetUint64() const;
    const tSclVersion* GetSclVersion() const;
    const std::uint32_t* GetExtendedVersion() const;
    const std::uint64_t* GetUtcTime() const;
    const SCL_STRING& GetSclString() const;
    const tBLOB* GetBlob() const;
    const tBinData* GetBinData() const;
    const tDaRef* GetDaRef() const;
    // The binary holder of types 1, 18, 19, 20 (null otherwise).
    const tBinDataVarLength* GetBinary() const;
    // The 32-bit value of the inline types, as the file formats carry it:
    // Int8, Uint8, Int16 and Uint16 zero-extended, bool 0 or 1, tTextRef
    // sid in the low and nr in the high half, Real32 its bits.
    std::uint32_t GetRawWord() const;

    bool operator==(const tVariant& other) const;
    bool operator!=(const tVariant& other) const { return !(*this == other); }

    std::string& ToString(std::string& result) const;
    std::string ToString() const { std::string s; ToString(s); return s; }

    // 0 converted, 1 not converted, 2 failed. Integer texts convert only when
    // they are a whole decimal number (blanks around allowed) inside the type's
    // range: "300" for a Uint8, "-1" for an unsigned type or "abc" give 1.
    static std::uint32_t StringToVariant(const char* text, std::uint32_t type, tVariant& result);
    static std::uint32_t StringToVariant(const std::string& text, std::uint32_t type, tVariant& result)
    {
        return StringToVariant(text.c_str(), type, result);
    }

    // Builders used by the readers: set type and value, taking over heap data.
    // SetInline takes the 32-bit word of GetRawWord.
    void SetInline(std::uint32_t type, std::uint32_t word);
    bool SetSclString(const char* text, std::size_t length);
    bool SetBinary(std::uint32_t type, const std::uint8_t* bytes, std::uint32_t length);
    bool SetInt64Cell(std::uint32_t type, std::uint64_t bits);

private:
    std::uint32_t m_type = VT_EMPTY;
    // An inline value lives in the member of its own type, at the start of
    // the storage, so that its getter gives the address of the value held
    // here (two variants never share one); the word of GetRawWord is made
    // from that member.
    union {
        std::uint32_t u32;
        std::int32_t i32;
        float f32;
        std::int8_t i8;
        std::uint8_t u8;
        std::int16_t i16;
        std::uint16_t u16;
        bool b;
        tTextRef ref;
        void* p;
    } m_value{};
    bool IsHeapType() const;
    // Stores an inline value from its word in the member of its type; the
    // variant holds no heap value.
    void StoreWord(std::uint32_t type, std::uint32_t word);
};

// Version texts: "V%02d.%02d.%02d" and "V%02d.%02d.%02d.%03d".
std::string SclVersionToString(tSclVersion v);
std::string ExtendedVersionToString(std::uint32_t v);

}  // namespace Orvanta::Korvelan::Scl
