#pragma once

// The host's ordered containers: children of one kind in host order, a
// signal's connected pins, a network's signals.
//
// Removal is O(1) amortised and keeps the order: each element knows its slot
// in the list (SlotOf gives it), removal leaves a hole, and the holes are
// squeezed out lazily, by the reads that need it, each element moving at most
// once per read pass. Reads by index are O(1) while no hole lies before the
// index read; begin()/end() squeeze out every hole first (O(n) once, then
// O(1) until the next removal). So these walks are linear overall:
//   - deleting from the front (`while (!l.empty()) Delete(l[0])`) or the back;
//   - deleting a snapshot of elements, in host order or in reverse;
//   - walking by index and deleting as one goes (`Delete(l[i]); --i`).
// Only deleting elements far apart in random order while reading between the
// deletions costs, like a vector's erase, the distance between them.
//
// This header holds what the host objects keep by value and what their
// accessors read inline: the layout and the reads, with the squeezing that
// reads do. The changes (adding, removing, reserving, sorting, and the
// reallocation behind them) are the platform's own, in Orb_ListOps.h.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct Orb_ChildSlot;
template <class T, class SlotOf> class Orb_List;

// A read-only view of an Orb_List, as the host's accessors return it:
// size(), empty(), operator[], front(), back(), begin() and end() as a
// vector's. It reads the list it was made from; iterators from begin() are
// invalidated by any change of the list, as a vector's are.
template <class T, class SlotOf = Orb_ChildSlot> class Orb_Range {
public:
  using value_type = T *;
  using size_type = std::size_t;
  using const_iterator = T *const *;
  using iterator = const_iterator;

  explicit Orb_Range(Orb_List<T, SlotOf> const &list) : m_pList(&list) {}

  std::size_t size() const { return m_pList->Size(); }
  bool empty() const { return size() == 0; }
  T *operator[](std::size_t i) const { return m_pList->At(i); }
  T *front() const { return (*this)[0]; }
  T *back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return m_pList->Data(); }
  const_iterator end() const { return begin() + size(); }
  // A copy of the elements, for a caller that changes the list while it
  // walks them. Implicit too, so that code written against vectors
  // (`std::vector<Orb_Pin *> pins = block->GetPins();`) still compiles.
  std::vector<T *> ToVector() const { return std::vector<T *>(begin(), end()); }
  operator std::vector<T *>() const { return ToVector(); } // NOLINT(google-explicit-constructor)

  friend bool operator==(Orb_Range const &a, std::vector<T *> const &b) {
    return a.size() == b.size() && std::equal(b.begin(), b.end(), a.begin());
  }
  friend bool operator==(std::vector<T *> const &a, Orb_Range const &b) { return b == a; }
  friend bool operator!=(Orb_Range const &a, std::vector<T *> const &b) { return !(a == b); }
  friend bool operator!=(std::vector<T *> const &a, Orb_Range const &b) { return !(b == a); }

private:
  Orb_List<T, SlotOf> const *m_pList;
};

