#pragma once

// What the platform's own sources see of the host model beyond its API: the
// pools and the name table behind Orb_Model, the changes and lookups of the
// objects' lists, and building objects in their pools. Internal to the
// platform.

#include "Orb_Model.h"
#include "Orb_NameTable.h"
#include "Orb_NamedListOps.h"
#include "Orb_Pool.h"

#include <new>
#include <utility>

template <class T, class... Args> T *Orb_Model::Make(Args &&...args) {
  auto const k = static_cast<unsigned>(T::kKind);
  void *memory = m_Pools[k].Allocate();
  T *object = nullptr;
  try {
    object = new (memory) T(std::forward<Args>(args)...);
  } catch (...) {
    m_Pools[k].Release(memory);
    throw;
  }
  ++m_ObjectCount[k];
  return object;
}
