#include "Port_Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

} // namespace
