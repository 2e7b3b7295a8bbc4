#include "TofFile.h"

#include <set>

#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CNode.h"
#include "CParserController.h"

using namespace Orvanta::Korvelan::Scl;

namespace MainBoard {

namespace {
void CollectPrefixes(const CNode* node, std::set<std::string>& prefixes)
{
    const std::string name = node->GetElementNameString();
    const size_t colon = name.find(':');
    if (colon != std::string::npos && colon > 0)
        prefixes.insert(name.substr(0, colon));
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (const CNode* child = node->GetChild(i))
            CollectPrefixes(child, prefixes);
}
} // namespace

void DeclareNamespacesInUse(CDocument& document)
{
    CNameIdConverter* names = CNameIdConverter::GetInstance();
    CNode* root = nullptr;
    for (int i = 0; i < document.GetChildCount() && root == nullptr; ++i) {
        CNode* child = document.GetChild(i);
        if (child != nullptr && !child->IsSpecialNode())
            root = child;
    }
    if (names == nullptr || root == nullptr)
        return;
    std::set<std::string> prefixes;
    CollectPrefixes(root, prefixes);
    for (const std::string& prefix : prefixes) {
        const char* uri = CParserController::GetNamespaceUri(prefix.c_str());
        const uint16_t attribute = names->GetNewNameId(("xmlns:" + prefix).c_str());
        if (uri != nullptr && attribute != 0 && !root->HasAttribute(attribute))
            root->SetAttribute(attribute, uri, false);
    }
}

bool WriteTofAsXml(CDocument& document, const std::string& xmlPath)
{
    DeclareNamespacesInUse(document);
    return document.WriteXmlFile(xmlPath) == 0;
}

} // namespace MainBoard
