// What the XML reader refuses, what it reads that a simple tokenizer would
// lose, and the bounds that keep a hostile document from exhausting the stack
// or flooding the error report.
#include <pthread.h>

#include <chrono>
#include <string>
#include <vector>

#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CNodeKinds.h"
#include "CParserController.h"
#include "XclLimits.h"
#include "XclTestSupport.h"

using namespace Orvanta::Korvelan::Scl;

namespace {

std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines;
    return lines;
}
void CaptureLine(const std::string& line) { Lines().push_back(line); }

class XclXmlWellFormed : public XclTest::CXclFixture {
protected:
    static std::uint16_t Id(const char* name) { return CNameIdConverter::GetInstance()->GetNewNameId(name); }
    static std::string Nested(int levels, const std::string& inner = "")
    {
        std::string text;
        for (int i = 0; i < levels; ++i) text += "<x>";
        text += inner;
        for (int i = 0; i < levels; ++i) text += "</x>";
        return text;
    }
    static std::string Remark(CNode* n) { return static_cast<CDataLeaf*>(n)->GetValue().GetSclString(); }
};

// Ill-formed documents are refused with one message naming line and column,
// whether read from a string or from a file.
TEST_F(XclXmlWellFormed, IllFormedDocumentsAreRefusedWithLineAndColumn)
{
    const std::pair<std::string, const char*> cases[] = {
        {"<a>\xC3\x28</a>", "Invalid UTF-8 byte sequence at line 1, column 4."},
        {"<a>\n  <b>\xFF</b>\n</a>", "Invalid UTF-8 byte sequence at line 2, column 6."},
        {"<a>\xC3\xA9\xC0\xAF</a>", "Invalid UTF-8 byte sequence at line 1, column 5."},  // overlong "/"
        {"<a>\xED\xA0\x80</a>", "Invalid UTF-8 byte sequence at line 1, column 4."},       // surrogate
        {"<a>\xE2\x82", "Invalid UTF-8 byte sequence at line 1, column 4."},               // cut short
        {"<a>\xEF\xBF\xBF</a>", "Character U+FFFF is not allowed in XML at line 1, column 4."},
        {std::string("<a>x\0y</a>", 10), "Character U+0000 is not allowed in XML at line 1, column 5."},
        {"<a v=\"\x01\"/>", "Character U+0001 is not allowed in XML at line 1, column 7."},
        {"<a x=\"1\" x=\"2\"/>", "Duplicate attribute 'x' at line 1, column 10."},
        {"<a\n y='1'\n y=\"1\"/>", "Duplicate attribute 'y' at line 3, column 2."},
        {"<a x=\"1<2\"/>", "Character '<' in the value of attribute 'x' at line 1, column 8."},
        {"<a>&bogus;</a>", "Undefined entity '&bogus;' at line 1, column 4."},
        {"<a x=\"&nbsp;\"/>", "Undefined entity '&nbsp;' at line 1, column 7."},
        {"<a>a & b</a>", "Character '&' is not followed by a reference at line 1, column 6."},
        {"<a>&#xD800;</a>", "Character reference '&#xD800;' is not an XML character at line 1, column 4."},
        {"<a>&#x18;</a>", "Character reference '&#x18;' is not an XML character at line 1, column 4."},
        {"<a/><b/>", "Second root element 'b' (a document has one root element) at line 1, column 5."},
        {"<a></a>\n<!--c-->\n<a/>", "Second root element 'a' (a document has one root element) at line 3, column 1."},
        // No entity is expanded and no external entity opened.
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>\n<a>&e;</a>",
         "Document type declarations are not supported at line 2, column 1."},
    };
    int index = 0;
    for (const auto& [text, message] : cases) {
        XclTest::Reports().clear();
        CDocument fromString;
        EXPECT_EQ(fromString.ReadXmlString(text), 2u) << text;
        EXPECT_TRUE(Reported(message)) << text << "\n  expected: " << message
                                       << "\n  first:    " << (XclTest::Reports().empty() ? "" : XclTest::Reports()[0].message);
        XclTest::Reports().clear();
        const std::string file = Path("case" + std::to_string(index++) + ".xml");
        WriteText(file, text.find("<?xml") == 0 ? text : "<?xml version=\"1.0\"?>" + text);
        CDocument fromFile;
        EXPECT_NE(fromFile.ReadXmlFile(file), 0u) << text;
        EXPECT_TRUE(Reported(std::string(message).substr(0, std::string(message).find(" at line")))) << text;
    }
    // A fragment read into an element may hold several elements.
    CDocument doc;
    ASSERT_EQ(doc.ReadXmlString("<r/>"), 0u);
    EXPECT_EQ(doc.GetChild(0)->ReadFromXmlString("<a/><b/>"), 0u);
    EXPECT_EQ(doc.GetChild(0)->GetChildCount(), 2);
}

