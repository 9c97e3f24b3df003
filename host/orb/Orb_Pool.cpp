// The model's object pools and the small-block allocator of client objects
// and property values.

#include "Orb_Pool.h"
#include "Orb_Sanitizer.h"
#include "Port_Memory.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

static_assert(Port::kPieceAlign % Orb_ObjectPool::kPageBytes == 0, "a pool's chunk starts a page");

Orb_ObjectPool::~Orb_ObjectPool() {
  for (Chunk const &chunk : m_Chunks)
    Port::ReleasePiece(chunk.memory, chunk.bytes);
}

void Orb_ObjectPool::SetSlotSize(std::size_t size, void *owner) {
  assert(m_Chunks.empty() && "Orb_ObjectPool::SetSlotSize after the first allocation");
  assert(size <= kMaxSlotSize && "Orb_ObjectPool: slot larger than a page");
  // Host objects hold pointers and integers: pointer alignment is enough.
  static_assert(sizeof(FreeSlot) <= PageHeader::SlotSize(0), "a freed slot holds its link");
  m_SlotSize = PageHeader::SlotSize(size);
  m_Reciprocal =
      static_cast<std::uint32_t>(((std::uint64_t(1) << 32) + m_SlotSize - 1) / m_SlotSize);
  m_SlotsPerPage = static_cast<unsigned>((kPageBytes - kPageHeader) / m_SlotSize);
  m_pOwner = owner;
}

void Orb_ObjectPool::NextPage() {
  if (m_Pages.size() == m_Pages.capacity())
    m_Pages.reserve(2 * m_Pages.size() + 8);
  if (m_pPageEnd == m_pChunkEnd) {
    std::size_t const bytes = Port::NextPieceBytes(m_Bytes, kPageBytes);
    m_Chunks.reserve(m_Chunks.size() + 1);
    auto *chunk = static_cast<unsigned char *>(Port::AllocatePiece(bytes));
    m_Chunks.push_back(Chunk{chunk, bytes});
    m_pPageEnd = chunk;
    m_pChunkEnd = chunk + bytes;
    m_Bytes += bytes;
  }
  unsigned char *page = m_pPageEnd;
  new (page) PageHeader{m_pOwner, m_NextId, m_Reciprocal};
  m_Pages.push_back(page);
  m_pNext = page + kPageHeader;
  m_pPageEnd = page + kPageBytes;
}

void *Orb_ObjectPool::Allocate() {
  if (m_pFree) {
    FreeSlot *slot = m_pFree;
    Orb_Unpoison(slot, m_SlotSize);
    m_pFree = slot->next;
    return slot;
  }
  if (static_cast<std::size_t>(m_pPageEnd - m_pNext) < m_SlotSize)
    NextPage();
  void *slot = m_pNext;
  m_pNext += m_SlotSize;
  ++m_NextId;
  return slot;
}

void Orb_ObjectPool::Release(void *slot) noexcept {
  m_pFree = new (slot) FreeSlot{m_pFree};
  Orb_Poison(slot, m_SlotSize);
}

namespace {

// Free lists by size class (multiples of 8 bytes up to Orb_SmallLimit),
// carved from chunks of 64 KiB and more.
class SmallPool {
public:
  static constexpr std::size_t kGrain = 8;

