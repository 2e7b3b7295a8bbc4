// Element node of every configuration and diagnostic document.
//
// A node holds its attributes as (name id, tVariant) pairs in the order they
// were first set, its children in document order and a pointer to its parent.
// A node owns its children and attribute values; deleting a node deletes its
// subtree. Nodes are not locked: a document belongs to the task that reads,
// builds or writes it.
//
// Element classes of the schema binding derive from CNode, add no data, and
// answer the schema questions through the virtual operations below (class id,
// element name id, attribute types and indices, child indices, content model,
// key, numId). They add `GetNamespaceId` and, for single-attribute keys,
// `SetKey` after these slots.
//
// Source line: the XML reader gives every element it creates the line of
// its "<" in the text (counted from 1), so that what is refused or left out
// of a document can be named where the engineer finds it. Nodes made by the
// program, copied, or read from the Dcl form have line 0. Copies and
// comparisons ignore it.
//
// Element factory seam: CreateElementChildByNameId is the only place where
// element objects are created. It asks the factory installed with
// SetElementFactory (the schema binding installs its generated factory once at
// start-up, before documents are read); for a name id the factory does not
// know, or while no factory is installed, it creates a CUnknownNode that keeps
// the name id. The library itself never needs to change when the generated
// factory arrives.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "CNodePool.h"
#include "XclError.h"
#include "tVariant.h"

namespace Orvanta::Korvelan::Scl {

class CDocument;
class CNumIdPath;

// Class ids of the library's own node classes.
constexpr std::uint32_t XCL_CLASS_DOCUMENT = 2;
constexpr std::uint32_t XCL_CLASS_REMARK = 3;
constexpr std::uint32_t XCL_CLASS_UNKNOWN = 4;
constexpr std::uint32_t XCL_CLASS_CONTENT = 5;
constexpr std::uint32_t XCL_CLASS_CDATA = 8;
constexpr std::uint32_t XCL_CLASS_PI = 9;
constexpr std::uint32_t XCL_CLASS_LAST_SPECIAL = 11;

// Node flags.
constexpr std::uint8_t XCL_FLAG_DELETING = 0x10;
constexpr std::uint8_t XCL_FLAG_MODIFIED = 0x20;

#pragma pack(push, 1)
// Capacity hints: attributes to reserve, and two child counts whose sum is
// reserved. A negative count means no hint.
struct tNodeCapacity {
    std::int16_t attributes = -1;
    std::int16_t children = -1;
    std::int16_t moreChildren = -1;
};
#pragma pack(pop)

struct tSclAttribute {
    std::uint16_t nameId = 0;
    tVariant value;

    tSclAttribute() = default;
    tSclAttribute(std::uint16_t id, const tVariant& v) : nameId(id), value(v) {}
    bool operator==(const tSclAttribute& other) const { return nameId == other.nameId && value == other.value; }
};

class CNode {
public:
    // Factory of the generated element classes. Answers true when the name id has
    // a generated class; *created is then the new node (null when allocation failed).
    // The node must be constructed with (parent, hints, position).
    using TElementFactory = bool (*)(CNode* parent, std::uint16_t nameId, const tNodeCapacity* hints,
                                     int position, CNode** created);
    using TNodeDeleteHook = void (*)(std::uintptr_t argument, CNode* node);

