// XML text reader: any input is read without a fault; what reads cleanly is
// written, read again and must give the same tree.
#include <cstdint>
#include <cstdlib>
#include <string>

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
        XclFuzz::InstallMemoryFiles();
        return true;
    }();
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CDocument doc;
    if (doc.ReadXmlString(text) != 0) {
        return 0;
    }
    std::string written;
    if (doc.WriteXmlString(written) != 0) {
        std::abort();
    }
    CDocument again;
    if (again.ReadXmlString(written) != 0 || !again.IsEqual(&doc)) {
        std::abort();
    }
    return 0;
}
