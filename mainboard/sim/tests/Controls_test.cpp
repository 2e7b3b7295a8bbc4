// The control model of the simulated main board on the sample relay: the
// answers as the module's control bodies read them, per ctlModel, for the
// sessions of two clients.
#include <gtest/gtest.h>

#include <cstring>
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
using MainBoard::CControls;

constexpr int32_t kClientA = 0x1001, kClientB = 0x1002;
// The board's codes (what the module translates into the IEC AddCause).
constexpr int32_t kBoardNone = 17, kBoardNotSupported = 22, kBoardNotSelected = 16, kBoardAlreadySelected = 24,
                  kBoardInconsistent = 25, kBoardLockedByOther = 26, kBoardBlockedByProcess = 7;

struct SAnswer {
    bool negative = true;
    int32_t serviceError = 0;
    int32_t addCause = 0;
    bool cmdTerm = false;
};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Orvanta::Korvelan::Scl::InstallSchemaElementFactory();
        Host::BindInProcess();
        std::string error;
        ASSERT_TRUE(m_Device.Load(SAMPLE_SCL, "", error)) << error;
    }

    std::string PathOf(const std::string& reference)
    {
        if (reference.empty()) return "77/77/77";
        const MainBoard::SDataObject* o = m_Device.FindObject("PR1PROT/" + reference);
        EXPECT_NE(o, nullptr) << reference;
        return o != nullptr ? o->objectPath : std::string("77/77/77");
    }
    std::string Value(const std::string& reference) { return m_Device.Find("PR1PROT/" + reference)->value; }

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

    static IEC61850::SCtlVal Bool(bool on)
    {
        IEC61850::SCtlVal v;
        v.m_Type = 0;
        v.m_Value[0] = on ? 1 : 0;
        return v;
    }

    SAnswer Control(uint16_t code, int32_t session, const std::string& object, IEC61850::SCtlVal value,
                    uint8_t ctlNum = 1, const char* orIdent = "client", uint32_t orCat = 3)
    {
        Bytes body;
        uint8_t error = 0;
        if (code == CControls::kSelect) {
            IEC61850::CReqBuffer request;
            request.SetObjectReference(Orvanta::Korvelan::Scl::CNumIdPath(PathOf(object).c_str()).GetCompressedPath());
            EXPECT_TRUE(m_Controls.Handle(code, session, Telegram(request), body, error));
            IEC61850::CSelectResp response;
            int position = 0;
            EXPECT_EQ(response.Read(body.data(), static_cast<int>(body.size()), &position), 0);
            return {response.IsNegative(), response.GetServiceError(), response.GetAddCause(), false};
        }
        IEC61850::CCtlModelReq request;
        request.SetObjectReference(Orvanta::Korvelan::Scl::CNumIdPath(PathOf(object).c_str()).GetCompressedPath());
        request.SetCtlVal(value);
        request.SetCtlNum(ctlNum);
        uint8_t ident[IEC61850::SOrigin::kOrIdentSize] = {};
        std::strncpy(reinterpret_cast<char*>(ident), orIdent, 64);
        request.SetOrIdent(ident);
        request.SetOrCat(orCat);
        request.SetCmdTermRegId(77);
        EXPECT_TRUE(m_Controls.Handle(code, session, Telegram(request), body, error));
        IEC61850::CCtlModelResp response;
        int position = 0;
        EXPECT_EQ(response.Read(body.data(), static_cast<int>(body.size()), &position), 0);
        return {response.IsNegative(), response.GetServiceError(), response.GetAddCause(), response.HasCmdTerm()};
    }
    SAnswer Operate(int32_t session, const std::string& object, bool on = true, uint8_t ctlNum = 1)
    {
        return Control(CControls::kOperate, session, object, Bool(on), ctlNum);
    }
    struct STermination {
        bool negative = false;
        int32_t addCause = 0;
        uint32_t regId = 0;
        uint8_t ctlNum = 0;
        bool IsNegative() const { return negative; }
        int32_t GetAddCause() const { return addCause; }
        uint32_t GetCmdTermRegId() const { return regId; }
        uint8_t GetCtlNum() const { return ctlNum; }
    };
    STermination Termination(size_t i)
    {
        IEC61850::CCtlModelResp t;
        int position = 0;
        EXPECT_EQ(t.Read(m_Terminations.at(i).data(), static_cast<int>(m_Terminations[i].size()), &position), 0);
        return {t.IsNegative(), t.GetAddCause(), t.GetCmdTermRegId(), t.GetCtlNum()};
    }

    MainBoard::CSclDevice m_Device;
    uint64_t m_Now = 1000000;
    std::vector<Bytes> m_Terminations;
    std::vector<std::string> m_Set;  // the references written, in order
    CControls m_Controls{m_Device,
                         [this](const std::string& r, const std::string& v) {
                             m_Device.Find(r)->value = v;
                             m_Set.push_back(r);
                             return true;
                         },
                         [this](const Bytes& b) { m_Terminations.push_back(b); }, [](const std::string&) {},
                         [this] { return m_Now; }};
};

