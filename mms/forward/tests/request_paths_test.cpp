// Paths of forwarded leaves that lie in an element of an array: the element
// index found from the leaf's place in the variable memory, and the path
// element of the array carrying it in the form the main board names "har[2]"
// ({string id of the name, string id of the index text}).
#include "CNumIdPath.h"
#include "CTypeText.h"
#include "RequestPaths.h"
#include "RuntimeType.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Orvanta::Korvelan::Scl::CNumIdPath;
using Orvanta::Korvelan::Scl::tNumIdPathElement;

std::int32_t FakeSid(const std::string& text) { return 7000 + std::stoi(text); }

std::size_t Find(const MmsKit::SParsedType& t, const char* name, std::size_t from = 0)
{
    for (std::size_t i = from; i < t.elements.size(); ++i)
        if (t.elements[i].name && std::strcmp(t.elements[i].name, name) == 0) return i;
    return t.elements.size();
}

std::vector<std::uint8_t> Packed(const CNumIdPath& p)
{
    const auto c = p.GetCompressedPath();
    return std::vector<std::uint8_t>(c.GetData(), c.GetData() + c.GetLength());
}

CNumIdPath PathOf(std::initializer_list<std::vector<std::int32_t>> elements)
{
    CNumIdPath p;
    for (const auto& ids : elements) p.AppendElement(tNumIdPathElement::StringIds(ids.data(), static_cast<std::uint8_t>(ids.size())));
    return p;
}

TEST(RequestPaths, ALeafInAnArrayElementNamesTheElementAsTheMainBoardDoes)
{
    // Logical node, FC component, data object HA with the SDO array har of
    // three elements and a plain q beside it; inside each element an array v.
    MmsKit::SParsedType t;
    std::string error;
    ASSERT_EQ(MmsKit::ParseTypeText("{(MX){(HA){(har)[3:{(mag){(i)Long,(f)Float},(v)[2:Long]}],(q)Bvstring13}}}", t,
                                    error), 0)
        << error;
    std::vector<std::uint8_t> memory(static_cast<std::size_t>(MmsKit::ElementDataSize(t.elements, 0)));
    MmsKit::SVariable var;
    var.type = t.elements;
    var.data = memory.data();
    var.dataSize = memory.size();
    const std::size_t har = Find(t, "har"), f = Find(t, "f"), v = Find(t, "v"), q = Find(t, "q");
    const std::int32_t element = MmsKit::ElementDataSize(t.elements, har + 1);
    const std::int32_t vSpan = MmsKit::ElementDataSize(t.elements, v + 1);
    auto at = [&](std::size_t e, std::int32_t shift) { return memory.data() + t.elements[e].dataOffset + shift; };

    const struct {
        std::size_t leaf;
        std::int32_t shift;
        std::vector<std::pair<std::size_t, std::uint32_t>> expected;   // position, index
    } cases[] = {
        {f, 2 * element, {{0, 2}}},
        {f, 0, {{0, 0}}},                            // the first element is named as well
        {v + 1, element + vSpan, {{0, 1}, {1, 1}}},  // har[1].v[1]
        {q, 0, {}},
    };
    for (const auto& c : cases) {
        const std::vector<MMS::SArrayIndex> got = MMS::LeafArrayIndices(var, c.leaf, at(c.leaf, c.shift));
        ASSERT_EQ(got.size(), c.expected.size()) << "leaf " << c.leaf << " shift " << c.shift;
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].position, c.expected[k].first);
            EXPECT_EQ(got[k].index, c.expected[k].second);
        }
    }

    // har.mag.f of element 2 is sent as {har, "2"}.mag.f.
    const std::vector<std::uint8_t> sub = Packed(PathOf({{1001}, {1002}, {1003}}));
    EXPECT_EQ(MMS::IndexedSubPath(sub, {{0, 2}}, &FakeSid), Packed(PathOf({{1001, 7002}, {1002}, {1003}})));
    EXPECT_EQ(MMS::IndexedSubPath(sub, {}, &FakeSid), sub);
    // A position the path does not have leaves the path as it was.
    EXPECT_EQ(MMS::IndexedSubPath(sub, {{5, 1}}, &FakeSid), sub);
}

}  // namespace
