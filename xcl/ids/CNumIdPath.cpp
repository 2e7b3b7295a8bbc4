#include "CNumIdPath.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "XclError.h"

namespace Orvanta::Korvelan::Scl {

namespace {
constexpr const char* PLACE_PARSE = "Orvanta::Korvelan::Scl::CNumIdPath::SetNumIdPath";
constexpr const char* PLACE_WRITE = "Orvanta::Korvelan::Scl::CNumIdPath::WriteToBinaryStream";
constexpr const char* PLACE_READ = "Orvanta::Korvelan::Scl::CNumIdPath::ReadFromBinaryStream";
const tNumIdPathElement g_defaultElement{};

// Bit string written most significant bit first into each byte.
class CBitWriter {
public:
    void Put(std::uint32_t value, int bits)
    {
        for (int b = bits - 1; b >= 0; --b) {
            PutBit((value >> b) & 1u);
        }
    }
    void PutBit(std::uint32_t bit)
    {
        if (m_bits % 8 == 0) {
            m_bytes.push_back(0);
        }
        if (bit) {
            m_bytes.back() = static_cast<std::uint8_t>(m_bytes.back() | (0x80u >> (m_bits % 8)));
        }
        ++m_bits;
    }
    // Value code: k - 1 one bits, a zero bit, then the magnitude in 4k bits.
    void PutValue(std::uint32_t m)
    {
        int k = 1;
        while (k < 8 && (m >> (4 * k)) != 0) {
            ++k;
        }
        for (int i = 0; i < k - 1; ++i) {
            PutBit(1);
        }
        PutBit(0);
        Put(m, 4 * k);
    }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_bits = 0;
};

// Reads bits within the given bytes; past the end it yields zero bits.
class CBitReader {
public:
    CBitReader(const std::uint8_t* data, std::uint32_t length) : m_data(data), m_totalBits(std::uint64_t(length) * 8) {}
    std::uint32_t GetBit()
    {
        if (m_pos >= m_totalBits) {
            ++m_pos;
            return 0;
        }
        std::uint32_t bit = (m_data[m_pos / 8] >> (7 - m_pos % 8)) & 1u;
        ++m_pos;
        return bit;
    }
    std::uint32_t Get(int bits)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < bits; ++i) {
            v = (v << 1) | GetBit();
        }
        return v;
    }
    bool GetValue(std::uint32_t& m)
    {
        int k = 1;
        while (GetBit() == 1) {
            if (++k > 8) {
                return false;  // more than eight hexadecimal digits: not a 32-bit value
            }
        }
        m = Get(4 * k);
        return true;
    }
    bool Overrun() const { return m_pos > m_totalBits; }

private:
    const std::uint8_t* m_data;
    std::uint64_t m_totalBits;
    std::uint64_t m_pos = 0;
};

bool ParseToken(const std::string& token, std::int32_t& value, bool& tooLarge)
{
    tooLarge = false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(token.c_str(), &end, 10);
    if (end == token.c_str()) {
        value = 0;
        return true;
    }
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        tooLarge = true;
        return false;
    }
    value = static_cast<std::int32_t>(v);
    return true;
}
}  // namespace

tNumIdPathElement tNumIdPathElement::Numeric(std::int32_t id)
{
    tNumIdPathElement e;
    e.kind = 1;
    e.ids[0] = id;
    e.count = 1;
    return e;
}

tNumIdPathElement tNumIdPathElement::StringIds(const std::int32_t* ids, std::uint8_t count)
{
    tNumIdPathElement e;
    e.kind = 0;
    e.count = count > 3 ? 3 : count;
    for (int i = 0; i < e.count; ++i) {
        e.ids[i] = ids[i];
    }
    return e;
}

bool tNumIdPathElement::operator==(const tNumIdPathElement& o) const
{
    if (kind != o.kind || count != o.count) {
        return false;
    }
    for (int i = 0; i < count && i < 3; ++i) {
        if (ids[i] != o.ids[i]) {
            return false;
        }
    }
    return true;
}

