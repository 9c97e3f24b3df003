#include "host/HostTestSupport.h"

#include "Orb_ClientArena.h"
#include "Orb_Pool.h"
#include "Orb_Sanitizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

namespace {

using namespace HostTest;
namespace fs = std::filesystem;

// Blocks of every size an arena may be asked for, each given back by the
// sized release that a client's delete uses; arenas nest and unwind.
TEST(HostClientArenaTest, BlocksOfAnySizeGoBackOneByOne) {
  EXPECT_EQ(Orb_ClientArena::Current(), nullptr);
  Orb_ClientArena outer;
  {
    Orb_ClientArena inner;
    EXPECT_EQ(Orb_ClientArena::Current(), &inner);
    for (std::size_t const size : {0, 1, 8, 9, 24, 40, 64, 65, 256, 300}) {
      SCOPED_TRACE(size);
      void *a = inner.Allocate(size);
      void *b = inner.Allocate(size);
      ASSERT_NE(a, b);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(void *), 0u);
      Orb_SmallRelease(a, size);
      Orb_SmallRelease(b, size);
    }
  }
  EXPECT_EQ(Orb_ClientArena::Current(), &outer);
}

// What was released comes back from the next arena before fresh memory, so
// that loads and deletions in turn do not grow the process.
TEST(HostClientArenaTest, ReleasedBlocksComeBackToTheNextArena) {
  if (ORB_ADDRESS_SANITIZER)
    GTEST_SKIP() << "under AddressSanitizer every block is a heap block of its own";
  constexpr std::size_t kBlocks = 256;
  constexpr std::size_t kSize = 24;
  std::set<void *> first;
  {
    Orb_ClientArena arena;
    for (std::size_t i = 0; i < kBlocks; ++i)
      first.insert(arena.Allocate(kSize));
  }
  ASSERT_EQ(first.size(), kBlocks);
  for (void *block : first)
    Orb_SmallRelease(block, kSize);
  std::set<void *> second;
  {
    Orb_ClientArena arena;
    for (std::size_t i = 0; i < kBlocks; ++i)
      second.insert(arena.Allocate(kSize));
  }
  EXPECT_EQ(second, first);
  for (void *block : second)
    Orb_SmallRelease(block, kSize);
}

// A handler may open another model on the same thread (arenas nest) or
// throw; the clients of both loads go one by one, interleaved, some before
// their model, and no arena is left behind.
TEST(HostClientArenaTest, NestedAndFailedLoadsLeaveNoArena) {
  std::string const path = (fs::path(::testing::TempDir()) / "Orb_ClientArenaTest.db").string();
  {
    Orb_Model sample("sample", "db", "", false);
    Orb_Block *top =
        sample.CreateDesignMgr("dm")->CreateDesign("d")->CreateView("v")->CreateTopBlock("top");
    for (int i = 0; i < 100; ++i)
      top->CreateBlock(("u" + std::to_string(i)).c_str())->CreatePin("a", Orb_Pin::PIN_INPUT);
    sample.Save(path.c_str());
  }
  EventLog log;
  Orb_Model outer("outer", "db", "", false), inner("inner", "db", "", false);
  RecModel outerClient(&log, &outer), innerClient(&log, &inner);
  outerClient.onLoad = [&](Orb_Persistent *object) {
    if (object->GetNameString() == "u50")
      inner.Open(path.c_str());
  };
  outer.Open(path.c_str());
  EXPECT_EQ(Orb_ClientArena::Current(), nullptr);
  Orb_Block *tops[] = {outer.GetDesignMgrs()[0]->GetDesigns()[0]->GetViews()[0]->GetBlock(),
                       inner.GetDesignMgrs()[0]->GetDesigns()[0]->GetViews()[0]->GetBlock()};
  for (int i = 0; i < 50; ++i)
    for (Orb_Block *top : tops)
      top->DeleteBlock(top->GetBlocks()[static_cast<std::size_t>(i)]);
  EXPECT_EQ(outerClient.GetClientCount(), ObjectCount(outer));
  EXPECT_EQ(innerClient.GetClientCount(), ObjectCount(inner));

  Orb_Model refused("refused", "db", "", false);
  RecModel refusing(&log, &refused);
  refusing.refuse = "u70";
  EXPECT_THROW(refused.Open(path.c_str()), std::runtime_error);
  EXPECT_EQ(Orb_ClientArena::Current(), nullptr);
  EXPECT_EQ(refusing.GetClientCount(), 0u);
  fs::remove(path);
}

} // namespace