// SlotOf: a stateless functor, `std::uint32_t &operator()(T *, void const
// *list) const`, giving the element's slot in that list.
//
// Two pointers: up to two elements sit in the list itself (most signals
// connect one or two pins, most lists of a netlist are that short); a longer
// list keeps its counts in a header before its array, and both pointers then
// point at that header (two equal elements never share a list).
template <class T, class SlotOf> class Orb_List {
public:
  Orb_List() = default;
  Orb_List(Orb_List const &) = delete;
  Orb_List &operator=(Orb_List const &) = delete;
  ~Orb_List();

  std::size_t Size() const {
    if (OnHeap())
      return Head()->count;
    return (m_Items[0] != nullptr) + (m_Items[1] != nullptr);
  }
  // The element at index `i` (< Size()) in host order.
  T *At(std::size_t i) const {
    if (!OnHeap())
      return i == 0 ? m_Items[0] : m_Items[1];
    Header const &h = *Head();
    if (h.start + i >= h.clean)
      Squeeze(h.start + i + 1);
    // Squeezing may have moved the front.
    return Raw()[h.start + i];
  }
  // The Size() elements in host order, holes squeezed out.
  T *const *Data() const {
    if (!OnHeap())
      return m_Items;
    Squeeze(Head()->size);
    return Raw() + Head()->start;
  }
  Orb_Range<T, SlotOf> Range() const { return Orb_Range<T, SlotOf>(*this); }

  // Room for `more` elements beyond what the list holds, growing
  // geometrically so that adding one at a time stays linear.
  void Reserve(std::size_t more);
  // Room for exactly `more` elements beyond what the list holds, for a
  // reader that knows how many follow.
  void ReserveExact(std::size_t more);
  // Appends. Throws std::bad_alloc and changes nothing when out of memory.
  void Add(T *item);
  // Removes an element of the list; O(1) amortised (see above). Never throws.
  void Remove(T *item) noexcept;
  // Forgets every element without touching them; keeps the room.
  void Clear() noexcept;
  // Sorts the elements with `less`, stably. A copy is sorted and put in
  // place only when the sort is done: a `less` that throws leaves the list
  // as it was.
  template <class Less> void StableSort(Less const &less);
  // Approximate heap bytes the list holds.
  std::size_t Bytes() const { return OnHeap() ? ArrayBytes(Head()->capacity) : 0; }

private:
  // The counts of a list whose elements are in an array: the array has
  // `capacity` slots and follows the header. Slots [0, size): [0, start)
  // holes, [start, clean) elements, no holes, [clean, scan) holes, [scan,
  // size) elements and holes not yet squeezed. Holes are null.
  struct alignas(T *) Header {
    std::uint32_t capacity;
    std::uint32_t size;
    std::uint32_t start;
    std::uint32_t clean;
    std::uint32_t scan;
    std::uint32_t count;
  };
  static std::size_t ArrayBytes(std::size_t capacity) {
    return sizeof(Header) + capacity * sizeof(T *);
  }
  bool OnHeap() const { return m_Items[0] == m_Items[1] && m_Items[0]; }
  Header *Head() const { return reinterpret_cast<Header *>(m_Items[0]); }
  T **Raw() const { return reinterpret_cast<T **>(Head() + 1); }
  // Slots in use, holes included: in the list itself there are none.
  std::size_t RawSize() const { return OnHeap() ? Head()->size : Size(); }
  std::size_t Capacity() const { return OnHeap() ? Head()->capacity : 2; }
  void ReleaseRaw() noexcept;
  // Moves the slots to room for `capacity` (>= RawSize()) slots; the slots
  // keep their numbers. Room for two is the list itself.
  void Reallocate(std::size_t capacity);
  // Moves elements down over the holes until raw index `upTo` is clean.
  void Squeeze(std::size_t upTo) const noexcept;
  void Renumber(std::uint32_t from) const noexcept {
    T *const *items = OnHeap() ? Raw() : m_Items;
    for (std::uint32_t i = from, n = static_cast<std::uint32_t>(RawSize()); i < n; ++i)
      SlotOf()(items[i], this) = i;
  }

  // The elements (null where none), or twice the header of the array.
  T *m_Items[2] = {nullptr, nullptr};
};

template <class T, class SlotOf>
void Orb_List<T, SlotOf>::Squeeze(std::size_t upTo) const noexcept {
  Header &h = *Head();
  T **const raw = Raw();
  while (h.clean < upTo && h.scan < h.size) {
    T *item = raw[h.scan];
    if (item) {
      if (h.scan != h.clean) {
        raw[h.clean] = item;
        raw[h.scan] = nullptr;
        SlotOf()(item, this) = h.clean;
      }
      ++h.clean;
    }
    ++h.scan;
  }
  if (h.scan == h.size && h.size != h.clean)
    h.size = h.scan = h.clean;
  // Holes gathered at the front go once they are half the list.
  if (h.start > 0 && h.clean == h.size && h.start >= h.size / 2) {
    std::copy(raw + h.start, raw + h.size, raw);
    h.size -= h.start;
    h.start = 0;
    h.clean = h.scan = h.size;
    Renumber(0);
  }
}
