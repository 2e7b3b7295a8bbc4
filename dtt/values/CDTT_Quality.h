// FirmwareBase::CDTT_Quality: the 16-bit IEC 61850 quality word, the
// standard's first bit in bit 15: validity in bits 15-14 (00 good, 01
// invalid, 10 reserved, 11 questionable), then overflow (13), outOfRange,
// badReference, oscillatory, failure, oldData, inconsistent, inaccurate,
// source (5: 0 process, 1 substituted), test, operatorBlocked (3) and one
// further flag in bit 2; bits 1 and 0 are not assigned.
#pragma once

#include <cstdint>

namespace FirmwareBase {

class CDTT_Quality {
 public:
  static constexpr std::uint32_t kTextGood = 1071;
  static constexpr std::uint32_t kTextInvalid = 1072;
  static constexpr std::uint32_t kTextReserved = 1073;
  static constexpr std::uint32_t kTextQuestionable = 1074;
  static constexpr std::uint32_t kTextProcess = 1075;
  static constexpr std::uint32_t kTextSubstituted = 1076;

  CDTT_Quality() = default;
  explicit CDTT_Quality(std::uint16_t value) : m_Value(value) {}
  virtual ~CDTT_Quality() = default;
  CDTT_Quality(const CDTT_Quality&) = default;
  CDTT_Quality& operator=(const CDTT_Quality&) = default;

  std::uint16_t GetValue() const { return m_Value; }
  void SetValue(std::uint16_t value) { m_Value = value; }
  void SetBits(std::uint16_t mask) { m_Value = static_cast<std::uint16_t>(m_Value | mask); }
  void ClearBits(std::uint16_t mask) { m_Value = static_cast<std::uint16_t>(m_Value & ~mask); }

  // 0 good, 1 invalid, 2 reserved, 3 questionable.
  int GetValidity() const { return (m_Value >> 14) & 3; }
  // Values 0 to 3; any other value leaves the word unchanged.
  void SetValidity(int validity);
  std::uint32_t GetValidityTextId() const;

  bool GetOverflow() const { return Bit(13); }
  void SetOverflow(bool on) { Put(13, on); }
  bool GetOutOfRange() const { return Bit(12); }
  void SetOutOfRange(bool on) { Put(12, on); }
  bool GetBadReference() const { return Bit(11); }
  void SetBadReference(bool on) { Put(11, on); }
  bool GetOscillatory() const { return Bit(10); }
  void SetOscillatory(bool on) { Put(10, on); }
  bool GetFailure() const { return Bit(9); }
  void SetFailure(bool on) { Put(9, on); }
  bool GetOldData() const { return Bit(8); }
  void SetOldData(bool on) { Put(8, on); }
  bool GetInconsistent() const { return Bit(7); }
  void SetInconsistent(bool on) { Put(7, on); }
  bool GetInaccurate() const { return Bit(6); }
  void SetInaccurate(bool on) { Put(6, on); }
  // 0 process, 1 substituted.
  int GetSource() const { return Bit(5) ? 1 : 0; }
  // 0 or 1; any other value leaves the word unchanged.
  void SetSource(int source);
  std::uint32_t GetSourceTextId() const { return Bit(5) ? kTextSubstituted : kTextProcess; }
  bool GetTest() const { return Bit(4); }
  void SetTest(bool on) { Put(4, on); }
  bool GetOperatorBlocked() const { return Bit(3); }
  void SetOperatorBlocked(bool on) { Put(3, on); }
  bool GetBit2() const { return Bit(2); }
  void SetBit2(bool on) { Put(2, on); }

 private:
  bool Bit(int n) const { return (m_Value >> n) & 1u; }
  void Put(int n, bool on) {
    if (on) {
      SetBits(static_cast<std::uint16_t>(1u << n));
    } else {
      ClearBits(static_cast<std::uint16_t>(1u << n));
    }
  }

  std::uint16_t m_Value = 0;
};

}  // namespace FirmwareBase
