#pragma once

// Children of one kind under one parent, in host order and findable by name.
//
// This header holds what the host objects keep by value and what their
// accessors read inline. Lookups by name and changes are the platform's own,
// in Orb_NamedListOps.h, with the name index they use (Orb_NameIndex.h).

#include "Orb_List.h"

#include <cstddef>
#include <string>
#include <string_view>

// Where a host object keeps its slot in its parent's container (Orb_Model.h).
struct Orb_ChildSlot;
template <class T> class Orb_NameIndex;

// Children of one kind in host order (Orb_List: O(1) removal), with lookup
// by name: a scan while there are few, an index (Orb_NameIndex) once there
// are many.
template <class T> class Orb_NamedList {
public:
  Orb_NamedList();
  Orb_NamedList(Orb_NamedList const &) = delete;
  Orb_NamedList &operator=(Orb_NamedList const &) = delete;
  ~Orb_NamedList();

  Orb_Range<T> Items() const { return m_List.Range(); }
  std::size_t Size() const { return m_List.Size(); }
  // The child of that name, or null (also for a null name).
  T *Find(std::string_view name) const;
  T *Find(char const *name) const { return name ? Find(std::string_view(name)) : nullptr; }
  T *Find(std::string const &name) const { return Find(std::string_view(name)); }
  // Appends `item` unless a child has its name; then returns false and
  // changes nothing. One hash insertion for a large list.
  bool AddUnique(T *item);
  // Appends `item` without looking at names, for a reader that adds many
  // children and then checks them all at once with CheckNames: one sorted
  // pass instead of a hash insertion at a random place per child.
  void Append(T *item);
  // A child whose name an earlier child has, or null.
  T *CheckNames();
  // Makes sure that removing `item` takes no memory (Orb_List::MakeRemovable).
  void MakeRemovable(T *item) { m_List.MakeRemovable(item); }
  void Remove(T *item) noexcept;
  // Forgets every child without touching them.
  void Clear() noexcept;
  // Room for `more` children beyond those held, in the list and, when they
  // make the list large, in the index: adding them rehashes nothing.
  void Reserve(std::size_t more);
  template <class Less> void StableSort(Less const &less);

private:
  // Builds the index when the list has grown past a scan.
  void IndexIfLarge() const;
  // Whether the list has an index now.
  bool Indexed() const;
  // The index (Orb_NameIndex<T>: the pointer to its table), which lives in
  // the owner's word of the list's array: a list of few children, which
  // has no index, spends no room on it. Needs the array (MakeArray).
  Orb_NameIndex<T> &Index() const;
  // The index, the elements put in an array first. Throws std::bad_alloc
  // and then changes nothing.
  Orb_NameIndex<T> &IndexToBuild() const;

  mutable Orb_List<T, Orb_ChildSlot> m_List;
};
