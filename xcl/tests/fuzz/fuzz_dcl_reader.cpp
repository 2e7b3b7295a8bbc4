// Dcl reader: any file is read (strictly and tolerantly) without a fault;
// a file that reads strictly is written, read again and must give the same tree.
//
// The string-id registry is program-wide, so every input starts from an empty
// registry: what one input registers cannot decide how the next one reads.
// Within an input the registry is checked on purpose: a read that fails leaves
// no registration behind.
#include <cstdint>
#include <cstdlib>

#include "CDocument.h"
#include "CStringIdConverter.h"
#include "IStringTableProvider.h"
#include "MemoryFiles.h"
#include "SchemaFactory.h"

using namespace Orvanta::Korvelan::Scl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool ready = [] {
        InstallSchemaElementFactory();
        CStringIdConverter::GetInstance()->SetStringTableProvider(&CAddOnStringTable::GetInstance());
        SetIntegrityHook([](const std::string&, const std::string&, std::int64_t) {});
        XclFuzz::InstallMemoryFiles();
        return true;
    }();
    (void)ready;
    CStringIdConverter* ids = CStringIdConverter::GetInstance();
    XclFuzz::PutFile("in.dcl", data, size);
    ids->Clear();
    {
        CDocument tolerant;
        if (tolerant.ReadDclFile("in.dcl", false, true, true) != 0 && ids->GetRegistrationCount() != 0) {
            std::abort();  // a failed read left registrations behind
        }
    }
    ids->Clear();
    CDocument doc;
    if (doc.ReadDclFile("in.dcl") != 0) {
        if (ids->GetRegistrationCount() != 0) {
            std::abort();
        }
        return 0;
    }
    if (doc.WriteDclFile("out.dcl") != 0) {
        return 0;  // e.g. names of another table the writer cannot express
    }
    CDocument again;
    if (again.ReadDclFile("out.dcl") != 0 || !again.IsEqual(&doc)) {
        std::abort();
    }
    return 0;
}
