/*
 * Exercises the Orb object model through a fixture that builds a design manager, design, view, top
 * block, pins, signal and network under a recording client model, whose EventLog captures every
 * create, delete and destroy event. Fixture members are initialized in declaration order, each
 * using the one before it, and SetUp then wires the connections. The tests compare log strings,
 * name lists and Dump output to pin down event order, refusals, list order after deletions, shared
 * names and slot reuse. A last test uses a plain Orb_Model with no client model to check view
 * lookup and by-name lookup of pins.
 */
#include "host/HostTestSupport.h"

#include "Ora_GraftMgr.h"
#include "Orb_Exception.h"
#include "Orb_SortFtor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

using namespace HostTest;
using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// dm/d/v, top block "top" (pin p => s, signal s, block c with pin cp -> s), network n holding s.
class HostModelTest : public ::testing::Test {
protected:
  // SetUp runs after every member initializer, so all objects exist here; afterwards s holds p
  // (inner side) and cp (outer side), which later tests expect as "p cp".
  void SetUp() override {
    n->AddSignal(s);
    p->ConnectInner(s);
    cp->Connect(s);
  }

  // log must come before model, which keeps its address; reordering these members would hand model
  // an unconstructed log.
  EventLog log;
  std::unique_ptr<RecModel> model = std::make_unique<RecModel>(&log);
  Orb_Model *host = model->GetOrbModel();
  Orb_DesignMgr *dm = host->CreateDesignMgr("dm");
  Orb_Design *d = dm->CreateDesign("d");
  Orb_View *v = d->CreateView("v");
  Orb_Block *top = v->CreateTopBlock("top");
  Orb_Pin *p = top->CreatePin("p", Orb_Pin::PIN_INPUT);
  Orb_Signal *s = top->CreateSignal("s");
  Orb_Block *c = top->CreateBlock("c");
  Orb_Pin *cp = c->CreatePin("cp", Orb_Pin::PIN_OUTPUT);
  Orb_Network *n = v->CreateNetwork("n");
};

// One OnCreate per object; dropping the model destroys clients children first, then companions.
TEST_F(HostModelTest, ClientsComeWithCreationAndGoChildrenFirst) {
  // The expected creation order is the fixture's member declaration order, one create event per
  // object.
  EXPECT_EQ(Joined(log), "create design manager dm; create design d; create view v; "
                         "create block top; create pin p; create signal s; "
                         "create block c; create pin cp; create network n");
  bool freed = false;
  // The companion only reports through freed, so the test can show that the model frees it after
  // the client destructors logged below.
  host->SetCompanion("flag", std::make_unique<TestCompanion>(nullptr, &freed));
  log.clear();
  model.reset();
  EXPECT_EQ(Joined(log), "~network n; ~pin p; ~signal s; ~pin cp; ~block c; ~block top; "
                         "~view v; ~design d; ~design manager dm");
  EXPECT_TRUE(freed);
}

// An attached model destroys only its clients; an unsubscribed one loads a client once, on demand.
TEST_F(HostModelTest, AttachedModelsKeepTheirOwnClients) {
  EventLog attachedLog;
  // This model attaches to the existing host, so its log shows only objects made after attaching,
  // here "late".
  auto attached = std::make_unique<RecModel>(&attachedLog, host);
  c->CreateBlock("late");
  attached.reset();
  EXPECT_EQ(Joined(attachedLog), "create block late; ~block late");

  attachedLog.clear();
  // With the third argument false, the test expects no client on creation; Specialize loads one on
  // first use and returns the same pointer afterwards.
  RecModel viewer(&attachedLog, host, false);
  top->CreateSignal("late");
  EXPECT_EQ(viewer.GetClient(top), nullptr);
  auto *first = static_cast<RecTraits::Block *>(viewer.Specialize(top));
  EXPECT_EQ(viewer.Specialize(top), first);
  EXPECT_EQ(Joined(attachedLog), "load block top");

  // Deleting the client directly is expected to clear its bridge-handle slot, so the next
  // Specialize loads again.
  delete first;
  EXPECT_EQ(viewer.GetBridgeHandle(Orb_Kind::Block)[top->GetBridgeId()], nullptr);
  viewer.Specialize(top);
  attachedLog.clear();
  v->DeleteTopBlock();
  EXPECT_EQ(Joined(attachedLog), "~block top");
  EXPECT_EQ(viewer.GetClientCount(), 0u);
}

