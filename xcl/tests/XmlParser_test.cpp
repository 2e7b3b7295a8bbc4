#include <cstdio>
#include <cstdlib>

#include <cstring>

#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CParserController.h"
#include "CNodeKinds.h"
#include "CXmlParser.h"
#include "XclTestSupport.h"

using namespace Orvanta::Korvelan::Scl;

namespace {

class XclXmlText : public XclTest::CXclFixture {
protected:
    tXclResult Read(const std::string& text) { return doc.ReadXmlString(text); }
    std::string Write()
    {
        std::string out;
        EXPECT_EQ(doc.WriteXmlString(out), 0u);
        return out;
    }
    CDocument doc;
};

TEST_F(XclXmlText, NestedElementsAreReadUnmodified)
{
    ASSERT_EQ(Read("<a><b/></a>"), 0u);
    ASSERT_EQ(doc.GetChildCount(), 1);
    CNode* a = doc.GetChild(0);
    ASSERT_EQ(a->GetChildCount(), 1);
    EXPECT_STREQ(a->GetChild(0)->GetElementName(), "b");
    EXPECT_FALSE(a->IsModified());
    EXPECT_FALSE(a->GetChild(0)->IsModified());
    EXPECT_EQ(a->GetClassId(), XCL_CLASS_UNKNOWN);
}

TEST_F(XclXmlText, SyntaxErrorsFailWithTheirMessages)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<a>x</b>", "Unexpected name in close tag."},
        {"<!DOCTYPE x><a/>", "Document type declarations are not supported at line 1, column 1."},
        {"<!ELEMENT x><a/>", "Error: empty tag."},
        {"<>", "Error: empty tag."},
        {"<a/b>", "Wrong character after end of name (tag open)."},
        {"<a=b/>", "Wrong character in tag name (tag open)."},
        {"<?pi x>", "Invalid end of PI."},
        // An input that ends inside open elements is incomplete.
        {"<?xml version=\"1.0\"?><a><b/>", "element not closed"},
        {"<?xml version=\"1.0\"?><a><b>", "element not closed"},
        // Text without a root element is no document (not an empty one).
        {"plain text", "The text has no root element: it is not an XML document."},
        {"", "The text has no root element"},
        {"<?xml version=\"1.0\"?><!-- only a remark -->", "The text has no root element"},
    };
    for (const auto& [text, message] : cases) {
        XclTest::Reports().clear();
        CDocument d;
        EXPECT_EQ(d.ReadXmlString(text), 2u) << text;
        EXPECT_TRUE(Reported(message)) << text;
    }
}

TEST_F(XclXmlText, AttributesTextRemarksAndInstructions)
{
    ASSERT_EQ(Read("<r><a x=\"1\" y=2/><c x='1'/><t>  one \t\r\n two  </t><!-- r --><![CDATA[ x ]]>"
                   "<?xml version=\"1.0\"?><?foo a=\"1\"?></r>"),
              0u);
    CNode* r = doc.GetChild(0);
    CNode* a = r->GetChild(0);
    const std::uint16_t x = CNameIdConverter::GetInstance()->GetNameId("x");
    const std::uint16_t y = CNameIdConverter::GetInstance()->GetNameId("y");
    EXPECT_EQ(a->GetAttribute(x).GetSclString(), "1");
    EXPECT_EQ(a->GetAttribute(y).GetSclString(), "2");
    EXPECT_TRUE(Reported("Missing \" for y."));
    EXPECT_EQ(r->GetChild(1)->GetAttribute(x).GetSclString(), "1");  // single quotes are XML too
    EXPECT_EQ(r->GetChild(2)->GetContentAsString(), "one two");
    ASSERT_EQ(r->GetChild(3)->GetClassId(), XCL_CLASS_REMARK);
    EXPECT_EQ(static_cast<CDataLeaf*>(r->GetChild(3))->GetValue().GetSclString(), " r ");
    ASSERT_EQ(r->GetChild(4)->GetClassId(), XCL_CLASS_CDATA);
    EXPECT_EQ(static_cast<CDataLeaf*>(r->GetChild(4))->GetValue().GetSclString(), " x ");
    ASSERT_EQ(r->GetChildCount(), 6);  // the declaration makes no node
    auto* pi = static_cast<CProcessingInstruction*>(r->GetChild(5));
    EXPECT_STREQ(pi->GetName(), "foo");
    EXPECT_STREQ(pi->GetData(), "a=\"1\"");
    EXPECT_EQ(pi->GetAttributeCount(), 0);
}

