#include "CBufList.h"

#include <gtest/gtest.h>

#include <vector>

using namespace MmsKit;

namespace {
std::span<std::uint8_t> Fill(std::span<std::uint8_t> entry, std::uint8_t mark)
{
    for (auto& b : entry) b = mark;
    return entry;
}
}  // namespace

TEST(BufList, HoldsEntriesInOrderWithTheirLengthWords)
{
    std::vector<std::uint8_t> region(10485);  // a 1 % share of the report memory
    CBufList ring;
    ASSERT_EQ(ring.Create(region), 0);
    EXPECT_EQ(ring.Capacity(), 10485u - 44u);
    EXPECT_EQ(ring.Free(), ring.Capacity());
    ASSERT_EQ(Fill(ring.Add(100), 1).size(), 100u);
    ASSERT_EQ(Fill(ring.Add(50), 2).size(), 50u);
    ASSERT_EQ(Fill(ring.Add(0), 3).size(), 0u);
    EXPECT_EQ(ring.Count(), 3u);
    EXPECT_EQ(ring.Used(), 100u + 50u + 12u);
    EXPECT_EQ(ring.At(2).size(), 50u);
    EXPECT_EQ(ring.At(2)[0], 2);
    EXPECT_EQ(ring.Next(2), 3u);
    EXPECT_EQ(ring.Next(3), 0u);
    EXPECT_TRUE(ring.At(4).empty());
    EXPECT_TRUE(ring.At(0).empty());
    ASSERT_EQ(ring.Remove(2), 0);
    EXPECT_EQ(ring.At(2).size(), 0u);
    EXPECT_EQ(ring.At(1)[99], 1);
    EXPECT_EQ(ring.Remove(3), -1);
    ring.Clear();
    EXPECT_EQ(ring.Count(), 0u);
    EXPECT_EQ(ring.RemoveOldest(), -1);
    std::vector<std::uint8_t> tiny(43);
    EXPECT_EQ(CBufList().Create(tiny), -1);
}

TEST(BufList, FreeBytesAreExactAcrossWrapAndNothingIsDroppedByItself)
{
    std::vector<std::uint8_t> region(44 + 1000);
    CBufList ring;
    ASSERT_EQ(ring.Create(region), 0);
    // Fill, then keep removing the oldest and adding, so the entries move
    // around the region; every entry must keep its bytes.
    std::uint8_t mark = 0;
    std::vector<std::uint8_t> marks;
    for (int step = 0; step < 200; ++step) {
        const std::size_t size = 30 + static_cast<std::size_t>(step * 37 % 90);
        while (ring.Free() < size + CBufList::kLengthWordSize) {
            ASSERT_EQ(ring.RemoveOldest(), 0);
            marks.erase(marks.begin());
        }
        const std::size_t before = ring.Count();
        ASSERT_EQ(Fill(ring.Add(size), ++mark).size(), size) << step;
        marks.push_back(mark);
        ASSERT_EQ(ring.Count(), before + 1);
        for (std::size_t p = 1; p <= ring.Count(); ++p) {
            const auto e = ring.At(p);
            ASSERT_FALSE(e.empty());
            ASSERT_EQ(e.front(), marks[p - 1]) << "step " << step << " position " << p;
            ASSERT_EQ(e.back(), marks[p - 1]);
        }
    }
    // An entry larger than the free bytes is refused and the ring unchanged.
    const std::size_t count = ring.Count();
    EXPECT_TRUE(ring.Add(ring.Free() - 3).empty());
    EXPECT_EQ(ring.Count(), count);
    EXPECT_TRUE(ring.Add(ring.Capacity()).empty());
    EXPECT_FALSE(ring.Add(ring.Free() - 4).empty());
    EXPECT_EQ(ring.Free(), 0u);
}
