// Bridge, events and client bases.

#include "Orb_Derived.h"

#include "Orb_ClientArena.h"
#include "Orb_Debug.h"
#include "Orb_Exception.h"
#include "Orb_Pool.h"
#include "Port_Memory.h"

#include <cassert>
#include <cstdint>
#include <string>

namespace {
// Source tag passed to every Orb_Exception thrown in this file.
char const *const kSource = "host/Orb_Derived";
}

// ---------------------------------------------------------------------------
// Orb_Context

Orb_ClientObject *Orb_Context::SpecializeMissing(Orb_Persistent *object) {
  // Null gives null before any lookup, so no event ever fires for a missing object.
  if (!object)
    return nullptr;
  // CheckOwnModel throws here, so an object of another host model never reaches the event below.
  if (object->GetModel() != m_pOrbModel)
    CheckOwnModel(object);
  // Looks again before firing, so an object that already has a client never gets a second OnLoad
  // event.
  if (Orb_ClientObject *client = ClientAt(object))
    return client;
  // Orb_ModelDerived is the only context there is.
  static_cast<Orb_ModelDerived *>(this)->FireSpecialize(object, false);
  // The OnLoad handler makes a client whose base constructor registers it in this table; if the
  // handler made none, the slot is still null or past the end, and null comes back.
  return ClientAt(object);
}

// Counts filled slots only: Unregister leaves nulls behind and never shrinks a table, so the walk
// costs the tables' sizes, not the number of clients.
std::size_t Orb_Context::GetClientCount() const {
  std::size_t count = 0;
  for (auto const &table : m_Bridge)
    for (Orb_ClientObject *client : table)
      count += client != nullptr;
  return count;
}

// Checks the model again itself, so it is also correct when called without an earlier check; the
// message names the object, its kind and both models.
void Orb_Context::CheckOwnModel(Orb_Persistent const *object) const {
  if (object->GetModel() != m_pOrbModel)
    throw Orb_Exception(kSource, __LINE__, object->GetName(),
                        (std::string("The ") + Orb_KindName(object->GetKind()) + " <" +
                         object->GetName() + "> belongs to host model <" +
                         object->GetModel()->GetName() + ">, not to this context's model <" +
                         m_pOrbModel->GetName() + ">.")
                            .c_str());
}

// Example: table of size 3, id 5: the table grows to 6, slots 3 and 4 stay null and slot 5 takes
// the client. A taken slot throws before anything is stored, though a table that grew stays grown.
void Orb_Context::RegisterAway(Orb_ClientObject *client, Orb_Persistent *object) {
  auto &table = m_Bridge[static_cast<unsigned>(object->GetKind())];
  unsigned const id = object->GetBridgeId();
  if (id >= table.size())
    table.resize(id + 1, nullptr);
  if (table[id])
    throw Orb_Exception(kSource, __LINE__, object->GetName(),
                        "The object already has a client in this context.");
  table[id] = client;
}

// Only capacity changes: sizes stay the same, so Register still takes its push_back path for ids
// in order, now without reallocating.
void Orb_Context::ReserveBridges(unsigned const (&limits)[Orb_KindCount]) {
  for (unsigned k = 0; k < Orb_KindCount; ++k) {
    m_Bridge[k].reserve(limits[k]);
    Port::AdviseLargePagesOf(m_Bridge[k]);
  }
}

// Clears the slot only if it still holds this very client, so a slot that another client took in
// the meantime is left alone.
void Orb_Context::Unregister(Orb_ClientObject *client) {
  Orb_Persistent *object = client->GetOrbObject();
  auto &table = m_Bridge[static_cast<unsigned>(object->GetKind())];
  unsigned const id = object->GetBridgeId();
  if (id < table.size() && table[id] == client)
    table[id] = nullptr;
}

// ---------------------------------------------------------------------------
// Orb_Sync

Orb_Sync::~Orb_Sync() = default;

// Needs m_pSyncModel, which both Orb_ModelDerived constructors set; the cast takes every Orb_Sync
// to be an Orb_ModelDerived.
void Orb_Sync::SetEventNotifyAll() {
  assert(m_pSyncModel && "SetEventNotifyAll before the client model is attached");
  m_pSyncModel->Subscribe(static_cast<Orb_ModelDerived *>(this));
  m_Subscribed = true;
}

