// A block's pins kept as a run of consecutive pool slots: every way into and out of a run keeps
// the pins' order, their lookup by name, their slots (which removals use) and the saved file.

#include "host/HostTestSupport.h"

#include "Orb_SortFtor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace HostTest;

constexpr std::size_t kStride = Orb_PageHeader::SlotSize(sizeof(Orb_Pin));
constexpr std::size_t kPinsPerPage =
    (Orb_PageHeader::kPageBytes - sizeof(Orb_PageHeader)) / kStride;

// Adjacent pins of the block that do not lie one pool slot apart.
int Breaks(Orb_Block const *block) {
  std::vector<Orb_Pin *> const pins = block->GetPins();
  int breaks = 0;
  for (std::size_t i = 1; i < pins.size(); ++i)
    breaks += reinterpret_cast<std::uintptr_t>(pins[i]) !=
              reinterpret_cast<std::uintptr_t>(pins[i - 1]) + kStride;
  return breaks;
}

struct ByName : Orb_SortFtor<Orb_Pin> {
  bool operator()(Orb_Pin const *a, Orb_Pin const *b) const override {
    return a->GetNameString() < b->GetNameString();
  }
};

// A fresh model (its pin pool empty) with block top/b, and the names b's pins must have in order.
struct PinCase {
  Orb_Model model{"m", "db", "", false};
  Orb_Block *top =
      model.CreateDesignMgr("dm")->CreateDesign("d")->CreateView("v")->CreateTopBlock("t");
  Orb_Block *b = top->CreateBlock("b");
  std::vector<std::string> expected;
  int made = 0;

  void Add(std::string const &name) {
    b->CreatePin(name.c_str(), Orb_Pin::PIN_INPUT);
    expected.push_back(name);
  }
  void Delete(std::size_t index) {
    b->DeletePin(b->GetPins()[index]);
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(index));
  }
  void Elsewhere(char const *block, int count) {
    Orb_Block *other = top->GetBlockByName(block);
    other = other ? other : top->CreateBlock(block);
    for (int i = 0; i < count; ++i)
      other->CreatePin(("x" + std::to_string(made++)).c_str(), Orb_Pin::PIN_OUTPUT);
  }
  // Steps, blank-separated: +N adds N pins to b, rN adds N in falling name order; oN makes N
  // pins in another block; gN makes N in block "gone", G deletes that block; fN fills the pin
  // pool's first page but N slots; -0, -m, -l delete b's first, middle or last pin; s sorts b's
  // pins by name, a by address (their order); d tries a name b has.
  void Run(std::string const &steps) {
    std::istringstream in(steps);
    for (std::string step; in >> step;) {
      int const n = std::atoi(step.c_str() + 1);
      if (step[0] == '+' || step[0] == 'r')
        for (int i = 0; i < n; ++i)
          Add(step[0] == 'r' ? "r" + std::to_string(n - i) : "p" + std::to_string(made++));
      else if (step[0] == 'o' || step[0] == 'g')
        Elsewhere(step[0] == 'o' ? "o" : "gone", n);
      else if (step[0] == 'f')
        Elsewhere("fill", static_cast<int>(kPinsPerPage) - n);
      else if (step == "G")
        top->DeleteBlock(top->GetBlockByName("gone"));
      else if (step[0] == '-')
        Delete(step == "-0" ? 0 : step == "-m" ? expected.size() / 2 : expected.size() - 1);
      else if (step == "a")
        b->SortPins(Orb_SortFtor<Orb_Pin>());
      else if (step == "s") {
        b->SortPins(ByName());
        std::sort(expected.begin(), expected.end());
      } else if (step == "d") {
        EXPECT_THROW(b->CreatePin(expected.front().c_str(), Orb_Pin::PIN_INPUT), Orb_Exception);
      }
    }
  }
  // Order by index and by iteration, and lookup by name.
  void Check(char const *when) const {
    SCOPED_TRACE(when);
    auto const pins = b->GetPins();
    ASSERT_EQ(Names(pins), Joined(expected, " "));
    ASSERT_EQ(pins.end() - pins.begin(), static_cast<std::ptrdiff_t>(expected.size()));
    std::vector<Orb_Pin *> const copy = pins;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(pins[i], copy[i]) << i;
      ASSERT_EQ(b->GetPinByName(expected[i].c_str()), copy[i]) << expected[i];
    }
    EXPECT_EQ(b->GetPinByName("none"), nullptr);
  }
};

