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
// Elements that lie in consecutive slots of their pool (a block's pins made
// one after another) are kept as a run: the first element and the count,
// nothing on the heap (see Orb_ListRun).
//
// This header holds what the host objects keep by value and what their
// accessors read inline: the layout and the reads, with the squeezing that
// reads do. The changes (adding, removing, reserving, sorting, and the
// reallocation behind them) are the platform's own, in Orb_ListOps.h.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

struct Orb_ChildSlot;
template <class T, class SlotOf> class Orb_List;

// The step between consecutive elements of a run, in bytes: the slot size of
// T's pool where lists of T (kept through SlotOf) keep runs, 0 where they do
// not. Specialized for the lists that pay (Orb_Model.h). A run is right
// whatever the elements' memory, since it is built only from elements found
// exactly one step apart; the pool makes that the common case.
template <class T, class SlotOf> struct Orb_ListRun { static constexpr std::size_t kStride = 0; };

// A random-access iterator over an Orb_Range, yielding T *: over an array of
// element pointers it reads them; over a run it steps through the elements'
// own addresses.
template <class T> class Orb_RangeIterator {
public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = T *;
  using difference_type = std::ptrdiff_t;
  using pointer = T *const *;
  using reference = T *;

  Orb_RangeIterator() = default;
  // At `at` in an array of element pointers.
  explicit Orb_RangeIterator(T *const *at)
      : m_pAt(reinterpret_cast<char *>(const_cast<T **>(at))),
        m_Step(static_cast<difference_type>(sizeof(T *))) {}
  // At `element` of a run whose elements lie `stride` bytes apart.
  Orb_RangeIterator(T *element, std::size_t stride)
      : m_pAt(reinterpret_cast<char *>(element)), m_Step(static_cast<difference_type>(stride)),
        m_Direct(true) {}

  T *operator*() const {
    return m_Direct ? reinterpret_cast<T *>(m_pAt) : *reinterpret_cast<T *const *>(m_pAt);
  }
  T *operator[](difference_type n) const { return *(*this + n); }
  Orb_RangeIterator &operator++() {
    m_pAt += m_Step;
    return *this;
  }
  Orb_RangeIterator &operator--() {
    m_pAt -= m_Step;
    return *this;
  }
  Orb_RangeIterator operator++(int) {
    Orb_RangeIterator const was = *this;
    m_pAt += m_Step;
    return was;
  }
  Orb_RangeIterator operator--(int) {
    Orb_RangeIterator const was = *this;
    m_pAt -= m_Step;
    return was;
  }
  Orb_RangeIterator &operator+=(difference_type n) {
    m_pAt += n * m_Step;
    return *this;
  }
  Orb_RangeIterator &operator-=(difference_type n) {
    m_pAt -= n * m_Step;
    return *this;
  }
  friend Orb_RangeIterator operator+(Orb_RangeIterator it, difference_type n) { return it += n; }
  friend Orb_RangeIterator operator+(difference_type n, Orb_RangeIterator it) { return it += n; }
  friend Orb_RangeIterator operator-(Orb_RangeIterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(Orb_RangeIterator const &a, Orb_RangeIterator const &b) {
    return (a.m_pAt - b.m_pAt) / a.m_Step;
  }
  friend bool operator==(Orb_RangeIterator const &a, Orb_RangeIterator const &b) {
    return a.m_pAt == b.m_pAt;
  }
  friend bool operator!=(Orb_RangeIterator const &a, Orb_RangeIterator const &b) {
    return a.m_pAt != b.m_pAt;
  }
  friend bool operator<(Orb_RangeIterator const &a, Orb_RangeIterator const &b) {
    return a.m_pAt < b.m_pAt;
  }
  friend bool operator>(Orb_RangeIterator const &a, Orb_RangeIterator const &b) { return b < a; }
  friend bool operator<=(Orb_RangeIterator const &a, Orb_RangeIterator const &b) {
    return !(b < a);
  }
  friend bool operator>=(Orb_RangeIterator const &a, Orb_RangeIterator const &b) {
    return !(a < b);
  }

private:
  char *m_pAt = nullptr;
  difference_type m_Step = sizeof(T *);
  bool m_Direct = false;
};

// A read-only view of an Orb_List, as the host's accessors return it:
// size(), empty(), operator[], front(), back(), begin() and end() as a
// vector's. It reads the list it was made from; iterators from begin() are
// invalidated by any change of the list, as a vector's are.
template <class T, class SlotOf = Orb_ChildSlot> class Orb_Range {
public:
  using value_type = T *;
  using size_type = std::size_t;
  using const_iterator = Orb_RangeIterator<T>;
  using iterator = const_iterator;

  explicit Orb_Range(Orb_List<T, SlotOf> const &list) : m_pList(&list) {}

  std::size_t size() const { return m_pList->Size(); }
  bool empty() const { return size() == 0; }
  T *operator[](std::size_t i) const { return m_pList->At(i); }
  T *front() const { return (*this)[0]; }
  T *back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return m_pList->Begin(); }
  const_iterator end() const { return begin() + static_cast<std::ptrdiff_t>(size()); }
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
// Two words: up to two elements sit in the list itself (most signals
// connect one or two pins, most lists of a netlist are that short); a longer
// list keeps its counts in a header before its array, and both words then
// point at that header (two equal elements never share a list). Where runs
// are kept (Orb_ListRun), three or more elements one stride apart are the
// first element and the count, tagged by its low bit (elements are
// pointer-aligned); an element's slot is then its index. A run turns into an
// array when it cannot stay one: an element that does not follow, a sort
// that changes the order, room reserved, and the removal of any element but
// the first (MakeRemovable).
template <class T, class SlotOf> class Orb_List {
public:
  Orb_List() = default;
  Orb_List(Orb_List const &) = delete;
  Orb_List &operator=(Orb_List const &) = delete;
  ~Orb_List();

  std::size_t Size() const {
    if (IsRun())
      return RunCount();
    if (OnHeap())
      return Head()->count;
    return (m_Items[0] != nullptr) + (m_Items[1] != nullptr);
  }
  // The element at index `i` (< Size()) in host order.
  T *At(std::size_t i) const {
    if (IsRun())
      return RunAt(i);
    if (!OnHeap())
      return i == 0 ? m_Items[0] : m_Items[1];
    Header const &h = *Head();
    if (h.start + i >= h.clean)
      Squeeze(h.start + i + 1);
    // Squeezing may have moved the front.
    return Raw()[h.start + i];
  }
  // The first of the Size() elements in host order, holes squeezed out.
  Orb_RangeIterator<T> Begin() const {
    if (IsRun())
      return Orb_RangeIterator<T>(m_Items[0], Stride());
    if (!OnHeap())
      return Orb_RangeIterator<T>(m_Items);
    Squeeze(Head()->size);
    return Orb_RangeIterator<T>(Raw() + Head()->start);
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
  // Makes sure that removing `item` (an element) takes no memory: a run that
  // cannot let it go in place becomes an array. Throws std::bad_alloc and
  // then changes nothing. Once done, nothing but another removal, which
  // makes room of its own, turns the list back into one that would need it.
  void MakeRemovable(T *item);
  // Removes an element of the list; O(1) amortised (see above). Never throws:
  // from inside a run, it needs MakeRemovable first.
  void Remove(T *item) noexcept;
  // Forgets every element without touching them; keeps the room.
  void Clear() noexcept;
  // Sorts the elements with `less`, stably. A copy is sorted and put in
  // place only when the sort is done: a `less` that throws leaves the list
  // as it was.
  template <class Less> void StableSort(Less const &less);
  // A word that the list keeps for its owner (a named list's index) in its
  // array's header: null when the array is made, moved with the array, gone
  // with it. Null when the elements are not in an array.
  void **OwnerWord() const { return OnHeap() ? &Head()->owner : nullptr; }
  // Puts the elements in an array if they are not, so that OwnerWord is
  // there. Throws std::bad_alloc and then changes nothing.
  void MakeArray() {
    if (!OnHeap())
      Reallocate(std::max<std::size_t>(Size(), 4));
  }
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
    // The owner's word (OwnerWord).
    void *owner;
  };
  static std::size_t ArrayBytes(std::size_t capacity) {
    return sizeof(Header) + capacity * sizeof(T *);
  }
  static constexpr std::size_t Stride() { return Orb_ListRun<T, SlotOf>::kStride; }
  static std::uintptr_t Address(T const *item) { return reinterpret_cast<std::uintptr_t>(item); }
  // Whether `next` lies one stride after `item` (runs kept only).
  static bool Follows(T const *item, T const *next) {
    return Stride() != 0 && item && Address(next) == Address(item) + Stride();
  }
  bool IsRun() const { return Stride() != 0 && (Address(m_Items[1]) & 1) != 0; }
  std::size_t RunCount() const { return Address(m_Items[1]) >> 1; }
  T *RunAt(std::size_t i) const {
    return reinterpret_cast<T *>(reinterpret_cast<char *>(m_Items[0]) + i * Stride());
  }
  // Makes the list a run of `count` (>= 3) elements from m_Items[0].
  void SetRun(std::size_t count) noexcept {
    std::uintptr_t const word = (std::uintptr_t(count) << 1) | 1;
    std::memcpy(&m_Items[1], &word, sizeof word);
  }
  bool OnHeap() const { return m_Items[0] == m_Items[1] && m_Items[0]; }
  Header *Head() const { return reinterpret_cast<Header *>(m_Items[0]); }
  T **Raw() const { return reinterpret_cast<T **>(Head() + 1); }
  // Slots in use, holes included: in the list itself and in a run there are
  // none.
  std::size_t RawSize() const { return OnHeap() ? Head()->size : Size(); }
  // A run has no room beyond its elements.
  std::size_t Capacity() const { return OnHeap() ? Head()->capacity : IsRun() ? RunCount() : 2; }
  void ReleaseRaw() noexcept;
  // Moves the slots to room for `capacity` (>= RawSize()) slots; the slots
  // keep their numbers. Room for two is the list itself.
  void Reallocate(std::size_t capacity);
  // Takes `item` (its first or last element) out of a run, in place.
  void RemoveFromRun(T *item) noexcept;
  // Moves elements down over the holes until raw index `upTo` is clean.
  void Squeeze(std::size_t upTo) const noexcept;
  void Renumber(std::uint32_t from) const noexcept {
    if (IsRun()) {
      for (std::uint32_t i = from, n = static_cast<std::uint32_t>(RunCount()); i < n; ++i)
        SlotOf()(RunAt(i), this) = i;
      return;
    }
    T *const *items = OnHeap() ? Raw() : m_Items;
    for (std::uint32_t i = from, n = static_cast<std::uint32_t>(RawSize()); i < n; ++i)
      SlotOf()(items[i], this) = i;
  }

  // The elements (null where none), twice the header of the array, or the
  // first element of a run and its tagged count.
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
