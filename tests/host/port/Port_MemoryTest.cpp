#include "Port_Memory.h"
#include "Orb_Pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

bool AlignedTo(void const *memory, std::size_t alignment) {
  return reinterpret_cast<std::uintptr_t>(memory) % alignment == 0;
}

#if defined(__linux__)
constexpr bool kFromSystem = true;
#else
constexpr bool kFromSystem = false;
#endif

// Pieces below and above the large-page size: aligned, usable to the last
// byte, and the system's pieces counted while held.
TEST(PortMemoryTest, PiecesAreAlignedUsableAndCounted) {
  std::size_t const large = Port::kLargePageBytes;
  for (std::size_t const bytes : {std::size_t(4096), std::size_t(64) << 10, large, 3 * large}) {
    SCOPED_TRACE(bytes);
    std::size_t const before = Port::SystemPieceBytes();
    auto *piece = static_cast<unsigned char *>(Port::AllocatePiece(bytes));
    EXPECT_TRUE(AlignedTo(piece, Port::kPieceAlign));
    bool const system = kFromSystem && bytes >= large;
    if (system) {
      EXPECT_TRUE(AlignedTo(piece, large));
    }
    EXPECT_EQ(Port::SystemPieceBytes(), before + (system ? bytes : 0));
    std::memset(piece, 0xA5, bytes);
    EXPECT_EQ(piece[bytes - 1], 0xA5);
    Port::ReleasePiece(piece, bytes);
    EXPECT_EQ(Port::SystemPieceBytes(), before);
  }
  Port::ReleasePiece(nullptr, large);
  // Pieces double from the first size to a megabyte, then, for a pool of
  // 8 MiB or more, take two large pages.
  EXPECT_EQ(Port::NextPieceBytes(0, 4096), 4096u);
  EXPECT_EQ(Port::NextPieceBytes(12288, 4096), 12288u);
  EXPECT_EQ(Port::NextPieceBytes(std::size_t(3) << 20, 4096), std::size_t(1) << 20);
  EXPECT_EQ(Port::NextPieceBytes(std::size_t(8) << 20, 65536), 2 * large);
  EXPECT_EQ(Port::NextPieceBytes((std::size_t(8) << 20) - 1, 65536), std::size_t(1) << 20);
  // Advice over arrays of any size and alignment changes nothing they hold.
  std::vector<char> array(5 * large + 123, 'x');
  Port::AdviseLargePages(array.data() + 1, array.size() - 1);
  Port::AdviseLargePages(array.data(), 100);
  Port::AdviseLargePages(nullptr, 5 * large);
  EXPECT_EQ(array[array.size() / 2], 'x');
}

// A pool grown to large pieces: every slot distinct, found again by its
// number and its page header, and all of it given back with the pool.
TEST(PortMemoryTest, ObjectPoolOverLargePieces) {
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
TEST(PortMemoryTest, SmallBlocksOverLargeChunks) {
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
