// Large pieces of memory for the platform's pools.

#include "Port_Memory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#define PORT_LARGE_PAGES 1
#else
#define PORT_LARGE_PAGES 0
#endif

namespace Port {

namespace {

std::atomic<std::size_t> g_SystemBytes{0};

#if PORT_LARGE_PAGES
// The first large-page boundary at or after `at`.
unsigned char *AlignUp(unsigned char *at) {
  auto const address = reinterpret_cast<std::uintptr_t>(at);
  return at + ((kLargePageBytes - address % kLargePageBytes) % kLargePageBytes);
}

void Advise(void *memory, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  // Advice only: a system without large pages refuses it and nothing changes.
  (void)::madvise(memory, bytes, MADV_HUGEPAGE);
#else
  (void)memory;
  (void)bytes;
#endif
}
#endif

} // namespace

std::size_t NextPieceBytes(std::size_t held, std::size_t first) noexcept {
  if (held >= (std::size_t(8) << 20))
    return 2 * kLargePageBytes;
  return std::min(std::max(held, first), std::max(first, std::size_t(1) << 20));
}

void *AllocatePiece(std::size_t bytes) {
#if PORT_LARGE_PAGES
  if (bytes >= kLargePageBytes) {
    // Map a large page more than asked and cut off what lies outside the
    // aligned piece.
    std::size_t const span = bytes + kLargePageBytes;
    if (span < bytes)
      throw std::bad_alloc();
    void *raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
      throw std::bad_alloc();
    auto *const base = static_cast<unsigned char *>(raw);
    std::size_t const lead = AlignUp(base) - base;
    if (lead != 0)
      ::munmap(base, lead);
    if (std::size_t const tail = span - lead - bytes; tail != 0)
      ::munmap(base + lead + bytes, tail);
    void *piece = base + lead;
    Advise(piece, bytes);
    g_SystemBytes.fetch_add(bytes, std::memory_order_relaxed);
    return piece;
  }
#endif
  return ::operator new(bytes, std::align_val_t(kPieceAlign));
}

void ReleasePiece(void *piece, std::size_t bytes) noexcept {
  if (!piece)
    return;
#if PORT_LARGE_PAGES
  if (bytes >= kLargePageBytes) {
    ::munmap(piece, bytes);
    g_SystemBytes.fetch_sub(bytes, std::memory_order_relaxed);
    return;
  }
#endif
  ::operator delete(piece, std::align_val_t(kPieceAlign));
}

std::size_t SystemPieceBytes() noexcept { return g_SystemBytes.load(std::memory_order_relaxed); }

void AdviseLargePages(void *memory, std::size_t bytes) noexcept {
#if PORT_LARGE_PAGES
  // Below two large pages, an array covers at most one whole page.
  if (!memory || bytes < 2 * kLargePageBytes)
    return;
  auto *const begin = static_cast<unsigned char *>(memory);
  unsigned char *const first = AlignUp(begin);
  // At least one whole large page lies inside: the lead is below one.
  std::size_t const whole = (bytes - static_cast<std::size_t>(first - begin)) / kLargePageBytes;
  Advise(first, whole * kLargePageBytes);
#else
  (void)memory;
  (void)bytes;
#endif
}

} // namespace Port
