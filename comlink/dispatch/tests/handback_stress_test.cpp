// Records deleted by their callers while their calls are on the ComLink, as
// the MMS server's answer time-out deletes a request item whose answer may
// be on its way. Run in the sanitizer build: a record read after its
// deletion, or a request written into a telegram after it was deleted with
// its record, fails there.
//
// A free-running caller gives up records right after their submission,
// before, while or after their telegrams are written and their answers
// handed back. Beside it, the test makes the narrowest case happen every
// time: the platform's semaphore slots are wrapped so that the hand-back
// that gives a record's lock while the record's destructor waits for it goes
// on only once the destructor has freed the record, as a read task preempted
// at that point would on the target.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "AcsiServiceTable.h"
#include "ServiceTestSupport.h"
#include "Slots.h"

using namespace IEC61850;
using namespace ServiceTest;
using KOR_COM::CIEC61850ServiceDispatcher;
using Platform::ESlot;
using Platform::SlotEntry;
using Platform::Word;

namespace {

// A sink as the MMS server's is: it holds its records in a list of its own
// and takes an answer only for a record still listed; whoever takes a
// record out of the list deletes it. A record it no longer lists is only
// compared, never read.
class CListedSink : public IServiceResp {
 public:
  void Hold(CAcsiBaseData* record) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Held.insert(record);
  }
  bool Take(CAcsiBaseData* record) {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Held.erase(record) != 0;
  }
  std::size_t Held() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Held.size();
  }
  // True once an answer came for the record after it was no longer held.
  bool AnsweredUnheld(CAcsiBaseData* record) {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Unheld.erase(record) != 0;
  }
  int IndRespHandler(CAcsiBaseData* record) override {
    if (!Take(record)) {
      std::lock_guard<std::mutex> guard(m_Lock);
      m_Unheld.insert(record);
      return 0;
    }
    ++m_Answered;
    record->Unlock();
    delete record;
    return 0;
  }
  std::atomic<int> m_Answered{0};

 private:
  std::mutex m_Lock;
  std::set<CAcsiBaseData*> m_Held;
  std::multiset<CAcsiBaseData*> m_Unheld;
};

// One forced meeting of a hand-back and a deletion, step by step.
enum EStep : int { eIdle, eArmed, eHeld, eDeleterWaits, eDeleted, eGiven };

struct SMeeting {
  std::atomic<Word> m_Lock{0};  // the record lock of the record to delete
  std::atomic<int> m_Step{eIdle};
};
SMeeting g_Meeting;
SlotEntry g_Take = nullptr;
SlotEntry g_Give = nullptr;
thread_local bool t_Deleter = false;    // the test's own thread deletes
thread_local bool t_HandBack = false;   // this task took the armed lock
thread_local Word* t_ProbedLock = nullptr;

template <typename F>
bool Until(F&& condition, int timeoutMs = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::yield();
  }
  return true;
}

// args: semaphore id, time-out in ticks.
Word TakeSlot(const Word* args) {
  if (t_ProbedLock != nullptr) *t_ProbedLock = args[0];
  const bool armed = args[0] != 0 && args[0] == g_Meeting.m_Lock.load();
  if (armed && t_Deleter) {
    int held = eHeld;
    g_Meeting.m_Step.compare_exchange_strong(held, eDeleterWaits);
  }
  const Word result = g_Take(args);
  if (armed && !t_Deleter && result == 0) {
    int expected = eArmed;
    t_HandBack = g_Meeting.m_Step.compare_exchange_strong(expected, eHeld);
  }
  return result;
}

// args: semaphore id.
Word GiveSlot(const Word* args) {
  if (!t_HandBack || args[0] != g_Meeting.m_Lock.load()) return g_Give(args);
  t_HandBack = false;
  // The destructor waits for the lock by now; once it is given, the hand-back
  // goes on only after the record is gone.
  Until([] { return g_Meeting.m_Step.load() >= eDeleterWaits; });
  const Word result = g_Give(args);
  Until([] { return g_Meeting.m_Step.load() >= eDeleted; });
  g_Meeting.m_Step.store(eGiven);
  return result;
}

// Wraps the semaphore slots for the life of the object.
class CSemaphoreSlotsWrapped {
 public:
  CSemaphoreSlotsWrapped() {
    g_Take = Platform::GetSlot(static_cast<int>(ESlot::SemTake));
    g_Give = Platform::GetSlot(static_cast<int>(ESlot::SemGive));
    Platform::BindSlot(static_cast<int>(ESlot::SemTake), &TakeSlot);
    Platform::BindSlot(static_cast<int>(ESlot::SemGive), &GiveSlot);
  }
  ~CSemaphoreSlotsWrapped() {
    Platform::BindSlot(static_cast<int>(ESlot::SemTake), g_Take);
    Platform::BindSlot(static_cast<int>(ESlot::SemGive), g_Give);
  }
  CSemaphoreSlotsWrapped(const CSemaphoreSlotsWrapped&) = delete;
  CSemaphoreSlotsWrapped& operator=(const CSemaphoreSlotsWrapped&) = delete;
};