// A throwing client constructor undoes the creation in every context; contexts keep own clients.
TEST_F(HostModelTest, ThrowingClientConstructorUndoesCreation) {
  EventLog otherLog;
  RecModel other(&otherLog, host);
  // Only the other context refuses, yet the test expects the block to be undone in both contexts;
  // other logs no destructor because its client never got built.
  other.refuse = "bad";
  log.clear();
  auto *topClient = static_cast<RecTraits::Block *>(model->GetClient(top));
  EXPECT_THAT([&] { topClient->CreateBlock("bad", 0); },
              ThrowsMessage<std::runtime_error>(StrEq("refused bad")));
  EXPECT_EQ(top->GetBlockByName("bad"), nullptr);
  // Equal counts mean no client is left behind for the undone block.
  EXPECT_EQ(model->GetClientCount(), ObjectCount(*host));
  EXPECT_EQ(other.GetClientCount(), 0u);
  EXPECT_EQ(Joined(log), "create block bad; delete block bad; ~block bad");
  EXPECT_EQ(Joined(otherLog), "create block bad; delete block bad");
}

// A pin connects outside to its parent block's signals, inside to its own; others are refused.
TEST_F(HostModelTest, PinSidesTakeOnlyTheirOwnBlocksSignals) {
  // cs gives cp an inner side, and elsewhere is a signal in a different view, so each refused case
  // below has a real target.
  Orb_Signal *cs = c->CreateSignal("cs");
  cp->ConnectInner(cs);
  Orb_Signal *elsewhere = d->CreateView("v2")->CreateTopBlock("t2")->CreateSignal("x");
  // The dump taken before the refusals must match afterwards, proving that a refused connect
  // changes nothing.
  std::string const before = Dump(top);
  struct {
    Orb_Pin *pin;
    Orb_Signal *signal;
    bool inner;
  } const refused[] = {
      {p, s, false},          // a top block's pin has no outer side
      {cp, cs, false},        // the own block's signal, outside
      {cp, s, true},          // the parent's signal, inside
      {cp, elsewhere, false}, // another view
  };
  for (auto const &r : refused) {
    // The trace uses "=>" for the inner side and "->" for the outer one, the same notation the
    // dump shows.
    SCOPED_TRACE(std::string(r.pin->GetName()) + (r.inner ? " => " : " -> ") + r.signal->GetName());
    Thrown const e =
        ThrownBy([&] { r.inner ? r.pin->ConnectInner(r.signal) : r.pin->Connect(r.signal); });
    EXPECT_EQ(e.object, r.pin->GetName());
    EXPECT_THAT(e.message, HasSubstr(r.signal->GetName()));
  }
  EXPECT_EQ(Dump(top), before);
  c->DeleteSignal(cs); // undoes the inner side only
  // After cs goes, only cp's outer link to top/s remains.
  EXPECT_EQ(Dump(cp), "pin cp output -> top/s\n");
  // Passing nullptr disconnects a side; once both sides are cleared, s has no pins.
  cp->Connect(nullptr);
  p->ConnectInner(nullptr);
  EXPECT_TRUE(s->GetPins().empty());
}