bool tNumIdPathElement::operator<(const tNumIdPathElement& o) const
{
    if (kind != o.kind) {
        return kind > o.kind;  // numeric elements first
    }
    if (count != o.count) {
        return count < o.count;
    }
    for (int i = 0; i < count && i < 3; ++i) {
        if (ids[i] != o.ids[i]) {
            return ids[i] < o.ids[i];
        }
    }
    return false;
}

CNumIdPath::CNumIdPath(const char* text) { SetNumIdPath(text); }

CNumIdPath::CNumIdPath(const tCompressedPath& compressed)
{
    if (!SetFromCompressedPath(compressed)) {
        XclReportError("ReadFromBinaryStream returned false", "Orvanta::Korvelan::Scl::CNumIdPath::CNumIdPath", 1);
        m_count = 0;
    }
}

CNumIdPath::CNumIdPath(std::uint8_t count) : m_count(count > MAX_ELEMENTS ? MAX_ELEMENTS : count) {}

const tNumIdPathElement& CNumIdPath::GetElement(int index) const
{
    if (index < 0 || index >= m_count) {
        return m_count > 0 ? m_elements[0] : g_defaultElement;
    }
    return m_elements[index];
}

bool CNumIdPath::SetElements(const tNumIdPathElement* elements, int count)
{
    if (count < 0 || count > MAX_ELEMENTS || (count > 0 && !elements)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        m_elements[i] = elements[i];
    }
    m_count = static_cast<std::uint8_t>(count);
    return true;
}

bool CNumIdPath::AppendElement(const tNumIdPathElement& element)
{
    if (m_count >= MAX_ELEMENTS) {
        return false;
    }
    if (element.kind == 1 && m_count > 0 && m_elements[m_count - 1].kind == 0) {
        return false;
    }
    m_elements[m_count++] = element;
    return true;
}

bool CNumIdPath::AppendPath(const tCompressedPath& compressed)
{
    CNumIdPath other;
    if (!other.SetFromCompressedPath(compressed)) {
        return false;
    }
    if (m_count > 0 && other.m_count > 0 && m_elements[m_count - 1].kind == 0 && other.m_elements[0].kind == 1) {
        return false;
    }
    if (m_count + other.m_count > MAX_ELEMENTS) {
        return false;
    }
    for (int i = 0; i < other.m_count; ++i) {
        m_elements[m_count++] = other.m_elements[i];
    }
    return true;
}

bool CNumIdPath::RemoveLastElement()
{
    if (m_count < 2) {
        return false;
    }
    --m_count;
    return true;
}

int CNumIdPath::GetFirstStringIdElementIndex() const
{
    for (int i = 0; i < m_count; ++i) {
        if (m_elements[i].kind == 0) {
            return i;
        }
    }
    return -1;
}

std::string CNumIdPath::IntToString(std::int32_t value) { return std::to_string(value); }

std::string CNumIdPath::ToString() const
{
    std::string s;
    if (m_count == 0) {
        return s;
    }
    if (m_leadingBackslash) {
        s += '\\';
    }
    bool firstString = true;
    for (int i = 0; i < m_count; ++i) {
        const tNumIdPathElement& e = m_elements[i];
        if (e.kind == 0 && firstString) {
            s += ':';
            firstString = false;
        } else if (i > 0) {
            s += '/';
        }
        if (e.count <= 1) {
            s += std::to_string(e.ids[0]);
        } else {
            s += '(';
            for (int k = 0; k < e.count && k < 3; ++k) {
                if (k) {
                    s += ',';
                }
                s += std::to_string(e.ids[k]);
            }
            s += ')';
        }
    }
    return s;
}

const char* CNumIdPath::ToCString(char* (*allocator)(std::size_t)) const
{
    if (m_count == 0 || !allocator) {
        return "";
    }
    char* buffer = allocator(255);
    if (!buffer) {
        return "";
    }
    std::string s = ToString();
    std::size_t n = s.size() < 254 ? s.size() : 254;
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
    return buffer;
}