TEST_F(XclXmlText, EntitiesAndCharacterReferencesAreDecoded)
{
    ASSERT_EQ(Read("<a v=\"&quot;&amp;&#65;&#x42;&lt;&apos;\">x &lt; y &#x41;&#233;&#x1F600; &gt;</a>"), 0u);
    CNode* a = doc.GetChild(0);
    const std::uint16_t v = CNameIdConverter::GetInstance()->GetNameId("v");
    EXPECT_EQ(a->GetAttribute(v).GetSclString(), "\"&AB<'");
    EXPECT_EQ(a->GetContentAsString(), "x < y A\xC3\xA9\xF0\x9F\x98\x80 >");
    // Kept as written where no reference is checked.
    EXPECT_EQ(CXmlParser::Unescape("&bogus; &#xD800; &amp;"), "&bogus; &#xD800; &");
}

TEST_F(XclXmlText, StrayTextIsReportedAndDropped)
{
    ASSERT_EQ(Read("<a>t1<b/>t2</a>"), 0u);
    EXPECT_EQ(doc.GetChild(0)->GetContentAsString(), "t1");
    EXPECT_TRUE(Reported("The following data has been read, but will be ignored: 't2'."));
}

TEST_F(XclXmlText, WrittenLayoutAndEscaping)
{
    CNode* r = doc.CreateElementChildByNameId(CNameIdConverter::GetInstance()->GetNewNameId("r"), nullptr, -1, false);
    CNode* c = r->CreateElementChildByNameId(CNameIdConverter::GetInstance()->GetNewNameId("c"), nullptr, -1, false);
    c->SetAttribute(CNameIdConverter::GetInstance()->GetNewNameId("a"), "say \"hi\" & <go>", false);
    c->SetContent("v");
    CNode* d = r->CreateElementChildByNameId(CNameIdConverter::GetInstance()->GetNewNameId("d"), nullptr, -1, false);
    d->SetContent("a&b<c>d &#x41;");
    r->CreateSpecialClassChild(XCL_CLASS_REMARK, -1, 0, false);
    static_cast<CDataLeaf*>(r->GetChild(2))->SetValue(std::string("x--y-"));
    EXPECT_EQ(Write(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<r>\r\n"
              "   <c a=\"say &quot;hi&quot; &amp; &lt;go&gt;\">v</c>\r\n"
              "   <d>a&amp;b&lt;c&gt;d &amp;#x41;</d>\r\n"
              "<!--x- -y- -->\r\n"
              "</r>\r\n"
              "\r\n");
    // What is written reads back to the same texts.
    std::string text = Write();
    CDocument back;
    ASSERT_EQ(back.ReadXmlString(text), 0u);
    EXPECT_TRUE(back.IsEqual(&doc));
}

TEST_F(XclXmlText, FilesMustBeUtf8)
{
    const std::pair<std::string, std::string> cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", "Char encoding of XML file is not UTF-8."},
        {std::string("\xFF\xFE<\0a\0/\0>\0", 10), "Char encoding of XML file is not UTF-8."},
        {"", "Reading file."},
    };
    for (const auto& [content, message] : cases) {
        XclTest::Reports().clear();
        WriteText(Path("in.xml"), content);
        CDocument d;
        EXPECT_NE(d.ReadXmlFile(Path("in.xml")), 0u) << message;
        EXPECT_TRUE(Reported(message)) << message;
    }
    WriteText(Path("ok.xml"), "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<a/>\n");
    CDocument ok;
    EXPECT_EQ(ok.ReadXmlFile(Path("ok.xml")), 0u);
    EXPECT_EQ(ok.GetChildCount(), 1);
    // Reading twice appends the top-level nodes again.
    EXPECT_EQ(ok.ReadXmlFile(Path("ok.xml")), 0u);
    EXPECT_EQ(ok.GetChildCount(), 2);
    EXPECT_NE(ok.ReadXmlFile(Path("missing.xml")), 0u);
    EXPECT_TRUE(Reported("No such file or directory."));
}

