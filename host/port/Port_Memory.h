#pragma once

// Memory for the platform's pools in large pieces. A piece of
// Port::kLargePageBytes or more comes straight from the system, aligned to
// the system's large pages and marked for them where the system backs memory
// with large pages on request: a pool of a million objects then takes a few
// hundred page faults and TLB entries instead of a few hundred thousand.
// Smaller pieces come from the global operator new. Internal to the platform.

#include "Lum_PlatformApi.h"

#include <cstddef>

namespace Port {

// The size of a large page, and the smallest piece taken from the system.
constexpr std::size_t kLargePageBytes = std::size_t(2) << 20;
// The alignment of every piece: pools carve pieces into pages of this size.
constexpr std::size_t kPieceAlign = 4096;

// The size of a pool's next piece when it holds `held` bytes in pieces
// already and its first piece is `first` bytes: pieces double from `first`
// up to a megabyte, so that small pools stay small; a pool of 8 MiB or more
// takes pieces of two large pages, where a partly used large page wastes
// little.
LUM_PLATFORM_API std::size_t NextPieceBytes(std::size_t held, std::size_t first) noexcept;
// `bytes` of memory aligned to kPieceAlign (to kLargePageBytes for a piece
// of that size or more). Throws std::bad_alloc.
LUM_PLATFORM_API void *AllocatePiece(std::size_t bytes);
// Gives back a piece: `bytes` as given to AllocatePiece. Null does nothing.
LUM_PLATFORM_API void ReleasePiece(void *piece, std::size_t bytes) noexcept;
// Bytes held in pieces taken from the system (not from operator new), for
// memory reports beside the heap's own figures.
LUM_PLATFORM_API std::size_t SystemPieceBytes() noexcept;
// Asks for large pages under the part of [memory, memory + bytes) that covers
// whole large pages, for a large array from the heap. Only advice: does
// nothing where the system has no such request, or for small arrays.
LUM_PLATFORM_API void AdviseLargePages(void *memory, std::size_t bytes) noexcept;
// The same for the room a vector has reserved.
template <class Vector> void AdviseLargePagesOf(Vector &vector) noexcept {
  // The elements are often pointers: their size is what is meant.
  std::size_t const size =
      sizeof(typename Vector::value_type); // NOLINT(bugprone-sizeof-expression)
  AdviseLargePages(vector.data(), vector.capacity() * size);
}

} // namespace Port