// A delete handler may delete a sibling or an ancestor, or fail: one delete event per object.
TEST_F(HostModelTest, DeleteHandlerMayDeleteSiblingsAndAncestors) {
  // Both blocks get a pin named x, so a handler that matches on the name "x" fires on more than
  // one object.
  auto addSiblings = [this] {
    for (char const *name : {"a", "b"})
      top->CreateBlock(name)->CreatePin("x", Orb_Pin::PIN_INPUT);
  };
  auto deleteOnEvent = [this](char const *trigger, std::function<void()> const &action) {
    // The handler sees every delete event and acts only on the object with the trigger name.
    model->onDelete = [trigger, action](Orb_Persistent *object) {
      if (object->GetNameString() == trigger)
        action();
    };
  };
  auto block = [this](char const *name) { return top->GetBlockByName(name); };

  addSiblings();
  // The handler deletes b while a is being deleted; the log expects a to finish before any of b's
  // events begin.
  deleteOnEvent("a", [&] { top->DeleteBlock(block("b")); });
  log.clear();
  top->DeleteBlock(block("a"));
  EXPECT_EQ(Joined(log), "delete pin x; ~pin x; delete block a; ~block a; "
                         "delete pin x; ~pin x; delete block b; ~block b");
  EXPECT_EQ(Names(top->GetBlocks()), "c");

  addSiblings();
  log.clear();
  // Deleting the top block takes its children in creation order, with each object's delete event
  // before its destructor and top last.
  v->DeleteTopBlock();
  EXPECT_EQ(Joined(log),
            "delete pin p; ~pin p; delete signal s; ~signal s; delete pin cp; ~pin cp; "
            "delete block c; ~block c; delete pin x; ~pin x; delete block a; ~block a; "
            "delete pin x; ~pin x; delete block b; ~block b; "
            "delete block top; ~block top");
  EXPECT_EQ(v->GetBlock(), nullptr);

  top = v->CreateTopBlock("top");
  addSiblings();
  Orb_Pin *ax = block("a")->GetPinByName("x");
  // Here deleting a's pin deletes the whole top block; each remaining object still gets exactly
  // one delete event.
  model->onDelete = [this, ax](Orb_Persistent *object) {
    if (object == ax)
      v->DeleteTopBlock();
  };
  log.clear();
  top->DeleteBlock(block("a"));
  EXPECT_EQ(Joined(log), "delete pin x; ~pin x; delete block a; ~block a; "
                         "delete pin x; ~pin x; delete block b; ~block b; "
                         "delete block top; ~block top");
  EXPECT_EQ(v->GetBlock(), nullptr);

  // A handler that fails stops nothing.
  top = v->CreateTopBlock("top");
  addSiblings();
  // The handler adds a pin to the block being deleted; the test expects an Orb_Exception while a
  // still ends up gone, leaving only b.
  deleteOnEvent("x", [&] { block("a")->CreatePin("late", Orb_Pin::PIN_INPUT); });
  EXPECT_THROW(top->DeleteBlock(block("a")), Orb_Exception);
  EXPECT_EQ(Names(top->GetBlocks()), "b");

  // The client count still matches the object count after all the nested and failed deletions.
  EXPECT_EQ(model->GetClientCount(), ObjectCount(*host));
}

// Duplicate names and too deep blocks or grafts are refused, creating nothing; the deepest
// chain reopens.
TEST_F(HostModelTest, DuplicatesAndDepthRefused) {
  // source has a child, so grafting it onto deepest would go one level too deep.
  Orb_Block *source = top->CreateBlock("source");
  source->CreateBlock("x");
  Orb_Block *deepest = c;
  // The chain is built under c until the block depth limit is reached.
  while (deepest->GetDepth() < Orb_MaxBlockDepth)
    deepest = deepest->CreateBlock("b");
  log.clear();
  // Each refusal must leave this count unchanged and add nothing to the log.
  std::size_t const before = ObjectCount(*host);
  std::pair<char const *, std::function<void()>> const cases[] = {
      {"dm", [&] { host->CreateDesignMgr("dm"); }},
      {"c", [&] { top->CreateBlock("c"); }},
      {"v", [&] { v->CreateTopBlock("top2"); }}, // a view has one top block
      {"p", [&] { top->CreatePin("p", Orb_Pin::PIN_OUTPUT); }},
      {"s", [&] { top->CreateSignal("s"); }},
      {"b", [&] { deepest->CreateBlock("b"); }}, // deeper than Orb_MaxBlockDepth
  };
  // Each exception names the object listed beside its case, for example "v" for a second top
  // block.
  for (auto const &[objectName, create] : cases)
    EXPECT_EQ(ThrownBy(create).object, objectName);
  EXPECT_THAT(ThrownBy([&] { deepest->CreateBlock("b"); }).message,
              HasSubstr("deeper than 1000 levels"));
  EXPECT_THROW(Ora_GraftMgr(false, false).Graft(source, deepest), Orb_Exception);
  EXPECT_EQ(ObjectCount(*host), before);
  EXPECT_TRUE(log.empty()) << Joined(log);
  EXPECT_EQ(top->GetSignalByName("p"), top->CreateSignal("p"));
  EXPECT_EQ(top->GetPinByName("p"), p);
  // Grafting one level higher fits within the limit and succeeds.
  EXPECT_TRUE(Ora_GraftMgr(false, false).Graft(source, deepest->GetParent()));
  // Reopened saves and reads the model back, and the dumps must match.
  EXPECT_EQ(Dump(*Reopened(*host)), Dump(*host));
}

// Pins of the same direction compare equal, so only a stable sort keeps their creation order.
struct ByDirection : Orb_SortFtor<Orb_Pin> {
  bool operator()(Orb_Pin const *a, Orb_Pin const *b) const override {
    return a->GetDirection() < b->GetDirection();
  }
};