// The id of a record's record lock, as its Take names it.
Word RecordLockOf(CAcsiBaseData* record) {
  Word lock = 0;
  t_ProbedLock = &lock;
  const int taken = record->Lock(0);
  t_ProbedLock = nullptr;
  if (taken == 0) record->Unlock();
  return lock;
}

// A deleted record of the free-running caller keeps its memory until the
// test ends, so that no later record takes its address while a late
// hand-back may still name it (its sink would take that record's answer).
class CKeptRecord : public CAcsiData {
 public:
  using CAcsiData::CAcsiData;
  static void operator delete(void* memory) {
    std::lock_guard<std::mutex> guard(Lock());
    Kept().push_back(memory);
  }
  static void FreeAll() {
    std::lock_guard<std::mutex> guard(Lock());
    for (void* memory : Kept()) ::operator delete(memory);
    Kept().clear();
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<void*>& Kept() {
    static std::vector<void*> kept;
    return kept;
  }
};

class HandBack : public ::testing::Test, public CServiceFixture {
 protected:
  ~HandBack() override { CKeptRecord::FreeAll(); }

  // The records come from the process heap, not from the memory manager's
  // pools, so that the sanitizer sees their release (a pool keeps a freed
  // block and hands it out again). A record of a forced meeting is freed at
  // once; the meeting makes no new record before the late hand-back is over.
  template <typename TRecord = CAcsiData>
  CAcsiData* NewRecord(CListedSink& sink) {
    CAcsiData* record = new TRecord(kAcsiSetDataValues, &sink);
    if (AcsiRequestFactory(record) != 0) {
      delete record;
      return nullptr;
    }
    record->GetRequest()->SetObjectReference(ComlinkTest::PathOfLength(6));
    sink.Hold(record);
    return record;
  }
  // The caller gives up a record: it deletes it when it still holds it.
  static void GiveUp(CListedSink& sink, CAcsiData* record) {
    if (sink.Take(record)) delete record;
  }
};

}  // namespace

TEST_F(HandBack, RecordsDeletedWhileTheirAnswersComeBackAreNeverReadAgain) {
  constexpr int kMeetings = 300;
  constexpr int kFreeRunning = 3000;
  Answer(kAcsiSetDataValues, PlainAnswer(0, false));
  int met = 0;
  {
    CSemaphoreSlotsWrapped wrapped;
    ASSERT_TRUE(StartBoth());
    CListedSink sink;
    t_Deleter = true;

    // Free running: every other record is given up right after its
    // submission, while its answer is on its way or already handed back.
    std::thread caller([&] {
      for (int i = 0; i < kFreeRunning; ++i) {
        CAcsiData* record = NewRecord<CKeptRecord>(sink);
        if (record == nullptr) continue;
        if (CIEC61850ServiceDispatcher::GetInstance().Submit(record) != 0 || i % 2 == 0) GiveUp(sink, record);
      }
    });

    // Forced: the record is deleted while its hand-back holds it.
    auto meet = [&](int i) {
      CAcsiData* record = NewRecord(sink);
      if (record == nullptr) return false;
      const Word lock = RecordLockOf(record);
      EXPECT_NE(lock, 0);
      g_Meeting.m_Lock.store(lock);
      g_Meeting.m_Step.store(eArmed);
      if (CIEC61850ServiceDispatcher::GetInstance().Submit(record) != 0) {
        ADD_FAILURE() << "meeting " << i << " refused";
        GiveUp(sink, record);
        return false;
      }
      const bool held = Until([] { return g_Meeting.m_Step.load() == eHeld; });
      EXPECT_TRUE(held) << "meeting " << i << ": the answer was not handed back";
      GiveUp(sink, record);
      g_Meeting.m_Step.store(eDeleted);
      const bool given = held && Until([] { return g_Meeting.m_Step.load() == eGiven; });
      EXPECT_TRUE(given) << "meeting " << i << ": the hand-back did not give the record lock";
      g_Meeting.m_Lock.store(0);
      g_Meeting.m_Step.store(eIdle);
      // The sink still hears of the answer, for a record it no longer holds;
      // no record is made before that (it might take the freed one's place).
      const bool told = given && Until([&] { return sink.AnsweredUnheld(record); });
      EXPECT_TRUE(told) << "meeting " << i << ": the sink was not called";
      return told;
    };
    for (int i = 0; i < kMeetings && meet(i); ++i) ++met;
    caller.join();
    t_Deleter = false;

    // Every answer came back; nothing is left listed or held.
    EXPECT_TRUE(WaitFor([&] { return ListsEmpty() && sink.Held() == 0; }, 10000));
    EXPECT_GT(sink.m_Answered.load(), 0);
    m_Client.Stop();
    m_Server.Stop();
  }
  EXPECT_EQ(met, kMeetings);
}