TEST_F(XclXmlText, WrittenFilesAreWellFormedForXmllint)
{
    if (std::string(XCL_XMLLINT).empty()) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    ASSERT_EQ(Read("<?xml version=\"1.0\"?><SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\" version=\"2007\">"
                   "<Header id=\"a&amp;b\"/><!-- a -- b - --><Private type=\"x\">&lt;&gt;&amp;&#x26;</Private>"
                   "<![CDATA[ ]]> ]]><?pi d?><Private type=\"y\"><![CDATA[1 < 2 & ]]>3<!--n--></Private></SCL>"),
              0u);
    doc.GetRootElement()->SetAttribute(CNameIdConverter::GetInstance()->GetNewNameId("odd"), "tab\tnl\nq\"", false);
    ASSERT_EQ(doc.WriteXmlFile(Path("out.xml")), 0u);
    const std::string cmd = std::string(XCL_XMLLINT) + " --noout '" + Path("out.xml") + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    CDocument back;
    ASSERT_EQ(back.ReadXmlFile(Path("out.xml")), 0u);
    EXPECT_TRUE(back.IsEqual(&doc));
}

TEST(XclXmlParserBase, TextParsersOfferNoFragmentsOrStreaming)
{
    CXmlParser parser(false, 2);
    CNode* none = nullptr;
    EXPECT_EQ(parser.StartNextFragment(none), 3u);
    EXPECT_EQ(parser.FlushFile(), 1u);
    EXPECT_EQ(parser.StartAppend(nullptr), 1u);
    EXPECT_EQ(parser.StopAppend(), 1u);
    EXPECT_EQ(parser.OpenFile(nullptr), 1);
}

}  // namespace

namespace {
// "< !--" opens a remark for the tag reader; inside an element's text it is
// taken the same way, so what is written reads back to the same tree.
TEST_F(XclXmlText, RemarkWithWhiteSpaceAfterTheAngleReadsBackTheSame)
{
    ASSERT_EQ(Read("<SCL xmlns=\"http://www.iec.ch/61849/2003/SCL\"><Private type=\"n\">20+< !--c-->00<!-- d --> "
                   "&amp;<![CDATA[x]]></Private></SCL>"),
              0u);
    EXPECT_EQ(doc.GetChild(0)->GetChild(0)->GetContentAsString(), "20+00 &x");
    CDocument back;
    ASSERT_EQ(back.ReadXmlString(Write()), 0u);
    EXPECT_TRUE(back.IsEqual(&doc));
}
}  // namespace

namespace {
// A declaration inside an element makes no node: the text and a CDATA
// section after it belong to the element's text as they would without it,
// so that what is written reads back to the same tree.
TEST_F(XclXmlText, DeclarationInsideAnElementIsPassedOverAndReadsBackTheSame)
{
    const struct {
        const char* text;
        const char* content;
    } cases[] = {
        {"<l><?xml?><![CDATA[]]></l>", ""},
        {"<l>a<?xml version=\"1.0\"?><![CDATA[b]]>c</l>", "abc"},
        {"<l><?xml?><a/></l>", ""},
        {"<l><?pi x?><![CDATA[]]></l>", nullptr},
    };
    for (const auto& c : cases) {
        CDocument first;
        ASSERT_EQ(first.ReadXmlString(c.text), 0u) << c.text;
        if (c.content != nullptr) {
            EXPECT_EQ(first.GetChild(0)->GetContentAsString(), c.content) << c.text;
        }
        std::string written;
        ASSERT_EQ(first.WriteXmlString(written), 0u) << c.text;
        CDocument back;
        ASSERT_EQ(back.ReadXmlString(written), 0u) << c.text << " written as " << written;
        EXPECT_TRUE(back.IsEqual(&first)) << c.text << " written as " << written;
    }
}
}  // namespace

namespace {

// Every element of the document whose line differs from the one its "l"
// attribute gives, as "name: line (expected l)".
std::vector<std::string> WrongLines(const CDocument& document)
{
    const std::uint16_t l = CNameIdConverter::GetInstance()->GetNameId("l");
    std::vector<std::string> wrong;
    int elements = 0;
    for (CNode* n = document.GetChild(0); n != nullptr; n = n->GetNextNode()) {
        if (n->IsSpecialNode()) continue;
        ++elements;
        const std::string expected = n->GetAttribute(l).ToString();
        if (std::to_string(n->GetSourceLine()) != expected) {
            wrong.push_back(n->GetElementNameString() + ": " + std::to_string(n->GetSourceLine()) + " (expected " +
                            expected + ")");
        }
    }
    if (elements == 0) wrong.push_back("no element read");
    return wrong;
}

}  // namespace