// SortPins is stable through a copied delegating functor; a self-delegate orders by address.
TEST_F(HostModelTest, SortPinsStableThroughDelegate) {
  c->DeletePin(cp);
  // expected[k] collects the names of direction k in creation order; for example i = 4 gives "o4"
  // with direction 1, appended to expected[1] after a space.
  std::string expected[3];
  for (int i = 0; i < 48; ++i) {
    std::string const name = std::string(1, "iob"[i % 3]) + std::to_string(i);
    c->CreatePin(name.c_str(), static_cast<Orb_Pin::PIN_DIRECTION>(i % 3));
    expected[i % 3] += (i < 3 ? "" : " ") + name;
  }
  ByDirection byDirection;
  // The functor delegates to byDirection; sorting through a copy shows that the copy keeps the
  // delegate.
  Orb_SortFtor<Orb_Pin> delegating(&byDirection);
  Orb_SortFtor<Orb_Pin> copy(delegating); // NOLINT(performance-unnecessary-copy-initialization)
  c->SortPins(copy);
  EXPECT_EQ(Names(c->GetPins()), expected[0] + " " + expected[1] + " " + expected[2]);

  Orb_SortFtor<Orb_Pin> plain;
  Orb_SortFtor<Orb_Pin> self(plain); // NOLINT(performance-unnecessary-copy-initialization)
  std::vector<Orb_Pin *> byAddress = c->GetPins();
  // std::less gives a total order on pointers, which is the order the self-delegating copy is
  // expected to produce.
  std::sort(byAddress.begin(), byAddress.end(), std::less<Orb_Pin *>());
  c->SortPins(self);
  EXPECT_EQ(c->GetPins(), byAddress);
}

// Deletions in callers' patterns keep order and lookups, above and below the name-index size.
TEST_F(HostModelTest, DeletionsKeepOrderAndLookups) {
  // Removing c leaves only the numbered blocks, so names and positions line up with expected.
  top->DeleteBlock(c);
  std::vector<std::string> expected;
  for (int i = 0; i < 60; ++i) {
    expected.push_back("b" + std::to_string(i));
    top->CreateBlock(expected.back().c_str());
  }
  auto const check = [&](char const *when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(Names(top->GetBlocks()), Joined(expected, " "));
    for (int i = 0; i < 60; ++i) {
      std::string const name = "b" + std::to_string(i);
      bool const live = std::find(expected.begin(), expected.end(), name) != expected.end();
      Orb_Block *found = top->GetBlockByName(name.c_str());
      // Live names must resolve to their own block, and deleted ones must return null.
      EXPECT_EQ(found ? found->GetNameString() : "", live ? name : "");
    }
  };
  auto const erase = [&](Orb_Block *block) {
    expected.erase(std::find(expected.begin(), expected.end(), block->GetNameString()));
    top->DeleteBlock(block);
  };
  std::vector<Orb_Block *> snapshot;
  // Every tenth block (b0, b10, … b50) is taken before any deletion, so later deletions do not
  // shift the picks.
  for (std::size_t i = 0; i < top->GetBlocks().size(); i += 10)
    snapshot.push_back(top->GetBlocks()[i]);
  for (Orb_Block *block : snapshot)
    erase(block);
  check("snapshot");
  for (int k = 0; k < 5; ++k)
    erase(top->GetBlocks().front());
  check("front");
  for (std::size_t i = 0; i < top->GetBlocks().size(); ++i)
    if (i % 3 == 0)
      erase(top->GetBlocks()[i--]);
  check("index walk");
  while (top->GetBlocks().size() > 10)
    erase(top->GetBlocks().back());
  check("back, below the index size");
  // A name freed by deletion can be used again, and the new block goes at the end.
  top->CreateBlock("b0");
  expected.push_back("b0");
  check("a deleted name again");
  // A name that is still live is refused.
  EXPECT_THROW(top->CreateBlock(expected.front().c_str()), Orb_Exception);
}

