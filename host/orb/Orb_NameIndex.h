#pragma once

// The name index of a long named list (Orb_NamedList).

#include "Orb_Hash.h"
#include "Port_Memory.h"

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
// full. Each slot has a tag (one byte of its name's hash) and an element
// pointer, the tags in one array and the pointers in another: a probe reads
// a run of tags, and the element (a likely cache miss) only when its tag
// matches: 1 in 254 for another name. Erasure leaves a tombstone tag, which
// probes pass over and insertions reuse; the next rebuild drops them.
//
// A large table (kDeferredSlots or more) lies mostly outside the caches, so
// that a probe at a random place is a miss that the insertion waits for.
// Such a table keeps a filter of half a byte per slot (three bits of a
// 64-bit word per name, set for every name indexed since the table was
// built) and a small side table of the names inserted last. An insertion
// looks in the side table and the filter, and probes the main table only
// when the filter has all its bits (a name that is there, or about 1 in 10
// others when the table is full): the filter has an eighteenth of the main
// table's bytes and is more often cached. The side table goes into the main one
// in a batch when it is full, each probe's lines fetched ahead, so that the
// misses overlap.
template <class T> class Orb_NameIndex {
public:
  static constexpr std::size_t kScanLimit = 16;
  // From this many items on, a checked build sorts them before filling the
  // table.
  static constexpr std::size_t kSortedFill = 4096;
  // From this many slots on, a table has a filter and a side table.
  static constexpr std::size_t kDeferredSlots = std::size_t(1) << 16;

  Orb_NameIndex() = default;
  Orb_NameIndex(Orb_NameIndex const &) = delete;
  Orb_NameIndex &operator=(Orb_NameIndex const &) = delete;
  ~Orb_NameIndex() { Free(m_pTable); }

  bool Built() const { return m_pTable != nullptr; }
  T *Find(std::string_view name) const;
  // Whether `more` insertions fit without a rebuild.
  bool HasRoom(std::size_t more) const {
    return m_pTable && m_pTable->used + m_pTable->waiting + more <= m_pTable->limit;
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
  std::size_t Bytes() const { return m_pTable ? Table::Bytes(m_pTable->slots) : 0; }

private:
  static constexpr std::uint8_t kEmpty = 0;
  static constexpr std::uint8_t kTombstone = 1;
  // The side table of a large table: kWaitSlots slots, at most kWaitMost
  // used; a null item is a free slot.
  static constexpr std::size_t kWaitSlots = 256;
  static constexpr std::size_t kWaitMost = 128;
  struct Waiting {
    std::size_t hash;
    T *item;
  };
  // One allocation: this header line, the tags, the element pointers, and
  // for a large table the filter and the side table.
  struct alignas(64) Table {
    std::size_t slots;
    std::size_t limit; // Most slots used (elements and tombstones).
    std::size_t used;
    std::size_t count;   // Elements, waiting ones included.
    std::size_t waiting; // Elements in the side table.
    std::size_t filterWords;

    // Slots enough that `count` names fill at most 7/8 of them, a multiple
    // of 7 (as when seven slots shared a line, so that tables grow through
    // the same sizes).
    static std::size_t SlotsFor(std::size_t count) {
      return 7 * std::max<std::size_t>(1, (8 * count + 48) / 49);
    }
    static std::size_t TagBytes(std::size_t slots) {
      return (slots + alignof(T *) - 1) / alignof(T *) * alignof(T *);
    }
    static std::size_t FilterWords(std::size_t slots) {
      return slots < kDeferredSlots ? 0 : slots / 16;
    }
    static std::size_t Bytes(std::size_t slots) {
      std::size_t const words = FilterWords(slots);
      return sizeof(Table) + TagBytes(slots) + slots * sizeof(T *) + words * sizeof(std::uint64_t) +
             (words ? kWaitSlots * sizeof(Waiting) : 0);
    }
    std::uint8_t *Tags() { return reinterpret_cast<std::uint8_t *>(this + 1); }
    T **Items() { return reinterpret_cast<T **>(Tags() + TagBytes(slots)); }
    std::uint64_t *Filter() { return reinterpret_cast<std::uint64_t *>(Items() + slots); }
    Waiting *Waits() { return reinterpret_cast<Waiting *>(Filter() + filterWords); }
    std::uint8_t &TagAt(std::size_t i) { return Tags()[i]; }
    T *&ItemAt(std::size_t i) { return Items()[i]; }
    std::size_t Next(std::size_t i) const { return i + 1 == slots ? 0 : i + 1; }
    // The home slot: the hash's low 32 bits scaled to the table.
    std::size_t Home(std::size_t hash) const {
      return static_cast<std::size_t>((std::uint64_t(std::uint32_t(hash)) * slots) >> 32);
    }
    // A name's filter word (from the hash's high 32 bits) and its three
    // bits in it (from the low 18, which the home hardly depends on).
    std::uint64_t &FilterWord(std::size_t hash) {
      auto const high = static_cast<std::uint32_t>(std::uint64_t(hash) >> 32);
      return Filter()[(std::uint64_t(high) * filterWords) >> 32];
    }
    static std::uint64_t FilterBits(std::size_t hash) {
      return std::uint64_t(1) << (hash & 63) | std::uint64_t(1) << (hash >> 6 & 63) |
             std::uint64_t(1) << (hash >> 12 & 63);
    }
    // The side table's slot for a hash (from bits that neither the filter
    // bits nor the home use much).
    std::size_t WaitHome(std::size_t hash) const { return (hash >> 18) & (kWaitSlots - 1); }
  };
  static_assert(sizeof(Table) == 64, "one cache line");

  static std::size_t Hash(std::string_view name) { return Orb_NameHash()(name); }
  // The top byte of the hash, kept clear of kEmpty and kTombstone.
  static std::uint8_t Tag(std::size_t hash) {
    auto const top = static_cast<std::uint8_t>(hash >> (8 * sizeof(std::size_t) - 8));
    return top > kTombstone ? top : static_cast<std::uint8_t>(top + 2);
  }
  // The element of that name in the main table, or null.
  static T *Probe(Table &table, std::size_t hash, std::string_view name);
  // The element of that name in the side table, or null.
  static T *FindWaiting(Table &table, std::size_t hash, std::string_view name);
  // Writes an element into its slot of the main table.
  static void Put(Table &table, std::size_t i, std::size_t hash, T *item) {
    table.TagAt(i) = Tag(hash);
    table.ItemAt(i) = item;
  }
  // Sets a name's bits in the filter of a large table.
  static void Mark(Table &table, std::size_t hash) {
    if (table.filterWords)
      table.FilterWord(hash) |= Table::FilterBits(hash);
  }
  // Puts an element into the main table at the first free slot of its probe
  // (a tombstone or an empty slot), known not to hold its name.
  static void Place(Table &table, std::size_t hash, T *item);
  // Moves the side table's elements into the main table.
  static void Flush(Table &table) noexcept;
  template <class Items> T *Build(std::size_t count, Items const &items, bool check);
  // Fills a fresh table with items of distinct names, hashing a few items
  // ahead of the one placed and fetching their home lines.
  template <class Items> static void FillAhead(Table &table, Items const &items);
  // Fills a fresh table with `n` items whose hashes are known, in the order
  // given; returns one whose name an earlier one has, if any.
  struct Hashed {
    std::size_t hash;
    T *item;
  };
  static T *FillChecked(Table &table, Hashed const *hashed, std::size_t n);
  // The items' hashes, sorted by home slot when they are many.
  template <class Items> static std::vector<Hashed> HashAll(Items const &items);
  // Sorts entries stably by the 32-bit key(entry), three radix passes.
  template <class E, class Key> static void SortByKey(std::vector<E> &entries, Key const &key);
  // Whether item `k` of items sorted by home slot has the name of one
  // before it.
  static bool RepeatsEarlier(Hashed const *hashed, std::size_t k);
  static void Free(Table *table) noexcept {
    if (table)
      ::operator delete(table, std::align_val_t(alignof(Table)));
  }

  Table *m_pTable = nullptr;
};

template <class T>
T *Orb_NameIndex<T>::Probe(Table &table, std::size_t hash, std::string_view name) {
  std::uint8_t const tag = Tag(hash);
  std::size_t i = table.Home(hash);
  // A name that is there is most often at its home: its pointer's line is
  // fetched while the tags are read.
  __builtin_prefetch(&table.ItemAt(i));
  for (;; i = table.Next(i)) {
    std::uint8_t const seen = table.TagAt(i);
    if (seen == kEmpty)
      return nullptr;
    if (seen == tag && table.ItemAt(i)->GetNameString() == name)
      return table.ItemAt(i);
  }
}

template <class T>
T *Orb_NameIndex<T>::FindWaiting(Table &table, std::size_t hash, std::string_view name) {
  Waiting *const waits = table.Waits();
  for (std::size_t i = table.WaitHome(hash); waits[i].item; i = (i + 1) & (kWaitSlots - 1))
    if (waits[i].hash == hash && waits[i].item->GetNameString() == name)
      return waits[i].item;
  return nullptr;
}

template <class T> T *Orb_NameIndex<T>::Find(std::string_view name) const {
  if (!m_pTable)
    return nullptr;
  std::size_t const hash = Hash(name);
  Table &table = *m_pTable;
  if (table.filterWords) {
    if (T *item = FindWaiting(table, hash, name))
      return item;
    std::uint64_t const bits = Table::FilterBits(hash);
    if ((table.FilterWord(hash) & bits) != bits)
      return nullptr;
  }
  return Probe(table, hash, name);
}

template <class T> T *Orb_NameIndex<T>::Insert(T *item) {
  assert(HasRoom(1) && "Orb_NameIndex::Insert: no room");
  std::string_view const name = item->GetNameString();
  std::size_t const hash = Hash(name);
  Table &table = *m_pTable;
  if (!table.filterWords) {
    if (T *seen = Probe(table, hash, name))
      return seen;
    Place(table, hash, item);
    ++table.count;
    return nullptr;
  }
  if (T *seen = FindWaiting(table, hash, name))
    return seen;
  std::uint64_t &word = table.FilterWord(hash);
  std::uint64_t const bits = Table::FilterBits(hash);
  if ((word & bits) == bits)
    if (T *seen = Probe(table, hash, name))
      return seen;
  word |= bits;
  Waiting *const waits = table.Waits();
  std::size_t i = table.WaitHome(hash);
  while (waits[i].item)
    i = (i + 1) & (kWaitSlots - 1);
  waits[i] = {hash, item};
  ++table.count;
  if (++table.waiting == kWaitMost)
    Flush(table);
  return nullptr;
}

template <class T> void Orb_NameIndex<T>::Place(Table &table, std::size_t hash, T *item) {
  std::size_t i = table.Home(hash);
  std::uint8_t seen;
  while ((seen = table.TagAt(i)) > kTombstone)
    i = table.Next(i);
  if (seen == kEmpty)
    ++table.used;
  Put(table, i, hash, item);
}

template <class T> void Orb_NameIndex<T>::Flush(Table &table) noexcept {
  Waiting batch[kWaitMost];
  std::size_t n = 0;
  Waiting *const waits = table.Waits();
  for (std::size_t i = 0; i < kWaitSlots; ++i)
    if (waits[i].item)
      batch[n++] = std::exchange(waits[i], Waiting{0, nullptr});
  table.waiting = 0;
  // Each placement's lines are fetched this many placements ahead.
  constexpr std::size_t kAhead = 16;
  for (std::size_t k = 0; k < n + kAhead; ++k) {
    if (k < n) {
      std::size_t const home = table.Home(batch[k].hash);
      __builtin_prefetch(&table.TagAt(home), 1);
      __builtin_prefetch(&table.ItemAt(home), 1);
    }
    if (k >= kAhead)
      Place(table, batch[k - kAhead].hash, batch[k - kAhead].item);
  }
}

template <class T> void Orb_NameIndex<T>::Erase(T *item) noexcept {
  Table &table = *m_pTable;
  if (table.waiting)
    Flush(table);
  std::size_t const hash = Hash(item->GetNameString());
  std::uint8_t const tag = Tag(hash);
  std::size_t i = table.Home(hash);
  while (table.TagAt(i) != tag || table.ItemAt(i) != item) {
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
  Port::AdviseLargePagesOf(hashed);
  for (T *item : items)
    hashed.push_back({Hash(item->GetNameString()), item});
  // Many items are sorted by their home slots, so that a table is filled
  // from front to back rather than at random: the home slot grows with the
  // hash's low 32 bits, and a stable radix sort on them (three passes of 11
  // bits) keeps items of one name in their given order.
  if (n >= kSortedFill)
    SortByKey(hashed, [](Hashed const &h) { return std::uint32_t(h.hash); });
  return hashed;
}

template <class T>
template <class E, class Key>
void Orb_NameIndex<T>::SortByKey(std::vector<E> &entries, Key const &key) {
  std::size_t const n = entries.size();
  std::vector<E> other;
  other.reserve(n);
  Port::AdviseLargePagesOf(other);
  other.resize(n);
  for (unsigned shift = 0; shift < 33; shift += 11) {
    std::vector<std::size_t> start(std::size_t(1) << 11, 0);
    auto const digit = [shift, &key](E const &e) {
      return (std::uint32_t(key(e)) >> shift) & ((1u << 11) - 1);
    };
    for (E const &e : entries)
      ++start[digit(e)];
    std::size_t sum = 0;
    for (std::size_t &s : start)
      sum += std::exchange(s, sum);
    for (E const &e : entries)
      other[start[digit(e)]++] = e;
    entries.swap(other);
  }
}

template <class T> template <class Items> T *Orb_NameIndex<T>::FindRepeated(Items const &items) {
  assert(items.size() >= kSortedFill && "Orb_NameIndex::FindRepeated: few items");
  // The same order as HashAll's (the hash's low 32 bits, stable), in half
  // its memory: a block of millions of children is checked on every open.
  struct Keyed {
    std::uint32_t key;
    std::uint32_t at;
  };
  std::size_t const n = items.size();
  std::vector<Keyed> keyed;
  keyed.reserve(n);
  Port::AdviseLargePagesOf(keyed);
  for (T *item : items)
    keyed.push_back(
        {std::uint32_t(Hash(item->GetNameString())), static_cast<std::uint32_t>(keyed.size())});
  SortByKey(keyed, [](Keyed const &k) { return k.key; });
  // Names are read only where keys are equal: mostly never.
  for (std::size_t k = 1; k < n; ++k) {
    if (keyed[k - 1].key != keyed[k].key)
      continue;
    std::string_view const name = items[keyed[k].at]->GetNameString();
    for (std::size_t j = k; j-- > 0 && keyed[j].key == keyed[k].key;)
      if (items[keyed[j].at]->GetNameString() == name)
        return items[keyed[k].at];
  }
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
  std::size_t const slots = Table::SlotsFor(std::max(count, n));
  std::vector<Hashed> hashed;
  if (check)
    hashed = HashAll(items);
  void *block = ::operator new(Table::Bytes(slots), std::align_val_t(alignof(Table)));
  Port::AdviseLargePages(block, Table::Bytes(slots));
  std::size_t const words = Table::FilterWords(slots);
  auto *table = new (block) Table{slots, slots * 7 / 8, n, n, 0, words};
  std::uninitialized_value_construct_n(table->Tags(), Table::TagBytes(slots));
  // Pointers are read only where a tag is set, and written with it.
  std::uninitialized_default_construct_n(table->Items(), slots);
  std::uninitialized_value_construct_n(table->Filter(), words);
  if (words)
    std::uninitialized_value_construct_n(table->Waits(), kWaitSlots);
  if (!check) {
    FillAhead(*table, items);
  } else if (T *duplicate = FillChecked(*table, hashed.data(), n)) {
    Free(table);
    return duplicate;
  }
  Free(m_pTable);
  m_pTable = table;
  return nullptr;
}

template <class T>
template <class Items>
void Orb_NameIndex<T>::FillAhead(Table &table, Items const &items) {
  // A ring of the items hashed but not yet placed.
  constexpr std::size_t kAhead = 16;
  Hashed ahead[kAhead];
  std::size_t k = 0;
  auto const place = [&table](Hashed const &h) {
    std::size_t i = table.Home(h.hash);
    while (table.TagAt(i) != kEmpty)
      i = table.Next(i);
    Put(table, i, h.hash, h.item);
    Mark(table, h.hash);
  };
  for (T *item : items) {
    Hashed &next = ahead[k++ % kAhead];
    if (k > kAhead)
      place(next);
    next = {Hash(item->GetNameString()), item};
    std::size_t const home = table.Home(next.hash);
    __builtin_prefetch(&table.TagAt(home), 1);
    __builtin_prefetch(&table.ItemAt(home), 1);
    if (table.filterWords)
      __builtin_prefetch(&table.FilterWord(next.hash), 1);
  }
  for (std::size_t j = k > kAhead ? k - kAhead : 0; j < k; ++j)
    place(ahead[j % kAhead]);
}

template <class T>
T *Orb_NameIndex<T>::FillChecked(Table &table, Hashed const *hashed, std::size_t n) {
  bool const sorted = n >= kSortedFill;
  std::size_t cursor = 0; // Sorted: one past the last slot filled.
  for (std::size_t k = 0; k < n; ++k) {
    Hashed const &h = hashed[k];
    std::size_t i = table.Home(h.hash);
    if (sorted) {
      if (RepeatsEarlier(hashed, k))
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
        if (table.TagAt(i) == Tag(h.hash) &&
            table.ItemAt(i)->GetNameString() == h.item->GetNameString())
          return h.item;
    }
    Put(table, i, h.hash, h.item);
    Mark(table, h.hash);
  }
  return nullptr;
}