// One case per kind listed in Orb_Kinds.def; `create` chooses the OnCreate handler over OnLoad,
// and SpecializeMissing always passes false.
void Orb_Sync::FireSpecialize(Orb_Persistent *object, bool create) {
  switch (object->GetKind()) {
#define ORB_KIND(Kind, shown)                                                                      \
  case Orb_Kind::Kind: {                                                                           \
    auto *o = static_cast<Orb_##Kind *>(object);                                                   \
    create ? SyncEventSpecialize##Kind##OnCreate(o) : SyncEventSpecialize##Kind##OnLoad(o);        \
    break;                                                                                         \
  }
#include "Orb_Kinds.def"
  }
}

// Like FireSpecialize, one case per kind from Orb_Kinds.def, calling that kind's delete handler
// with the object cast to its type.
void Orb_Sync::FireDelete(Orb_Persistent *object) {
  switch (object->GetKind()) {
#define ORB_KIND(Kind, shown)                                                                      \
  case Orb_Kind::Kind:                                                                             \
    SyncEventDelete##Kind(static_cast<Orb_##Kind *>(object));                                      \
    break;
#include "Orb_Kinds.def"
  }
}

// ---------------------------------------------------------------------------
// Client arena

namespace {
// Innermost arena of this thread; each arena keeps the one it found in m_pOuter, so together they
// form a stack.
thread_local Orb_ClientArena *t_pArena = nullptr;
} // namespace

// Pushes this arena: until it is destroyed, operator new of client objects on this thread takes
// from it.
Orb_ClientArena::Orb_ClientArena() noexcept : m_pOuter(t_pArena) {
  // Every class starts empty: the first block of a class fetches a run.
  for (std::size_t &next : m_Next)
    next = kRun;
  t_pArena = this;
}

// Each unused block goes back at its class size c*8, the size its run was fetched at. Class 0 is
// never filled. Restoring m_pOuter pops this arena, so arenas on a thread must end in the reverse
// order of their start.
Orb_ClientArena::~Orb_ClientArena() {
  for (std::size_t c = 1; c <= kClasses; ++c)
    for (std::size_t i = m_Next[c]; i < kRun; ++i)
      Orb_SmallRelease(m_Blocks[c][i], c * 8);
  t_pArena = m_pOuter;
}

Orb_ClientArena *Orb_ClientArena::Current() noexcept { return t_pArena; }

// Size class is the size rounded up to 8 bytes: 20 gives c = 3, a 24-byte block. Sizes 0 and above
// 64 (c = 9) skip the cache.
void *Orb_ClientArena::Allocate(std::size_t size) {
  std::size_t const c = (size + 7) / 8;
  if (c == 0 || c > kClasses)
    return Orb_SmallAllocate(size);
  // A class whose run is used up (or was never filled) fetches a whole run of kRun blocks in one
  // call.
  if (m_Next[c] == kRun) {
    // The whole class size, so that the block is of the class that the
    // sized delete of `size` gives it back to.
    Orb_SmallAllocateRun(c * 8, m_Blocks[c], kRun);
    m_Next[c] = 0;
  }
  // Hands out a run's blocks in the order they were fetched.
  return m_Blocks[c][m_Next[c]++];
}

// ---------------------------------------------------------------------------
// Client bases

// NOLINTNEXTLINE(misc-new-delete-overloads): matched by the sized delete
void *Orb_ClientObject::operator new(std::size_t size) {
  // Takes memory from the innermost arena on this thread, if there is one.
  if (Orb_ClientArena *arena = t_pArena)
    return arena->Allocate(size);
  return Orb_SmallAllocate(size);
}

// Releases with the object's size; blocks from the arena go back this way too.
void Orb_ClientObject::operator delete(void *pointer, std::size_t size) noexcept {
  Orb_SmallRelease(pointer, size);
}

// Registration happens in the base constructor, before the derived body runs; if Register throws,
// no destructor runs, so nothing has to be unregistered.
Orb_ClientObject::Orb_ClientObject(Orb_Context *context, Orb_Persistent *object)
    : m_pOrbObject(object) {
  assert(context && object && "a client needs a context and a host object");
  context->Register(this, object);
}

// A client that no context holds any more finds null here and skips Unregister.
Orb_ClientObject::~Orb_ClientObject() {
  if (Orb_Context *context = GetContext())
    context->Unregister(this);
}

