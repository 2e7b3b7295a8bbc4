// String-id correction list: the main board's "StringID.cor", read by the
// string-id synchronisation, may hold anything. Whatever it holds, the
// synchronisation ends without a fault, and afterwards every text that a
// correction moved reads back from its new id: no id names two texts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "CStringIdConverter.h"
#include "IStringTableProvider.h"
#include "MemoryFiles.h"
#include "SchemaFactory.h"

using namespace Orvanta::Korvelan::Scl;

namespace {

// The main board's side of the synchronisation: new texts get fresh negative
// ids, it knows no texts of its own, and it always has a correction list.
std::int32_t g_nextMasterId = -1;
std::int32_t MasterIdOf(const char*) { return g_nextMasterId--; }
const char* MasterTextOf(std::int32_t) { return nullptr; }
bool MasterIsValid(std::int32_t) { return false; }
std::int32_t RequestCorrections(std::int32_t) { return 1; }
std::int32_t MasterMax() { return CStringIdConverter::GetInstance()->GetMaxStringId() - 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool ready = [] {
        InstallSchemaElementFactory();
        CStringIdConverter* ids = CStringIdConverter::GetInstance();
        ids->SetStringTableProvider(&CAddOnStringTable::GetInstance());
        ids->SetCallbacks(&MasterIdOf, &MasterTextOf, &MasterIsValid, &RequestCorrections, &MasterMax);
        SetIntegrityHook([](const std::string&, const std::string&, std::int64_t) {});
        SetErrorCallback([](const std::string&, const std::string&, std::uint32_t, const CNode*, std::int64_t,
                            std::uint32_t) {});
        XclFuzz::InstallMemoryFiles();
        return true;
    }();
    (void)ready;
    CStringIdConverter* ids = CStringIdConverter::GetInstance();
    // Every input starts from the built-in ids: the cells and the registry are
    // program-wide.
    ids->Clear();
    const std::int32_t last = ids->GetMaxStringId();
    for (std::int32_t id = 15127; id <= last; ++id) {
        ids->SetFixedStringId(id, id);
    }
    XclFuzz::PutFile("StringID.cor", data, size);
    ids->SynchronizeWithMaster("StringID.ovw", "StringID.cor");

    std::map<std::int32_t, const char*> textOfCurrentId;
    for (std::int32_t id = 15127; id <= last; ++id) {  // the re-assignable ids
        const char* text = ids->GetFixedString(id);
        if (!text) continue;
        const std::int32_t current = ids->FindFixedStringId(text);
        if (current != id && current >= 0) {
            std::abort();  // moved onto another fixed id (or none)
        }
        const char* back = ids->GetBufferFromStringId(current);
        if (!back || std::strcmp(back, text) != 0) {
            std::abort();  // the text's id reads back as another text
        }
        auto [it, inserted] = textOfCurrentId.emplace(current, text);
        if (!inserted && std::strcmp(it->second, text) != 0) {
            std::abort();  // two texts share one id
        }
    }
    return 0;
}
