#pragma once

// The long names of a host model (Orb_Name.h). Pin names repeat across every
// block of a cell type, so a long pin name is stored once per model and
// shared; other long names (signals, blocks), mostly unique in a netlist, get
// an entry of their own: sharing them would cost a hash lookup per name (a
// quarter of opening a million-block design) and save nothing. Distinct pin
// names are few, so their index is a plain hash map. Internal to the
// platform.

#include "Lum_PlatformApi.h"
#include "Orb_Hash.h"
#include "Orb_Name.h"

#include <cstddef>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The long names of one host model. Entries come from the table's own
// chunks, by size class, and are reused when their holders go, so creating
// and deleting objects does not make the table grow; the chunks are freed
// whole with the table, without visiting the entries.
class LUM_PLATFORM_API Orb_NameTable {
public:
  Orb_NameTable() = default;
  Orb_NameTable(Orb_NameTable const &) = delete;
  Orb_NameTable &operator=(Orb_NameTable const &) = delete;
  ~Orb_NameTable();

  // Fills `name` in with `text`; returns whether it took an entry of this
  // table (shared with other holders of the text if `share`).
  bool Assign(Orb_Name &name, std::string_view text, bool share) {
    if (text.size() <= Orb_Name::kShortLimit) {
      std::memset(name.shortName, 0, sizeof name.shortName);
      std::memcpy(name.shortName, text.data(), text.size());
      return false;
    }
    name.entry = Acquire(text, share);
    return true;
  }
  // An entry for `name` with one more holder: the shared one if `share`,
  // else a new one of its own. Throws std::bad_alloc (std::length_error for
  // a name of 2 GiB or more) and then changes nothing.
  Orb_NameEntry *Acquire(std::string_view name, bool share);
  void Release(Orb_NameEntry *entry) noexcept;
  // Shared names held (for tests and reports).
  std::size_t SharedCount() const { return m_Shared.size(); }

private:
  static constexpr std::size_t kGrain = 8;
  static constexpr std::size_t kClassLimit = 256;
  static std::size_t EntryBytes(std::size_t size) {
    return (offsetof(Orb_NameEntry, text) + size + 1 + kGrain - 1) / kGrain * kGrain;
  }
  void *Allocate(std::size_t bytes);
  void Free(void *entry, std::size_t bytes) noexcept;

  // The shared entries and their holder counts, by their text (which the
  // key views; entries never move).
  struct Shared {
    Orb_NameEntry *entry;
    std::size_t holders;
  };
  std::unordered_map<std::string_view, Shared, Orb_NameHash> m_Shared;
  // Free entries by size class (bytes / kGrain), each holding the next.
  std::vector<void *> m_Free = std::vector<void *>(kClassLimit / kGrain + 1, nullptr);
  struct Chunk {
    void *memory;
    std::size_t bytes;
  };
  std::vector<Chunk> m_Chunks;
  static constexpr std::size_t kFirstChunk = std::size_t(64) << 10;
  std::size_t m_Held = 0;
  unsigned char *m_pNext = nullptr;
  unsigned char *m_pEnd = nullptr;
  // Entries too large for a class, each from the global heap.
  std::unordered_set<void *> m_Large;
};