// Linear in the number of contexts attached to the object's host model.
Orb_Context *Orb_ClientObject::GetContext() const {
  // Registration checked that the object is of the context's model, and a
  // context stays attached to its model while it holds clients.
  for (Orb_ModelDerived *context : m_pOrbObject->GetModel()->GetContexts())
    if (context->GetClient(m_pOrbObject) == this)
      return context;
  return nullptr;
}

void Orb_ClientObject::DebugDumpCallback(Port::Stream * /*stream*/, int /*indent*/) const {}

// Every context is an Orb_ModelDerived, so the cast holds; null stays null.
Orb_ModelDerived *Orb_ClientObject::GetClientOrbModel() const {
  return static_cast<Orb_ModelDerived *>(GetContext());
}

void Orb_ClientObject::DbgHost() const {
  Orb_Debug::Printf("%s <%s>\n", Orb_KindName(m_pOrbObject->GetKind()), m_pOrbObject->GetName());
  // A null stream follows the printer's own output.
  m_pOrbObject->DumpProperties(nullptr, 1);
}

// Each accessor below passes the host's answer through Specialize: a null host result gives null,
// and an object with no client here fires OnLoad for it.
Orb_BlockDerived *Orb_PinDerived::GetParent() const {
  return GetContext()->Specialize(GetOrbPin()->GetParent());
}

Orb_BlockDerived *Orb_SignalDerived::GetParent() const {
  return GetContext()->Specialize(GetOrbSignal()->GetParent());
}

Orb_NetworkDerived *Orb_SignalDerived::GetNetwork() const {
  return GetContext()->Specialize(GetOrbSignal()->GetNetwork());
}

Orb_ViewDerived *Orb_NetworkDerived::GetParent() const {
  return GetContext()->Specialize(GetOrbNetwork()->GetParent());
}

// A null context gives null.
Orb_BlockDerived *Orb_BlockDerived::OrbResolve(Orb_Context const *context, Orb_Block const *block) {
  return context ? context->GetClient(block) : nullptr;
}

Orb_BlockDerived *Orb_BlockDerived::GetParent() const {
  return GetContext()->Specialize(GetOrbBlock()->GetParent());
}

Orb_ViewDerived *Orb_BlockDerived::GetView() const {
  return GetContext()->Specialize(GetOrbBlock()->GetView());
}

Orb_PinDerived *Orb_BlockDerived::GetPinByName(char const *name) const {
  return GetContext()->Specialize(GetOrbBlock()->GetPinByName(name));
}

Orb_BlockDerived *Orb_BlockDerived::GetBlockByName(char const *name) const {
  return GetContext()->Specialize(GetOrbBlock()->GetBlockByName(name));
}

// If creating the host object did not already give it a client here, Specialize fires the OnLoad
// event for it, not OnCreate.
Orb_BlockDerived *Orb_BlockDerived::CreateBlock(char const *name, int flags) {
  return GetContext()->Specialize(GetOrbBlock()->CreateBlock(name, flags));
}

Orb_PinDerived *Orb_BlockDerived::CreatePin(char const *name, Orb_Pin::PIN_DIRECTION direction) {
  return GetContext()->Specialize(GetOrbBlock()->CreatePin(name, direction));
}

Orb_SignalDerived *Orb_BlockDerived::CreateSignal(char const *name) {
  return GetContext()->Specialize(GetOrbBlock()->CreateSignal(name));
}

Orb_DesignDerived *Orb_ViewDerived::GetParent() const {
  return GetContext()->Specialize(GetOrbView()->GetParent());
}

Orb_BlockDerived *Orb_ViewDerived::GetBlock() const {
  return GetContext()->Specialize(GetOrbView()->GetBlock());
}

Orb_BlockDerived *Orb_ViewDerived::CreateTopBlock(char const *name) {
  return GetContext()->Specialize(GetOrbView()->CreateTopBlock(name));
}

Orb_NetworkDerived *Orb_ViewDerived::CreateNetwork(char const *name) {
  return GetContext()->Specialize(GetOrbView()->CreateNetwork(name));
}

namespace {
// Pre-order: a block's client goes in before its children's, and a null goes in when the event
// made no client. Recursion depth is the depth of block nesting.
void CollectBlocks(Orb_Context *context, Orb_Block *block, std::vector<Orb_BlockDerived *> &out) {
  out.push_back(context->Specialize(block));
  for (std::size_t i = 0; i < block->GetBlocks().size(); ++i)
    CollectBlocks(context, block->GetBlocks()[i], out);
}
} // namespace

