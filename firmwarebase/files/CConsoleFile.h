// "/CON/<second name>/<console id>/<first name>": the host console as a file.
#pragma once

#include <string>

#include "CFileObject.h"
#include "CLogOs.h"

namespace FirmwareBase::ApplicationFramework::Log {

class CConsoleFile : public CFileObject {
 public:
  static constexpr size_t kLineSize = 78;

  explicit CConsoleFile(const SFileNameRecord& name);
  ~CConsoleFile() override;
  // Empties the line buffer, then waits in steps of 100 ms until it holds
  // `length` characters or a carriage return (each console line ends with
  // one); copies at most `length`
  // characters (a trailing carriage return is not counted, and a zero ends
  // the copy within `length`).
  TStatus Read(void* buffer, uint32_t length, uint32_t* done) override;
  // Writes `length` characters and "\r\n"; length 0 writes the zero-ended text as is.
  TStatus Write(const void* buffer, uint32_t length, uint32_t* done) override;

  // Console input: echoed, and appended to the line buffer when it fits.
  void OnCommand(const char* command);

 private:
  void* m_Service = nullptr;
  Os::CLock m_LineLock;
  std::string m_Line;
};

}  // namespace FirmwareBase::ApplicationFramework::Log