// Pin and network lists keep order as members leave; moved or dropped memberships leave no trace.
TEST_F(HostModelTest, ConnectionsLeaveInOrder) {
  std::vector<Orb_Pin *> pins;
  for (int i = 0; i < 6; ++i) {
    // Six blocks k0..k5 each get a pin x linked outside to s, after the fixture's p and cp.
    Orb_Block *block = top->CreateBlock(("k" + std::to_string(i)).c_str());
    pins.push_back(block->CreatePin("x", Orb_Pin::PIN_INPUT));
    pins.back()->Connect(s);
  }
  Orb_Pin *q = top->CreatePin("q", Orb_Pin::PIN_OUTPUT);
  q->ConnectInner(s);
  pins[1]->Connect(nullptr);
  p->ConnectInner(nullptr);
  // Deleting block k3 removes its pin from s too.
  top->DeleteBlock(pins[3]->GetParent());
  c->DeletePin(cp);
  // The remaining pins keep their connect order, with q last.
  EXPECT_EQ(Dump(s), "signal s <- top/k0/x <- top/k2/x <- top/k4/x <- top/k5/x <- top/q\n");
  pins[1]->Connect(s);
  // Reconnecting a pin appends it at the back of the list, not at its old place.
  EXPECT_EQ(s->GetPins().back(), pins[1]);

  for (int i = 0; i < 5; ++i)
    n->AddSignal(top->CreateSignal(("t" + std::to_string(i)).c_str()));
  // Removing a signal from n and deleting a signal both take it out of n's list without reordering
  // the rest.
  n->RemoveSignal(top->GetSignalByName("t1"));
  top->DeleteSignal(top->GetSignalByName("t3"));
  EXPECT_EQ(Names(n->GetSignals()), "s t0 t2 t4");
  top->DeleteSignal(s);
  EXPECT_EQ(Names(n->GetSignals()), "t0 t2 t4");
  EXPECT_EQ(q->GetInnerSignal(), nullptr);
  EXPECT_EQ(pins[0]->GetSignal(), nullptr);
  Orb_Network *n2 = v->CreateNetwork("n2");
  // Adding t0 to n2 moves it out of n.
  n2->AddSignal(top->GetSignalByName("t0"));
  EXPECT_EQ(top->GetSignalByName("t0")->GetNetwork(), n2);
  EXPECT_EQ(Names(n->GetSignals()), "t2 t4");
  // Deleting a network leaves its signals without a network.
  v->DeleteNetwork(n);
  EXPECT_EQ(top->GetSignalByName("t2")->GetNetwork(), nullptr);
  EXPECT_EQ(top->CreateSignal("fresh")->GetNetwork(), nullptr);
  n2->AddSignal(top->GetSignalByName("t2"));
  EXPECT_EQ(Names(n2->GetSignals()), "t0 t2");
  // Connecting q's inner side to t2 moves it off t0.
  q->ConnectInner(top->GetSignalByName("t0"));
  q->ConnectInner(top->GetSignalByName("t2"));
  EXPECT_EQ(Names(top->GetSignalByName("t0")->GetPins()), "");
  EXPECT_EQ(Names(top->GetSignalByName("t2")->GetPins()), "q");
  top->DeletePin(q);
  EXPECT_EQ(Names(top->GetSignalByName("t2")->GetPins()), "");
  EXPECT_EQ(top->CreatePin("q2", Orb_Pin::PIN_INPUT)->GetInnerSignal(), nullptr);
}

// Pin and signal properties round trip and go with their object, not passing to its slot.
TEST_F(HostModelTest, PinAndSignalPropertiesComeAndGo) {
  cp->DeleteProperty("k");
  cp->CreatePropertyString("k", "v");
  s->CreatePropertyStringList("l")->AppendString("x");
  // Properties are compared by rendering them on the original and the reopened model.
  std::unique_ptr<Orb_Model> reopened = Reopened(*host);
  Orb_Block *top2 = TopBlockOf(*reopened, "dm", "d", "v");
  EXPECT_EQ(PropertiesOf(*top2->GetBlockByName("c")->GetPinByName("cp")), PropertiesOf(*cp));
  EXPECT_EQ(PropertiesOf(*top2->GetSignalByName("s")), PropertiesOf(*s));
  EXPECT_NE(PropertiesOf(*s), "");
  c->DeletePin(cp);
  // A pin created after cp's deletion starts with no properties, so none carry over from cp.
  EXPECT_TRUE(c->CreatePin("cp2", Orb_Pin::PIN_INPUT)->GetProperties().empty());
}