// Each transition (with the breaks between b's pins it must leave, so that a change of the pool
// cannot turn a case into another unnoticed), then a save and open that gives the same model,
// then every pin deleted from the middle, the front and the back in turn, the list checked
// along the way: a wrong slot would take out the wrong pin.
TEST(HostPinRunTest, TransitionsKeepOrderLookupsSlotsAndTheFile) {
  struct Transition {
    char const *steps;
    int breaks;
  } const cases[] = {
      {"+3", 0},
      {"+8", 0},
      {"+5 o1 +3", 1},
      {"+8 -0 -m -l", 1},
      {"r8 s", 7},
      {"+8 a", 0},
      {"+8 -0 +1 -l +1", 1},
      {"g8 +8 G +4 o1 +1", 5},
      {"f4 +8", 1},
      {"+60 d +20", 0},
      {"+5000", static_cast<int>(4999 / kPinsPerPage)},
  };
  for (Transition const &t : cases) {
    SCOPED_TRACE(t.steps);
    PinCase c;
    c.Run(t.steps);
    ASSERT_EQ(Breaks(c.b), t.breaks) << "the pins do not lie as the case means them to";
    c.Check("built");
    EXPECT_EQ(Dump(*Reopened(c.model)), Dump(c.model));
    std::size_t const every = std::max<std::size_t>(1, c.expected.size() / 16);
    for (std::size_t k = 0; !c.expected.empty(); ++k) {
      c.Run(k % 3 == 0 ? "-m" : k % 3 == 1 ? "-0" : "-l");
      if (k % every == 0)
        c.Check("draining");
    }
    c.Run("+4");
    c.Check("filled again");
  }
}

// A pin deleted from a run (first, last, inside) while a delete handler adds pins to the same
// block, which extend the run, and perhaps deletes another: the right pins go, the rest stay.
TEST(HostPinRunTest, HandlersThatChangeTheRunDuringADeletion) {
  struct Case {
    std::size_t doomed;
    bool alsoDelete;
  } const cases[] = {{0, false}, {5, false}, {3, true}};
  for (Case const &k : cases) {
    SCOPED_TRACE(k.doomed);
    EventLog log;
    RecModel model(&log);
    Orb_Model *host = model.GetOrbModel();
    Orb_Block *b =
        host->CreateDesignMgr("dm")->CreateDesign("d")->CreateView("v")->CreateTopBlock("b");
    for (char const *name : {"a", "c", "d", "e", "f", "g"})
      b->CreatePin(name, Orb_Pin::PIN_INPUT);
    ASSERT_EQ(Breaks(b), 0);
    std::string const name(b->GetPins()[k.doomed]->GetNameString());
    std::string const other = k.alsoDelete ? "c" : "";
    bool fired = false;
    model.onDelete = [&](Orb_Persistent *object) {
      if (fired || object->GetNameString() != name)
        return;
      fired = true;
      b->CreatePin("h", Orb_Pin::PIN_INPUT);
      b->CreatePin("i", Orb_Pin::PIN_INPUT);
      if (!other.empty())
        host->Delete(b->GetPinByName(other.c_str()));
    };
    b->DeletePin(b->GetPins()[k.doomed]);
    model.onDelete = nullptr;
    std::vector<std::string> expected = {"a", "c", "d", "e", "f", "g", "h", "i"};
    expected.erase(std::find(expected.begin(), expected.end(), name));
    if (!other.empty())
      expected.erase(std::find(expected.begin(), expected.end(), other));
    EXPECT_EQ(Names(b->GetPins()), Joined(expected, " "));
    for (std::string const &live : expected)
      EXPECT_EQ(b->GetPinByName(live.c_str())->GetNameString(), live);
    EXPECT_EQ(b->GetPinByName(name.c_str()), nullptr);
    EXPECT_EQ(Dump(*Reopened(*host)), Dump(*host));
    while (b->GetNumPins() > 0)
      b->DeletePin(b->GetPins()[b->GetNumPins() / 2]);
    EXPECT_EQ(host->GetObjectCount(Orb_Kind::Pin), 0u);
  }
}

} // namespace