// Text that an element holds in CDATA sections or around remarks is its text.
TEST_F(XclXmlWellFormed, TextInCDataSectionsAndAroundRemarksIsRead)
{
    const struct {
        const char* text;
        const char* content;
        int remarks;
    } cases[] = {
        {"<Val><![CDATA[x]]></Val>", "x", 0},
        {"<Val>20<!--c-->00</Val>", "2000", 1},
        {"<Val> <![CDATA[<b>&amp;</b>]]> t </Val>", "<b>&amp;</b> t", 0},
        {"<Val>x&lt;<![CDATA[y]]>z<!-- one --><!--two-->!</Val>", "x<yz!", 2},
        {"<Val>\n  <!-- only a remark -->\n</Val>", "", 1},
    };
    for (const auto& c : cases) {
        CDocument doc;
        ASSERT_EQ(doc.ReadXmlString(c.text), 0u) << c.text;
        CNode* val = doc.GetChild(0);
        EXPECT_EQ(val->GetContentAsString(), c.content) << c.text;
        int remarks = 0;
        for (int i = 0; i < val->GetChildCount(); ++i) {
            remarks += val->GetChild(i)->IsKindOf(XCL_CLASS_REMARK) ? 1 : 0;
        }
        EXPECT_EQ(remarks, c.remarks) << c.text;
        // Written and read again, the text and the remarks are the same.
        std::string written;
        ASSERT_EQ(doc.WriteXmlString(written), 0u);
        CDocument again;
        ASSERT_EQ(again.ReadXmlString(written), 0u) << written;
        EXPECT_TRUE(again.IsEqual(&doc)) << c.text << "\n" << written;
    }
    CDocument doc;
    ASSERT_EQ(doc.ReadXmlString("<r><a/><!--c--><![CDATA[ x ]]></r>"), 0u);
    EXPECT_EQ(Remark(doc.GetChild(0)->GetChild(1)), "c");
    EXPECT_EQ(doc.GetChild(0)->GetChild(2)->GetClassId(), XCL_CLASS_CDATA);  // after an element: a section of its own
}

// Booleans follow xs:boolean: white space is collapsed, and a text that is not
// one of true, false, 1 and 0 is reported and kept as it is written.
TEST_F(XclXmlWellFormed, BooleanAttributesFollowXsBoolean)
{
    const std::uint16_t dchg = Id("dchg");
    const std::uint16_t qchg = Id("qchg");
    const std::uint16_t dupd = Id("dupd");
    CDocument doc;
    ASSERT_EQ(doc.ReadXmlString("<TrgOps xmlns=\"http://www.iec.ch/61850/2003/SCL\" dchg=\" true \" qchg=\"TRUE\" "
                                "dupd=\"0\"/>"),
              0u);
    CNode* trgOps = doc.GetChild(0);
    ASSERT_NE(trgOps->GetClassId(), XCL_CLASS_UNKNOWN);
    ASSERT_EQ(trgOps->GetAttributeType(dchg), VT_BOOL);
    EXPECT_EQ(trgOps->GetAttribute(dchg).GetType(), VT_BOOL);
    EXPECT_EQ(trgOps->GetAttribute(dchg).ToString(), "true");
    EXPECT_EQ(trgOps->GetAttribute(dupd).ToString(), "false");
    EXPECT_TRUE(Reported("Text 'TRUE' is not a boolean (true, false, 1 or 0)."));
    EXPECT_EQ(trgOps->GetAttribute(qchg).GetType(), VT_SCL_STRING);
    EXPECT_EQ(trgOps->GetAttribute(qchg).ToString(), "TRUE");
}