bool CNumIdPath::SetNumIdPath(const char* text)
{
    m_leadingBackslash = 0;
    if (!text) {
        return false;
    }
    const char* p = text;
    if (*p == '\\') {
        m_leadingBackslash = 1;
        ++p;
    }
    tNumIdPathElement elements[MAX_ELEMENTS];
    int count = 0;
    bool stringKind = false;
    bool inParen = false;
    bool sawColon = false;
    bool afterTokenOrStart = true;  // a ":" is allowed here
    bool afterClose = false;        // the last separator was ")"
    tNumIdPathElement open;
    std::string token;

    auto report = [](const char* which) {
        XclReportError(std::string("0 is neither an allowed numid nor an allowed string id. ") + which, PLACE_PARSE, 1);
    };
    auto value = [&](std::int32_t& v) -> bool {
        bool tooLarge = false;
        if (!ParseToken(token, v, tooLarge)) {
            XclReportError("Path entry too large.", PLACE_PARSE, 1);
            return false;
        }
        return true;
    };
    auto push = [&](const tNumIdPathElement& e) -> bool {
        if (count >= MAX_ELEMENTS) {
            XclReportError("Path has more than 10 elements.", PLACE_PARSE, 1);
            return false;
        }
        elements[count++] = e;
        return true;
    };

    for (;; ++p) {
        char c = *p;
        const bool separator = c == '\0' || c == '/' || c == '(' || c == ')' || c == ':' || c == ',';
        if (!separator) {
            if (token.size() >= 18) {
                XclReportError("Path entry too large.", PLACE_PARSE, 1);
                return false;
            }
            token += c;
            afterTokenOrStart = true;
            continue;
        }
        if (c == '/') {
            if ((token.empty() && !afterClose) || inParen) {
                return false;
            }
            if (!token.empty()) {
                std::int32_t v;
                if (!value(v)) return false;
                if (v == 0) {
                    report("(1)");
                    return false;
                }
                if (!push(stringKind ? tNumIdPathElement::StringIds(&v, 1) : tNumIdPathElement::Numeric(v))) return false;
            }
            token.clear();
            afterTokenOrStart = false;
            afterClose = false;
        } else if (c == ':') {
            if (!afterTokenOrStart || inParen) {
                return false;
            }
            if (sawColon) {
                XclReportError("transition from numid to stringId twice", PLACE_PARSE, 1);
                return false;
            }
            if (!token.empty()) {
                std::int32_t v;
                if (!value(v)) return false;
                if (v == 0) {
                    report("(2)");
                    return false;
                }
                if (!push(tNumIdPathElement::Numeric(v))) return false;
            }
            token.clear();
            sawColon = true;
            stringKind = true;
            afterTokenOrStart = false;
            afterClose = false;
        } else if (c == '(') {
            if (!stringKind || inParen) {
                return false;
            }
            token.clear();
            open = tNumIdPathElement{};
            inParen = true;
            afterTokenOrStart = false;
        } else if (c == ',') {
            if (!inParen) {
                return false;
            }
            std::int32_t v;
            if (!value(v)) return false;
            if (v == 0) {
                report("(3)");
                return false;
            }
            if (open.count >= MAX_IDS) {
                XclReportError("A combined string id holds at most 3 ids.", PLACE_PARSE, 1);
                return false;
            }
            open.ids[open.count++] = v;
            token.clear();
        } else if (c == ')') {
            if (!inParen) {
                return false;
            }
            if (!token.empty()) {
                std::int32_t v;
                if (!value(v)) return false;
                if (v == 0) {
                    return false;
                }
                if (open.count >= MAX_IDS) {
                    XclReportError("A combined string id holds at most 3 ids.", PLACE_PARSE, 1);
                    return false;
                }
                open.ids[open.count++] = v;
            }
            if (open.count == 0) {
                return false;
            }
            open.kind = 0;
            if (!push(open)) return false;
            token.clear();
            inParen = false;
            afterClose = true;
            afterTokenOrStart = true;
        } else {  // end
            if (inParen) {
                return false;
            }
            if (!token.empty()) {
                std::int32_t v;
                if (!value(v)) return false;
                if (v == 0) {
                    report(stringKind ? "(4)" : "(1)");
                    return false;
                }
                if (!push(stringKind ? tNumIdPathElement::StringIds(&v, 1) : tNumIdPathElement::Numeric(v))) return false;
            }
            break;
        }
    }
    for (int i = 0; i < count; ++i) {
        m_elements[i] = elements[i];
    }
    m_count = static_cast<std::uint8_t>(count);
    return true;
}

