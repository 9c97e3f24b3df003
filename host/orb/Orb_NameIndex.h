#pragma once

// The name index of a long named list (Orb_NamedList).

#include "Orb_Hash.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

// A name index over a named list: none while the list is small (a scan is
// cheaper), built when a lookup or an insertion finds the list large, kept
// up to date from then on. Open addressing with linear probing, up to 7/8
// full. Slots come seven to a 64-byte line: one byte of each slot's name hash
// (its tag), then the seven element pointers. A probe reads tags only, and
// the element (a likely cache miss in a large index) only when its tag
// matches: 1 in 254 for another name. Erasure leaves a tombstone tag, which
// probes pass over and insertions reuse; the next rebuild drops them.
template <class T> class Orb_NameIndex {
public:
  static constexpr std::size_t kScanLimit = 16;
  // From this many items on, Build sorts them before filling the table.
  static constexpr std::size_t kSortedFill = 4096;

  Orb_NameIndex() = default;
  Orb_NameIndex(Orb_NameIndex const &) = delete;
  Orb_NameIndex &operator=(Orb_NameIndex const &) = delete;
  ~Orb_NameIndex() { Free(m_pTable); }

  bool Built() const { return m_pTable != nullptr; }
  T *Find(std::string_view name) const;
  // Whether `more` insertions fit without a rebuild.
  bool HasRoom(std::size_t more) const {
    return m_pTable && m_pTable->used + more <= m_pTable->limit;
  }
  // Inserts unless an element of that name is there; returns that element,
  // or null when inserted. Needs HasRoom(1).
  T *Insert(T *item);
  void Erase(T *item) noexcept;
  // Indexes exactly `items` (of distinct names), with room for `count` names
  // in all. Throws std::bad_alloc and changes nothing when out of memory.
  template <class Items> void Rebuild(std::size_t count, Items const &items) {
    Build(count, items, false);
  }
  // Rebuild for items whose names are not known to differ: returns an item
  // whose name an earlier item has, and then changes nothing; else indexes
  // them and returns null.
  template <class Items> T *RebuildChecked(std::size_t count, Items const &items) {
    return Build(count, items, true);
  }
  // For kSortedFill items or more: an item whose name an earlier item has,
  // or null, building no index (one sorted pass over their hashes).
  template <class Items> static T *FindRepeated(Items const &items);
  void Clear() noexcept {
    Free(m_pTable);
    m_pTable = nullptr;
  }
  std::size_t Bytes() const {
    return m_pTable ? sizeof(Table) + m_pTable->slots / kGroupSlots * sizeof(Group) : 0;
  }

private:
  static constexpr std::size_t kGroupSlots = 7;
  static constexpr std::uint8_t kEmpty = 0;
  static constexpr std::uint8_t kTombstone = 1;
  struct alignas(64) Group {
    std::uint8_t tags[kGroupSlots + 1]; // The last is padding.
    T *items[kGroupSlots];
  };
  // One allocation: this header line, then the groups.
  struct alignas(64) Table {
    std::size_t slots;
    std::size_t limit; // Most slots used (elements and tombstones).
    std::size_t used;
    std::size_t count;
    Group *Groups() { return reinterpret_cast<Group *>(this + 1); }
    std::uint8_t &TagAt(std::size_t i) { return Groups()[i / kGroupSlots].tags[i % kGroupSlots]; }
    T *&ItemAt(std::size_t i) { return Groups()[i / kGroupSlots].items[i % kGroupSlots]; }
    std::size_t Next(std::size_t i) const { return i + 1 == slots ? 0 : i + 1; }
    // The home slot: the hash's low 32 bits scaled to the table.
    std::size_t Home(std::size_t hash) const {
      return static_cast<std::size_t>((std::uint64_t(std::uint32_t(hash)) * slots) >> 32);
    }
  };
  static_assert(sizeof(Group) == 64 && sizeof(Table) == 64, "one cache line each");

  static std::size_t Hash(std::string_view name) { return Orb_NameHash()(name); }
  // The top byte of the hash, kept clear of kEmpty and kTombstone.
  static std::uint8_t Tag(std::size_t hash) {
    auto const top = static_cast<std::uint8_t>(hash >> (8 * sizeof(std::size_t) - 8));
    return top > kTombstone ? top : static_cast<std::uint8_t>(top + 2);
  }
  template <class Items> T *Build(std::size_t count, Items const &items, bool check);
  // Fills a fresh table with `n` items whose hashes are known, in the order
  // given; returns a duplicate if `check` finds one.
  struct Hashed {
    std::size_t hash;
    T *item;
  };
  static T *Fill(Table &table, Hashed const *hashed, std::size_t n, bool sorted, bool check);
  // The items' hashes, sorted by home slot when they are many.
  template <class Items> static std::vector<Hashed> HashAll(Items const &items);
  // Whether item `k` of items sorted by home slot has the name of one
  // before it.
  static bool RepeatsEarlier(Hashed const *hashed, std::size_t k);
  static void Free(Table *table) noexcept {
    if (table)
      ::operator delete(table, std::align_val_t(alignof(Table)));
  }

  Table *m_pTable = nullptr;
};

