#include "CTypeText.h"

#include <cctype>
#include <charconv>

namespace MmsKit {

namespace {

constexpr std::size_t kMaxTextNesting = 16;
constexpr std::int32_t kMaxStringLength = 65535;

struct SBasic {
    const char* word;
    RtTag tag;
    std::int32_t size;
    std::int32_t value;  // largest encoded Data length
};

// Fixed-size leaves: size in memory and the largest encoded length of the Data element.
constexpr SBasic kBasics[] = {
    {"Bool", RtTag::Boolean, 1, 3},      {"Byte", RtTag::Integer, 1, 3},       {"Short", RtTag::Integer, 2, 4},
    {"Long", RtTag::Integer, 4, 6},      {"Int64", RtTag::Integer, 8, 10},     {"Ubyte", RtTag::Unsigned, 1, 4},
    {"Ushort", RtTag::Unsigned, 2, 5},   {"Ulong", RtTag::Unsigned, 4, 7},     {"Uint64", RtTag::Unsigned, 8, 11},
    {"Float", RtTag::FloatingPoint, 4, 7}, {"Double", RtTag::FloatingPoint, 8, 11},
    {"Btime4", RtTag::BinaryTime, 4, 6}, {"Btime6", RtTag::BinaryTime, 8, 8},  {"Utctime", RtTag::UtcTime, 12, 10},
};

class CParser {
public:
    CParser(std::string_view text, SParsedType& out) : m_text(text), m_out(out) {}

