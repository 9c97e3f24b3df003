#pragma once

// Names of host objects, kept small: a name of up to 7 bytes sits in the
// object's own 8 bytes; a longer one is an entry of its model's name table
// (Orb_NameTable.h, the platform's own). This header holds the layout and
// the reads.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// One stored name: its length, whether it is shared, and its bytes with a
// terminating NUL. A shared entry's holders are counted in the table.
struct Orb_NameEntry {
  std::uint32_t size : 31;
  std::uint32_t shared : 1;
  char text[1]; // NOLINT(modernize-avoid-c-arrays): the bytes run on past the struct

  std::string_view GetNameString() const { return {text, size}; }
};

// An object's name in 8 bytes. Which of the two forms it holds is kept by
// the object (one bit beside its other flags), so that all 8 bytes serve
// the name. Orb_NameTable::Assign fills it in.
union Orb_Name {
  static constexpr std::size_t kShortLimit = 7;

  char shortName[8]; // NOLINT(modernize-avoid-c-arrays)
  Orb_NameEntry *entry;

  char const *CStr(bool isLong) const { return isLong ? entry->text : shortName; }
  std::string_view View(bool isLong) const {
    return isLong ? entry->GetNameString()
                  : std::string_view(shortName, ::strnlen(shortName, sizeof shortName));
  }
};
