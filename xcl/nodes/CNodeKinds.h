// The library's own node classes: value leaves (remark, text content, CDATA),
// unknown elements and processing instructions.
#pragma once
#include <string>

#include "CNode.h"

namespace Orvanta::Korvelan::Scl {

// A node carrying a single value instead of attributes and children.
class CDataLeaf : public CNode {
public:
    CDataLeaf(CNode* parent, int position);
    ~CDataLeaf() override = default;
    std::uint16_t GetNameId() const override { return 0; }
    tXclResult CopyFrom(const CNode* source, bool deep, bool markModified) override;
    tXclResult CheckTree(std::uint32_t) const override { return 0; }
    bool IsSpecialNode() const override { return true; }
    std::uint32_t GetAttributeType(std::uint16_t) const override { return 0; }

    virtual const tVariant& GetValue() const { return m_Value; }
    virtual tXclResult SetValue(const tVariant& value);
    virtual tXclResult SetValue(const std::string& text);
    virtual tXclResult TakeValue(tVariant& value);
    virtual bool IsEqual(const CNode* node) const;
    // Writable access for the Dcl writer.
    tVariant& AccessValue() { return m_Value; }

private:
    tVariant m_Value;
};

class CRemark : public CDataLeaf {
public:
    CRemark(CNode* parent, int position) : CDataLeaf(parent, position) {}
    std::uint32_t GetClassId() const override { return XCL_CLASS_REMARK; }
    bool IsKindOf(std::uint32_t id) const override { return id == XCL_CLASS_REMARK; }
};

class CCData : public CDataLeaf {
public:
    CCData(CNode* parent, int position) : CDataLeaf(parent, position) {}
    std::uint32_t GetClassId() const override { return XCL_CLASS_CDATA; }
    bool IsKindOf(std::uint32_t id) const override { return id == XCL_CLASS_CDATA; }
};

class CContent : public CDataLeaf {
public:
    CContent(CNode* parent, int position) : CDataLeaf(parent, position) {}
    std::uint32_t GetClassId() const override { return XCL_CLASS_CONTENT; }
    bool IsKindOf(std::uint32_t id) const override { return id == XCL_CLASS_CONTENT; }
    using CDataLeaf::SetValue;
    // Collapses white space and converts to the parent's content type.
    tXclResult SetValue(const std::string& text) override;
    static std::string TrimContent(const std::string& text);
};

class CUnknownNode : public CNode {
public:
    CUnknownNode(CNode* parent, std::uint16_t nameId, int position);
    std::uint32_t GetClassId() const override { return XCL_CLASS_UNKNOWN; }
    std::uint16_t GetNameId() const override { return m_NameId; }
    bool IsKindOf(std::uint32_t id) const override { return id == XCL_CLASS_UNKNOWN; }
    std::uint32_t GetAttributeType(std::uint16_t) const override { return 0; }
    tXclResult CopyFrom(const CNode* source, bool deep, bool markModified) override;
    virtual const char* GetName() const;
    bool IsSameNode(const CNode* other) const;

private:
    std::uint16_t m_NameId;
};

class CProcessingInstruction : public CNode {
public:
    CProcessingInstruction(CNode* parent, std::uint16_t nameId, int position);
    ~CProcessingInstruction() override;
    std::uint32_t GetClassId() const override { return XCL_CLASS_PI; }
    std::uint16_t GetNameId() const override { return m_NameId; }
    bool IsKindOf(std::uint32_t id) const override { return id == XCL_CLASS_PI; }
    bool IsSpecialNode() const override { return true; }
    std::uint32_t GetAttributeType(std::uint16_t) const override { return 0; }
    tXclResult CopyFrom(const CNode* source, bool deep, bool markModified) override;
    virtual const char* GetName() const;
    const char* GetData() const { return m_pData; }
    void SetData(const char* text);
    bool IsSameNode(const CNode* other) const;

private:
    std::uint16_t m_NameId;
    char* m_pData = nullptr;
};

}  // namespace Orvanta::Korvelan::Scl