    bool Parse(std::string& error)
    {
        if (!Type(nullptr, 0, 0) || (SkipSpace(), m_pos != m_text.size())) {
            if (m_error.empty()) {
                m_error = "unexpected text";
            }
            error = m_error + " at offset " + std::to_string(m_pos);
            return false;
        }
        return true;
    }

private:
    void SkipSpace()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) {
            ++m_pos;
        }
    }
    bool Eat(char c)
    {
        SkipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool Fail(const char* what)
    {
        if (m_error.empty()) {
            m_error = what;
        }
        return false;
    }
    std::string_view Word()
    {
        SkipSpace();
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() &&
               (std::isalpha(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_' ||
                (m_pos > start && std::isdigit(static_cast<unsigned char>(m_text[m_pos]))))) {
            ++m_pos;
        }
        return m_text.substr(start, m_pos - start);
    }
    bool Number(std::int32_t& n)
    {
        SkipSpace();
        const char* first = m_text.data() + m_pos;
        const char* last = m_text.data() + m_text.size();
        auto [ptr, ec] = std::from_chars(first, last, n);
        if (ec != std::errc() || n <= 0 || n > kMaxStringLength) {
            return Fail("bad number");
        }
        m_pos += static_cast<std::size_t>(ptr - first);
        return true;
    }

    const char* KeepName(std::string_view name)
    {
        m_out.names.push_back(std::make_unique<std::string>(name));
        return m_out.names.back()->c_str();
    }

    // Appends the elements of one type at data offset `offset`.
    bool Type(const char* name, std::int32_t offset, std::size_t depth)
    {
        if (depth > kMaxTextNesting) {
            return Fail("nesting too deep");
        }
        if (Eat('{')) {
            return Structure(name, offset, depth);
        }
        if (Eat('[')) {
            return Array(name, offset, depth);
        }
        const std::size_t wordAt = (SkipSpace(), m_pos);
        std::string_view word = Word();
        if (word.empty()) {
            return Fail("type expected");
        }
        SRuntimeElement e;
        e.name = name;
        e.dataOffset = offset;
        e.readLeaf = 0;
        e.writeLeaf = 0;
        for (const SBasic& b : kBasics) {
            if (word == b.word) {
                e.tag = b.tag;
                e.dataSize = e.dataSpan = b.size;
                e.value = b.value;
                m_out.elements.push_back(e);
                return true;
            }
        }
        // Sized words: the prefix, then the number that follows.
        struct SSized {
            const char* prefix;
            RtTag tag;
            bool variable;
        };
        static constexpr SSized kSized[] = {
            {"UTF8Vstring", RtTag::UnicodeString, true}, {"OVstring", RtTag::OctetString, true},
            {"Bvstring", RtTag::BitString, true},        {"Vstring", RtTag::VisibleString, true},
            {"Fstring", RtTag::VisibleString, false},    {"Ostring", RtTag::OctetString, false},
            {"Bstring", RtTag::BitString, false},
        };
        m_pos = wordAt;
        for (const SSized& s : kSized) {
            const std::string_view prefix(s.prefix);
            if (m_text.substr(m_pos, prefix.size()) != prefix) {
                continue;
            }
            m_pos += prefix.size();
            std::int32_t n = 0;
            if (!Number(n)) {
                return false;
            }
            e.tag = s.tag;
            switch (s.tag) {
            case RtTag::VisibleString: e.dataSize = n + 1; break;
            case RtTag::UnicodeString: e.dataSize = 2 * n + 2; break;
            case RtTag::OctetString: e.dataSize = s.variable ? n + 2 : n; break;
            default: e.dataSize = (n + 7) / 8 + (s.variable ? 2 : 0); break;  // bit string
            }
            e.dataSpan = e.dataSize;
            e.value = s.variable ? -n : n;
            m_out.elements.push_back(e);
            return true;
        }
        return Fail("unknown type word");
    }

    bool Structure(const char* name, std::int32_t offset, std::size_t depth)
    {
        const std::size_t start = m_out.elements.size();
        SRuntimeElement s;
        s.tag = RtTag::StructStart;
        s.name = name;
        s.dataOffset = offset;
        s.readLeaf = s.writeLeaf = -1;
        m_out.elements.push_back(s);
        std::int32_t at = offset;
        bool first = true;
        while (!Eat('}')) {
            if (!first && !Eat(',')) {
                return Fail("',' or '}' expected");
            }
            first = false;
            if (!Eat('(')) {
                return Fail("'(' and a component name expected");
            }
            std::string_view component = Word();
            if (component.empty() || !Eat(')')) {
                return Fail("component name expected");
            }
            const std::size_t before = m_out.elements.size();
            if (!Type(KeepName(component), at, depth + 1)) {
                return false;
            }
            at += ElementDataSize(m_out.elements, before);
        }
        if (first) {
            return Fail("empty structure");
        }
        SRuntimeElement end;
        end.tag = RtTag::StructEnd;
        end.dataOffset = at;
        end.readLeaf = end.writeLeaf = -1;
        const std::int32_t inner = static_cast<std::int32_t>(m_out.elements.size() - start - 1);
        end.value = inner;
        m_out.elements.push_back(end);
        m_out.elements[start].value = inner;
        m_out.elements[start].dataSpan = at - offset;
        return true;
    }

    bool Array(const char* name, std::int32_t offset, std::size_t depth)
    {
        std::int32_t n = 0;
        if (!Number(n) || !Eat(':')) {
            return Fail("array needs [count:type]");
        }
        const std::size_t start = m_out.elements.size();
        SRuntimeElement a;
        a.tag = RtTag::ArrayStart;
        a.name = name;
        a.dataOffset = offset;
        a.value = n;
        a.readLeaf = a.writeLeaf = -1;
        m_out.elements.push_back(a);
        if (!Type(nullptr, offset, depth + 1)) {
            return false;
        }
        if (!Eat(']')) {
            return Fail("']' expected");
        }
        const std::int64_t span = static_cast<std::int64_t>(ElementDataSize(m_out.elements, start + 1)) * n;
        const std::size_t inner = m_out.elements.size() - start - 1;
        if (span > 0x7FFFFFFF || inner > 0xFFFF) {
            return Fail("array too large");
        }
        SRuntimeElement end;
        end.tag = RtTag::ArrayEnd;
        end.value = n;
        end.dataOffset = offset + static_cast<std::int32_t>(span);
        end.readLeaf = end.writeLeaf = -1;
        m_out.elements.push_back(end);
        m_out.elements[start].dataSpan = static_cast<std::int32_t>(span);
        m_out.elements[start].arrayElementCount = static_cast<std::uint16_t>(inner);
        return true;
    }

    std::string_view m_text;
    SParsedType& m_out;
    std::size_t m_pos = 0;
    std::string m_error;
};

}  // namespace

int ParseTypeText(std::string_view text, SParsedType& out, std::string& error)
{
    SParsedType parsed;
    CParser parser(text, parsed);
    if (!parser.Parse(error)) {
        return -1;
    }
    out = std::move(parsed);
    return 0;
}

}  // namespace MmsKit
