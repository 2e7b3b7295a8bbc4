#include "tVariant.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "XclError.h"

namespace Orvanta::Korvelan::Scl {

namespace {
constexpr const char* PLACE_CTOR = "Orvanta::Korvelan::Scl::tVariant::tVariant";
constexpr const char* PLACE_COPY = "Orvanta::Korvelan::Scl::tVariant::CopyFrom";

template <typename T>
T* NewCell(const T& v, bool plainHeap)
{
    void* mem = plainHeap ? XclAlloc(sizeof(T), 165, 0) : XclAllocCurrent(sizeof(T));
    return mem ? new (mem) T(v) : nullptr;
}

template <typename T>
void DeleteCell(void* p)
{
    if (p) {
        static_cast<T*>(p)->~T();
        XclFree(p);
    }
}

bool IsBinaryType(std::uint32_t t) { return t == VT_COMPRESSED_PATH || t == VT_BLOB || t == VT_BIN_DATA || t == VT_DA_REF; }
bool Is64Type(std::uint32_t t) { return t == VT_INT64 || t == VT_UINT64 || t == VT_UTC_TIME; }
bool IsDoubleType(std::uint32_t t) { return t == VT_DOUBLE || t == VT_DECIMAL; }

const std::string g_emptyString;
const tCompressedPath g_emptyPath;
const tBLOB g_emptyBlob;
const tBinData g_emptyBinData;
const tDaRef g_emptyDaRef;
const std::int32_t g_zero32 = 0;
const std::uint32_t g_zeroU32 = 0;
const std::int64_t g_zero64 = 0;
const std::uint64_t g_zeroU64 = 0;
const std::int16_t g_zero16 = 0;
const std::uint16_t g_zeroU16 = 0;
const std::int8_t g_zero8 = 0;
const std::uint8_t g_zeroU8 = 0;
const float g_zeroF = 0.0f;
const double g_zeroD = 0.0;
const bool g_false = false;
const tTextRef g_zeroRef;
}  // namespace

void* tVariant::operator new(std::size_t size)
{
    void* p = XclAllocCurrent(size);
    if (!p) {
        throw std::bad_alloc();
    }
    return p;
}

void tVariant::operator delete(void* p) { XclFree(p); }

bool tVariant::IsHeapType() const
{
    return m_type == VT_SCL_STRING || IsBinaryType(m_type) || Is64Type(m_type) || IsDoubleType(m_type);
}

tVariant::tVariant(const tVariant& other) { CopyFrom(other); }

tVariant::tVariant(tVariant&& other) noexcept : m_type(other.m_type), m_value(other.m_value)
{
    other.m_type = VT_EMPTY;
    other.m_value.p = nullptr;
}

tVariant::tVariant(const char* text, std::uint32_t type)
{
    if (!text) {
        XclReportError("Null pointer passed to tVariant constructor!", PLACE_CTOR, 2);
        return;
    }
    if (type != VT_SCL_STRING) {
        XclReportError("Wrong VariantType for SCL_STRING!", PLACE_CTOR, 2);
    }
    m_type = VT_SCL_STRING;
    m_value.p = NewCell<std::string>(std::string(text), false);
}

tVariant::tVariant(const std::string& text, std::uint32_t type)
{
    if (type != VT_SCL_STRING) {
        XclReportError("Wrong VariantType for SCL_STRING!", PLACE_CTOR, 2);
    }
    m_type = VT_SCL_STRING;
    m_value.p = NewCell<std::string>(text, false);
}

#define XCL_BINARY_CTOR(TYPE, CODE, MSG)                               \
    tVariant::tVariant(const TYPE& value, std::uint32_t type)          \
    {                                                                  \
        if (type != CODE) {                                            \
            XclReportError(MSG, PLACE_CTOR, 2);                        \
        }                                                              \
        m_type = CODE;                                                 \
        TYPE* holder = NewCell<TYPE>(TYPE(), false);                   \
        if (holder) {                                                  \
            holder->Assign(value);                                     \
        }                                                              \
        m_value.p = holder;                                            \
    }
XCL_BINARY_CTOR(tBLOB, VT_BLOB, "Wrong VariantType for tBLOB!")
XCL_BINARY_CTOR(tBinData, VT_BIN_DATA, "Wrong VariantType for tBinData!")
XCL_BINARY_CTOR(tDaRef, VT_DA_REF, "Wrong VariantType for tDaRef!")
#undef XCL_BINARY_CTOR

tVariant::tVariant(const tCompressedPath& value, std::uint32_t type)
{
    if (type != VT_COMPRESSED_PATH && type != VT_EMPTY) {
        XclReportError("Wrong VariantType for tCompressedPath!", PLACE_CTOR, 2);
    }
    m_type = VT_COMPRESSED_PATH;
    tCompressedPath* holder = NewCell<tCompressedPath>(tCompressedPath(), false);
    if (holder) {
        holder->Assign(value);
    }
    m_value.p = holder;
}

#define XCL_INLINE_CTOR(TYPE, CODE, MSG, STORE)                        \
    tVariant::tVariant(TYPE value, std::uint32_t type)                 \
    {                                                                  \
        if (type != CODE) {                                            \
            XclReportError(MSG, PLACE_CTOR, 2);                        \
        }                                                              \
        m_type = CODE;                                                 \
        STORE;                                                         \
    }
XCL_INLINE_CTOR(tTextRef, VT_TEXT_REF, "Wrong VariantType for tTextRef!", ::new (&m_value.ref) tTextRef(value))
XCL_INLINE_CTOR(float, VT_REAL32, "Wrong VariantType for Real32!", m_value.f32 = value)
XCL_INLINE_CTOR(bool, VT_BOOL, "Wrong VariantType for bool!", m_value.b = value)
XCL_INLINE_CTOR(std::int8_t, VT_INT8, "Wrong VariantType for Int8!", m_value.i8 = value)
XCL_INLINE_CTOR(std::uint8_t, VT_UINT8, "Wrong VariantType for Uint8!", m_value.u8 = value)
XCL_INLINE_CTOR(std::int16_t, VT_INT16, "Wrong VariantType for Int16!", m_value.i16 = value)
XCL_INLINE_CTOR(std::uint16_t, VT_UINT16, "Wrong VariantType for Uint16!", m_value.u16 = value)
#undef XCL_INLINE_CTOR

tVariant::tVariant(std::int32_t value, std::uint32_t type)
{
    if (type != VT_INT32 && type != VT_STRING_ID) {
        XclReportError("Wrong VariantType for Int32!", PLACE_CTOR, 2);
        type = VT_INT32;
    }
    m_type = type;
    m_value.i32 = value;
}

tVariant::tVariant(std::uint32_t value, std::uint32_t type)
{
    if (type != VT_UINT32 && type != VT_SCL_VERSION && type != VT_EXTENDED_VERSION) {
        XclReportError("Wrong VariantType for Uint32!", PLACE_CTOR, 2);
        type = VT_UINT32;
    }
    m_type = type;
    m_value.u32 = value;
}

tVariant::tVariant(std::int64_t value, std::uint32_t type)
{
    if (type != VT_INT64) {
        XclReportError("Wrong VariantType for Int64!", PLACE_CTOR, 2);
    }
    m_type = VT_INT64;
    m_value.p = NewCell<std::int64_t>(value, true);
    if (!m_value.p) {
        XclReportError("Can't allocate memory for Int64!", PLACE_CTOR, 2);
    }
}

tVariant::tVariant(std::uint64_t value, std::uint32_t type)
{
    if (type != VT_UINT64 && type != VT_UTC_TIME) {
        XclReportError("Wrong VariantType for Uint64!", PLACE_CTOR, 2);
        type = VT_UINT64;
    }
    m_type = type;
    m_value.p = NewCell<std::uint64_t>(value, true);
    if (!m_value.p) {
        XclReportError("Can't allocate memory for Uint64!", PLACE_CTOR, 2);
    }
}

tVariant::tVariant(double value, std::uint32_t type)
{
    if (type != VT_DOUBLE && type != VT_DECIMAL) {
        XclReportError("Wrong VariantType for double/decimal!", PLACE_CTOR, 2);
        return;
    }
    m_type = type;
    m_value.p = NewCell<double>(value, true);
    if (!m_value.p) {
        XclReportError("Can't allocate memory for double/decimal!", PLACE_CTOR, 2);
    }
}

tVariant::~tVariant() { Clear(); }

void tVariant::Clear()
{
    if (IsHeapType()) {
        if (m_type == VT_SCL_STRING) {
            DeleteCell<std::string>(m_value.p);
        } else if (IsBinaryType(m_type)) {
            DeleteCell<tBinDataVarLength>(m_value.p);
        } else {
            XclFree(m_value.p);  // 8-byte cells are trivially destructible
        }
        m_value.p = nullptr;
    } else if (m_type == VT_STRING_ID) {
        m_value.u32 = 0;
    }
}

std::uint32_t tVariant::CopyFrom(const tVariant& other)
{
    if (this == &other) {
        return 0;
    }
    Clear();
    m_type = other.m_type;
    m_value.p = nullptr;
    if (!other.IsHeapType()) {
        m_value = other.m_value;
        return 0;
    }
    if (!other.m_value.p) {
        return 0;
    }
    if (m_type == VT_SCL_STRING) {
        m_value.p = NewCell<std::string>(*static_cast<const std::string*>(other.m_value.p), false);
        if (!m_value.p) {
            XclReportError("Can't allocate memory for SCL_STRING!", PLACE_COPY, 2);
            return 2;
        }
    } else if (IsBinaryType(m_type)) {
        tBinDataVarLength* h = NewCell<tBinDataVarLength>(tBinDataVarLength(), false);
        if (!h || !h->Assign(*static_cast<const tBinDataVarLength*>(other.m_value.p))) {
            DeleteCell<tBinDataVarLength>(h);
            XclReportError("Can't allocate memory for tCompressedPath!", PLACE_COPY, 2);
            return 2;
        }
        m_value.p = h;
    } else {
        m_value.p = XclAllocCurrent(8);
        if (!m_value.p) {
            XclReportError(m_type == VT_INT64 ? "Can't allocate memory for Int64!"
                           : IsDoubleType(m_type) ? "Can't allocate memory for double/decimal!"
                                                  : "Can't allocate memory for Uint64!",
                           PLACE_COPY, 2);
            return 2;
        }
        std::memcpy(m_value.p, other.m_value.p, 8);
    }
    return 0;
}

tVariant& tVariant::operator=(const tVariant& other)
{
    if (this != &other) {
        CopyFrom(other);
    }
    return *this;
}

tVariant& tVariant::operator=(tVariant&& other) noexcept
{
    if (this != &other) {
        TakeFrom(other);
    }
    return *this;
}

void tVariant::TakeFrom(tVariant& other)
{
    if (this == &other) {
        return;
    }
    Clear();
    m_type = other.m_type;
    m_value = other.m_value;
    other.m_type = VT_EMPTY;
    other.m_value.p = nullptr;
}

void tVariant::SetInline(std::uint32_t type, std::uint32_t word)
{
    Clear();
    m_type = type;
    StoreWord(type, word);
}

void tVariant::StoreWord(std::uint32_t type, std::uint32_t word)
{
    m_value.p = nullptr;  // the whole storage zero, as the constructors leave it
    switch (type) {
    case VT_INT8: m_value.i8 = static_cast<std::int8_t>(word & 0xFF); break;
    case VT_UINT8: m_value.u8 = static_cast<std::uint8_t>(word & 0xFF); break;
    case VT_INT16: m_value.i16 = static_cast<std::int16_t>(word & 0xFFFF); break;
    case VT_UINT16: m_value.u16 = static_cast<std::uint16_t>(word & 0xFFFF); break;
    case VT_BOOL: m_value.b = (word & 0xFF) != 0; break;
    case VT_TEXT_REF: ::new (&m_value.ref) tTextRef(tTextRef::FromWord(word)); break;
    case VT_REAL32: m_value.f32 = std::bit_cast<float>(word); break;
    default: m_value.u32 = word; break;
    }
}

std::uint32_t tVariant::GetRawWord() const
{
    switch (m_type) {
    case VT_INT8: return static_cast<std::uint8_t>(m_value.i8);
    case VT_UINT8: return m_value.u8;
    case VT_INT16: return static_cast<std::uint16_t>(m_value.i16);
    case VT_UINT16: return m_value.u16;
    case VT_BOOL: return m_value.b ? 1u : 0u;
    case VT_TEXT_REF: return m_value.ref.ToWord();
    case VT_REAL32: return std::bit_cast<std::uint32_t>(m_value.f32);
    default: return m_value.u32;
    }
}

bool tVariant::SetSclString(const char* text, std::size_t length)
{
    Clear();
    m_type = VT_SCL_STRING;
    m_value.p = NewCell<std::string>(std::string(text, length), false);
    return m_value.p != nullptr;
}

bool tVariant::SetBinary(std::uint32_t type, const std::uint8_t* bytes, std::uint32_t length)
{
    Clear();
    m_type = type;
    tBinDataVarLength* h = NewCell<tBinDataVarLength>(tBinDataVarLength(), false);
    if (!h || !h->Set(length, bytes)) {
        DeleteCell<tBinDataVarLength>(h);
        m_value.p = nullptr;
        return false;
    }
    m_value.p = h;
    return true;
}

bool tVariant::SetInt64Cell(std::uint32_t type, std::uint64_t bits)
{
    Clear();
    m_type = type;
    m_value.p = XclAllocCurrent(8);
    if (!m_value.p) {
        return false;
    }
    std::memcpy(m_value.p, &bits, 8);
    return true;
}

// ---- typed accessors ----
const std::int32_t* tVariant::GetStringId() const { return m_type == VT_STRING_ID ? &m_value.i32 : &g_zero32; }
const tCompressedPath* tVariant::GetCompressedPath() const
{
    return m_type == VT_COMPRESSED_PATH && m_value.p ? static_cast<const tCompressedPath*>(m_value.p) : &g_emptyPath;
}
const tTextRef* tVariant::GetTextRef() const { return m_type == VT_TEXT_REF ? &m_value.ref : &g_zeroRef; }
const float* tVariant::GetReal32() const { return m_type == VT_REAL32 ? &m_value.f32 : &g_zeroF; }
const double* tVariant::GetDouble() const
{
    return IsDoubleType(m_type) && m_value.p ? static_cast<const double*>(m_value.p) : &g_zeroD;
}
const double* tVariant::GetDecimal() const { return GetDouble(); }
const bool* tVariant::GetBool() const { return m_type == VT_BOOL ? &m_value.b : &g_false; }
const std::int16_t* tVariant::GetInt16() const { return m_type == VT_INT16 ? &m_value.i16 : &g_zero16; }
const std::uint16_t* tVariant::GetUint16() const { return m_type == VT_UINT16 ? &m_value.u16 : &g_zeroU16; }
const std::int8_t* tVariant::GetInt8() const { return m_type == VT_INT8 ? &m_value.i8 : &g_zero8; }
const std::uint8_t* tVariant::GetUint8() const { return m_type == VT_UINT8 ? &m_value.u8 : &g_zeroU8; }
const std::int32_t* tVariant::GetInt32() const { return m_type == VT_INT32 ? &m_value.i32 : &g_zero32; }
const std::uint32_t* tVariant::GetUint32() const { return m_type == VT_UINT32 ? &m_value.u32 : &g_zeroU32; }
const std::int64_t* tVariant::GetInt64() const
{
    return m_type == VT_INT64 && m_value.p ? static_cast<const std::int64_t*>(m_value.p) : &g_zero64;
}
const std::uint64_t* tVariant::GetUint64() const
{
    return m_type == VT_UINT64 && m_value.p ? static_cast<const std::uint64_t*>(m_value.p) : &g_zeroU64;
}
const tSclVersion* tVariant::GetSclVersion() const { return m_type == VT_SCL_VERSION ? &m_value.u32 : &g_zeroU32; }
const std::uint32_t* tVariant::GetExtendedVersion() const { return m_type == VT_EXTENDED_VERSION ? &m_value.u32 : &g_zeroU32; }
const std::uint64_t* tVariant::GetUtcTime() const
{
    return m_type == VT_UTC_TIME && m_value.p ? static_cast<const std::uint64_t*>(m_value.p) : &g_zeroU64;
}
const SCL_STRING& tVariant::GetSclString() const
{
    return m_type == VT_SCL_STRING && m_value.p ? *static_cast<const std::string*>(m_value.p) : g_emptyString;
}
const tBLOB* tVariant::GetBlob() const
{
    return m_type == VT_BLOB && m_value.p ? static_cast<const tBLOB*>(m_value.p) : &g_emptyBlob;
}
const tBinData* tVariant::GetBinData() const
{
    return m_type == VT_BIN_DATA && m_value.p ? static_cast<const tBinData*>(m_value.p) : &g_emptyBinData;
}
const tDaRef* tVariant::GetDaRef() const
{
    return m_type == VT_DA_REF && m_value.p ? static_cast<const tDaRef*>(m_value.p) : &g_emptyDaRef;
}
const tBinDataVarLength* tVariant::GetBinary() const
{
    return IsBinaryType(m_type) ? static_cast<const tBinDataVarLength*>(m_value.p) : nullptr;
}

bool tVariant::operator==(const tVariant& b) const
{
    if (m_type == b.m_type) {
        switch (m_type) {
        case VT_EMPTY: return true;
        case VT_COMPRESSED_PATH:
        case VT_BLOB:
        case VT_BIN_DATA:
        case VT_DA_REF: {
            const tBinDataVarLength* x = GetBinary();
            const tBinDataVarLength* y = b.GetBinary();
            if (!x || !y) return x == y || ((!x || x->IsEmpty()) && (!y || y->IsEmpty()));
            return *x == *y;
        }
        case VT_SCL_STRING: return GetSclString() == b.GetSclString();
        case VT_INT64:
        case VT_UINT64:
        case VT_UTC_TIME: {
            std::uint64_t x = 0, y = 0;
            if (m_value.p) std::memcpy(&x, m_value.p, 8);
            if (b.m_value.p) std::memcpy(&y, b.m_value.p, 8);
            return x == y;
        }
        case VT_DOUBLE:
        case VT_DECIMAL: {
            double x = *GetDouble();
            double y = *b.GetDouble();
            if (x == y) return true;
            return std::fabs(x - y) < std::fmin(std::fabs(x), std::fabs(y) / 1e9);
        }
        default: return GetRawWord() == b.GetRawWord();
        }
    }
    if (m_type == VT_EMPTY || b.m_type == VT_EMPTY) {
        return false;
    }
    std::string x, y;
    return ToString(x) == b.ToString(y);
}

std::string SclVersionToString(tSclVersion v)
{
    unsigned major = v / 10000, minor = (v % 10000) / 100, patch = v % 100;
    if (major > 99) return std::string();
    char buf[32];
    std::snprintf(buf, sizeof buf, "V%02u.%02u.%02u", major, minor, patch);
    return buf;
}

std::string ExtendedVersionToString(std::uint32_t v)
{
    unsigned p = v / 10000000u, q = (v % 10000000u) / 100000u, r = (v % 100000u) / 1000u, s = v % 1000u;
    if (p > 99) return std::string();
    char buf[40];
    std::snprintf(buf, sizeof buf, "V%02u.%02u.%02u.%03u", p, q, r, s);
    return buf;
}

}  // namespace Orvanta::Korvelan::Scl
