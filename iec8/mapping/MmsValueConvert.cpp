#include "MmsValueConvert.h"

#include <cmath>
#include <cstring>

#include "CNumIdPath.h"
#include "CStringIdConverter.h"
#include "CallError.h"
#include "MappingTrace.h"
#include "Iec8ParDbImage.h"

namespace MMS {

using namespace FirmwareBase;

namespace {

constexpr int kErrRead = 4531;

template <typename T>
bool Store(std::uint8_t* address, T value)
{
    T old;
    std::memcpy(&old, address, sizeof(T));
    std::memcpy(address, &value, sizeof(T));
    return std::memcmp(&old, &value, sizeof(T)) != 0;
}

// Writes a zero-terminated text into a field of `size` bytes, cut to fit,
// the rest cleared; true when the field changed.
bool StoreText(std::uint8_t* address, std::size_t size, const char* text, std::size_t length)
{
    if (size == 0) return false;
    const std::size_t n = std::min(length, size - 1);
    const bool same = std::strncmp(reinterpret_cast<const char*>(address), text, n) == 0 && address[n] == 0;
    if (same) return false;
    std::memset(address, 0, size);
    std::memcpy(address, text, n);
    return true;
}

// Reads a signed or unsigned integer of the width of U and stores it;
// false when the getter fails (memory and flag untouched).
template <typename U, typename S>
bool StoreInteger(const CDTT_Access& cursor, bool isSigned, int (CDTT_Access::*getSigned)(S&) const,
                  int (CDTT_Access::*getUnsigned)(U&) const, std::uint8_t* address, bool& changed)
{
    U v = 0;
    if (isSigned) {
        S s = 0;
        if ((cursor.*getSigned)(s) != 0) return false;
        v = static_cast<U>(s);
    } else if ((cursor.*getUnsigned)(v) != 0) {
        return false;
    }
    changed = Store(address, v);
    return true;
}

int ReadFailed()
{
    CallError(kErrRead, 0, 100, "CMmsMapping: Error reading reported data from DTT container");
    return 0;
}

}  // namespace

std::uint8_t ElementTrgOps(const MmsKit::SRuntimeElement& element)
{
    return element.rtRef != nullptr ? static_cast<const SParDbRtRef*>(element.rtRef)->trgOps : 0;
}

int MmsConvertValue(CDTT_Access& cursor, std::uint8_t* address, const MmsKit::SRuntimeElement& element,
                    std::uint8_t entryReason, std::uint8_t& reason, const SConvertContext& context)
{
    const std::size_t size = element.dataSize > 0 ? static_cast<std::size_t>(element.dataSize) : 0;
    if (address == nullptr) return 0;
    auto fits = [size](std::size_t need) { return size >= need; };
    bool changed = false;
    bool handled = true;
    switch (cursor.GetType()) {
    case DTT_BOOLEAN: {
        bool v = false;
        if (!fits(1)) return 0;
        if (cursor.GetBool(v) != 0) return ReadFailed();
        changed = (address[0] != 0) != v;
        address[0] = v ? 1 : 0;
        break;
    }
    case DTT_INT8:
    case DTT_INT8U:
        if (!fits(1)) return 0;
        if (!StoreInteger<std::uint8_t, std::int8_t>(cursor, cursor.GetType() == DTT_INT8, &CDTT_Access::GetInt8,
                                                     &CDTT_Access::GetUInt8, address, changed))
            return ReadFailed();
        break;
    case DTT_INT16:
    case DTT_INT16U:
        if (!fits(2)) return 0;
        if (!StoreInteger<std::uint16_t, std::int16_t>(cursor, cursor.GetType() == DTT_INT16, &CDTT_Access::GetInt16,
                                                       &CDTT_Access::GetUInt16, address, changed))
            return ReadFailed();
        break;
    case DTT_INT24:
    case DTT_INT32:
    case DTT_INT24U:
    case DTT_INT32U:
        if (!fits(4)) return 0;
        if (!StoreInteger<std::uint32_t, std::int32_t>(
                cursor, cursor.GetType() == DTT_INT24 || cursor.GetType() == DTT_INT32, &CDTT_Access::GetInt32,
                &CDTT_Access::GetUInt32, address, changed))
            return ReadFailed();
        break;
    case DTT_INT64: {
        std::int64_t v = 0;
        if (cursor.GetInt64(v) != 0) return ReadFailed();
        if (size == 8) {
            changed = Store(address, v);
        } else if (size == 4) {
            // The low 31 bits with the value's sign as bit 31.
            std::uint32_t low = static_cast<std::uint32_t>(v) & 0x7FFFFFFFu;
            if (v < 0) low |= 0x80000000u;
            changed = Store(address, low);
        } else {
            return 0;
        }
        break;
    }
    case DTT_FLOAT32: {
        float v = 0;
        if (!fits(4)) return 0;
        if (cursor.GetFloat(v) != 0) return ReadFailed();
        float old;
        std::memcpy(&old, address, 4);
        changed = !(old == v);  // a NaN is always different
        std::memcpy(address, &v, 4);
        break;
    }
    case DTT_ENUM: {
        std::int32_t v = 0;
        if (!fits(1)) return 0;
        if (cursor.GetInt32(v) != 0) return ReadFailed();
        // The memory keeps one byte: compare that byte with the byte that
        // will be stored, so that a value outside -128..127 is a change only
        // when it differs from what the memory holds.
        changed = Store(address, static_cast<std::uint8_t>(v));
        break;
    }
    case DTT_FOLDED_ENUM: {
        int kind = 0;
        if (!fits(1) || cursor.GetEnumKind(kind) != 0) return 0;
        std::uint8_t bits = 0;
        if (kind == DTT_DBPOS) {
            CDTT_DbposValue v(0);
            if (cursor.GetDbpos(v) != 0) return ReadFailed();
            bits = v.GetByte();
        } else if (kind == DTT_TCMD) {
            CDTT_TcmdValue v(0);
            if (cursor.GetTcmd(v) != 0) return ReadFailed();
            bits = v.GetByte();
        } else {
            handled = false;
            break;
        }
        changed = Store(address, static_cast<std::uint8_t>((bits & 3u) << 6));
        break;
    }
    case DTT_OCTET64: {
        CDTT_Octet64Value v;
        if (!fits(66)) return 0;
        if (cursor.GetOctet64(v) != 0) return ReadFailed();
        changed = std::memcmp(address + 2, v.GetText(), 64) != 0;
        if (changed) {
            const std::uint16_t length = std::min<std::uint16_t>(v.GetLength(), 64);
            std::memcpy(address, &length, 2);
            std::memcpy(address + 2, v.GetText(), 64);
        }
        break;
    }
    case DTT_VISSTRING64: {
        CDTT_VisString64Value v;
        if (!fits(65)) return 0;
        if (cursor.GetVisString64(v) != 0) return ReadFailed();
        changed = std::memcmp(address, v.GetText(), 65) != 0;
        if (changed) std::memcpy(address, v.GetText(), 65);
        break;
    }
    case DTT_VISSTRING255: {
        CDTT_VisString255Value v;
        if (cursor.GetVisString255(v) != 0) return ReadFailed();
        const char* text = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetBufferFromStringId(
            static_cast<std::int32_t>(v.GetId()));
        if (text == nullptr) text = "";
        changed = StoreText(address, std::min<std::size_t>(size, 256), text, std::strlen(text));
        break;
    }
    case DTT_TIMESTAMP: {
        std::uint64_t v = 0;
        if (!fits(12)) return 0;
        if (cursor.GetTimeStamp(v) != 0) return ReadFailed();
        const std::uint32_t low = static_cast<std::uint32_t>(v);
        const std::uint32_t seconds = static_cast<std::uint32_t>(v >> 32);
        const std::uint32_t fraction = low >> 8;
        std::uint32_t quality = low & 0xFFu;
        if (context.edition == 1) quality = (quality & 0xE0u) | 0x0Au;
        changed = Store(address, seconds);
        changed = Store(address + 4, fraction) || changed;
        changed = Store(address + 8, quality) || changed;
        break;
    }
    case DTT_QUALITY: {
        CDTT_Quality q;
        if (!fits(4)) return 0;
        if (cursor.GetQuality(q) != 0) return ReadFailed();
        // Bit 2 set: the value is not to be trusted, shown as invalid.
        if (q.GetBit2()) q.SetValidity(1);
        const std::uint16_t word = q.GetValue();
        const std::uint8_t bits[2] = {static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
        std::int16_t length = 0;
        std::memcpy(&length, address, 2);
        changed = length != 13 || std::memcmp(address + 2, bits, 2) != 0;
        length = 13;
        std::memcpy(address, &length, 2);
        std::memcpy(address + 2, bits, 2);
        break;
    }
    case DTT_OBJREF: {
        CDTT_ObjRefValue v;
        if (cursor.GetObjRef(v) != 0) return ReadFailed();
        Orvanta::Korvelan::Scl::tCompressedPath path;
        std::string text;
        if (v.Get(path) == 0 && path.GetLength() > 0) {
            if (!context.objRefText || !context.objRefText(path, text)) {
                Orvanta::Korvelan::Scl::CNumIdPath ids;
                if (ids.SetFromCompressedPath(path)) text = ids.ToString();
            }
        }
        // Bounded by the element: an edition-1 reference holds 65
        // characters, an edition-2 one 129.
        changed = StoreText(address, size, text.c_str(), text.size());
        break;
    }
    default:
        handled = false;
        break;
    }
    if (!handled) {
        IEC8_TRACE(1, "CMmsMapping: Value not handled!");
        return 0;
    }
    const std::uint8_t trg = ElementTrgOps(element);
    if (element.rtRef != nullptr) {
        if ((trg & 0x02u) != 0 && changed) reason |= 0x02u;
        if ((trg & 0x04u) != 0) reason = changed ? static_cast<std::uint8_t>(reason | 0x04u) : static_cast<std::uint8_t>(reason & ~0x04u);
        if ((trg & 0x08u) != 0) {
            if ((entryReason & 0x08u) != 0) changed = true;
            reason = changed ? static_cast<std::uint8_t>(reason | 0x08u) : static_cast<std::uint8_t>(reason & ~0x08u);
        }
    }
    return changed ? 1 : 0;
}

}  // namespace MMS
