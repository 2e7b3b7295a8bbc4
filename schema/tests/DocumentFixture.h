// Helpers of the document tests: sample files, temporary files, round trips
// through the Dcl form, and the external XML checker.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CNodeKinds.h"
#include "SchemaFactory.h"

namespace SchemaTest {

using namespace Orvanta::Korvelan::Scl;

// Library reports go to the test log, so that a failing case shows why.
inline void PrintReport(const std::string& line) { std::fprintf(stderr, "xcl: %s\n", line.c_str()); }

inline std::string DataPath(const std::string& name) { return std::string(SCHEMA_TEST_DATA_DIR) + "/" + name; }

inline std::string TempPath(const std::string& name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/schema_test_" + std::to_string(::getpid()) + "_" + name;
}

inline std::string Digest(const CNode& node)
{
    std::uint8_t digest[20] = {};
    node.GetDigest(digest, nullptr, false);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : digest) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

inline bool XmlLintAvailable() { return std::system("xmllint --version > /dev/null 2>&1") == 0; }

inline bool XmlLintAccepts(const std::string& text, const std::string& name)
{
    const std::string path = TempPath(name);
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    const bool ok = std::system(("xmllint --noout '" + path + "'").c_str()) == 0;
    std::remove(path.c_str());
    return ok;
}

// First difference between two trees, ignoring the namespace declarations
// (the Dcl form writes its own); empty when they are equal.
inline std::string TreeDifference(const CNode* a, const CNode* b)
{
    const std::string where = a->GetElementNameString();
    if (a->GetClassId() != b->GetClassId() || a->GetNameId() != b->GetNameId()) {
        return where + ": class or element differs from " + b->GetElementNameString();
    }
    auto declared = [](const CNode* n) {
        std::vector<const tSclAttribute*> list;
        for (int i = 0; i < n->GetAttributeCount(); ++i) {
            if (!IsNamespaceDeclaration(n->GetAttributeAt(i)->nameId)) {
                list.push_back(n->GetAttributeAt(i));
            }
        }
        return list;
    };
    const auto attrsA = declared(a);
    const auto attrsB = declared(b);
    if (attrsA.size() != attrsB.size()) {
        return where + ": attribute count " + std::to_string(attrsA.size()) + " against " + std::to_string(attrsB.size());
    }
    for (const tSclAttribute* attr : attrsA) {
        if (!b->HasAttribute(attr->nameId) || !(b->GetAttribute(attr->nameId) == attr->value)) {
            return where + ": attribute " + std::to_string(attr->nameId) + " \"" + attr->value.ToString() + "\" against \"" +
                   b->GetAttribute(attr->nameId).ToString() + "\"";
        }
    }
    if (a->IsSpecialNode() && a->GetContentAsString() != b->GetContentAsString()) {
        return where + ": content differs";
    }
    if (a->GetChildCount() != b->GetChildCount()) {
        return where + ": child count " + std::to_string(a->GetChildCount()) + " against " + std::to_string(b->GetChildCount());
    }
    for (int i = 0; i < a->GetChildCount(); ++i) {
        const std::string inner = TreeDifference(a->GetChild(i), b->GetChild(i));
        if (!inner.empty()) {
            return where + "/" + inner;
        }
    }
    return {};
}

// Writes a document as Dcl and reads it back into `out`.
inline void DclCopy(CDocument& source, CDocument& out, const std::string& name)
{
    const std::string dclPath = TempPath(name + ".dcl");
    ASSERT_EQ(source.WriteDclFile(dclPath), XCL_OK) << name;
    ASSERT_EQ(out.ReadDclFile(dclPath), XCL_OK) << name;
    std::remove(dclPath.c_str());
}

// XML to Dcl to XML: the tree read back from the Dcl form equals the one read
// from XML and has the same digest; the XML written from it reads back and
// takes the same Dcl-and-XML turn without any change; xmllint accepts it.
inline void ExpectDclRoundTrip(CDocument& fromXml, const std::string& name)
{
    SetErrorLineHook(&PrintReport);
    CDocument fromDcl;
    DclCopy(fromXml, fromDcl, name);
    ASSERT_NE(fromDcl.GetRootElement(), nullptr) << name;
    EXPECT_EQ(TreeDifference(&fromXml, &fromDcl), "") << name;
    EXPECT_EQ(Digest(fromXml), Digest(fromDcl)) << name;
    std::string xmlFirst;
    ASSERT_EQ(fromDcl.WriteXmlString(xmlFirst), XCL_OK) << name;
    CDocument again;
    ASSERT_EQ(again.ReadXmlString(xmlFirst), XCL_OK) << name;
    CDocument againDcl;
    DclCopy(again, againDcl, name + "_2");
    std::string xmlSecond;
    ASSERT_EQ(againDcl.WriteXmlString(xmlSecond), XCL_OK) << name;
    EXPECT_EQ(xmlFirst, xmlSecond) << name;
    if (XmlLintAvailable()) {
        EXPECT_TRUE(XmlLintAccepts(xmlFirst, name + ".xml")) << name;
    }
    SetErrorLineHook(nullptr);
}

}  // namespace SchemaTest
