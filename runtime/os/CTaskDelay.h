#pragma once

namespace General {

// General::CTaskDelay: sleeps in clock ticks (0 ticks only yields).
class CTaskDelay {
 public:
  CTaskDelay() : m_Ticks(0) {}
  int Delay(int ms);
  void SetDelay(int ms);
  int Delay();
  int GetTicks() const { return m_Ticks; }

 private:
  int m_Ticks;
};

}  // namespace General
