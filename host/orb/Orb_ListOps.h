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
  if (IsRun()) {
    std::size_t const n = RunCount();
    if (Follows(RunAt(n - 1), item) && n < UINT32_MAX) {
      SetRun(n + 1);
      SlotOf()(item, this) = static_cast<std::uint32_t>(n);
      return;
    }
    Reallocate(2 * n);
  } else if (!OnHeap()) {
    std::uint32_t const slot = m_Items[0] ? 1 : 0;
    if (!m_Items[slot]) {
      m_Items[slot] = item;
      SlotOf()(item, this) = slot;
      return;
    }
    if (Follows(m_Items[0], m_Items[1]) && Follows(m_Items[1], item)) {
      SetRun(3);
      SlotOf()(item, this) = 2;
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

template <class T, class SlotOf> inline void Orb_List<T, SlotOf>::MakeRemovable(T *item) {
  // The first element of a run stays first whatever else changes meanwhile:
  // appending keeps it there, and a sort that moves it, or a removal of
  // another element, makes the list an array. The last one would not: an
  // append would put it inside the run.
  if (IsRun() && item != m_Items[0])
    Reallocate(RunCount());
}

template <class T, class SlotOf> inline void Orb_List<T, SlotOf>::RemoveFromRun(T *item) noexcept {
  std::size_t const n = RunCount() - 1;
  bool const first = item == m_Items[0];
  if (first) {
    m_Items[0] = RunAt(1);
  } else if (item != RunAt(n)) {
    // From inside: an array it must be. Without MakeRemovable first, running
    // out of memory here ends the process (this function cannot throw).
    assert(false && "Orb_List::Remove: from inside a run without MakeRemovable");
    Reallocate(n + 1);
    Remove(item);
    return;
  }
  if (n == 2)
    m_Items[1] = RunAt(1);
  else
    SetRun(n);
  // Slots are indexes: behind the first, each moves down by one.
  if (first)
    Renumber(0);
}

template <class T, class SlotOf> void Orb_List<T, SlotOf>::Remove(T *item) noexcept {
  if (IsRun()) {
    RemoveFromRun(item);
    return;
  }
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
  if (IsRun()) {
    // A run in order stays one; sorting any other takes an array.
    Orb_RangeIterator<T> const first = Begin();
    if (std::is_sorted(first, first + static_cast<std::ptrdiff_t>(RunCount()), less))
      return;
    Reallocate(RunCount());
  }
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
  if (OnHeap()) {
    // A large array moves by realloc: its pages are remapped, not copied.
    auto *head = static_cast<Header *>(
        Orb_SmallReallocate(Head(), ArrayBytes(Head()->capacity), ArrayBytes(capacity)));
    head->capacity = static_cast<std::uint32_t>(capacity);
    m_Items[0] = m_Items[1] = reinterpret_cast<T *>(head);
    return;
  }
  auto *head = static_cast<Header *>(Orb_SmallAllocate(ArrayBytes(capacity)));
  auto **raw = reinterpret_cast<T **>(head + 1);
  if (IsRun()) {
    // Slots are indexes in a run as in a fresh array.
    auto const n = static_cast<std::uint32_t>(RunCount());
    *head = Header{0, n, 0, n, n, n, nullptr};
    std::copy(Begin(), Begin() + n, raw);
  } else {
    auto const n = static_cast<std::uint32_t>(Size());
    *head = Header{0, n, 0, n, n, n, nullptr};
    std::copy(m_Items, m_Items + n, raw);
  }
  head->capacity = static_cast<std::uint32_t>(capacity);
  m_Items[0] = m_Items[1] = reinterpret_cast<T *>(head);
}
