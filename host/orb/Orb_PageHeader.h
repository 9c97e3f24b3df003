#pragma once

// How a host object finds its model and its bridge id from its own address.
// Host objects live in their model's pools (Orb_ObjectPool), made of aligned
// pages, and each page starts with this header: the pool's owner (the model)
// and the number of the page's first slot. So no object spends bytes on
// them, and the bridge reads them inline.

#include <cstddef>
#include <cstdint>

struct Orb_PageHeader {
  static constexpr std::size_t kPageBytes = 4096;

  // The slot of an object of `size` bytes in a pool: room for a freed slot's
  // link, rounded up to pointer alignment. The pools carve their pages in
  // these steps, and lists that keep consecutive slots as runs step by them.
  static constexpr std::size_t SlotSize(std::size_t size) {
    std::size_t const align = alignof(void *);
    return ((size > sizeof(void *) ? size : sizeof(void *)) + align - 1) / align * align;
  }

  void *owner;
  std::uint32_t firstId;
  // 2^32 divided by the slot size, rounded up.
  std::uint32_t reciprocal;

  // The header of the page that holds the object at `slot`.
  static Orb_PageHeader const &Of(void const *slot) {
    auto const page = reinterpret_cast<std::uintptr_t>(slot) & ~(kPageBytes - 1);
    return *reinterpret_cast<Orb_PageHeader const *>(page); // NOLINT(performance-no-int-to-ptr)
  }
  // The owner of the pool that holds the object at `slot`.
  template <class Owner> static Owner *OwnerOf(void const *slot) {
    return static_cast<Owner *>(Of(slot).owner);
  }
  // The number of the slot at `slot` in its pool: dense from 0, and the same
  // for the next object that reuses the slot.
  static unsigned IdOf(void const *slot) {
    Orb_PageHeader const &header = Of(slot);
    auto const offset =
        reinterpret_cast<std::uintptr_t>(slot) % kPageBytes - sizeof(Orb_PageHeader);
    // offset is a multiple of the slot size below a page: exact.
    return header.firstId +
           static_cast<unsigned>((std::uint64_t(offset) * header.reciprocal) >> 32);
  }
};
