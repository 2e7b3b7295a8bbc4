#include "SampleModel.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "CDTT_Access.h"
#include "CDTT_DataProcessor.h"
#include "CDTT_ValueContainer.h"
#include "CDocument.h"
#include "CEnumTypeDB.h"
#include "DttTestSupport.h"
#include "InProcessHost.h"

using namespace FirmwareBase;
using Orvanta::Korvelan::Scl::tBinDataVarLength;
using Orvanta::Korvelan::Scl::tCompressedPath;

namespace SampleModel {

namespace {
MmsKit::SKitLimits Limits()
{
    MmsKit::SKitLimits l;
    l.ApplyDefaults();
    return l;
}
}  // namespace

bool Prepare(const char* scl, const std::function<bool(const std::string&)>& build)
{
    static int state = 0;  // 0 not yet, 1 done, -1 failed
    if (state != 0) return state == 1;
    state = -1;
    const std::string run = Host::BindInProcess().RunDirectory();
    const std::string file = std::string(IEC8_TEST_DATA_DIR) + "/" + scl;
    if (build) {
        if (!build(file)) return false;
    } else {
        const std::string command = std::string(IEC8BUILD_EXE) + " --run '" + run + "' '" + file + "' > /dev/null";
        if (std::system(command.c_str()) != 0) return false;
    }
    static std::vector<std::uint8_t> image;
    Orvanta::Korvelan::Scl::CDocument document;
    DttTest::FeedBuilder(document, file, true);
    image = DttTest::PackToFileImage();
    if (CDTT_DataProcessor::GetInstance()->AttachImage(image.data(), image.size()) != 0) return false;
    CEnumTypeDB::GetInstance()->Finalize();
    state = 1;
    return true;
}

tCompressedPath PathOf(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint8_t> buffer(4 + bytes.size());
    const std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
    std::memcpy(buffer.data(), &length, 4);
    std::memcpy(buffer.data() + 4, bytes.data(), bytes.size());
    tCompressedPath p;
    p.Set(buffer.data());
    return p;
}

CSample::CSample() : m_limits(Limits()), m_types(m_limits.maxDynamicTypes), m_vmd(m_limits) {}

int CSample::Load(const char* port)
{
    if (m_dir.OpenParDB({{0, "accessPointName", "", port}}) != 0) return -1;
    return m_dir.LoadParDB(m_vmd, m_types);
}

std::vector<std::uint8_t> CSample::ObjectPath(const char* node, const char* object, std::string& dttType, int slot)
{
    const MMS::SIec8ParDbImage& im = m_dir.ParDb().GetImage();
    const std::string variable = std::string("PR1PROT/") + node;
    const MmsKit::SVariable* v = m_vmd.FindVariable(MmsKit::Scope::Domain, m_vmd.FindDomain("PR1PROT"), node);
    for (const MMS::SParDbHashNode& n : im.hashNodes) {
        if (n.mappingData < 0 || v == nullptr) continue;
        const std::int32_t e = im.mappingData[static_cast<std::size_t>(n.mappingData)].slots[slot];
        if (e < 0) continue;
        const MMS::SParDbMappingEntry& me = im.mappingEntries[static_cast<std::size_t>(e)];
        if (me.variable != variable || v->type[me.elementIndex].name == nullptr ||
            std::strcmp(v->type[me.elementIndex].name, object) != 0)
            continue;
        dttType = me.dttType.value_or("");
        return im.paths[n.path];
    }
    return {};
}

const std::uint8_t* CSample::Memory(const char* item)
{
    MmsKit::SSubVariable sub;
    return m_vmd.FindSubVariable(MmsKit::Scope::Domain, m_vmd.FindDomain("PR1PROT"), item, sub) == 0 ? sub.data
                                                                                                     : nullptr;
}

IDTT_Container* StValue(const std::string& doType, bool stVal, std::uint16_t quality, std::uint64_t t)
{
    SDTT_DOType type;
    std::uint16_t index = 0;
    if (!CDTT_DataProcessor::GetInstance()->FindDOType(DttTest::Sid(doType.c_str()), type, index)) return nullptr;
    SDTT_ContainerHeader h;
    h.m_Key = DttTest::Sid(doType.c_str());
    h.m_Type = DTT_SDO;
    h.m_ValueSize = type.m_InstanceSize;
    std::unique_ptr<IDTT_Container> whole(CreateDttContainerFromRef(h, tBinDataVarLength()));
    CDTT_Access a;
    if (!whole || a.Init(*whole) != 0) return nullptr;
    if (a.GotoPath(DTTPath(DttTest::Sid("stVal"))) > 0) a.SetBool(stVal);
    if (a.GotoPath(DTTPath(DttTest::Sid("q"))) > 0) a.SetQuality(CDTT_Quality(quality));
    if (a.GotoPath(DTTPath(DttTest::Sid("t"))) > 0) a.SetTimeStamp(t);
    a.GotoChild(0);
    return a.CreateFcPartContainer(DttTest::Sid("ST"), tBinDataVarLength());
}

}  // namespace SampleModel