// A view with no top block appends nothing.
void Orb_ViewDerived::LoadAllBlocks(std::vector<Orb_BlockDerived *> &blocks) const {
  if (Orb_Block *top = GetOrbView()->GetBlock())
    CollectBlocks(GetContext(), top, blocks);
}

Orb_DesignMgrDerived *Orb_DesignDerived::GetParent() const {
  return GetContext()->Specialize(GetOrbDesign()->GetParent());
}

Orb_ViewDerived *Orb_DesignDerived::GetViewByName(char const *name) const {
  return GetContext()->Specialize(GetOrbDesign()->GetViewByName(name));
}

Orb_ViewDerived *Orb_DesignDerived::CreateView(char const *name) {
  return GetContext()->Specialize(GetOrbDesign()->CreateView(name));
}

Orb_DesignDerived *Orb_DesignMgrDerived::GetDesignByName(char const *name) const {
  return GetContext()->Specialize(GetOrbDesignMgr()->GetDesignByName(name));
}

Orb_DesignDerived *Orb_DesignMgrDerived::CreateDesign(char const *name) {
  return GetContext()->Specialize(GetOrbDesignMgr()->CreateDesign(name));
}

// ---------------------------------------------------------------------------
// Orb_ModelDerived

Orb_ModelDerived::Orb_ModelDerived(char const *name, char const *dbName, char const *path,
                                   bool readOnly)
    : Orb_Context(nullptr),
      m_pOwnedModel(std::make_unique<Orb_Model>(name, dbName, path, readOnly)) {
  // The base was built with a null model, since the owned model does not exist yet at
  // base-initialization time.
  m_pOrbModel = m_pOwnedModel.get();
  m_pSyncModel = m_pOrbModel;
  // Attaches only after both model pointers are set.
  m_pOrbModel->Attach(this);
}

Orb_ModelDerived::Orb_ModelDerived(Orb_Model *model) : Orb_Context(model) {
  assert(model && "Orb_ModelDerived needs a host model");
  m_pSyncModel = model;
  // Attaches with both model pointers already set.
  model->Attach(this);
}

// Clients are deleted in post-order, children first. Each lookup happens when the walk reaches the
// object, so clients that were already deleted are missed. The sweep over the bridge then rereads
// each slot, since deleting a client clears its own slot.
Orb_ModelDerived::~Orb_ModelDerived() {
  Orb_Model *model = GetOrbModel();
  {
    // Client destructors may delete clients or host objects: the hold keeps
    // host objects in memory while the walk goes on, and the walk looks each
    // client up when it gets there.
    Orb_Model::FreeHold hold(*model);
    auto const designMgrs = model->GetDesignMgrs();
    for (std::size_t i = 0; i < designMgrs.size(); ++i)
      Orb_VisitPostOrder(designMgrs[i],
                         [this](Orb_Persistent *object) { delete GetClient(object); });
    // Whatever the walk missed (a destructor that moved objects about) or a
    // destructor specialized behind it.
    for (auto &table : m_Bridge)
      for (std::size_t id = 0; id < table.size(); ++id)
        delete table[id];
  }
  // Detaches only once no client is left, which GetContext relies on.
  model->Detach(this);
  // m_pOwnedModel, if any, goes with this object.
}

// A new design manager gets its client through Specialize, which fires OnLoad if it has none.
Orb_DesignMgrDerived *Orb_ModelDerived::CreateDesignMgr(char const *name) {
  return Specialize(GetOrbModel()->CreateDesignMgr(name));
}

Orb_DesignMgrDerived *Orb_ModelDerived::GetDesignMgrByName(char const *name) {
  return Specialize(GetOrbModel()->GetDesignMgrByName(name));
}

// Prints the model's names, then one object count per kind.
void Orb_ModelDerived::Dbg() const {
  Orb_Model const *model = GetOrbModel();
  Orb_Debug::Printf("model <%s> database <%s>\n", model->GetName(), model->GetDbName());
  for (unsigned k = 0; k < Orb_KindCount; ++k) {
    auto const kind = static_cast<Orb_Kind>(k);
    Orb_Debug::Printf("  %ss: %lU\n", Orb_KindName(kind),
                      static_cast<std::uint64_t>(model->GetObjectCount(kind)));
  }
}
