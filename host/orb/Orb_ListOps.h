#pragma once

// The changes of the host's ordered containers (Orb_List.h): adding,
// removing, reserving, sorting, and the reallocation behind them, in arrays
// from the small-block allocator. Internal to the platform.

#include "Orb_List.h"
#include "Orb_Pool.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

// Defined inline, as they were in the class: they are on the paths that
// create, connect and delete objects.

template <class T, class SlotOf> inline Orb_List<T, SlotOf>::~Orb_List() { ReleaseRaw(); }

template <class T, class SlotOf> inline void Orb_List<T, SlotOf>::Reserve(std::size_t more) {
  if (RawSize() + more > Capacity())
    Reallocate(std::max(RawSize() + more, 2 * Capacity()));
}

template <class T, class SlotOf> inline void Orb_List<T, SlotOf>::ReserveExact(std::size_t more) {
  if (RawSize() + more > Capacity())
    Reallocate(RawSize() + more);
}

template <class T, class SlotOf> inline void Orb_List<T, SlotOf>::Add(T *item) {
  if (!OnHeap()) {
    std::uint32_t const slot = m_Items[0] ? 1 : 0;
    if (!m_Items[slot]) {
      m_Items[slot] = item;
      SlotOf()(item, this) = slot;
      return;
    }
    // A first array of four saves the step through three.
    Reallocate(4);
  }
  if (Head()->size == Head()->capacity)
    Reallocate(2 * std::size_t(Head()->capacity));
  Header &h = *Head();
  std::uint32_t const slot = h.size++;
  Raw()[slot] = item;
  SlotOf()(item, this) = slot;
  if (h.clean == slot && h.scan == slot)
    h.clean = h.scan = slot + 1;
  ++h.count;
}

template <class T, class SlotOf> void Orb_List<T, SlotOf>::Remove(T *item) noexcept {
  if (!OnHeap()) {
    assert((m_Items[0] == item || m_Items[1] == item) && "Orb_List::Remove: not an element");
    if (m_Items[0] == item) {
      m_Items[0] = m_Items[1];
      if (m_Items[0])
        SlotOf()(m_Items[0], this) = 0;
    }
    m_Items[1] = nullptr;
    return;
  }
  Header &h = *Head();
  std::uint32_t const p = SlotOf()(item, this);
  T **const raw = Raw();
  assert(p < h.size && raw[p] == item && "Orb_List::Remove: not an element");
  --h.count;
  raw[p] = nullptr;
  if (h.count == 0) {
    Clear();
    return;
  }
  if (p >= h.scan) {
    // In the part not yet squeezed: a hole is all it takes.
  } else if (p == h.start) {
    ++h.start;
  } else {
    // Inside the clean part: the clean elements after it move up against
    // the holes already gathered, so that holes stay in one run.
    std::uint32_t const gap = h.scan - h.clean;
    if (gap > 0) {
      for (std::uint32_t j = h.clean; j-- > p + 1;) {
        T *moved = raw[j];
        raw[j + gap] = moved;
        SlotOf()(moved, this) = j + gap;
      }
      std::fill(raw + p + 1, raw + std::min(h.clean, p + 1 + gap), nullptr);
    }
    h.clean = p;
    h.scan = p + 1 + gap;
  }
  // Trailing holes go.
  while (h.size > h.scan && !raw[h.size - 1])
    --h.size;
  if (h.scan == h.size)
    h.size = h.scan = h.clean;
}

template <class T, class SlotOf> inline void Orb_List<T, SlotOf>::Clear() noexcept {
  if (OnHeap())
    Head()->size = Head()->start = Head()->clean = Head()->scan = Head()->count = 0;
  else
    m_Items[0] = m_Items[1] = nullptr;
}

template <class T, class SlotOf>
template <class Less>
inline void Orb_List<T, SlotOf>::StableSort(Less const &less) {
  if (!OnHeap()) {
    if (m_Items[1] && less(m_Items[1], m_Items[0])) {
      std::swap(m_Items[0], m_Items[1]);
      Renumber(0);
    }
    return;
  }
  Squeeze(Head()->size);
  std::vector<T *> sorted(Raw() + Head()->start, Raw() + Head()->size);
  std::stable_sort(sorted.begin(), sorted.end(), less);
  std::copy(sorted.begin(), sorted.end(), Raw() + Head()->start);
  Renumber(Head()->start);
}

template <class T, class SlotOf> inline void Orb_List<T, SlotOf>::ReleaseRaw() noexcept {
  if (OnHeap())
    Orb_SmallRelease(Head(), ArrayBytes(Head()->capacity));
}

template <class T, class SlotOf> inline void Orb_List<T, SlotOf>::Reallocate(std::size_t capacity) {
  if (capacity > UINT32_MAX)
    throw std::bad_alloc();
  if (capacity <= 2 && !OnHeap())
    return;
  auto *head = static_cast<Header *>(Orb_SmallAllocate(ArrayBytes(capacity)));
  auto **raw = reinterpret_cast<T **>(head + 1);
  if (OnHeap()) {
    *head = *Head();
    std::copy(Raw(), Raw() + head->size, raw);
    ReleaseRaw();
  } else {
    auto const n = static_cast<std::uint32_t>(Size());
    *head = Header{0, n, 0, n, n, n};
    std::copy(m_Items, m_Items + n, raw);
  }
  head->capacity = static_cast<std::uint32_t>(capacity);
  m_Items[0] = m_Items[1] = reinterpret_cast<T *>(head);
}