bool CNumIdPath::WriteToBinaryStream(std::uint32_t* array, std::uint32_t& size, int firstElement) const
{
    if (m_count == 0 || !array || firstElement < 0) {
        return false;
    }
    const std::int64_t room = static_cast<std::int64_t>(size) - 8;
    std::uint32_t i = 1;
    bool stringStarted = false;
    auto full = [&]() {
        if (static_cast<std::int64_t>(i) * 4 >= room) {
            XclReportError("buffer size was too small", PLACE_WRITE, 1);
            return true;
        }
        return false;
    };
    for (int e = firstElement; e < m_count; ++e) {
        const tNumIdPathElement& el = m_elements[e];
        if (full()) return false;
        if (el.kind == 0 && !stringStarted) {
            array[i++] = 0;
            stringStarted = true;
        }
        array[i++] = static_cast<std::uint32_t>(el.ids[0]);
        for (int k = 1; k < el.count && k < 3; ++k) {
            if (full()) return false;
            array[i++] = 0;
            array[i++] = static_cast<std::uint32_t>(el.ids[k]);
        }
    }
    array[0] = i - 1;
    size = 4 * i;
    return true;
}

bool CNumIdPath::ReadFromBinaryStream(const std::uint32_t* array, std::uint32_t words)
{
    if (!array || words == 0) {
        return false;
    }
    std::uint32_t n = array[0];
    if (n > words - 1) {
        XclReportError("tCompressed stream is corrupted: more values than the stream holds", PLACE_READ, 1);
        return false;
    }
    bool stringKind = false;
    bool combinedPending = false;
    int count = 0;
    tNumIdPathElement elements[MAX_ELEMENTS];
    for (std::uint32_t k = 1; k <= n; ++k) {
        std::int32_t v = static_cast<std::int32_t>(array[k]);
        if (!stringKind) {
            if (v != 0) {
                if (count >= MAX_ELEMENTS) {
                    XclReportError("tCompressed stream is corrupted: more PathElements(numId) than allowed", PLACE_READ, 1);
                    return false;
                }
                elements[count++] = tNumIdPathElement::Numeric(v);
            } else {
                stringKind = true;
            }
        } else if (v == 0) {
            if (count == 0 || elements[count - 1].kind != 0) {
                XclReportError("tCompressed stream is corrupted numIndex=0", PLACE_READ, 1);
                return false;
            }
            combinedPending = true;
        } else if (!combinedPending) {
            if (count >= MAX_ELEMENTS) {
                XclReportError("tCompressed stream is corrupted: more PathElements(stringIds) than allowed", PLACE_READ, 1);
                return false;
            }
            elements[count++] = tNumIdPathElement::StringIds(&v, 1);
        } else {
            if (count == 0) {
                XclReportError("tCompressed stream is corrupted numIndex=0 combined stringId is following", PLACE_READ, 1);
                return false;
            }
            tNumIdPathElement& last = elements[count - 1];
            if (last.count >= MAX_IDS) {
                XclReportError("tCompressed stream is corrupted: more than 3 combined string ids", PLACE_READ, 1);
                return false;
            }
            last.ids[last.count++] = v;
            combinedPending = false;
        }
    }
    for (int i = 0; i < count; ++i) {
        m_elements[i] = elements[i];
    }
    m_count = static_cast<std::uint8_t>(count);
    return true;
}

