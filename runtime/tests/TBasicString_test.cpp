#include "TBasicString.h"

#include <gtest/gtest.h>

#include <string>

#include "CMemMgmt.h"
#include "TestSupport.h"

using General::CString;
using General::CWString;

TEST(TBasicString, ConstructorLengthRulesTable) {
  struct Case {
    const char* text;
    std::size_t length;
    const char* expected;
    unsigned capacity;
  } cases[] = {
      {"abcdef", 3, "abc", 3},  // text longer than the length: cut
      {"ab", 5, "ab", 5},       // shorter text: room reserved
      {"abc", 0, "abc", 3},     // 0 means the whole text
      {nullptr, 0, "", 0},      // null text is empty
  };
  for (const Case& c : cases) {
    CString s(c.text, c.length, 149, 1);
    EXPECT_TRUE(s == c.expected) << c.expected;
    EXPECT_EQ(s.GetCapacity(), c.capacity) << c.expected;
    EXPECT_EQ(s.GetBuffer()[s.GetLength()], 0);
  }
}

TEST(TBasicString, CopySharesBodyUntilFirstChange) {
  CString a("hello", 0, 149, 1);
  CString b(a);
  EXPECT_EQ(a.GetBody(), b.GetBody());
  EXPECT_EQ(a.GetRefCount(), 2);
  EXPECT_EQ(b.GetConsumerId(), 0);  // default copy carries tags 0 and 0
  b.Append(" world");
  EXPECT_NE(a.GetBody(), b.GetBody());
  EXPECT_TRUE(a == "hello");
  EXPECT_TRUE(b == "hello world");
  EXPECT_EQ(a.GetRefCount(), 1);
}

TEST(TBasicString, CopyWithLengthIsPrivateAndCut) {
  CString a("abcdef", 0, 149, 1);
  CString b(a, 2, 149, 1);
  EXPECT_NE(a.GetBody(), b.GetBody());
  EXPECT_TRUE(b == "ab");
}

TEST(TBasicString, AssignIfDifferentKeepsSharedBody) {
  CString a("same", 0, 149, 1);
  CString b(a);
  b.AssignIfDifferent("same");
  EXPECT_EQ(a.GetBody(), b.GetBody());
  b.AssignIfDifferent("other");
  EXPECT_TRUE(b == "other");
  EXPECT_TRUE(a == "same");
}

TEST(TBasicString, NullComparesEqualOnlyToEmpty) {
  CString empty;
  CString full("x");
  EXPECT_TRUE(empty == static_cast<const char*>(nullptr));
  EXPECT_FALSE(full == static_cast<const char*>(nullptr));
}

TEST(TBasicString, SplitAtLastTable) {
  struct Case {
    const char* text;
    const char* tail;
    const char* kept;
  } cases[] = {{"a/b/c", "c", "a/b"}, {"abc", "abc", ""}, {"a/", "", "a"}};
  for (const Case& c : cases) {
    CString s(c.text, 0, 149, 1);
    CString tail("zz", 0, 149, 1);
    s.SplitAtLast(tail, "/", true);
    EXPECT_TRUE(tail == c.tail) << c.text;
    EXPECT_TRUE(s == c.kept) << c.text;
    EXPECT_EQ(tail.GetConsumerId(), 0);
  }
  CString s("a/b", 0, 149, 1);
  CString tail;
  s.SplitAtLast(tail, "/", false);
  EXPECT_TRUE(s == "a/b");
}

TEST(TBasicString, SetLengthFillsAndCuts) {
  CString s("ab", 0, 149, 1);
  s.SetLength(5, 'x');
  EXPECT_TRUE(s == "abxxx");
  CString t("abc", 0, 149, 1);
  t.SetLength(1, ' ');
  EXPECT_TRUE(t == "a");
  EXPECT_EQ(t.GetCapacity(), 3);
}

TEST(TBasicString, OperatorPlusMakesDefaultTaggedCopy) {
  CString s("ab", 0, 149, 1);
  CString r = s + "cd";
  EXPECT_TRUE(r == "abcd");
  EXPECT_EQ(r.GetConsumerId(), 0);
  EXPECT_EQ(r.GetPoolId(), 0);
  EXPECT_TRUE(s == "ab");
}

TEST(TBasicString, AppendToItselfAndGrowExactly) {
  CString s("ab", 0, 149, 1);
  s.Append(s);
  EXPECT_TRUE(s == "abab");
  EXPECT_EQ(s.GetCapacity(), 4);
  s.Append(s.GetBuffer() + 1, 2);  // a text inside its own buffer, which grows
  EXPECT_TRUE(s == "ababba");
  s.SetLength(4);
  s.AppendFill('-', 2);
  EXPECT_TRUE(s == "abab--");
}

TEST(TBasicString, LengthLimitCutsAndReports) {
  RuntimeTest::CCapturedOutput out;
  std::string big(70000, 'q');
  CString s(big.c_str(), 0, 149, 1);
  EXPECT_EQ(s.GetLength(), 65535);
  EXPECT_GE(out.CountMessages("cut to 65535"), 1);
  CString t(std::string(65530, 'a').c_str(), 0, 149, 1);
  t.Append("0123456789");
  EXPECT_EQ(t.GetLength(), 65535);
  EXPECT_EQ(t.GetBuffer()[65534], '4');
  EXPECT_EQ(t.GetBuffer()[65535], 0);
}

TEST(TBasicString, WideStringIsSixteenBit) {
  const char16_t text[] = u"gr\u00FC\u00DFe";
  CWString w(text, 0, 101, 1);
  EXPECT_EQ(w.GetLength(), 5);
  EXPECT_EQ(w.GetAt(2), u'\u00FC');
  CWString copy(w);
  copy.Append(u'!');
  EXPECT_TRUE(copy == u"gr\u00FC\u00DFe!");
  EXPECT_TRUE(w == text);
  static_assert(sizeof(CWString::Body) > 0);
}

TEST(TBasicString, BuffersComeFromTheTaggedPool) {
  CString s("pooled text", 0, 150, 1);
  EXPECT_EQ(MemMgmt::CMemMgmt::GetInstance().PoolOf(s.GetBuffer()), 1);
  EXPECT_EQ(MemMgmt::CMemMgmt::GetInstance().PoolOf(s.GetBody()), 1);
}