template <class T> T *Orb_NameIndex<T>::Find(std::string_view name) const {
  if (!m_pTable)
    return nullptr;
  std::size_t const hash = Hash(name);
  std::uint8_t const tag = Tag(hash);
  Table &table = *m_pTable;
  for (std::size_t i = table.Home(hash);; i = table.Next(i)) {
    std::uint8_t const seen = table.TagAt(i);
    if (seen == kEmpty)
      return nullptr;
    if (seen == tag && table.ItemAt(i)->GetNameString() == name)
      return table.ItemAt(i);
  }
}

template <class T> T *Orb_NameIndex<T>::Insert(T *item) {
  assert(HasRoom(1) && "Orb_NameIndex::Insert: no room");
  std::string_view const name = item->GetNameString();
  std::size_t const hash = Hash(name);
  std::uint8_t const tag = Tag(hash);
  Table &table = *m_pTable;
  std::size_t to = table.slots;
  std::size_t i = table.Home(hash);
  for (;; i = table.Next(i)) {
    std::uint8_t const seen = table.TagAt(i);
    if (seen == kEmpty)
      break;
    if (seen == kTombstone) {
      if (to == table.slots)
        to = i;
    } else if (seen == tag && table.ItemAt(i)->GetNameString() == name) {
      return table.ItemAt(i);
    }
  }
  if (to == table.slots) {
    to = i;
    ++table.used;
  }
  table.TagAt(to) = tag;
  table.ItemAt(to) = item;
  ++table.count;
  return nullptr;
}

template <class T> void Orb_NameIndex<T>::Erase(T *item) noexcept {
  Table &table = *m_pTable;
  std::size_t i = table.Home(Hash(item->GetNameString()));
  while (table.ItemAt(i) != item) {
    assert(table.TagAt(i) != kEmpty && "Orb_NameIndex::Erase: not indexed");
    i = table.Next(i);
  }
  table.TagAt(i) = kTombstone;
  table.ItemAt(i) = nullptr;
  --table.count;
  // Tombstones right before an empty slot end no probe: they empty.
  if (table.TagAt(table.Next(i)) == kEmpty) {
    while (table.TagAt(i) == kTombstone) {
      table.TagAt(i) = kEmpty;
      --table.used;
      i = i == 0 ? table.slots - 1 : i - 1;
    }
  }
}