    CNode(CNode* parent, const tNodeCapacity* hints, int position);
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    // Allocated from the current document's node pool while a document is
    // read (CNodePool), else under the library's current consumer and pool.
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    // ---- virtual operations, in slot order ----
    virtual ~CNode();                                                    // 0
    virtual void ClearModified();                                        // 1
    virtual std::uint32_t GetClassId() const = 0;                        // 2
    virtual std::uint16_t GetNameId() const = 0;                         // 3
    virtual bool IsKindOf(std::uint32_t classId) const = 0;              // 4
    virtual tXclResult CopyFrom(const CNode* source, bool deep, bool markModified);  // 5
    virtual tXclResult CheckTree(std::uint32_t flags) const;             // 6
    virtual std::string& GetKey(std::string& key) const;                 // 7
    virtual std::int32_t GetKeyStringId() const;                         // 8
    virtual bool HasKey() const;                                         // 9
    virtual std::int16_t GetNumId() const;                               // 10
    virtual tXclResult SetNumId(std::int16_t value);                     // 11
    virtual bool HasNumId() const;                                       // 12
    virtual int GetKeyPair(tSclAttribute* pairs) const;                  // 13 (up to 3)
    virtual void AppendKeyPair(std::vector<tSclAttribute>& pairs) const; // 14
    virtual void GetDigest(std::uint8_t digest[20], const std::set<std::uint16_t>* excludedAttributes,
                           bool skipKey) const;                          // 15
    virtual tXclResult GetDigests(std::uint32_t flags, std::uint8_t* structureDigest,
                                  std::uint8_t* contentDigest,
                                  const std::set<std::uint16_t>* excludedElements) const;  // 16
    virtual bool IsSpecialNode() const;                                  // 17
    virtual std::uint32_t GetAttributeType(std::uint16_t nameId) const = 0;  // 18
    virtual bool HasSimpleContent() const;                               // 19
    virtual std::uint32_t GetSimpleContentType() const;                  // 20
    virtual std::uint8_t GetChildIndex(std::uint32_t nameId) const;      // 21
    virtual std::uint16_t GetChildNameId(std::int8_t index) const;       // 22
    virtual bool AcceptsAnyContent() const;                              // 23
    virtual std::uint8_t GetAttributeIndex(std::uint16_t nameId) const;  // 24
    virtual std::uint16_t GetAttributeNameId(std::int8_t index) const;   // 25

    // ---- factory and hooks ----
    CNode* CreateElementChildByNameId(std::uint16_t nameId, const tNodeCapacity* hints, int position,
                                      bool markModified);
    static void SetElementFactory(TElementFactory factory);
    static TElementFactory GetElementFactory();
    CNode* CreateSpecialClassChild(std::uint32_t classId, int position, std::uint16_t nameId,
                                   bool markModified);
    static void SetNodeDeleteHook(TNodeDeleteHook hook, std::uintptr_t argument);
    static TNodeDeleteHook GetNodeDeleteHook();
    static long GetLiveNodeCount();

    // ---- navigation ----
    CNode* GetParent() const { return m_pParent; }
    CDocument* GetDocument() const;
    CNode* GetRootElement() const;
    CNode* FindAncestorOfKind(std::uint32_t classId) const;
    int GetChildCount() const { return m_pChildren ? static_cast<int>(m_pChildren->size()) : 0; }
    CNode* GetChild(int index) const
    {
        return m_pChildren && index >= 0 && static_cast<std::size_t>(index) < m_pChildren->size()
                   ? (*m_pChildren)[static_cast<std::size_t>(index)]
                   : nullptr;
    }
    CNode* GetChildIfKindOf(std::uint32_t classId, int index) const;
    int GetIndexInParent() const;
    int GetSiblingIndex() const;
    CNode* GetChildByClassId(std::uint32_t classId, int n) const;
    CNode* GetChildByNameId(std::uint16_t nameId, int n) const;
    int CountChildrenByNameId(std::uint16_t nameId) const;
    std::vector<CNode*> GetChildren() const;
    std::vector<tSclAttribute> GetAttributes() const { return {m_attributes.begin(), m_attributes.end()}; }
    CNode* FindChildByKey(std::uint16_t elementNameId, std::int32_t keyStringId) const;
    CNode* FindChildByKeyText(const std::string& key) const;
    CNode* FindChildByNumId(std::int16_t numId) const;
    CNode* GetNextNode() const;
    // Element levels from the document down to this node: a root element is 1.
    unsigned GetElementLevel() const;
    // Element levels below this node (its element children are level 1). The
    // walk uses no recursion and stops as soon as `limit` is passed, answering
    // limit + 1, so a hostile depth costs no more than `limit` levels.
    unsigned GetElementDepthBelow(unsigned limit) const;
    // Whether this node with its subtree stays within the nesting that the
    // readers and writers allow (kMaxDocumentDepth); reports it under `place`
    // when it does not.
    bool CheckWritableDepth(const char* place) const;
    const char* GetElementName() const;
    std::string GetElementNameString() const;
    // Line of the element in the XML text it was read from (1-based); 0 when
    // the node was not read from XML text.
    std::uint32_t GetSourceLine() const { return m_sourceLine; }
    void SetSourceLine(std::uint32_t line) { m_sourceLine = line; }

