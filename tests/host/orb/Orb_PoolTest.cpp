#include "Orb_Pool.h"
#include "Orb_PageHeader.h"
#include "Port_Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

#if defined(__linux__)
constexpr bool kFromSystem = true;
#else
constexpr bool kFromSystem = false;
#endif

// A pool grown to large pieces: every slot distinct, found again by its
// number and its page header, and all of it given back with the pool.
TEST(HostPoolTest, ObjectPoolOverLargePieces) {
  std::size_t const before = Port::SystemPieceBytes();
  int owner = 0;
  {
    Orb_ObjectPool pool;
    pool.SetSlotSize(256, &owner);
    std::size_t const count = (std::size_t(40) << 20) / 256;
    std::vector<void *> slots(count);
    for (std::size_t i = 0; i < count; ++i) {
      slots[i] = pool.Allocate();
      std::memcpy(slots[i], &i, sizeof i);
    }
    EXPECT_GT(pool.Bytes(), std::size_t(40) << 20);
    EXPECT_EQ(std::set<void *>(slots.begin(), slots.end()).size(), count);
    for (std::size_t i = 0; i < count; i += 997) {
      SCOPED_TRACE(i);
      unsigned const id = Orb_PageHeader::IdOf(slots[i]);
      EXPECT_EQ(pool.At(id), slots[i]);
      EXPECT_EQ(Orb_PageHeader::OwnerOf<int>(slots[i]), &owner);
      std::size_t held = 0;
      std::memcpy(&held, slots[i], sizeof held);
      EXPECT_EQ(held, i);
    }
    if (kFromSystem) {
      EXPECT_GT(Port::SystemPieceBytes(), before);
    }
  }
  EXPECT_EQ(Port::SystemPieceBytes(), before);
}

// The small-block allocator takes large pieces too once it holds much:
// blocks of every class interleaved keep their bytes.
TEST(HostPoolTest, SmallBlocksOverLargeChunks) {
  std::vector<std::pair<std::uint64_t *, std::size_t>> blocks;
  std::size_t total = 0;
  for (std::uint64_t i = 0; total < (std::size_t(40) << 20); ++i) {
    std::size_t const size = 8 * (1 + i % 32);
    auto *block = static_cast<std::uint64_t *>(Orb_SmallAllocate(size));
    block[0] = i;
    block[size / 8 - 1] = ~i;
    blocks.emplace_back(block, size);
    total += size;
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    auto const [block, size] = blocks[i];
    ASSERT_EQ(block[0], size == 8 ? ~std::uint64_t(i) : i);
    ASSERT_EQ(block[size / 8 - 1], ~std::uint64_t(i));
  }
  for (auto const &[block, size] : blocks)
    Orb_SmallRelease(block, size);
}

} // namespace