// Long names are stored once per model, survive a save, and go with their last holder.
TEST_F(HostModelTest, LongNamesAreSharedAndGoWithTheirLastHolder) {
  std::size_t const before = host->GetSharedNameCount();
  std::string const longest(300, 'q');
  Orb_Block *a = top->CreateBlock("seven77");
  Orb_Block *b = top->CreateBlock(longest.c_str());
  Orb_Pin *pa = a->CreatePin("DATA_IN_0", Orb_Pin::PIN_INPUT);
  Orb_Pin *pb = b->CreatePin("DATA_IN_0", Orb_Pin::PIN_INPUT);
  // GetName returns pointers, so equality shows that both pins share one stored name.
  EXPECT_EQ(pa->GetName(), pb->GetName());
  EXPECT_EQ(top->GetBlockByName(longest.c_str()), b);
  // A prefix of a name does not match it.
  EXPECT_EQ(b->GetPinByName("DATA_IN_"), nullptr);

  std::unique_ptr<Orb_Model> reopened = Reopened(*host);
  Orb_Block *top2 = TopBlockOf(*reopened, "dm", "d", "v");
  ASSERT_NE(top2->GetBlockByName(longest.c_str()), nullptr);
  EXPECT_EQ(top2->GetBlockByName(longest.c_str())->GetPinByName("DATA_IN_0")->GetName(),
            top2->GetBlockByName("seven77")->GetPinByName("DATA_IN_0")->GetName());

  top->DeleteBlock(a);
  EXPECT_EQ(pb->GetNameString(), "DATA_IN_0");
  // The count drops to before only after the last holder, b, is deleted.
  EXPECT_EQ(host->GetSharedNameCount(), before + 1);
  top->DeleteBlock(b);
  EXPECT_EQ(host->GetSharedNameCount(), before);
}

// Churn reuses freed slots: bridge ids stay few and the shared name table does not grow.
TEST_F(HostModelTest, ChurnReusesSlots) {
  std::size_t const names = host->GetSharedNameCount();
  unsigned highestBlock = 0;
  unsigned highestPin = 0;
  // Forty rounds of 25 blocks, each with a pin on s, are deleted in reverse order every round.
  for (int round = 0; round < 40; ++round) {
    std::vector<Orb_Block *> blocks;
    for (int i = 0; i < 25; ++i) {
      std::string const name = "round" + std::to_string(round) + "_block" + std::to_string(i);
      Orb_Block *block = top->CreateBlock(name.c_str());
      Orb_Pin *pin = block->CreatePin("x", Orb_Pin::PIN_INPUT);
      pin->Connect(s);
      highestBlock = std::max(highestBlock, block->GetBridgeId());
      highestPin = std::max(highestPin, pin->GetBridgeId());
      blocks.push_back(block);
    }
    // Counting down with i-- > 0 stops at zero without wrapping the unsigned index.
    for (std::size_t i = blocks.size(); i-- > 0;)
      top->DeleteBlock(blocks[i]);
  }
  // With the fixture's two blocks and two pins plus 25 of each per round, ids below 27 show that
  // freed ids are reused rather than growing across rounds.
  EXPECT_LT(highestBlock, 27u);
  EXPECT_LT(highestPin, 27u);
  // s keeps only the fixture's pins once the churned pins are gone.
  EXPECT_EQ(Names(s->GetPins()), "p cp");
  EXPECT_EQ(model->GetClientCount(), ObjectCount(*host));
  EXPECT_EQ(host->GetSharedNameCount(), names);
}

} // namespace

namespace {

// A block finds its view through its parents, at any depth, made or read;
// a block's children found by name keep their index through growth,
// deletion down to none and growth again.
TEST(HostBlockTest, ViewsAndNamedChildrenAtAnyDepth) {
  // A plain model without a client model, so no events are recorded.
  Orb_Model model("m", "db", "", false);
  Orb_View *view = model.CreateDesignMgr("dm")->CreateDesign("d")->CreateView("v");
  Orb_Block *block = view->CreateTopBlock("top");
  // Five nested levels, each checked to find the view through its parents.
  for (int depth = 0; depth < 5; ++depth) {
    EXPECT_EQ(block->GetView(), view);
    block = block->CreateBlock(("b" + std::to_string(depth)).c_str());
  }
  // Two rounds show that by-name lookup still works after the pins drop to none and then grow
  // again.
  for (int round = 0; round < 2; ++round) {
    std::vector<Orb_Pin *> pins;
    for (int i = 0; i < 300; ++i)
      pins.push_back(block->CreatePin(("p" + std::to_string(i)).c_str(), Orb_Pin::PIN_INPUT));
    EXPECT_EQ(block->GetPinByName("p299"), pins.back());
    // A name that is already live is refused even with a different direction.
    EXPECT_THROW(block->CreatePin("p17", Orb_Pin::PIN_OUTPUT), Orb_Exception);
    for (Orb_Pin *pin : pins)
      model.Delete(pin);
    EXPECT_EQ(block->GetPinByName("p0"), nullptr);
    EXPECT_EQ(block->GetNumPins(), 0u);
  }
}

} // namespace