// Operate without a selection, by ctlModel: GGIO2's SPCSO1 to SPCSO5 are
// status-only, direct and sbo with normal, direct and sbo with enhanced
// security.
TEST_F(ControlsTest, OperateFollowsTheControlModel)
{
    const struct {
        const char* object;
        bool negative;
        int32_t addCause;
        bool operated, terminated;
    } cases[] = {
        {"GGIO2.SPCSO1", true, kBoardNotSupported, false, false},  {"GGIO2.SPCSO2", false, kBoardNone, true, false},
        {"GGIO2.SPCSO3", true, kBoardNotSelected, false, false},   {"GGIO2.SPCSO4", false, kBoardNone, true, true},
        {"GGIO2.SPCSO5", true, kBoardNotSelected, false, false},   {"GGIO1.SPCSO1", true, kBoardNotSupported, false, false},
        {"XCBR1.BlkOpn", true, kBoardNotSupported, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        m_Terminations.clear();
        const SAnswer a = Operate(kClientA, c.object);
        EXPECT_EQ(a.negative, c.negative);
        EXPECT_EQ(a.addCause, c.addCause);
        EXPECT_EQ(a.cmdTerm, c.terminated);
        EXPECT_EQ(Value(std::string(c.object) + ".stVal"), c.operated ? "true" : "false");
        ASSERT_EQ(m_Terminations.size(), c.terminated ? 1u : 0u);
        if (c.terminated) {
            EXPECT_FALSE(Termination(0).IsNegative());
            EXPECT_EQ(Termination(0).GetAddCause(), kBoardNone);
            EXPECT_EQ(Termination(0).GetCmdTermRegId(), 77u);
        }
    }
    // Not-supported goes under service error 7 (class-not-supported).
    EXPECT_EQ(Operate(kClientA, "GGIO2.SPCSO1").serviceError, 7);
}

TEST_F(ControlsTest, SelectBelongsToItsClientAndEndsWithTheOperate)
{
    // Select only for sbo-with-normal-security, SelectWithValue only for
    // sbo-with-enhanced-security.
    EXPECT_EQ(Control(CControls::kSelect, kClientA, "XCBR1.Pos", {}).addCause, kBoardNotSupported);
    EXPECT_EQ(Control(CControls::kSelect, kClientA, "GGIO2.SPCSO5", {}).addCause, kBoardNotSupported);
    EXPECT_EQ(Control(CControls::kSelectWithValue, kClientA, "GGIO2.SPCSO3", Bool(true)).addCause, kBoardNotSupported);
    EXPECT_EQ(Value("GGIO2.SPCSO3.stSeld"), "false");

    EXPECT_FALSE(Control(CControls::kSelect, kClientA, "GGIO2.SPCSO3", {}).negative);
    EXPECT_EQ(Value("GGIO2.SPCSO3.stSeld"), "true");
    EXPECT_EQ(Control(CControls::kSelect, kClientA, "GGIO2.SPCSO3", {}).addCause, kBoardAlreadySelected);
    EXPECT_EQ(Control(CControls::kSelect, kClientB, "GGIO2.SPCSO3", {}).addCause, kBoardLockedByOther);
    EXPECT_EQ(Operate(kClientB, "GGIO2.SPCSO3").addCause, kBoardLockedByOther);
    EXPECT_EQ(Value("GGIO2.SPCSO3.stVal"), "false");
    // Another object is not held up by the selection.
    EXPECT_FALSE(Operate(kClientB, "GGIO2.SPCSO2").negative);

    const SAnswer operated = Operate(kClientA, "GGIO2.SPCSO3");
    EXPECT_FALSE(operated.negative);
    EXPECT_FALSE(operated.cmdTerm);
    EXPECT_TRUE(m_Terminations.empty());
    EXPECT_EQ(Value("GGIO2.SPCSO3.stVal"), "true");
    EXPECT_EQ(Value("GGIO2.SPCSO3.stSeld"), "false");
    EXPECT_EQ(Operate(kClientA, "GGIO2.SPCSO3").addCause, kBoardNotSelected);

    // Cancel ends a selection; only its owner may.
    EXPECT_FALSE(Control(CControls::kSelect, kClientA, "GGIO2.SPCSO3", {}).negative);
    EXPECT_EQ(Control(CControls::kCancel, kClientB, "GGIO2.SPCSO3", Bool(true)).addCause, kBoardLockedByOther);
    EXPECT_FALSE(Control(CControls::kCancel, kClientA, "GGIO2.SPCSO3", Bool(true)).negative);
    EXPECT_EQ(Value("GGIO2.SPCSO3.stSeld"), "false");
    EXPECT_EQ(Operate(kClientA, "GGIO2.SPCSO3").addCause, kBoardNotSelected);
}

TEST_F(ControlsTest, SelectionEndsAfterSboTimeoutOrWithItsSession)
{
    // SPCSO3's sboTimeout is 3000 ms.
    EXPECT_FALSE(Control(CControls::kSelect, kClientA, "GGIO2.SPCSO3", {}).negative);
    m_Now += 2999;
    m_Controls.Poll();
    EXPECT_EQ(Value("GGIO2.SPCSO3.stSeld"), "true");
    m_Now += 1;
    m_Controls.Poll();
    EXPECT_EQ(Value("GGIO2.SPCSO3.stSeld"), "false");
    EXPECT_EQ(Operate(kClientA, "GGIO2.SPCSO3").addCause, kBoardNotSelected);

    // Expired also without a poll in between; then another client may select.
    EXPECT_FALSE(Control(CControls::kSelect, kClientA, "GGIO2.SPCSO3", {}).negative);
    m_Now += 3000;
    EXPECT_FALSE(Control(CControls::kSelect, kClientB, "GGIO2.SPCSO3", {}).negative);

    // The selection of a client whose session closed ends at once.
    m_Controls.SetSessionCheck([](int32_t session) { return session != kClientB; });
    m_Controls.Poll();
    EXPECT_EQ(Value("GGIO2.SPCSO3.stSeld"), "false");
    EXPECT_FALSE(Control(CControls::kSelect, kClientA, "GGIO2.SPCSO3", {}).negative);
    m_Controls.Poll();
    EXPECT_EQ(Value("GGIO2.SPCSO3.stSeld"), "true");
}

TEST_F(ControlsTest, EnhancedOperateRepeatsItsSelectWithValue)
{
    // An Operate that differs from the SelectWithValue is refused and ends
    // the selection: the matching Operate after it finds none.
    struct SCase {
        bool value;
        uint8_t ctlNum;
        const char* orIdent;
    };
    for (const SCase& c : {SCase{false, 5, "client"}, SCase{true, 6, "client"}, SCase{true, 5, "other"}}) {
        ASSERT_FALSE(Control(CControls::kSelectWithValue, kClientA, "GGIO2.DPCSO5", Bool(true), 5).negative);
        EXPECT_EQ(Value("GGIO2.DPCSO5.stSeld"), "true");
        EXPECT_EQ(Control(CControls::kOperate, kClientA, "GGIO2.DPCSO5", Bool(c.value), c.ctlNum, c.orIdent).addCause,
                  kBoardInconsistent);
        EXPECT_EQ(Value("GGIO2.DPCSO5.stSeld"), "false");
        EXPECT_EQ(Control(CControls::kOperate, kClientA, "GGIO2.DPCSO5", Bool(true), 5).addCause, kBoardNotSelected);
    }
    EXPECT_TRUE(m_Terminations.empty());
    ASSERT_FALSE(Control(CControls::kSelectWithValue, kClientA, "GGIO2.DPCSO5", Bool(true), 5).negative);
    // Another client's Operate is refused and leaves the selection alone.
    EXPECT_NE(Control(CControls::kOperate, kClientB, "GGIO2.DPCSO5", Bool(true), 5).addCause, 0);
    EXPECT_EQ(Value("GGIO2.DPCSO5.stSeld"), "true");
    const SAnswer a = Control(CControls::kOperate, kClientA, "GGIO2.DPCSO5", Bool(true), 5);
    EXPECT_FALSE(a.negative);
    EXPECT_TRUE(a.cmdTerm);
    EXPECT_EQ(Value("GGIO2.DPCSO5.stVal"), "on");
    EXPECT_EQ(Value("GGIO2.DPCSO5.stSeld"), "false");
    ASSERT_EQ(m_Terminations.size(), 1u);
    EXPECT_EQ(Termination(0).GetCtlNum(), 5);
}

TEST_F(ControlsTest, OperateWritesTheObjectsOwnType)
{
    IEC61850::SCtlVal i;
    i.m_Type = 1;
    const int32_t seven = -7;
    std::memcpy(i.m_Value, &seven, 4);
    EXPECT_FALSE(Control(CControls::kOperate, kClientA, "GGIO2.ISCSO2", i).negative);
    EXPECT_EQ(Value("GGIO2.ISCSO2.stVal"), "-7");

    IEC61850::SCtlVal f;
    f.m_Type = 5;
    const float value = 2.5f;
    std::memcpy(f.m_Value, &value, 4);
    EXPECT_FALSE(Control(CControls::kOperate, kClientA, "GGIO2.AnOut2", f).negative);
    EXPECT_EQ(Value("GGIO2.AnOut2.mxVal.f"), "2.5");
    // A fraction does not fit an INT32: parameter-value-inappropriate.
    const SAnswer wrong = Control(CControls::kOperate, kClientA, "GGIO2.ISCSO2", f);
    EXPECT_TRUE(wrong.negative);
    EXPECT_EQ(wrong.serviceError, 5);
    EXPECT_EQ(Value("GGIO2.ISCSO2.stVal"), "-7");

    EXPECT_FALSE(Operate(kClientA, "XCBR1.Pos", true).negative);
    EXPECT_EQ(Value("XCBR1.Pos.stVal"), "on");
}

// CSWI1.Pos (sbo-with-normal-security) has origin and ctlNum, XCBR1.Pos
// none: an accepted Operate writes them before the value, a refused one
// leaves them.
TEST_F(ControlsTest, AcceptedOperateSetsOriginAndCtlNum)
{
    const std::string orCat = Value("CSWI1.Pos.origin.orCat"), orIdent = Value("CSWI1.Pos.origin.orIdent");
    EXPECT_TRUE(Control(CControls::kOperate, kClientA, "CSWI1.Pos", Bool(true), 7, "station A", 2).negative);
    EXPECT_EQ(Value("CSWI1.Pos.origin.orCat"), orCat);
    EXPECT_EQ(Value("CSWI1.Pos.origin.orIdent"), orIdent);
    EXPECT_EQ(Value("CSWI1.Pos.ctlNum"), "0");

    EXPECT_FALSE(Control(CControls::kSelect, kClientA, "CSWI1.Pos", {}).negative);
    m_Set.clear();
    EXPECT_FALSE(Control(CControls::kOperate, kClientA, "CSWI1.Pos", Bool(true), 7, "station A", 2).negative);
    EXPECT_EQ(Value("CSWI1.Pos.origin.orCat"), "2");
    EXPECT_EQ(Value("CSWI1.Pos.origin.orIdent"), "station A");
    EXPECT_EQ(Value("CSWI1.Pos.ctlNum"), "7");
    EXPECT_EQ(Value("CSWI1.Pos.stVal"), "on");
    const std::vector<std::string> order = {"PR1PROT/CSWI1.Pos.origin.orCat", "PR1PROT/CSWI1.Pos.origin.orIdent",
                                            "PR1PROT/CSWI1.Pos.ctlNum", "PR1PROT/CSWI1.Pos.stVal",
                                            "PR1PROT/CSWI1.Pos.stSeld"};
    EXPECT_EQ(m_Set, order);

    // An orIdent of the full 64 octets; a control value that does not fit
    // writes neither value nor origin.
    const std::string full(64, 'x');
    EXPECT_FALSE(Control(CControls::kSelect, kClientA, "CSWI1.Pos", {}).negative);
    EXPECT_FALSE(Control(CControls::kOperate, kClientA, "CSWI1.Pos", Bool(false), 255, full.c_str(), 0).negative);
    EXPECT_EQ(Value("CSWI1.Pos.origin.orIdent"), full);
    EXPECT_EQ(Value("CSWI1.Pos.ctlNum"), "255");
    IEC61850::SCtlVal none;
    none.m_Type = 9;
    EXPECT_FALSE(Control(CControls::kSelect, kClientA, "CSWI1.Pos", {}).negative);
    EXPECT_TRUE(Control(CControls::kOperate, kClientA, "CSWI1.Pos", none, 9, "other", 1).negative);
    EXPECT_EQ(Value("CSWI1.Pos.origin.orCat"), "0");
    EXPECT_EQ(Value("CSWI1.Pos.ctlNum"), "255");

    m_Set.clear();
    EXPECT_FALSE(Operate(kClientA, "XCBR1.Pos", true, 9).negative);
    EXPECT_EQ(m_Set, std::vector<std::string>{"PR1PROT/XCBR1.Pos.stVal"});
}

TEST_F(ControlsTest, SwitchesUseTheBoardsNumbering)
{
    m_Controls.RefuseNext(CControls::eBlockedByProcess);
    const SAnswer refused = Operate(kClientA, "XCBR1.Pos");
    EXPECT_TRUE(refused.negative);
    EXPECT_EQ(refused.addCause, kBoardBlockedByProcess);
    EXPECT_EQ(Value("XCBR1.Pos.stVal"), "intermediate-state");
    EXPECT_FALSE(Operate(kClientA, "XCBR1.Pos").negative);  // only the next one

    m_Controls.FailNextTermination(CControls::eTimeLimitOver);
    EXPECT_FALSE(Operate(kClientA, "GGIO2.SPCSO2").negative);  // no termination: the switch waits
    const SAnswer a = Operate(kClientA, "GGIO2.SPCSO4");
    EXPECT_FALSE(a.negative);
    EXPECT_TRUE(a.cmdTerm);
    ASSERT_EQ(m_Terminations.size(), 1u);
    EXPECT_TRUE(Termination(0).IsNegative());
    EXPECT_EQ(Termination(0).GetAddCause(), 14);
    EXPECT_EQ(Value("GGIO2.SPCSO4.stVal"), "false");

    // The code of every IEC AddCause, as the module's table reads it back.
    const int32_t codes[28] = {99, 22, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24, 18, 19, 20,
                               21, 23, 17, 25, 26};
    for (int32_t iec = 0; iec < 28; ++iec) EXPECT_EQ(CControls::BoardAddCause(iec), codes[iec]) << iec;
}

TEST_F(ControlsTest, UnreadableAndUnknownRequests)
{
    const SAnswer unknown = Control(CControls::kOperate, kClientA, "", Bool(true));
    EXPECT_TRUE(unknown.negative);
    Bytes body;
    uint8_t error = 0;
    EXPECT_FALSE(m_Controls.Handle(CControls::kOperate, kClientA, Bytes(40, 0xFF), body, error));
    EXPECT_NE(error, 0);
}

}  // namespace