TEST_F(XclXmlText, ElementsKeepTheLineOfTheirOpenTag)
{
    // Each element's "l" is the line of its "<", counted by hand.
    const std::pair<const char*, std::string> cases[] = {
        {"line feeds", "<?xml version=\"1.0\"?>\n<r l=\"2\">\n  <a l=\"3\"/>\n\n  <b l=\"5\"><c l=\"5\"/></b>\n</r>\n"},
        {"carriage return and line feed",
         "<?xml version=\"1.0\"?>\r\n<r l=\"2\">\r\n  <a l=\"3\"/>\r\n\r\n"
         "  <b l=\"5\">\r\n    <c l=\"6\"/>\r\n  </b>\r\n</r>\r\n"},
        {"tags and attribute values over several lines",
         "<r l=\"1\"\n   x=\"1\"\n   y=\"a\nb\">\n<a\nl=\"5\"\n/><b l=\"7\" z=\"&amp;\r\n\"\n></b><c l=\"9\"/></r>"},
        {"remarks, CDATA and instructions between elements",
         "<r l=\"1\"><!-- one\ntwo\n--><a l=\"3\"/><![CDATA[x\ny]]><b l=\"4\"/><?pi p\nq?>\n<c l=\"6\"/></r>"},
        {"text with remarks, CDATA and a declaration inside",
         "<r l=\"1\"><t l=\"1\">one\ntwo<!--\n-->three<![CDATA[\n]]>four<?xml\nversion=\"1.0\"?>five\n</t>"
         "<u l=\"6\"/>\n<v l=\"7\">a &lt;\nb</v><w l=\"8\"/></r>"},
        {"a byte order mark and no declaration", "\xEF\xBB\xBF\n<r l=\"2\"><a l=\"2\"/>\n<b l=\"3\"/></r>"},
        {"a missing quote", "<r l=\"1\"><a l=\"1\" x=y\n/>\n<b l=\"3\"/></r>"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        CDocument d;
        ASSERT_EQ(d.ReadXmlString(text), 0u);
        EXPECT_EQ(WrongLines(d), std::vector<std::string>{});
    }
    // A file is read the same way: its declaration, read twice on the way
    // in (for its encoding), counts once.
    WriteText(Path("lines.xml"), "<?xml version=\"1.0\"\n  encoding=\"UTF-8\"?>\r\n<r l=\"3\">\r\n<a l=\"4\"/></r>\r\n");
    CDocument file;
    ASSERT_EQ(file.ReadXmlFile(Path("lines.xml")), 0u);
    EXPECT_EQ(WrongLines(file), std::vector<std::string>{});
}

TEST_F(XclXmlText, NodesNotReadFromXmlTextHaveNoLine)
{
    ASSERT_EQ(Read("\n<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\">\n<IED name=\"I1\"/></SCL>"), 0u);
    CNode* scl = doc.GetRootElement();
    CNode* ied = scl->GetChild(0);
    ASSERT_EQ(ied->GetSourceLine(), 3u);
    EXPECT_EQ(XclLineNote(ied), " (IED at line 3)");
    // Made by the program, copied, or read back from the Dcl form: line 0,
    // and a message gives no place.
    CNode* made = scl->CreateElementChildByNameId(ied->GetNameId(), nullptr, -1, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetSourceLine(), 0u);
    EXPECT_EQ(XclLineNote(made), "");
    EXPECT_EQ(XclLineNote(nullptr), "");
    CDocument copy;
    ASSERT_EQ(copy.CopyFrom(&doc, true, false), 0u);
    EXPECT_EQ(copy.GetRootElement()->GetChild(0)->GetSourceLine(), 0u);
    EXPECT_TRUE(copy.IsEqual(&doc));  // the line is no part of the content
    ASSERT_EQ(doc.WriteDclFile(Path("r.dcl"), true), 0u);
    CDocument dcl;
    ASSERT_EQ(dcl.ReadDclFile(Path("r.dcl")), 0u);
    ASSERT_NE(dcl.GetRootElement(), nullptr);
    ASSERT_NE(dcl.GetRootElement()->GetChild(0), nullptr);
    EXPECT_EQ(dcl.GetRootElement()->GetChild(0)->GetSourceLine(), 0u);
}
