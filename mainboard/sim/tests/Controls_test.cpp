// The control model of the simulated main board on the sample relay: the
// answers as the module's control bodies read them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CControl.h"
#include "CControls.h"
#include "CNumIdPath.h"
#include "CSclDevice.h"
#include "InProcessHost.h"
#include "SchemaFactory.h"

namespace {

using Bytes = std::vector<uint8_t>;

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Orvanta::Korvelan::Scl::InstallSchemaElementFactory();
        Host::BindInProcess();
        std::string error;
        ASSERT_TRUE(m_Device.Load(SAMPLE_SCL, "", error)) << error;
    }

    std::string PathOf(const char* reference) { return m_Device.FindObject(reference)->objectPath; }

    // A control request telegram: 30 header bytes, then the body.
    template <class T>
    static Bytes Telegram(T& request)
    {
        Bytes t(30 + static_cast<size_t>(request.GetSize()) + 16, 0);
        int position = 30;
        EXPECT_EQ(request.Write(t.data(), &position), 0);
        t.resize(static_cast<size_t>(position));
        return t;
    }

    struct SAnswer {
        bool negative = true;
        int32_t addCause = 0;
        bool cmdTerm = false;
        bool IsNegative() const { return negative; }
        int32_t GetAddCause() const { return addCause; }
        bool HasCmdTerm() const { return cmdTerm; }
    };

    SAnswer Operate(uint16_t code, const std::string& path, bool value, uint32_t cmdTermId = 0)
    {
        IEC61850::CCtlModelReq request;
        request.SetObjectReference(Orvanta::Korvelan::Scl::CNumIdPath(path.c_str()).GetCompressedPath());
        IEC61850::SCtlVal v;
        v.m_Value[0] = value ? 1 : 0;
        request.SetCtlVal(v);
        request.SetCmdTermRegId(cmdTermId);
        Bytes body;
        uint8_t error = 0;
        EXPECT_TRUE(m_Controls.Handle(code, Telegram(request), body, error));
        IEC61850::CCtlModelResp response;
        int position = 0;
        EXPECT_EQ(response.Read(body.data(), static_cast<int>(body.size()), &position), 0);
        return {response.IsNegative(), response.GetAddCause(), response.HasCmdTerm()};
    }

    MainBoard::CSclDevice m_Device;
    std::vector<std::string> m_Set;
    std::vector<Bytes> m_Terminations;
    MainBoard::CControls m_Controls{m_Device,
                                    [this](const std::string& r, const std::string& v) {
                                        m_Set.push_back(r + "=" + v);
                                        m_Device.Find(r)->value = v;
                                        return true;
                                    },
                                    [this](const Bytes& b) { m_Terminations.push_back(b); },
                                    [](const std::string&) {}};
};

TEST_F(ControlsTest, OperateSetsThePositionAndTerminatesWhenAsked)
{
    const std::string pos = PathOf("PR1PROT/XCBR1.Pos");
    SAnswer direct = Operate(MainBoard::CControls::kOperate, pos, true);
    EXPECT_FALSE(direct.IsNegative());
    EXPECT_EQ(m_Device.Find("PR1PROT/XCBR1.Pos.stVal")->value, "on");
    EXPECT_TRUE(m_Terminations.empty());

    SAnswer withTerm = Operate(MainBoard::CControls::kOperate, pos, false, 77);
    EXPECT_FALSE(withTerm.IsNegative());
    EXPECT_TRUE(withTerm.HasCmdTerm());
    EXPECT_EQ(m_Device.Find("PR1PROT/XCBR1.Pos.stVal")->value, "off");
    ASSERT_EQ(m_Terminations.size(), 1u);
    IEC61850::CCtlModelResp termination;
    int position = 0;
    ASSERT_EQ(termination.Read(m_Terminations[0].data(), static_cast<int>(m_Terminations[0].size()), &position), 0);
    EXPECT_EQ(termination.GetCmdTermRegId(), 77u);
    EXPECT_FALSE(termination.IsNegative());
}

TEST_F(ControlsTest, RefusalsCarryTheirAddCause)
{
    const std::string pos = PathOf("PR1PROT/XCBR1.Pos");
    const std::string csw = PathOf("PR1PROT/CSWI1.Pos");

    m_Controls.RefuseNext(9);
    SAnswer refused = Operate(MainBoard::CControls::kOperate, pos, true);
    EXPECT_TRUE(refused.IsNegative());
    EXPECT_EQ(refused.GetAddCause(), 9);
    EXPECT_TRUE(m_Set.empty());
    EXPECT_FALSE(Operate(MainBoard::CControls::kOperate, pos, true).IsNegative());  // only the next one

    // CSWI1.Pos is select-before-operate: no operate without the selection.
    EXPECT_EQ(Operate(MainBoard::CControls::kOperate, csw, true).GetAddCause(), MainBoard::CControls::kObjectNotSelected);
    // LLN0.Mod is status-only.
    EXPECT_EQ(Operate(MainBoard::CControls::kOperate, PathOf("PR1PROT/LLN0.Mod"), true).GetAddCause(), 1);

    // Selected one object, operated another.
    EXPECT_FALSE(Operate(MainBoard::CControls::kSelectWithValue, csw, true).IsNegative());
    SAnswer other = Operate(MainBoard::CControls::kOperate, pos, false);
    EXPECT_TRUE(other.IsNegative());
    EXPECT_EQ(other.GetAddCause(), MainBoard::CControls::kObjectNotSelected);
    EXPECT_FALSE(Operate(MainBoard::CControls::kOperate, csw, true).IsNegative());

    SAnswer unknown = Operate(MainBoard::CControls::kOperate, "77/77/77", true);
    EXPECT_TRUE(unknown.IsNegative());

    Bytes body;
    uint8_t error = 0;
    EXPECT_FALSE(m_Controls.Handle(MainBoard::CControls::kOperate, Bytes(40, 0xFF), body, error));
    EXPECT_NE(error, 0);
}

}  // namespace
