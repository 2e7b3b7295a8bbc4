// The SNMP MIB groups of the maker's MIB, as the module's static
// initialisers construct them. The SNMP subagent that would serve them
// (AgentX through "/comp/socket/0x705") is not part of this build; the GOOSE
// group answers its four objects already, the others answer none.
#pragma once

#include <cstdint>

namespace SNMP {

class CKor5Group {
 public:
  constexpr CKor5Group(const char* name, int objects) : m_Name(name), m_Objects(objects) {}
  virtual ~CKor5Group() = default;
  const char* GetName() const { return m_Name; }
  int GetObjectCount() const { return m_Objects; }
  // Object 1 to GetObjectCount as a Gauge32 value; false when the group
  // does not answer it.
  virtual bool GetGauge32(int object, std::uint32_t* value) const;

 private:
  const char* m_Name;
  int m_Objects;
};

class CKor5Identity : public CKor5Group {
 public:
  constexpr CKor5Identity() : CKor5Group("kor5Identity", 0) {}
};
class CKor5Sntp : public CKor5Group {
 public:
  constexpr CKor5Sntp() : CKor5Group("kor5Sntp", 0) {}
};
class CKor5Rstp : public CKor5Group {
 public:
  constexpr CKor5Rstp() : CKor5Group("kor5Rstp", 0) {}
};
class CKor5RstpPort : public CKor5Group {
 public:
  constexpr CKor5RstpPort() : CKor5Group("kor5RstpPort", 0) {}
};
class CKor5Optical : public CKor5Group {
 public:
  constexpr CKor5Optical() : CKor5Group("kor5Optical", 0) {}
};

// GOOSE statistics, objects 1 to 4: publishers created, publishers enabled,
// RxMismatch, RxLost, read through the interface of CGooseIfHolder when the
// application "IEC61850_8_1" is launched; 0 otherwise.
class CKor5Goose : public CKor5Group {
 public:
  // Whether a protocol application whose name contains the text is
  // launched: the module base's IsApplicationLaunched.
  using TLaunchQuery = bool (*)(const char* name);

  constexpr CKor5Goose() : CKor5Group("kor5Goose", 4) {}
  bool GetGauge32(int object, std::uint32_t* value) const override;
  // Until one is set every object answers 0.
  static void SetLaunchQuery(TLaunchQuery query);
};

CKor5Identity& GetKor5Identity();
CKor5Sntp& GetKor5Sntp();
CKor5Rstp& GetKor5Rstp();
CKor5RstpPort& GetKor5RstpPort();
CKor5Optical& GetKor5Optical();
CKor5Goose& GetKor5Goose();

}  // namespace SNMP
