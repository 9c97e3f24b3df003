#pragma once

// Lookups by name and changes of named lists (Orb_NamedList.h), with their
// name index. Internal to the platform.

#include "Orb_ListOps.h"
#include "Orb_NameIndex.h"
#include "Orb_NamedList.h"

#include <cstddef>
#include <new>
#include <string_view>

template <class T> inline Orb_NamedList<T>::Orb_NamedList() {
  static_assert(sizeof(Orb_NameIndex<T>) == sizeof(void *) &&
                    alignof(Orb_NameIndex<T>) <= alignof(void *),
                "the name index is one word, null when empty");
}

template <class T> inline Orb_NamedList<T>::~Orb_NamedList() {
  if (Indexed())
    Index().~Orb_NameIndex();
}

template <class T> inline bool Orb_NamedList<T>::Indexed() const {
  void **word = m_List.OwnerWord();
  return word && *word;
}

template <class T> inline Orb_NameIndex<T> &Orb_NamedList<T>::Index() const {
  void **word = m_List.OwnerWord();
  // A null word is an empty index: one is made there before its first use.
  if (!*word)
    new (word) Orb_NameIndex<T>();
  return *std::launder(reinterpret_cast<Orb_NameIndex<T> *>(word));
}

template <class T> inline Orb_NameIndex<T> &Orb_NamedList<T>::IndexToBuild() const {
  m_List.MakeArray();
  return Index();
}

template <class T> inline void Orb_NamedList<T>::IndexIfLarge() const {
  if (!Indexed() && m_List.Size() > Orb_NameIndex<T>::kScanLimit)
    IndexToBuild().Rebuild(2 * m_List.Size(), m_List.Range());
}

template <class T> inline void Orb_NamedList<T>::Append(T *item) {
  m_List.Add(item);
  if (Indexed())
    Index().Clear();
}

template <class T> inline void Orb_NamedList<T>::Remove(T *item) noexcept {
  if (Indexed())
    Index().Erase(item);
  m_List.Remove(item);
  if (m_List.Size() == 0 && Indexed())
    Index().Clear();
}

template <class T> inline void Orb_NamedList<T>::Clear() noexcept {
  if (Indexed())
    Index().Clear();
  m_List.Clear();
}

template <class T>
template <class Less>
inline void Orb_NamedList<T>::StableSort(Less const &less) {
  m_List.StableSort(less);
}

template <class T> T *Orb_NamedList<T>::Find(std::string_view name) const {
  IndexIfLarge();
  if (Indexed())
    return Index().Find(name);
  for (T *item : m_List.Range())
    if (item->GetNameString() == name)
      return item;
  return nullptr;
}

template <class T> bool Orb_NamedList<T>::AddUnique(T *item) {
  IndexIfLarge();
  if (!Indexed()) {
    if (Find(item->GetNameString()))
      return false;
    m_List.Add(item);
    return true;
  }
  // Geometric growth keeps insertions amortised O(1).
  if (!Index().HasRoom(1))
    Index().Rebuild(2 * (m_List.Size() + 1), m_List.Range());
  if (Index().Insert(item))
    return false;
  try {
    m_List.Add(item);
  } catch (...) {
    // The array did not move: the index is where it was.
    Index().Erase(item);
    throw;
  }
  return true;
}

template <class T> T *Orb_NamedList<T>::CheckNames() {
  // A long list gets its index from the first lookup or insertion: a
  // netlist's top block is often read and walked but never searched by name.
  if (m_List.Size() >= Orb_NameIndex<T>::kSortedFill) {
    if (Indexed())
      Index().Clear();
    return Orb_NameIndex<T>::FindRepeated(m_List.Range());
  }
  if (m_List.Size() > Orb_NameIndex<T>::kScanLimit)
    return IndexToBuild().RebuildChecked(2 * m_List.Size(), m_List.Range());
  // Few: each name against those before it, each name read once.
  std::string_view names[Orb_NameIndex<T>::kScanLimit];
  auto const items = m_List.Range();
  for (std::size_t i = 0; i < items.size(); ++i) {
    names[i] = items[i]->GetNameString();
    for (std::size_t j = 0; j < i; ++j)
      if (names[j] == names[i])
        return items[i];
  }
  return nullptr;
}

template <class T> void Orb_NamedList<T>::Reserve(std::size_t more) {
  m_List.Reserve(more);
  if (m_List.Size() + more > Orb_NameIndex<T>::kScanLimit && !(Indexed() && Index().HasRoom(more)))
    IndexToBuild().Rebuild(m_List.Size() + more, m_List.Range());
}
