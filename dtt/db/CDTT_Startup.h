// CDTT_Startup: loads the data type tree database and the enumeration types
// at the second-level start (ReadFileDB), and, on the producer's path, builds
// the database from the SCL DOType and DAType elements (AddDATypeNode for
// each DAType, AddDOTypeNode for each DOType, then DcfLoadingComplete or
// PackToSharedData and WriteFileDB). Runs on one task. Results 0 / -1.
#pragma once

#include <cstdint>

namespace Orvanta::Korvelan::Scl {
class CNode;
class CSclEnumType;
}  // namespace Orvanta::Korvelan::Scl

namespace FirmwareBase {

class CDTT_Startup {
 public:
  static CDTT_Startup* GetInstance();
  virtual ~CDTT_Startup() = default;

  // Loads "/main/ram/cfg/DttDB.bin", then imports "/main/hd/cfg/ETDB.bin".
  int ReadFileDB();

  int AddDOTypeNode(Orvanta::Korvelan::Scl::CNode* node);
  int AddDATypeNode(Orvanta::Korvelan::Scl::CNode* node);
  // Adds one SCL EnumType to the enumeration database being built.
  int AddEnumTypeNode(Orvanta::Korvelan::Scl::CNode* node);
  // Packs the store into "/sdDttDataBase" and attaches this process to it.
  int PackToSharedData();
  // Pack, attach, announce the database to the peer half and write the file.
  int DcfLoadingComplete();
  int WriteFileDB();

  // DTT type code and basic size (rounded up to 4) of a bType string id; 0
  // and error 1796 for an unknown bType, naming the element (DA or BDA) with
  // its line when one is given.
  static std::uint32_t MapBType(std::int32_t bType, std::uint32_t& size,
                                const Orvanta::Korvelan::Scl::CNode* element = nullptr);
  // The same for a bType text, without a report: 0 for an unknown bType.
  static std::uint32_t BasicType(const char* bType, std::uint32_t& size);
  // The builder's limits: an array's element count, an array's and a type's
  // size in bytes, and the nesting of types.
  static constexpr int kMaxArrayCount = 256;
  static constexpr std::uint32_t kMaxTypeSize = 1027;
  static constexpr int kMaxNesting = 7;

 private:
  CDTT_Startup() = default;
  int AddSpecialDATypes();
  int AddHandPrintDATypeNode(Orvanta::Korvelan::Scl::CNode* node);
  std::uint32_t Sid(const char* text);
};

}  // namespace FirmwareBase
