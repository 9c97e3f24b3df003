#pragma once

// The host's cache of client memory over a load (not installed: clients
// allocate through Orb_ClientObject's operator new, which uses it).

#include "Lum_PlatformApi.h"

#include <cstddef>

// While one lives on a thread, the client objects made on that thread take
// their memory from a cache of small blocks per size class that it refills a
// run at a time: one lock of the small-block allocator per run rather than
// one per object, and from fresh memory a load's clients lie side by side in
// the order they were made. Each is still released on its own by the sized
// delete. The host holds one over a load's events; they nest.
class LUM_PLATFORM_API Orb_ClientArena {
public:
  Orb_ClientArena() noexcept;
  // Hands the blocks it did not use back to the allocator.
  ~Orb_ClientArena();
  Orb_ClientArena(Orb_ClientArena const &) = delete;
  Orb_ClientArena &operator=(Orb_ClientArena const &) = delete;

  // A block of `size` bytes, as Orb_SmallAllocate gives. Throws
  // std::bad_alloc.
  void *Allocate(std::size_t size);
  // The innermost arena of this thread, or null.
  static Orb_ClientArena *Current() noexcept;

private:
  // Client objects are 16 to 40 bytes: classes of 8 bytes up to 64.
  static constexpr std::size_t kClasses = 8;
  static constexpr std::size_t kRun = 32;
  Orb_ClientArena *m_pOuter;
  // Per class, the blocks m_Next[c] .. kRun-1 of m_Blocks[c] are unused.
  std::size_t m_Next[kClasses + 1];
  void *m_Blocks[kClasses + 1][kRun];
};
