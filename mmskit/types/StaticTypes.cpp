#include "StaticTypes.h"

#include "CTypeText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace MmsKit {

namespace {

// Leaf function indices of the control-block rows (read, write; -1 keeps the
// standard leaves 0 / 0). Write index 5 makes a component read-only.
struct SLeafPatch {
    std::uint32_t id;
    const char* component;
    std::int16_t read;
    std::int16_t write;
};

constexpr SLeafPatch kUrcb[] = {
    {0, "RptID", 5, 1},   {0, "RptEna", 6, 2}, {0, "Resv", 7, 3},    {0, "DatSet", 8, 4},
    {0, "ConfRev", 9, 5}, {0, "OptFlds", 10, 6}, {0, "BufTm", 11, 7}, {0, "SqNum", 12, 5},
    {0, "TrgOps", 13, 8}, {0, "IntgPd", 14, 9}, {0, "GI", 15, 10},
};
constexpr SLeafPatch kBrcb[] = {
    {0, "RptID", 5, 1},     {0, "RptEna", 6, 2},       {0, "DatSet", 8, 4},   {0, "ConfRev", 9, 5},
    {0, "OptFlds", 10, 6},  {0, "BufTm", 11, 7},       {0, "SqNum", 17, 5},   {0, "TrgOps", 13, 8},
    {0, "IntgPd", 14, 9},   {0, "GI", 15, 10},         {0, "PurgeBuf", 18, 11}, {0, "EntryID", 19, 12},
    {0, "TimeofEntry", 20, 5}, {0, "ResvTms", 21, 13},
};
constexpr SLeafPatch kBrcbEx[] = {
    {0, "Owner", 16, 5},    {0, "MaxOutReports", 22, 14}, {0, "Memory", 23, 5},
    {0, "MemAllowed", 24, 5}, {0, "MemInUse", 25, 5},      {0, "NbBufferInUse", 26, 5},
};
constexpr SLeafPatch kUrcbEx[] = {{0, "Owner", 16, 5}};
constexpr SLeafPatch kSgcb[] = {
    {0, "NumOfSG", 2, 0}, {0, "ActSG", 2, 0}, {0, "EditSG", 2, 0}, {0, "CnfEdit", 2, 0}, {0, "LActTm", 2, 0},
};
constexpr SLeafPatch kGcb[] = {{0, "GoEna", 2, 0}};
// No sampled values are published: SvEna (and a unicast block's Resv) stays
// false, a client's write of it is refused.
constexpr SLeafPatch kSvcb[] = {{0, "SvEna", 0, 5}};
constexpr SLeafPatch kUvcb[] = {{0, "SvEna", 0, 5}, {0, "Resv", 0, 5}};
// No log is kept of a log control block: LogEna stays false, a client's
// write of it is refused.
constexpr SLeafPatch kLcb[] = {{0, "LogEna", 0, 5}};
// A name plate's vendor is this module's maker, filled by the vendor leaf.
constexpr SLeafPatch kLplDc[] = {{0, "vendor", 4, 0}};

struct SPatchSet {
    std::uint32_t id;
    const SLeafPatch* patches;
    std::size_t count;
};

template <std::size_t N>
constexpr SPatchSet Set(std::uint32_t id, const SLeafPatch (&p)[N])
{
    return SPatchSet{id, p, N};
}

constexpr SPatchSet kPatchSets[] = {
    Set(468, kBrcb), Set(469, kUrcb), Set(480, kSgcb), Set(481, kUrcb), Set(482, kUrcb), Set(483, kUrcbEx),
    Set(484, kBrcb), Set(485, kBrcb), Set(486, kBrcbEx), Set(488, kGcb), Set(489, kGcb),
    Set(491, kSvcb), Set(492, kSvcb), Set(493, kUvcb), Set(494, kUvcb), Set(495, kLcb), Set(496, kLcb),
    Set(464, kLplDc),
};

// Read leaf of quality components: the quality read leaf.
constexpr std::int16_t kQualityReadLeaf = 1;
// Read leaf of values fetched from the main board.
constexpr std::int16_t kDirectReadLeaf = 2;

bool EndsWith(const char* text, const char* tail)
{
    const std::size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

bool IsForwardedRow(const char* name)
{
    return EndsWith(name, "_SP") || EndsWith(name, "_SG") || EndsWith(name, "_SE") || std::strstr(name, "_CO_") != nullptr;
}

struct SStaticTable {
    std::vector<SParsedType> types;

    SStaticTable() : types(kStaticTypeTextCount)
    {
        for (std::uint32_t id = 0; id < kStaticTypeTextCount; ++id) {
            std::string error;
            if (ParseTypeText(kStaticTypeTexts[id].text, types[id], error) != 0 ||
                CheckRuntimeType(types[id].elements) != 0) {
                // Built-in data: a bad text is a defect of this program.
                std::fprintf(stderr, "static type %u (%s): %s\n", id, kStaticTypeTexts[id].name, error.c_str());
                std::abort();
            }
            // A quality is a bit string of up to 13 bits wherever it stands
            // (q, subQ of the substitution rows, ...).
            for (SRuntimeElement& e : types[id].elements) {
                if ((e.name != nullptr && std::strcmp(e.name, "q") == 0) ||
                    (e.tag == RtTag::BitString && e.value == -13)) {
                    e.readLeaf = kQualityReadLeaf;
                }
            }
        }
        // Settings and controls live on the main board: their leaves are
        // read through the direct read leaf (setting rows per FC SP, SG and
        // SE, the controls' CO rows).
        for (std::uint32_t id = 0; id < kStaticTypeTextCount; ++id) {
            if (!IsForwardedRow(kStaticTypeTexts[id].name)) continue;
            for (SRuntimeElement& e : types[id].elements) {
                if (IsLeaf(e.tag)) e.readLeaf = kDirectReadLeaf;
            }
        }
        for (const SPatchSet& set : kPatchSets) {
            for (SRuntimeElement& e : types[set.id].elements) {
                for (std::size_t i = 0; i < set.count; ++i) {
                    if (e.name != nullptr && std::strcmp(e.name, set.patches[i].component) == 0) {
                        e.readLeaf = set.patches[i].read;
                        e.writeLeaf = set.patches[i].write;
                    }
                }
            }
        }
    }
};

}  // namespace

RtSpan StaticTypeElements(std::uint32_t id)
{
    static const SStaticTable table;
    if (id >= kStaticTypeTextCount) {
        return {};
    }
    return table.types[id].elements;
}

}  // namespace MmsKit
