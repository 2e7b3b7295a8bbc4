// The module's health objects: one for the module (FG), one per channel
// (FN) and one per protocol application of a channel (FB). Each holds the
// path of the data object on the main board and the last value; a value is
// written as stVal, q and t through the module base's own ACSI session.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KOR_COM::ModBase {

struct SHealthObj {
  std::int32_t client = 0;      // string id of the owner's name
  std::string path = "unknown";  // data object path text
  std::int32_t value = 0;        // 1 OK, 2 warning, 3 alarm, 0 not set
  std::uint32_t quality = 0;
  bool isSet = false;
};

class HealthObjMngr {
 public:
  // Writes one object; true only when the main board accepted the values.
  using TWriter = bool (*)(const SHealthObj& object);

  explicit HealthObjMngr(const char* fgPath);

  bool AddChannelHealth(int channel, const char* path);
  bool AddProtocolHealth(int channel, std::int32_t client, const char* path);
  bool SetChannelHealth(std::int32_t client, const char* path, int channel, std::int32_t value,
                        std::uint32_t quality);
  bool SetModuleHealth(std::int32_t client, const char* path, std::int32_t value, std::uint32_t quality);
  SHealthObj* SetProtocolHealth(std::int32_t client, int channel, const char* path, std::int32_t value,
                                std::uint32_t quality);
  // Finds a protocol object of any channel by its client.
  SHealthObj* FindProtocol(std::int32_t client, int* channel = nullptr);

  bool send(const SHealthObj* object);
  bool AllSet() const;
  std::int32_t Aggregate();
  bool setAllHealthObj();
  void Show() const;

  // The writer used by send (the ACSI write by default; tests install their own).
  static void SetWriter(TWriter writer);

 private:
  struct SChannel {
    bool present = false;
    SHealthObj fn;
    std::vector<SHealthObj> fb;
  };
  bool SendIfKnown(const SHealthObj& object);

  SHealthObj m_Fg;
  SChannel m_Channels[2];
};

}  // namespace KOR_COM::ModBase