tCompressedPath CNumIdPath::GetCompressedPath(int firstElement) const
{
    tCompressedPath result;
    if (firstElement < 0) {
        return result;
    }
    std::uint32_t stream[25];
    std::uint32_t size = 100;
    if (!WriteToBinaryStream(stream, size, firstElement)) {
        return result;
    }
    CBitWriter w;
    w.PutBit(m_leadingBackslash && firstElement == 0 ? 1 : 0);
    w.PutValue(stream[0]);
    for (std::uint32_t k = 1; k <= stream[0]; ++k) {
        std::int32_t v = static_cast<std::int32_t>(stream[k]);
        w.PutBit(v < 0 ? 1 : 0);
        std::uint32_t m = v < 0 ? static_cast<std::uint32_t>(-(static_cast<std::int64_t>(v))) : static_cast<std::uint32_t>(v);
        w.PutValue(m);
    }
    if (!result.Set(static_cast<std::uint32_t>(w.Bytes().size()), w.Bytes().data())) {
        XclReportError("Can't allocate memory for char[]!", "Orvanta::Korvelan::Scl::CNumIdPath::getCompressedBufferAndSize", 2);
    }
    return result;
}

tCompressedPath CNumIdPath::GetStringIdPart(const tCompressedPath& compressed)
{
    CNumIdPath path;
    if (!path.SetFromCompressedPath(compressed)) {
        return tCompressedPath();
    }
    int first = path.GetFirstStringIdElementIndex();
    return first < 0 ? tCompressedPath() : path.GetCompressedPath(first);
}

bool CNumIdPath::SetFromCompressedPath(const tCompressedPath& compressed)
{
    return SetFromCompressedBytes(compressed.GetData(), compressed.GetLength());
}

bool CNumIdPath::SetFromCompressedBytes(const std::uint8_t* bytes, std::uint32_t length)
{
    m_count = 0;
    m_leadingBackslash = 0;
    if (!bytes || length == 0) {
        return true;
    }
    CBitReader r(bytes, length);
    std::uint8_t flag = static_cast<std::uint8_t>(r.GetBit());
    std::uint32_t n = 0;
    if (!r.GetValue(n) || n > MAX_STREAM_VALUES) {
        XclReportError("tCompressed stream is corrupted: too many values", PLACE_READ, 1);
        return false;
    }
    std::uint32_t stream[MAX_STREAM_VALUES + 1];
    stream[0] = n;
    for (std::uint32_t k = 1; k <= n; ++k) {
        std::uint32_t sign = r.GetBit();
        std::uint32_t m = 0;
        if (!r.GetValue(m) || (sign && m > 0x80000000u) || (!sign && m > 0x7FFFFFFFu)) {
            XclReportError("tCompressed stream is corrupted: value out of range", PLACE_READ, 1);
            return false;
        }
        stream[k] = sign ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(m)) : m;
    }
    if (!ReadFromBinaryStream(stream, n + 1)) {
        return false;
    }
    m_leadingBackslash = flag;
    return true;
}

bool CNumIdPath::operator==(const CNumIdPath& other) const
{
    if (m_count != other.m_count) {
        return false;
    }
    for (int i = 0; i < m_count; ++i) {
        if (!(m_elements[i] == other.m_elements[i])) {
            return false;
        }
    }
    return true;
}

bool CNumIdPath::operator<(const CNumIdPath& other) const
{
    for (int i = 0; i < m_count && i < other.m_count; ++i) {
        if (m_elements[i] < other.m_elements[i]) return true;
        if (other.m_elements[i] < m_elements[i]) return false;
    }
    return m_count < other.m_count;
}

}  // namespace Orvanta::Korvelan::Scl