    // ---- attributes and content ----
    const tVariant& GetAttribute(std::uint16_t nameId) const;
    bool HasAttribute(std::uint16_t nameId) const;
    const tSclAttribute* GetAttributeAt(int index) const;
    int GetAttributeCount() const { return static_cast<int>(m_attributes.size()); }
    const char* GetXsiTypeText() const;
    tXclResult SetAttributeValue(std::uint16_t nameId, const tVariant& value, bool markModified, bool takeOver);
    tXclResult SetAttributeValue(std::uint16_t nameId, tVariant& value, bool markModified, bool takeOver);
    tXclResult SetAttribute(std::uint16_t nameId, const char* text, bool markModified);
    tXclResult SetAttribute(std::uint16_t nameId, const std::string& text, bool markModified)
    {
        return SetAttribute(nameId, text.c_str(), markModified);
    }
    tXclResult DeleteAttribute(std::uint16_t nameId, bool markModified);
    void RemoveAllAttributes();
    const tVariant& GetContent() const;
    std::string GetContentAsString() const;
    tXclResult SetContent(const std::string& text);
    tXclResult SetContentValue(const tVariant& value);
    static const tVariant& EmptyVariant();

    // ---- tree changes ----
    tXclResult InsertChild(CNode* node, int position);
    tXclResult DeleteChild(int index);
    tXclResult DeleteChildNode(CNode* node);
    tXclResult SwapChildren(int a, int b);
    void CompactChildren();
    void SetModified();
    bool TestFlags(std::uint8_t mask) const { return (m_flags & mask) != 0; }
    void SetFlags(std::uint8_t mask, bool on)
    {
        m_flags = on ? static_cast<std::uint8_t>(m_flags | mask) : static_cast<std::uint8_t>(m_flags & ~mask);
    }
    bool IsModified() const { return TestFlags(XCL_FLAG_MODIFIED); }
    tXclResult ReadFromXmlString(const std::string& text);
    tXclResult WriteToXmlString(std::string& text, std::uint32_t options = 0);

    // ---- paths, comparison, digest ----
    std::uint32_t GetNumIdPath(CNumIdPath& path, const CNode* ancestor) const;
    CNode* FindNodeByNumIdPath(const CNumIdPath& path) const;
    CNode* FindNodeByCompressedPath(const tCompressedPath& path) const;
    std::string GetPathText(const CNode* ancestor) const;
    std::string GetPathStepText() const;
    CNode* FindNodeByPathText(const char* text) const;
    bool IsEqual(const CNode* other) const;

    // Internal: the digest walk (flags bit 0 structure, bit 2 content).
    void DigestWalk(std::uint32_t flags, void* structureContext, void* contentContext,
                    const std::set<std::uint16_t>* excludedAttributes,
                    const std::set<std::uint16_t>* excludedElements, bool skipKey) const;

protected:
    // Unlinks a child pointer from the list without deleting it.
    void RemoveChildEntry(CNode* child);

private:
    // Vector storage comes from the document's node pool while it is read.
    using tChildVector = std::vector<CNode*, TNodeAllocator<CNode*>>;
    using tAttributeVector = std::vector<tSclAttribute, TNodeAllocator<tSclAttribute>>;
    tChildVector* m_pChildren = nullptr;  // null until the first child; then &m_childStore
    tChildVector m_childStore;
    tAttributeVector m_attributes;
    CNode* m_pParent = nullptr;
    std::uint8_t m_flags = 0;
    bool m_counted = false;
    std::uint32_t m_sourceLine = 0;  // in the padding after the flags: costs no size

    tSclAttribute* FindAttribute(std::uint16_t nameId);
    const tSclAttribute* FindAttribute(std::uint16_t nameId) const;
    bool EnsureChildVector(std::size_t reserve, const char* place);
};

// Shortest decimal text of a signed 32-bit value.
std::string XclIntToString(std::int32_t value);

// Where a message about a node sends the reader: " (LN at line 42)", the
// element's name and its source line, or the empty text for a null node or
// one without a line. Messages append it after their own text.
std::string XclLineNote(const CNode* node);
// The same for an element known by its name and line (0: the empty text).
std::string XclLineNote(const std::string& elementName, std::uint32_t line);

// The children of a node (none for a null node) that are elements of that
// name, in document order.
std::vector<CNode*> XclChildrenNamed(const CNode* node, const char* elementName);
// The text of an attribute given by its name; the empty text for a null
// node or an attribute it does not have.
std::string XclAttributeText(const CNode* node, const char* attributeName);

}  // namespace Orvanta::Korvelan::Scl
