// ComObj settings files as the main board publishes them: read, written
// back as text, read again; the second reading must give the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CComObjParser.h"
#include "InProcessHost.h"

using namespace KOR_COM::ModBase;

namespace {
std::string TextOf(CComObjParser& parser)
{
    std::string text;
    for (CComObject* o = parser.GetNextObject(nullptr); o != nullptr; o = parser.GetNextObject(o))
        o->AppendText(text);
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool bound = (Host::BindInProcess(), true);
    (void)bound;
    CComObjParser first;
    first.ReadText(reinterpret_cast<const char*>(data), size);
    const std::string written = TextOf(first);
    CComObjParser second;
    second.ReadText(written.data(), written.size());
    // Texts with line ends or zero bytes inside do not survive a round trip
    // (nor do they in the file format); everything else must.
    if (second.GetObjectCount() == first.GetObjectCount() && TextOf(second) != written)
        __builtin_trap();
    // What a broken read names of the unread rest stays bounded, and a read
    // whole names nothing.
    const auto& unread = first.GetUnreadProtocols();
    if (unread.size() > CComObjParser::kMaxUnreadNames || (first.GetBreakLine() == 0 && !unread.empty()) ||
        first.GetBrokenObjectLine() > first.GetBreakLine())
        __builtin_trap();
    for (const std::string& name : unread)
        if (name.empty() || name.size() > 64)
            __builtin_trap();
    char word[8];
    for (CComObject* o = first.GetNextObject(nullptr); o != nullptr; o = first.GetNextObject(o)) {
        uint32_t u;
        bool b;
        int32_t i;
        first.getSettingValueUint32(o->m_Key, o->m_Channel, "Port", u);
        first.getSettingValueBool(o->m_Key, o->m_Channel, "Allocated", b);
        first.getSettingValueInt32(o->m_Key, o->m_Channel, "Health", i);
        first.getSettingValue_tStringId(o->m_Key, o->m_Channel, "ProtName", word, sizeof word);
    }
    return 0;
}
