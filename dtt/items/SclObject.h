// The SCL object chain: base classes of the module's model objects (logs,
// DCL instances). Each object knows its owner, type, parent, name (string id)
// and instance number, computes its object reference (a compressed numeric
// path from the top of its tree, type 266 marking the top) and checks that an
// ACSI request addressed to it comes from a valid session. DCL instances
// register as application items with process-wide item ids from 257.
//
// Objects are created during start-up; the chain takes no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "CNumIdPath.h"
#include "tBinData.h"

namespace FirmwareBase {

// What the chain needs of an ACSI call: its service code and session, and a
// way to mark its response negative with a service error.
class ISclAcsiCall {
 public:
  virtual ~ISclAcsiCall() = default;
  virtual std::uint32_t GetServiceCode() const = 0;
  virtual std::uint32_t GetSessionId() const = 0;
  virtual void SetNegativeResponse(std::uint32_t serviceError) = 0;
};

// The session manager's answers the chain asks for; installed once by the
// service layer. Without one every session counts as valid.
class ISclSessionCheck {
 public:
  virtual ~ISclSessionCheck() = default;
  virtual bool IsSessionValid(std::uint32_t sessionId) = 0;
  virtual const char* GetClientName(std::uint32_t sessionId) = 0;
};
void SetSclSessionCheck(ISclSessionCheck* check);

// The upper-case name of an ACSI service code ("SERVICE UNKNOWN" from 64 on).
const char* GetAcsiServiceName(std::uint32_t serviceCode);

class SclObjectRoot {
 public:
  virtual ~SclObjectRoot() = default;

 protected:
  std::uint32_t m_RootWord1 = 0;  // the item id of a DCL instance
  std::uint32_t m_RootWord2 = 0;
};

class SclItem : public SclObjectRoot {
 public:
  explicit SclItem(std::uint32_t ownerId = 0) : m_OwnerId(ownerId) {}
  bool QueryA(std::uint32_t a, std::uint32_t) { return QueryACore(a); }
  virtual bool QueryACore(std::uint32_t) { return false; }
  bool QueryB(std::uint32_t a, std::uint32_t) { return QueryBCore(a); }
  virtual bool QueryBCore(std::uint32_t) { return false; }
  virtual void Evaluate(bool flag) = 0;
  virtual void NotifyA() {}
  virtual void NotifyB() {}
  std::uint32_t GetOwnerId() const { return m_OwnerId; }

 protected:
  std::uint32_t m_OwnerId;
};

class SclNode : public SclItem {
 public:
  static constexpr std::uint32_t kTopOfTree = 266;

  SclNode(std::uint32_t ownerId, std::uint32_t typeId, SclNode* parent, std::uint32_t nameId, std::int32_t instance,
          std::uint32_t textRef = 0)
      : SclItem(ownerId), m_TypeId(typeId), m_Parent(parent), m_NameId(nameId), m_Instance(instance),
        m_TextRef(textRef) {}
  virtual void NotifyC(std::uint32_t) {}
  virtual void NotifyD(std::uint32_t, std::uint32_t) {}
  virtual std::uint32_t GetValueA() const { return 0; }
  virtual std::uint32_t GetValueB() const { return 0; }
  virtual std::uint32_t GetValueC() const { return 0; }
  virtual std::uint32_t GetNameId() const { return m_NameId; }
  virtual void GetTextRef(std::uint32_t& out) const { out = m_TextRef; }
  virtual std::uint32_t GetInstanceWord() const { return 0; }
  virtual const void* GetDefaultValue() const;

  std::uint32_t GetTypeId() const { return m_TypeId; }
  SclNode* GetParent() const { return m_Parent; }
  std::int32_t GetInstance() const { return m_Instance; }

  // Name path from the top of the tree: "[a]/[b]" or, with type numbers,
  // "17[a]/21[b]"; the length written, -1 when the buffer is too small.
  int GetNamePathText(char* buffer, std::size_t length, bool withTypes) const;
  // Instance numbers joined by "/", up to a level whose instance is 0.
  int GetInstanceText(char* buffer, std::size_t length) const;
  struct tTexfRefWithInstNum {
    std::uint32_t m_TextRef;
    std::uint32_t m_Instance;
  };
  void CollectTextRefs(std::vector<tTexfRefWithInstNum>& out) const;
  bool AppendValuePath(Orvanta::Korvelan::Scl::CNumIdPath& path) const;

 protected:
  // The levels from the top of the tree down to this node.
  std::vector<const SclNode*> Levels() const;

  std::uint32_t m_TypeId;
  SclNode* m_Parent;
  std::uint32_t m_NameId;
  std::int32_t m_Instance;
  std::uint32_t m_TextRef;
};

class SclObject : public SclNode {
 public:
  using SclNode::SclNode;
  void Evaluate(bool flag) override {
    if (!flag && m_ObjRef.IsEmpty()) EvaluateObjRef();
  }
  const void* GetDefaultValue() const override { return &GetObjRef(); }
  const Orvanta::Korvelan::Scl::tBinDataVarLength& GetObjRef() const;
  // Computes and stores the object reference; 0 / -1 (reported, 1621).
  int EvaluateObjRef() const;
  // True when the request's session is valid; otherwise the response gets
  // service error 3 with the negative flag and the request is reported (2722).
  virtual bool CheckAcsiSession(ISclAcsiCall* request);
  virtual int HandleAcsi(ISclAcsiCall*) { return 0; }
  virtual int FinishAcsi(ISclAcsiCall*) { return 0; }
  int ProcessAcsi(ISclAcsiCall* request);

 protected:
  mutable Orvanta::Korvelan::Scl::tBinDataVarLength m_ObjRef;
  std::uint32_t m_Handled = 0;
};

// The service level of the chain (the log host derives from it).
class SclServiceObject : public SclObject {
 public:
  using SclObject::SclObject;
};

class CDclInstanceBase : public SclNode {
 public:
  CDclInstanceBase(std::uint32_t ownerId, std::uint32_t typeId, SclNode* parent, std::uint32_t nameId,
                   std::int32_t instance, std::uint32_t textRef = 0);
  CDclInstanceBase(const CDclInstanceBase& other);
  void Evaluate(bool) override {}
  std::uint32_t GetItemId() const { return m_RootWord1; }

 private:
  void Register();
};

class CApplicationItemIdGenerator {
 public:
  static std::uint32_t NextId();
};

class CApplicationItemRegistry {
 public:
  static constexpr std::uint32_t kTableSize = 0x20000;
  static CApplicationItemRegistry* GetInstance();
  int Register(CDclInstanceBase* item);
  CDclInstanceBase* Find(std::uint32_t id) const;

 private:
  CApplicationItemRegistry();
  struct SNode {
    std::uint32_t m_Id;
    CDclInstanceBase* m_Item;
    SNode* m_Next;
  };
  SNode* m_Head = nullptr;
  CDclInstanceBase** m_Table = nullptr;
};

// Name path of a registered item, terminated at length - 1; 0, or -1 (no
// item, null buffer, or a path that does not fit: the buffer is then empty).
int GetItemPathText(std::uint32_t id, char* buffer, std::size_t length);

// Category of an item type into the target's first word (0 when not listed).
void MapItemTypeA(std::uint32_t* target, std::uint32_t type);
void MapItemTypeB(std::uint32_t* target, std::uint32_t type);

}  // namespace FirmwareBase
