// dcltool: Dcl documents to XML text and back, and an annotated dump.
//
//   dcltool toxml [options] <in.dcl> <out.xml>
//   dcltool todcl [options] <in.xml> <out.dcl>
//   dcltool dump  [options] <in.dcl>      layout and element tree
//   dcltool tree  [options] <in.dcl|in.xml>  canonical element tree only
//   dcltool --help                 this usage
// Options: --tolerant (read damaged or faulty Dcl files), --accept-unknown-ids
// (read files with more fixed string ids than this build knows), --fragments
// (todcl: write a streamed file, every element below the root appended as a
// fragment of its own under its parent, the way trace output files grow).
// Exit status: 0 done, 1 the conversion failed (reports on standard error), 2 usage.
// A conversion writes a temporary file beside the output and renames it only
// when the whole conversion succeeded, so a failure leaves no damaged output.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CNodeKinds.h"
#include "DclDump.h"
#include "IStringTableProvider.h"
#include "SchemaAttributeText.h"
#include "SchemaFactory.h"

using namespace Orvanta::Korvelan::Scl;

namespace {

void PrintLine(const std::string& line) { std::cerr << line << "\n"; }

constexpr const char* kUsage =
    "usage: dcltool toxml [options] <in.dcl> <out.xml>   Dcl document to XML text\n"
    "       dcltool todcl [options] <in.xml> <out.dcl>   XML text to Dcl document\n"
    "       dcltool dump  [options] <in.dcl>             layout and element tree\n"
    "       dcltool tree  [options] <in.dcl|in.xml>      canonical element tree\n"
    "       dcltool --help                               this text\n"
    "options: --tolerant            read damaged or faulty Dcl files\n"
    "         --accept-unknown-ids  read files with more fixed string ids than this build knows\n"
    "         --fragments           todcl: one fragment per element below the root, as trace files grow\n";

int Usage()
{
    std::cerr << kUsage;
    return 2;
}

constexpr std::uint16_t kSchemaLocationNameId = 4;  // xsi:schemaLocation

// Writes through a temporary file beside `path` and renames it over `path`
// only when `write` succeeded; otherwise the temporary file is removed and an
// existing output stays as it was.
int WriteThroughTemporary(const std::string& path, const std::function<tXclResult(const std::string&)>& write)
{
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    const tXclResult r = write(temporary);
    if (r != 0) {
        std::remove(temporary.c_str());
        std::cerr << "dcltool: conversion failed; " << path << " not written\n";
        return 1;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::cerr << "dcltool: cannot rename " << temporary << " to " << path << ": " << std::strerror(errno) << "\n";
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}

bool IsDcl(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char tag[4] = {};
    in.read(tag, 4);
    return in.gcount() == 4 && std::memcmp(tag, "Dcl\0", 4) == 0;
}

std::string Escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// One line per element: indentation, name, attributes sorted by name, and the
// text content; the same form the independent decoder prints. Values the
// schema marks secret (password hashes, salts, signatures) show as a
// placeholder, so a dump never carries them.
void PrintTree(const CNode* node, int depth, std::ostream& out)
{
    for (int i = 0; i < node->GetChildCount(); ++i) {
        const CNode* c = node->GetChild(i);
        if (!c || c->IsSpecialNode()) continue;
        std::vector<std::pair<std::string, std::string>> attrs;
        for (int a = 0; a < c->GetAttributeCount(); ++a) {
            const tSclAttribute* at = c->GetAttributeAt(a);
            const char* name = CNameIdConverter::GetInstance()->GetNameFromNameId(at->nameId);
            attrs.emplace_back(name ? name : "?", SchemaAttributeDisplayText(*c, at->nameId));
        }
        std::sort(attrs.begin(), attrs.end());
        out << std::string(2 * static_cast<std::size_t>(depth), ' ') << c->GetElementNameString();
        for (const auto& [n, v] : attrs) out << " " << n << "=\"" << Escape(v) << "\"";
        if (c->GetChildByClassId(XCL_CLASS_CONTENT, 0)) out << " = \"" << Escape(c->GetContentAsString()) << "\"";
        out << "\n";
        PrintTree(c, depth + 1, out);
    }
}

// Copies `source` under `parent` with its attributes and its text content,
// remarks and the like, but without its element children.
CNode* CopyWithoutElements(const CNode* source, CNode* parent)
{
    CNode* copy = parent->CreateElementChildByNameId(source->GetNameId(), nullptr, -1, false);
    if (!copy || copy->CopyFrom(source, false, false) != 0) return nullptr;
    for (int i = 0; i < source->GetChildCount(); ++i) {
        const CNode* c = source->GetChild(i);
        if (!c || !c->IsSpecialNode()) continue;
        CNode* special = copy->CreateSpecialClassChild(c->GetClassId(), -1, c->GetNameId(), false);
        if (!special || special->CopyFrom(c, true, false) != 0) return nullptr;
    }
    return copy;
}

// Appends every element below `source` to the streamed document `out` under
// `target`, each as a fragment of its own, parents before their children.
tXclResult AppendElements(const CNode* source, CNode* target, CDocument& out)
{
    for (int i = 0; i < source->GetChildCount(); ++i) {
        const CNode* c = source->GetChild(i);
        if (!c || c->IsSpecialNode()) continue;
        CNode* copy = CopyWithoutElements(c, target);
        if (!copy) return 2;
        tXclResult r = out.AppendNode(copy);
        if (r == 0) r = AppendElements(c, copy, out);
        if (r != 0) return r;
    }
    return 0;
}

// Writes `source` as a streamed file: the root element alone in the first
// fragment, then one appended fragment per element below it.
tXclResult WriteFragments(const CDocument& source, const std::string& path)
{
    const CNode* root = source.GetRootElement();
    if (!root) return 1;
    CDocument out;
    CNode* top = CopyWithoutElements(root, &out);
    if (!top) return 2;
    tXclResult r = out.WriteDclFile(path, false);
    if (r != 0) return r;
    r = AppendElements(root, top, out);
    if (r == 0) r = out.FlushFile();
    const tXclResult closed = out.CloseFile();
    return r != 0 ? r : closed;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    bool tolerant = false;
    bool acceptUnknown = false;
    bool fragments = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (a == "--tolerant") tolerant = true;
        else if (a == "--fragments") fragments = true;
        else if (a == "--accept-unknown-ids") acceptUnknown = true;
        else if (a.rfind("--", 0) == 0) return Usage();
        else args.push_back(a);
    }
    if (args.size() < 2) return Usage();
    const std::string command = args[0];
    InstallSchemaElementFactory();
    CStringIdConverter::GetInstance()->SetStringTableProvider(&CAddOnStringTable::GetInstance());
    SetErrorLineHook(&PrintLine);
    SetIntegrityHook([](const std::string&, const std::string&, std::int64_t) {});  // the line hook shows it

    CDocument doc;
    auto readAny = [&](const std::string& path) -> tXclResult {
        if (IsDcl(path)) return doc.ReadDclFile(path, false, tolerant, acceptUnknown);
        return doc.ReadXmlFile(path);
    };
    if (command == "toxml" && args.size() == 3) {
        if (doc.ReadDclFile(args[1], false, tolerant, acceptUnknown) != 0) return 1;
        return WriteThroughTemporary(args[2], [&](const std::string& path) { return doc.WriteXmlFile(path); });
    }
    if (command == "todcl" && args.size() == 3) {
        if (doc.ReadXmlFile(args[1]) != 0) return 1;
        // The Dcl form names no schema location (its readers put the namespace
        // declarations back themselves): say so rather than drop it unseen.
        const CNode* root = doc.GetRootElement();
        if (root && root->HasAttribute(kSchemaLocationNameId)) {
            std::cerr << "dcltool: note: xsi:schemaLocation=\"" << root->GetAttribute(kSchemaLocationNameId).ToString()
                      << "\" of the root element is not kept: the Dcl form carries no schema location\n";
        }
        return WriteThroughTemporary(args[2], [&](const std::string& path) {
            return fragments ? WriteFragments(doc, path) : doc.WriteDclFile(path);
        });
    }
    if (command == "dump" && args.size() == 2) {
        std::ifstream in(args[1], std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in && bytes.empty()) {
            std::cerr << "cannot read " << args[1] << "\n";
            return 1;
        }
        const bool layout = DclTool::DumpLayout(bytes, std::cout);
        std::cout << "elements\n";
        const tXclResult r = doc.ReadDclFile(args[1], false, tolerant, acceptUnknown);
        PrintTree(&doc, 1, std::cout);
        return layout && r == 0 ? 0 : 1;
    }
    if (command == "tree" && args.size() == 2) {
        const tXclResult r = readAny(args[1]);
        PrintTree(&doc, 0, std::cout);
        return r == 0 ? 0 : 1;
    }
    return Usage();
}
