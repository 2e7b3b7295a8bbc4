// Helpers shared by the MMS PDU and service codecs (ISO 9506-2).
#pragma once

#include "CBerReader.h"
#include "CBerWriter.h"

#include <string>
#include <string_view>
#include <vector>

#define MMS_TRY(expr)                                  \
    do {                                               \
        ::MmsKit::BerStatus st_ = (expr);              \
        if (st_ != ::MmsKit::BerStatus::Ok) return st_; \
    } while (0)

namespace MmsKit::Mms {

// MMS Identifier: at most 32 characters (ISO 9506-2, 7.5.2); IEC 61850
// object names joined with "$" reach 64, so names are allowed up to that.
constexpr std::size_t kMaxIdentifier = 64;
// Upper bound for any list decoded from a request, checked before allocation.
constexpr std::size_t kMaxListItems = 1024;
// Names a GetNameList page of our server carries at most; a longer list
// goes on through continueAfter. A response page is read whatever its
// count: the PDU size bounds it (every name takes at least two bytes), so
// a client reads the pages of any server that fill the PDU.
constexpr std::size_t kMaxNameListPage = kMaxListItems;

inline BerStatus ReadIdentifier(CBerReader& r, SBerTag tag, std::string& out)
{
    std::string_view v;
    MMS_TRY(r.ReadVisibleString(tag, v));
    if (v.size() > kMaxIdentifier) return BerStatus::BadValue;
    out.assign(v);
    return BerStatus::Ok;
}

inline BerStatus ReadVisibleText(CBerReader& r, SBerTag tag, std::string& out, std::size_t max)
{
    std::string_view v;
    MMS_TRY(r.ReadVisibleString(tag, v));
    if (v.size() > max) return BerStatus::BadValue;
    out.assign(v);
    return BerStatus::Ok;
}

inline BerStatus ReadU32(CBerReader& r, SBerTag tag, std::uint32_t& out)
{
    std::uint64_t v = 0;
    MMS_TRY(r.ReadUnsigned(tag, v));
    if (v > 0xFFFFFFFFu) return BerStatus::BadValue;
    out = static_cast<std::uint32_t>(v);
    return BerStatus::Ok;
}

inline BerStatus ReadI32(CBerReader& r, SBerTag tag, std::int32_t& out)
{
    std::int64_t v = 0;
    MMS_TRY(r.ReadInteger(tag, v));
    if (v < INT32_MIN || v > INT32_MAX) return BerStatus::BadValue;
    out = static_cast<std::int32_t>(v);
    return BerStatus::Ok;
}

// Encodes with a counting pass and a writing pass into a vector.
template <typename F>
BerStatus EncodeToVector(std::vector<std::uint8_t>& out, F&& encode)
{
    CBerWriter counter;
    encode(counter);
    if (!counter.Ok()) return counter.Status();
    out.resize(counter.Size());
    CBerWriter w(out);
    encode(w);
    return w.Status();
}

} // namespace MmsKit::Mms
