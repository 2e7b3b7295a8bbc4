// MMS::Goose::CGoSubInfo: the subscription data block (module to main
// board, protocol 2) of one subscription, and MMS::Goose::CGoSubInfoMember,
// one of its inputs.
//
// Payload: M (u32), block sequence (u32), subscription handle (u32), M
// inputs, CRC-32. Input: address (16 bytes), doName and daName as string ids
// and value size (u32 each), a zero byte, the value in the MMS stack's
// memory form.
//
// Use: AddInput for every input (each knows where its value lies in the MMS
// stack's memory), Finish once (the frame buffer: 20 free bytes for the
// channel header, the head, the inputs with room for their values),
// SetHandle, then for every send CopyValues and Seal(sequence), and send
// GetFrame / GetFrameSize. A block larger than 1480 bytes with its channel
// header cannot be finished (error 4801). Used under the subscription's
// semaphore only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GooseChannelFormat.h"
#include "TArray.h"

namespace MMS::Goose {

class CGoSubInfoMember {
 public:
  static constexpr std::size_t kHeadSize = 29;

  CGoSubInfoMember(const SGoObjectAddress& address, std::uint32_t doName, std::uint32_t daName,
                   std::uint32_t valueSize, const std::uint8_t* value);

  const SGoObjectAddress& GetAddress() const { return m_Address; }
  std::uint32_t GetDoName() const { return m_DoName; }
  std::uint32_t GetDaName() const { return m_DaName; }
  std::uint32_t GetValueSize() const { return m_ValueSize; }
  // Where the value is copied from (the MMS stack's memory).
  const std::uint8_t* GetSource() const { return m_Source; }
  // The input's place in the finished block (its head), null before.
  std::uint8_t* GetPlace() const { return m_Place; }

 private:
  friend class CGoSubInfo;
  SGoObjectAddress m_Address;
  std::uint32_t m_DoName;
  std::uint32_t m_DaName;
  std::uint32_t m_ValueSize;
  const std::uint8_t* m_Source;
  std::uint8_t* m_Place = nullptr;
};

class CGoSubInfo {
 public:
  static constexpr std::size_t kHeadSize = 12;
  static constexpr int kErrTooLarge = 4801;

  CGoSubInfo();
  ~CGoSubInfo();
  CGoSubInfo(const CGoSubInfo&) = delete;
  CGoSubInfo& operator=(const CGoSubInfo&) = delete;

  // The new input, or null when the block is finished or memory is short.
  CGoSubInfoMember* AddInput(const SGoObjectAddress& address, std::uint32_t doName, std::uint32_t daName,
                             std::uint32_t valueSize, const std::uint8_t* value);
  // 0; kErrTooLarge (reported) when the frame would exceed 1480 bytes; -1
  // when memory is short or the block is finished already.
  int Finish();
  bool IsFinished() const { return m_Frame != nullptr; }
  void SetHandle(std::uint32_t handle);
  std::uint32_t GetHandle() const { return m_Handle; }
  std::uint32_t GetInputCount() const { return m_Inputs.GetCount(); }
  CGoSubInfoMember* GetInput(std::uint32_t index) const;

  // Copies every input's value from its source into the block.
  void CopyValues();
  // Writes the sequence and the check word: the frame is ready to send.
  void Seal(std::uint32_t sequence);
  std::uint8_t* GetFrame() const { return m_Frame; }
  std::uint32_t GetFrameSize() const { return m_FrameSize; }

  // Frame size for inputs of these value sizes in all: 12 + 24 + sum(29 + value size).
  static std::size_t FrameSizeFor(std::size_t inputs, std::size_t valueBytes) {
    return kHeadSize + kGoChannelHeaderRoom + 4 + inputs * CGoSubInfoMember::kHeadSize + valueBytes;
  }

 private:
  General::TArray<CGoSubInfoMember*> m_Inputs;
  std::uint32_t m_Handle = 0;
  std::uint8_t* m_Frame = nullptr;  // lives for the process once made (pool 2 does not free)
  std::uint32_t m_FrameSize = 0;
};

}  // namespace MMS::Goose
