// The small model of the report tests: logical device "LD0" with
// "GGIO1" (ST.Ind1..Ind4), the data set "DS1" of its four data objects, and
// "LLN0" with a URCB "RP$urcb01" and a BRCB "BR$brcb01" whose attribute
// leaves are bound to the report engine's leaf functions.
#pragma once

#include "CVmd.h"

#include <cstring>
#include <vector>

namespace MmsReports::Test {

using namespace MmsKit;

// GGIO1: ST.Ind1..Ind4 {stVal Bool, q Bvstring13, t Utctime}.
inline constexpr const char* kGgio =
    "{(ST){(Ind1){(stVal)Bool,(q)Bvstring13,(t)Utctime},(Ind2){(stVal)Bool,(q)Bvstring13,(t)Utctime},"
    "(Ind3){(stVal)Bool,(q)Bvstring13,(t)Utctime},(Ind4){(stVal)Bool,(q)Bvstring13,(t)Utctime}}}";
inline constexpr const char* kLln0 =
    "{(RP){(urcb01){(RptID)Vstring129,(RptEna)Bool,(Resv)Bool,(DatSet)Vstring129,(ConfRev)Ulong,"
    "(OptFlds)Bvstring10,(BufTm)Ulong,(SqNum)Ubyte,(TrgOps)Bvstring6,(IntgPd)Ulong,(GI)Bool,(Owner)OVstring64}},"
    "(BR){(brcb01){(RptID)Vstring129,(RptEna)Bool,(DatSet)Vstring129,(ConfRev)Ulong,(OptFlds)Bvstring10,"
    "(BufTm)Ulong,(SqNum)Ushort,(TrgOps)Bvstring6,(IntgPd)Ulong,(GI)Bool,(PurgeBuf)Bool,(EntryID)Ostring8,"
    "(TimeOfEntry)Btime6,(ResvTms)Short,(Owner)OVstring64,(MaxOutReports)Ubyte}}}";

// Bytes of one ST.Ind data object: stVal, q (i16 count + 2 bytes), t.
inline constexpr std::size_t kIndSize = 1 + 4 + 12;

// Binds the attribute leaves to the block components of LLN0_T.
inline void BindRcbLeaves(CTypeRegistry& types, std::uint32_t id)
{
    struct SLeaf { const char* name; std::int16_t rd, rdBr, wr; };
    static const SLeaf leaves[] = {
        {"RptID", 5, 5, 1},   {"RptEna", 6, 6, 2},  {"Resv", 7, 7, 3},       {"DatSet", 8, 8, 4},
        {"ConfRev", 9, 9, 5}, {"OptFlds", 10, 10, 6}, {"BufTm", 11, 11, 7},  {"SqNum", 12, 17, 5},
        {"TrgOps", 13, 13, 8}, {"IntgPd", 14, 14, 9}, {"GI", 15, 15, 10},    {"Owner", 16, 16, 5},
        {"PurgeBuf", 18, 18, 11}, {"EntryID", 19, 19, 12}, {"TimeOfEntry", 20, 20, 5}, {"ResvTms", 21, 21, 13}, {"MaxOutReports", 22, 22, 14},
    };
    const STypeRow* row = types.Row(id);
    // The registry owns the rows it made from text as writable memory.
    auto* el = const_cast<SRuntimeElement*>(row->elements);
    bool inBr = false;
    for (std::uint32_t i = 0; i < row->count; ++i) {
        if (el[i].name && std::strcmp(el[i].name, "BR") == 0) inBr = true;
        if (el[i].name && std::strcmp(el[i].name, "RP") == 0) inBr = false;
        if (!IsLeaf(el[i].tag) || !el[i].name) continue;
        for (const SLeaf& l : leaves)
            if (std::strcmp(el[i].name, l.name) == 0) {
                el[i].readLeaf = inBr ? l.rdBr : l.rd;
                el[i].writeLeaf = l.wr;
            }
    }
}
struct SRcbModel {
    SVariable* ggio = nullptr;
    SVariable* lln0 = nullptr;
    SNamedVariableList* dataSet = nullptr;
};

inline SRcbModel BuildRcbModel(CVmd& vmd, CTypeRegistry& types, std::uint8_t* ggio, std::size_t ggioSize,
                               std::uint8_t* lln0, std::size_t lln0Size)
{
    SRcbModel m;
    std::uint32_t ggioId = 0, lln0Id = 0;
    if (types.CreateFromText(kGgio, "GGIO_T", ggioId) != 0 || types.CreateFromText(kLln0, "LLN0_T", lln0Id) != 0)
        return m;
    BindRcbLeaves(types, lln0Id);
    SDomain* ld = vmd.FindDomain("LD0");
    if (!ld) ld = vmd.AddDomain("LD0", 100, 10, 2, true);
    std::memset(ggio, 0, ggioSize);
    std::memset(lln0, 0, lln0Size);
    m.ggio = vmd.AddVariable(Scope::Domain, ld, "GGIO1", ggioId, types, ggio, ggioSize, true);
    m.lln0 = vmd.AddVariable(Scope::Domain, ld, "LLN0", lln0Id, types, lln0, lln0Size, true);
    if (!m.ggio || !m.lln0) return m;
    m.ggio->logicalNode = true;
    m.lln0->logicalNode = true;
    std::vector<SObjectName> members;
    for (int i = 1; i <= 4; ++i) members.push_back({Scope::Domain, "LD0", "GGIO1$ST$Ind" + std::to_string(i)});
    m.dataSet = vmd.AddList(Scope::Domain, ld, "DS1", members, false, true);
    return m;
}

}  // namespace MmsReports::Test