  void *Allocate(std::size_t size) {
    std::lock_guard<std::mutex> const lock(m_Mutex);
    return AllocateLocked((size + kGrain - 1) / kGrain);
  }
  void AllocateRun(std::size_t size, void **out, std::size_t count) {
    std::size_t const cls = (size + kGrain - 1) / kGrain;
    std::lock_guard<std::mutex> const lock(m_Mutex);
    std::size_t i = 0;
    try {
      for (; i < count; ++i)
        out[i] = AllocateLocked(cls);
    } catch (...) {
      while (i > 0)
        m_Free[cls] = new (out[--i]) Free{m_Free[cls]};
      throw;
    }
  }
  // A block of class `cls`; the caller holds the lock.
  void *AllocateLocked(std::size_t cls) {
    if (Free *block = m_Free[cls]) {
      m_Free[cls] = block->next;
      return block;
    }
    std::size_t const bytes = cls * kGrain;
    if (static_cast<std::size_t>(m_pEnd - m_pNext) < bytes) {
      // What is left of the chunk goes to the free lists of smaller classes.
      for (std::size_t left = static_cast<std::size_t>(m_pEnd - m_pNext) / kGrain; left > 0;) {
        std::size_t const piece = std::min(left, Orb_SmallLimit / kGrain);
        m_Free[piece] = new (m_pNext) Free{m_Free[piece]};
        m_pNext += piece * kGrain;
        left -= piece;
      }
      std::size_t const chunk = Port::NextPieceBytes(m_Held, kFirstChunk);
      m_pNext = static_cast<unsigned char *>(Port::AllocatePiece(chunk));
      m_pEnd = m_pNext + chunk;
      m_Held += chunk;
    }
    void *block = m_pNext;
    m_pNext += bytes;
    return block;
  }
  void Release(void *pointer, std::size_t size) noexcept {
    std::size_t const cls = (size + kGrain - 1) / kGrain;
    std::lock_guard<std::mutex> const lock(m_Mutex);
    m_Free[cls] = new (pointer) Free{m_Free[cls]};
  }

private:
  struct Free {
    Free *next;
  };
  static constexpr std::size_t kFirstChunk = std::size_t(1) << 16;
  std::size_t m_Held = 0;
  std::mutex m_Mutex;
  Free *m_Free[Orb_SmallLimit / kGrain + 1] = {};
  unsigned char *m_pNext = nullptr;
  unsigned char *m_pEnd = nullptr;
};

// Never destroyed: small blocks of static models may outlive any static
// here. Its chunks stay reachable through it.
SmallPool &TheSmallPool() {
  static auto *pool = new SmallPool;
  return *pool;
}

constexpr bool kPooled = !ORB_ADDRESS_SANITIZER;

// Blocks too large for the pool come from malloc (from operator new under
// AddressSanitizer), so that a growing list can be resized by realloc.
bool IsLarge(std::size_t size) { return kPooled && size > Orb_SmallLimit; }

void *AllocateLarge(std::size_t size) {
  void *memory = std::malloc(size);
  if (!memory)
    throw std::bad_alloc();
  // A large list's array: the name checks and walks of a block of millions
  // of children run over it.
  Port::AdviseLargePages(memory, size);
  return memory;
}

} // namespace

void *Orb_SmallAllocate(std::size_t size) {
  if (IsLarge(size))
    return AllocateLarge(size);
  if (!kPooled || size == 0)
    return ::operator new(size);
  return TheSmallPool().Allocate(size);
}

void *Orb_SmallReallocate(void *pointer, std::size_t size, std::size_t newSize) {
  if (IsLarge(size) && IsLarge(newSize)) {
    void *grown = std::realloc(pointer, newSize);
    if (!grown)
      throw std::bad_alloc();
    Port::AdviseLargePages(grown, newSize);
    return grown;
  }
  void *moved = Orb_SmallAllocate(newSize);
  std::memcpy(moved, pointer, std::min(size, newSize));
  Orb_SmallRelease(pointer, size);
  return moved;
}

void Orb_SmallAllocateRun(std::size_t size, void **out, std::size_t count) {
  if (kPooled && size > 0 && size <= Orb_SmallLimit) {
    TheSmallPool().AllocateRun(size, out, count);
    return;
  }
  std::size_t i = 0;
  try {
    for (; i < count; ++i)
      out[i] = Orb_SmallAllocate(size);
  } catch (...) {
    while (i > 0)
      Orb_SmallRelease(out[--i], size);
    throw;
  }
}

void Orb_SmallRelease(void *pointer, std::size_t size) noexcept {
  if (!pointer)
    return;
  if (IsLarge(size))
    std::free(pointer);
  else if (!kPooled || size == 0)
    ::operator delete(pointer);
  else
    TheSmallPool().Release(pointer, size);
}
