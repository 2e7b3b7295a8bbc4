// CModuleArguments: the start arguments of module_main (argc/argv), kept for
// the module base's test switches ("SP10.4.3_LogOnly" ...). Stored once by
// the start sequence on the main task; read-only afterwards. The texts are
// not copied: they live for the process (the start's own argv copy).
#pragma once

namespace KOR_COM::ModBase {

class CModuleArguments {
 public:
  static constexpr int kMaxArguments = 10;

  static CModuleArguments* GetInstance();
  CModuleArguments() = default;

  // argc below 2 keeps only argv[0]; otherwise argv[1] on, at most 10.
  void Store(int argc, char** argv);
  bool HasArguments() const { return m_HasArguments; }
  int GetCount() const { return m_Count; }
  const char* GetProgramName() const { return m_ProgramName; }
  // Argument 0 to 9 (argv[1] on); null outside or when none.
  const char* GetArgument(int index) const;
  // The argument equal to text, or null.
  const char* Find(const char* text) const;
  // The first argument that contains text, or null.
  const char* FindContaining(const char* text) const;

 private:
  int m_Count = 0;
  const char* m_Arguments[kMaxArguments] = {};
  const char* m_ProgramName = nullptr;
  bool m_HasArguments = false;
};

}  // namespace KOR_COM::ModBase
