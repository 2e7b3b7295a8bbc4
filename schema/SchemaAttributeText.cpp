#include "SchemaAttributeText.h"

#include <cstdint>

#include "SchemaFactory.h"

namespace Orvanta::Korvelan::Scl {

tXclResult SchemaStringToVariant(const char* text, std::uint32_t type, tVariant& result)
{
    // The strict integer rule lives in tVariant::StringToVariant, so the XML
    // reader and the schema's setters accept the same texts.
    return text == nullptr ? XCL_ERR_UNCHANGED : tVariant::StringToVariant(text, type, result);
}

tXclResult SchemaSetAttribute(CNode& node, std::uint16_t nameId, const std::string& text, bool markModified)
{
    const std::uint32_t type = node.GetAttributeType(nameId);
    tVariant value;
    tXclResult converted = XCL_OK;
    if (type == VT_EMPTY) {
        value = tVariant(text);
    } else {
        converted = SchemaStringToVariant(text.c_str(), type, value);
        if (converted != XCL_OK) {
            value = tVariant(text);
            XclReportError("Attribute could not be converted to target type.",
                           "Orvanta::Korvelan::Scl::CNode::SetAttribute", converted, &node, nameId);
        }
    }
    const tXclResult stored = node.SetAttributeValue(nameId, value, markModified, true);
    // Unlike CNode::SetAttribute, which answers the store's result (0) also
    // for a text kept unconverted, the caller learns that the attribute now
    // holds the text instead of a typed value: 2, error with data changed.
    return converted != XCL_OK && stored == XCL_OK ? XCL_ERR_CHANGED : stored;
}

std::string SchemaAttributeDisplayText(const CNode& node, std::uint16_t nameId)
{
    if (IsSecretAttribute(node.GetNameId(), nameId)) {
        return "<hidden>";
    }
    return node.GetAttribute(nameId).ToString();
}

}  // namespace Orvanta::Korvelan::Scl