template <class T>
template <class Items>
std::vector<typename Orb_NameIndex<T>::Hashed> Orb_NameIndex<T>::HashAll(Items const &items) {
  std::size_t const n = items.size();
  std::vector<Hashed> hashed;
  hashed.reserve(n);
  for (T *item : items)
    hashed.push_back({Hash(item->GetNameString()), item});
  // Many items are sorted by their home slots, so that a table is filled
  // from front to back rather than at random: the home slot grows with the
  // hash's low 32 bits, and a stable radix sort on them (three passes of 11
  // bits) keeps items of one name in their given order.
  if (n >= kSortedFill) {
    std::vector<Hashed> other(n);
    for (unsigned shift = 0; shift < 33; shift += 11) {
      std::vector<std::size_t> start(std::size_t(1) << 11, 0);
      auto const digit = [shift](Hashed const &h) {
        return (std::uint32_t(h.hash) >> shift) & ((1u << 11) - 1);
      };
      for (Hashed const &h : hashed)
        ++start[digit(h)];
      std::size_t sum = 0;
      for (std::size_t &s : start)
        sum += std::exchange(s, sum);
      for (Hashed const &h : hashed)
        other[start[digit(h)]++] = h;
      hashed.swap(other);
    }
  }
  return hashed;
}

template <class T> template <class Items> T *Orb_NameIndex<T>::FindRepeated(Items const &items) {
  assert(items.size() >= kSortedFill && "Orb_NameIndex::FindRepeated: few items");
  std::vector<Hashed> const hashed = HashAll(items);
  for (std::size_t k = 1; k < hashed.size(); ++k)
    if (RepeatsEarlier(hashed.data(), k))
      return hashed[k].item;
  return nullptr;
}

template <class T> bool Orb_NameIndex<T>::RepeatsEarlier(Hashed const *hashed, std::size_t k) {
  // Items of one name share their sort key and keep their order.
  Hashed const &h = hashed[k];
  for (std::size_t j = k; j-- > 0 && std::uint32_t(hashed[j].hash) == std::uint32_t(h.hash);)
    if (hashed[j].hash == h.hash && hashed[j].item->GetNameString() == h.item->GetNameString())
      return true;
  return false;
}

template <class T>
template <class Items>
T *Orb_NameIndex<T>::Build(std::size_t count, Items const &items, bool check) {
  std::size_t const n = items.size();
  // Groups enough that `count` names fill at most 7/8 of the slots.
  std::size_t const groups = std::max<std::size_t>(1, (8 * std::max(count, n) + 48) / 49);
  std::vector<Hashed> const hashed = HashAll(items);
  void *block =
      ::operator new(sizeof(Table) + groups * sizeof(Group), std::align_val_t(alignof(Table)));
  auto *table = new (block) Table{groups * kGroupSlots, groups * kGroupSlots * 7 / 8, 0, 0};
  std::uninitialized_value_construct_n(table->Groups(), groups);
  if (T *duplicate = Fill(*table, hashed.data(), n, n >= kSortedFill, check)) {
    Free(table);
    return duplicate;
  }
  table->used = table->count = n;
  Free(m_pTable);
  m_pTable = table;
  return nullptr;
}

template <class T>
T *Orb_NameIndex<T>::Fill(Table &table, Hashed const *hashed, std::size_t n, bool sorted,
                          bool check) {
  std::size_t cursor = 0; // Sorted: one past the last slot filled.
  for (std::size_t k = 0; k < n; ++k) {
    Hashed const &h = hashed[k];
    std::size_t i = table.Home(h.hash);
    if (sorted) {
      if (check && RepeatsEarlier(hashed, k))
        return h.item;
      // Homes come in order: the slots from the last home to the cursor are
      // taken, those after it free. Past the end, probe on from the front.
      i = std::max(i, cursor);
      if (i < table.slots) {
        cursor = i + 1;
      } else {
        for (i = 0; table.TagAt(i) != kEmpty;)
          i = table.Next(i);
      }
    } else {
      for (; table.TagAt(i) != kEmpty; i = table.Next(i))
        if (check && table.TagAt(i) == Tag(h.hash) &&
            table.ItemAt(i)->GetNameString() == h.item->GetNameString())
          return h.item;
    }
    table.TagAt(i) = Tag(h.hash);
    table.ItemAt(i) = h.item;
  }
  return nullptr;
}
