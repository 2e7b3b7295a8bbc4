#include <cstring>

#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CTextRc.h"
#include "CThinParserController.h"
#include "XclTestSupport.h"

using namespace Orvanta::Korvelan::Scl;

namespace {

class XclTextRc : public XclTest::CXclFixture {};

tTextRef Ref(int sid, int nr)
{
    tTextRef r;
    r.sid = static_cast<std::int16_t>(sid);
    r.nr = static_cast<std::uint16_t>(nr);
    return r;
}

// Records what the thin controller hands over: the node and its attributes.
class CRecorder : public INodeProcessor {
public:
    tXclResult ProcessNode(CNode* node) override
    {
        std::string line = node->GetElementNameString();
        for (int i = 0; i < node->GetAttributeCount(); ++i) {
            const tSclAttribute* a = node->GetAttributeAt(i);
            line += " " + std::string(CNameIdConverter::GetInstance()->GetNameFromNameId(a->nameId)) + "=" + a->value.ToString();
        }
        if (node->GetChildByClassId(XCL_CLASS_CONTENT, 0)) line += " text=" + node->GetContentAsString();
        seen.push_back(line);
        nodes.push_back(node);
        return ++calls == failAt ? 2 : 0;
    }
    std::vector<std::string> seen;
    std::vector<CNode*> nodes;
    int calls = 0;
    int failAt = -1;
};

TEST_F(XclTextRc, ThinReadingReusesOneObjectPerName)
{
    WriteText(Path("thin.xml"), "<?xml version=\"1.0\"?><a><r x=\"1\">t</r><r x=\"2\"/><r y=\"3\"/></a>");
    CRecorder rec;
    CThinParserController thin(&rec, false, 0, 2, false);
    ASSERT_EQ(thin.ReadFile(Path("thin.xml")), 0u);
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"a", "r x=1 text=t", "r x=2", "r y=3"}));
    EXPECT_EQ(rec.nodes[1], rec.nodes[2]);
    EXPECT_EQ(rec.nodes[2], rec.nodes[3]);

    CRecorder failing;
    failing.failAt = 3;
    CThinParserController stop(&failing, false, 0, 2, false);
    EXPECT_EQ(stop.ReadFile(Path("thin.xml")), 2u);
    EXPECT_EQ(failing.seen.size(), 3u);
}

TEST_F(XclTextRc, TextPoolsLoadIntoTwoIndependentPools)
{
    const std::string pool =
        "<?xml version=\"1.0\"?><trf:Textpool textpoolVersion=\"V01.02.03\">"
        "<trf:TextpoolRecordList sid=\"12\"><trf:TextpoolRecord tid=\"345\" text=\"Breaker \xC3\xA9\" shortText=\"Brk\"/>"
        "<trf:TextpoolRecord tid=\"346\" text=\"Isolator\"/></trf:TextpoolRecordList></trf:Textpool>";
    WriteText(Path("pool.xml"), pool);
    CTextRc* rc = CTextRc::GetInstance();
    ASSERT_EQ(rc->LoadTextPoolFile(Path("pool.xml"), 0, 0), 0u);
    ASSERT_EQ(rc->LoadTextPoolFile(Path("pool.xml"), 1, 0), 0u);
    EXPECT_EQ(rc->GetTextpoolVersion(), 10203u);
    EXPECT_EQ(rc->GetText(Ref(12, 345), 0), "Breaker \xC3\xA9");
    EXPECT_EQ(rc->GetTextW(Ref(12, 345), 0), std::u16string(u"Breaker \u00e9"));
    EXPECT_TRUE(rc->HasText(Ref(12, 346), 1));
    EXPECT_FALSE(rc->HasShortText(Ref(12, 346), 1));
    EXPECT_EQ(rc->GetShortText(Ref(12, 346), 1), "");
    EXPECT_EQ(rc->GetShortText(Ref(12, 345), 0), "Brk");
    rc->ClearPool(0);
    EXPECT_FALSE(rc->IsPoolLoaded(0));
    EXPECT_TRUE(rc->IsPoolLoaded(1));
    EXPECT_TRUE(rc->HasShortText(Ref(12, 345), 0));
    EXPECT_EQ(rc->LoadTextPoolFile(Path("missing.xml"), 1, 0), 2u);
    EXPECT_TRUE(rc->IsPoolLoaded(1));

    // The same pool as a Dcl file loads the same texts.
    CDocument doc;
    ASSERT_EQ(doc.ReadXmlFile(Path("pool.xml")), 0u);
    ASSERT_EQ(doc.WriteDclFile(Path("pool.dcl")), 0u);
    ASSERT_EQ(rc->LoadTextPoolFile(Path("pool.dcl"), 0, 1), 0u);
    EXPECT_EQ(rc->GetText(Ref(12, 346), 0), "Isolator");
}

TEST_F(XclTextRc, InvalidReferencesEndTheLoad)
{
    WriteText(Path("bad.xml"), "<?xml version=\"1.0\"?><trf:Textpool><trf:TextpoolRecord tid=\"5\" text=\"x\"/></trf:Textpool>");
    EXPECT_EQ(CTextRc::GetInstance()->LoadTextPoolFile(Path("bad.xml"), 0, 0), 2u);
    EXPECT_TRUE(Reported("invalid TextRef (sid or nr)"));
}

TEST_F(XclTextRc, TextReferenceTexts)
{
    tTextRef r;
    ASSERT_TRUE(CTextRc::TryParseTextRef("Txt12_345", r));
    EXPECT_EQ(r.sid, 12);
    EXPECT_EQ(r.nr, 345);
    EXPECT_EQ(CTextRc::TextRefToString(r), "Txt12_345");
    for (const char* bad : {"Txt12_345x", "Txt12", "txt12_345"}) {
        XclTest::Reports().clear();
        tTextRef z = CTextRc::GetTextRefbyString(bad);
        EXPECT_EQ(z.sid, 0);
        EXPECT_TRUE(Reported("Could not parse text ref")) << bad;
    }
}

}  // namespace