// The XML declaration is optional; a UTF-8 byte order mark is passed over.
TEST_F(XclXmlWellFormed, DocumentsWithoutDeclarationAreXml10InUtf8)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::string cases[] = {
        "<root a=\"\xC3\xA9\"/>",
        bom + "<root a=\"\xC3\xA9\"/>",
        bom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root a=\"\xC3\xA9\"/>",
        "\n <!-- first --> <root a=\"\xC3\xA9\"/>\n",
        "<?xml-stylesheet href=\"s.xsl\"?><root a=\"\xC3\xA9\"/>",
    };
    for (const std::string& text : cases) {
        XclTest::Reports().clear();
        WriteText(Path("in.xml"), text);
        CDocument fromFile;
        EXPECT_EQ(fromFile.ReadXmlFile(Path("in.xml")), 0u) << text;
        CDocument fromString;
        EXPECT_EQ(fromString.ReadXmlString(text), 0u) << text;
        for (CDocument* doc : {&fromFile, &fromString}) {
            CNode* root = doc->GetRootElement();
            ASSERT_NE(root, nullptr) << text;
            EXPECT_STREQ(root->GetElementName(), "root");
            EXPECT_EQ(root->GetAttribute(Id("a")).ToString(), "\xC3\xA9") << text;
        }
        EXPECT_TRUE(XclTest::Reports().empty()) << text << ": " << XclTest::Reports()[0].message;
    }
}

// A root element whose namespace is not the one of its element table is read
// with that table, and the mismatch is reported.
TEST_F(XclXmlWellFormed, RootOutsideItsNamespaceIsReported)
{
    const std::string tof = CParserController::GetNamespaceUri("tof");
    const std::pair<std::string, const char*> cases[] = {
        {"<SCL/>", "Root element 'SCL' is in no namespace (no xmlns declaration); it is read as an element of "
                   "'http://www.iec.ch/61850/2003/SCL'."},
        {"<SCL xmlns=\"urn:other\"/>", "Root element 'SCL' is in namespace 'urn:other', not in "
                                       "'http://www.iec.ch/61850/2003/SCL' of its element table; it is read with that table."},
        {"<tof:TOF/>", "Root element 'tof:TOF' is in no namespace (no xmlns:tof declaration)"},
        {"<tof:TOF xmlns:tof=\"urn:x\"/>", "Root element 'tof:TOF' is in namespace 'urn:x'"},
        {"<SCL xmlns=\"http://www.iec.ch/61850/2003/SCL\"/>", nullptr},
        {"<tof:TOF xmlns:tof=\"" + tof + "\"/>", nullptr},
        {"<unknownRoot/>", nullptr},
    };
    for (const auto& [text, message] : cases) {
        XclTest::Reports().clear();
        CDocument doc;
        EXPECT_EQ(doc.ReadXmlString(text), 0u) << text;
        ASSERT_NE(doc.GetRootElement(), nullptr);
        if (message) {
            EXPECT_NE(doc.GetRootElement()->GetClassId(), XCL_CLASS_UNKNOWN) << text;
            EXPECT_TRUE(Reported(message)) << text;
        } else {
            EXPECT_TRUE(XclTest::Reports().empty()) << text << ": " << XclTest::Reports()[0].message;
        }
    }
}

// Nesting is bounded: the limit itself is read and written, one level more is
// refused, and a very deep document is refused without exhausting the stack.
TEST_F(XclXmlWellFormed, NestingIsBoundedWhenReadingAndWriting)
{
    const int limit = static_cast<int>(kMaxDocumentDepth);
    CDocument deepest;
    ASSERT_EQ(deepest.ReadXmlString(Nested(limit - 1, "<x/>")), 0u);
    std::string written;
    ASSERT_EQ(deepest.WriteXmlString(written), 0u);
    CDocument again;
    EXPECT_EQ(again.ReadXmlString(written), 0u);
    EXPECT_TRUE(again.IsEqual(&deepest));

    for (const std::string& text : {Nested(limit, "<x/>"), Nested(limit + 1), Nested(100000)}) {
        XclTest::Reports().clear();
        const auto start = std::chrono::steady_clock::now();
        CDocument doc;
        EXPECT_EQ(doc.ReadXmlString(text), 2u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_TRUE(Reported("Element 'x' is nested deeper than 256 levels (the limit of documents) at line 1, column " +
                             std::to_string(3 * limit + 1) + "."));
        EXPECT_LE(XclTest::Reports().size(), 2u);
    }

    // A tree built deeper than a document may be is not written.
    CDocument built;
    CNode* n = &built;
    for (int i = 0; i <= limit; ++i) {
        n = n->CreateElementChildByNameId(Id("x"), nullptr, -1, false);
    }
    XclTest::Reports().clear();
    EXPECT_NE(built.WriteXmlString(written), 0u);
    EXPECT_TRUE(Reported("Document nesting is deeper than 256 element levels; it cannot be written."));
}

// A report repeated through a document is given a few times and then counted,
// and its location shows a bounded path however deep the node lies.
TEST_F(XclXmlWellFormed, RepeatedReportsAreBoundedAndCounted)
{
    std::string text = "<a>";
    for (int i = 0; i < 10000; ++i) text += "<b/>t" + std::to_string(i);
    text += "</a>";
    CDocument doc;
    EXPECT_EQ(doc.ReadXmlString(text), 0u);
    EXPECT_EQ(doc.GetChild(0)->GetChildCount(), 10000);
    ASSERT_EQ(XclTest::Reports().size(), CXclReportLimiter::kMaxRepeatedReports + 1);
    EXPECT_EQ(XclTest::Reports()[0].message, "The following data has been read, but will be ignored: 't0'.");
    EXPECT_EQ(XclTest::Reports().back().message,
              "The following data has been read, but will be ignored: 't0'. (9990 more reports of this kind not shown)");

    // The next read reports afresh.
    XclTest::Reports().clear();
    CDocument other;
    EXPECT_EQ(other.ReadXmlString("<a><b/>u</a>"), 0u);
    EXPECT_EQ(XclTest::Reports().size(), 1u);

    Lines().clear();
    SetErrorLineHook(&CaptureLine);
    CDocument deep;
    EXPECT_EQ(deep.ReadXmlString(Nested(200, "<y/>z")), 0u);
    SetErrorLineHook(nullptr);
    std::string path;
    for (const std::string& line : Lines()) {
        if (line.find("[[") != std::string::npos) path = line;
    }
    EXPECT_EQ(path, "      [[.../x/x/x/x/x/x/x/x/x/x/x/x]]");
}

// Written lines are indented three spaces per level, in files as in strings;
// an element with only text stays on one line.
TEST_F(XclXmlWellFormed, WrittenFilesAreIndentedByLevel)
{
    CDocument doc;
    ASSERT_EQ(doc.ReadXmlString("<r><c k=\"1\"><d><e>v</e><f/></d></c></r>"), 0u);
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<r>\r\n"
        "   <c k=\"1\">\r\n"
        "      <d>\r\n"
        "         <e>v</e>\r\n"
        "         <f/>\r\n"
        "      </d>\r\n"
        "   </c>\r\n"
        "</r>\r\n"
        "\r\n";
    ASSERT_EQ(doc.WriteXmlFile(Path("out.xml")), 0u);
    const std::vector<std::uint8_t> bytes = ReadBytes(Path("out.xml"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
    std::string text;
    ASSERT_EQ(doc.WriteXmlString(text), 0u);
    EXPECT_EQ(text, expected);
}

// A document at the nesting limit is read and written on half the stack that
// the host gives a task at the least (1 MB), even in a sanitizer build.
TEST_F(XclXmlWellFormed, DocumentAtTheLimitFitsATaskStack)
{
    struct tRun {
        std::string text;
        tXclResult read = 99;
        tXclResult written = 99;
    } run{Nested(static_cast<int>(kMaxDocumentDepth) - 1, "<x a=\"1\">t</x>")};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
    pthread_t thread;
    auto body = [](void* p) -> void* {
        auto* r = static_cast<tRun*>(p);
        CDocument doc;
        r->read = doc.ReadXmlString(r->text);
        std::string out;
        r->written = doc.WriteXmlString(out);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(run.read, 0u);
    EXPECT_EQ(run.written, 0u);
}

}  // namespace
