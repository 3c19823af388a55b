/*
 * Gives script objects their memory and storage. A Marker marks reachable cells through a work
 * list, and the Heap sweeps the rest and pools small blocks by size class. Each object keeps its
 * properties in creation order and adds a folded-name hash index once it grows. Deleted properties
 * stay as tombstones until compaction, because the index and its chains hold positions in the
 * property vector. Each trace marks what its object points to, and anything a trace misses can be
 * swept while still in use.
 */
#include "object.h"

#include <algorithm>
#include <cmath>

namespace nxr::avm1 {

// Setting the mark before queueing puts a cell on the list once per cycle, so reference cycles
// come to an end.
void Marker::mark(GcCell* cell) {
  if (cell && !cell->marked_) {
    cell->marked_ = true;
    pending_.push_back(cell);
  }
}

void Marker::mark(const Value& v) {
  if (Object* o = v.asObject()) mark(o);
}

// A work list instead of recursion keeps long chains of objects from exhausting the call stack,
// and trace may push more cells while this loop runs.
void Marker::drain() {
  while (!pending_.empty()) {
    GcCell* cell = pending_.back();
    pending_.pop_back();
    cell->trace(*this);
  }
}

Heap::~Heap() {
  for (GcCell* c : cells_) destroy(c);
  for (FreeBlock*& list : free_) {
    while (list) {
      FreeBlock* next = list->next;
      ::operator delete(list);
      list = next;
    }
  }
}

// Blocks of up to kPooledUpTo bytes come from the free list at size / kGranule, which is the same
// index release files them under.
void* Heap::allocate(size_t size) {
  if (size <= kPooledUpTo) {
    if (FreeBlock*& list = free_[size / kGranule]; list) {
      FreeBlock* block = list;
      list = block->next;
      return block;
    }
  }
  return ::operator new(size);
}

void Heap::release(void* block, size_t size) {
  if (size > kPooledUpTo) {
    ::operator delete(block);
    return;
  }
  auto* free = static_cast<FreeBlock*>(block);
  free->next = free_[size / kGranule];
  free_[size / kGranule] = free;
}

void Heap::destroy(GcCell* cell) {
  // The size is read before the destructor ends the cell's lifetime.
  const size_t size = cell->blockSize_;
  cell->~GcCell();
  release(cell, size);
}

// Survivors keep their order and lose their mark for the next cycle. The next threshold is the
// survivor count with a floor, so 300 kept gives 20000. Returns the number of cells freed.
size_t Heap::sweep() {
  size_t kept = 0;
  const size_t before = cells_.size();
  for (GcCell* c : cells_) {
    if (c->marked_) {
      c->marked_ = false;
      cells_[kept++] = c;
    } else {
      destroy(c);
    }
  }
  cells_.resize(kept);
  allocatedSinceCollect_ = 0;
  threshold_ = std::max<size_t>(20000, kept);
  return before - kept;
}

bool propertyVisible(uint16_t flags, int version) {
  // A bit hides the property from older movies, so Version8 with version 7 returns false. Either
  // Version7 bit counts.
  if ((flags & attr::Version10) && version < 10) return false;
  if ((flags & attr::Version9) && version < 9) return false;
  if ((flags & attr::Version8) && version < 8) return false;
  if ((flags & (attr::Version7 | attr::Version7b)) && version < 7) return false;
  if ((flags & attr::Version6) && version < 6) return false;
  return true;
}

size_t FoldedNameHash::operator()(StringView name) const {
  // FNV-1a over the folded characters, so "Name" and "NAME" hash alike.
  uint64_t h = 14695981039346656037ull;
  for (char16_t c : name) {
    const char16_t folded = c >= 0x80 ? foldCase(c) : c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
    h = (h ^ folded) * 1099511628211ull;
  }
  return size_t(h);
}

Property* Object::findOwn(StringView name, bool caseSensitive) {
  if (index_.empty()) {
    for (Property& p : props_) {
      if (p.deleted) continue;
      if (caseSensitive ? p.name == name : equalsIgnoreCase(p.name, name)) return &p;
    }
    return nullptr;
  }
  const uint32_t hash = uint32_t(FoldedNameHash()(name));
  const size_t mask = index_.size() - 1;
  // Linear probing stops at an empty slot. A matching slot heads a nextSameFold chain in creation
  // order. A case-insensitive lookup takes the chain's first live entry, and a case-sensitive one
  // takes the entry with the exact name. Deleted entries keep their names, so a deleted head still
  // matches.
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const IndexSlot& slot = index_[at];
    if (slot.entry < 0) return nullptr;
    if (slot.hash != hash || !FoldedNameEqual()(props_[size_t(slot.entry)].name, name)) continue;
    for (int32_t i = slot.entry; i >= 0; i = props_[size_t(i)].nextSameFold) {
      Property& p = props_[size_t(i)];
      if (p.deleted) continue;
      if (!caseSensitive || p.name == name) return &p;
    }
    return nullptr;
  }
}

Property& Object::defineOwn(StringView name, Value value, uint16_t flags) {
  // Redefining an existing name drops any getter/setter pair and replaces the flags.
  if (Property* p = findOwn(name, true)) {
    p->value = std::move(value);
    p->getter = p->setter = nullptr;
    p->flags = flags;
    return *p;
  }
  return addOwn(name, std::move(value), flags);
}

Property& Object::addOwn(StringView name, Value value, uint16_t flags) {
  const int32_t index = int32_t(props_.size());
  // Most objects have a few properties: room for two at once saves the first regrowth.
  if (props_.empty()) props_.reserve(2);
  Property p;
  p.name = String(name);
  p.value = std::move(value);
  p.flags = flags;
  props_.push_back(std::move(p));
  if (!index_.empty()) {
    // Keeps the table at most half full: with 32 slots and 16 in use, the next new folded name
    // doubles the table to 64. In an unindexed object, the ninth property builds the first table.
    if ((indexed_ + 1) * 2 > index_.size()) {
      rebuildIndex(index_.size() * 2);
    } else {
      addToIndex(index);
    }
  } else if (props_.size() > kIndexFrom) {
    rebuildIndex(32);
  }
  return props_.back();
}

void Object::rebuildIndex(size_t slots) {
  index_.assign(slots, IndexSlot{0, -1});
  indexed_ = 0;
  // addToIndex appends to chains, so every link is reset before all entries, tombstones included,
  // are added again.
  for (auto& p : props_) p.nextSameFold = -1;
  for (size_t i = 0; i < props_.size(); ++i) addToIndex(int32_t(i));
}

void Object::addToIndex(int32_t entry) {
  const String& name = props_[size_t(entry)].name;
  const uint32_t hash = uint32_t(FoldedNameHash()(name));
  const size_t mask = index_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    IndexSlot& slot = index_[at];
    if (slot.entry < 0) {
      slot = IndexSlot{hash, entry};
      ++indexed_;
      return;
    }
    // A name folding to an existing key takes no slot of its own and is appended to that chain's
    // tail.
    if (slot.hash == hash && FoldedNameEqual()(props_[size_t(slot.entry)].name, name)) {
      int32_t i = slot.entry;
      while (props_[size_t(i)].nextSameFold >= 0) i = props_[size_t(i)].nextSameFold;
      props_[size_t(i)].nextSameFold = entry;
      return;
    }
  }
}

bool Object::removeOwn(StringView name, bool caseSensitive) {
  Property* p = findOwn(name, caseSensitive);
  if (!p) return false;
  // The entry is not erased because the index holds positions. Clearing the value and the
  // accessors lets the tombstone keep nothing alive.
  p->deleted = true;
  p->value = Value();
  p->getter = p->setter = nullptr;
  ++deletedCount_;
  // Compaction needs more than 32 deleted entries making up more than half, so 36 deleted of 70
  // compacts. Afterwards, Property pointers taken earlier may no longer be valid.
  if (deletedCount_ > 32 && deletedCount_ * 2 > props_.size()) compact();
  return true;
}

void Object::compact() {
  std::vector<Property> live;
  live.reserve(props_.size() - deletedCount_);
  for (auto& p : props_) {
    if (!p.deleted) live.push_back(std::move(p));
  }
  props_.clear();
  index_.clear();
  indexed_ = 0;
  deletedCount_ = 0;
  // defineOwn restores creation order and the index but clears the accessors, so they are copied
  // back afterwards.
  for (auto& p : live) {
    Property& n = defineOwn(p.name, std::move(p.value), p.flags);
    n.getter = p.getter;
    n.setter = p.setter;
  }
}

void Object::trace(Marker& m) {
  m.mark(proto_);
  for (auto& p : props_) {
    m.mark(p.value);
    m.mark(p.getter);
    m.mark(p.setter);
  }
  if (watchers_) {
    for (auto& [name, w] : *watchers_) {
      m.mark(w.callback);
      m.mark(w.userData);
    }
  }
  m.mark(primitive);
}

void FunctionObject::trace(Marker& m) {
  // A function also keeps alive its closed-over scope, its defining clip and its home prototype.
  Object::trace(m);
  m.mark(scope);
  m.mark(baseClip);
  m.mark(homePrototype);
}

int64_t arrayIndex(StringView name) {
  // Ten digits still fit in int64_t. "07" is refused but "0" is index 0, and kMaxLength itself
  // gives -1.
  if (name.empty() || name.size() > 10) return -1;
  if (name.size() > 1 && name[0] == '0') return -1;
  int64_t v = 0;
  for (char16_t c : name) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v < int64_t(ArrayObject::kMaxLength) ? v : -1;
}

bool ArrayObject::resize(double length) {
  // NaN and negative lengths become 0, and the cast drops any fraction.
  if (!(length >= 0)) length = 0;
  if (length > double(kMaxLength)) return false;
  elements.resize(size_t(length));
  return true;
}

bool ArrayObject::getSpecial(Activation&, StringView name, Value& out) {
  if (name == u"length") {
    out = Value(double(elements.size()));
    return true;
  }
  const int64_t i = arrayIndex(name);
  // An index past the end returns false, so the lookup goes on to the ordinary property map.
  if (i >= 0 && size_t(i) < elements.size()) {
    out = elements[size_t(i)];
    return true;
  }
  return false;
}

bool ArrayObject::hasSpecial(Activation&, StringView name) {
  if (name == u"length") return true;
  const int64_t i = arrayIndex(name);
  return i >= 0 && size_t(i) < elements.size();
}

bool ArrayObject::setSpecial(Activation&, StringView name, const Value& v) {
  if (name == u"length") {
    // Non-numeric or non-finite lengths are ignored but still reported as handled. A length over
    // kMaxLength is refused without notice, and 3.9 sets 3.
    const double n = v.isNumber() ? v.asNumber() : 0;
    if (v.isNumber() && std::isfinite(n)) resize(std::trunc(n));
    return true;
  }
  const int64_t i = arrayIndex(name);
  if (i < 0) return false;
  // Writing past the end fills the gap with default values.
  if (size_t(i) >= elements.size()) elements.resize(size_t(i) + 1);
  elements[size_t(i)] = v;
  return true;
}

void ArrayObject::specialKeys(std::vector<String>& keys) {
  // Every index is listed, holes included.
  for (size_t i = 0; i < elements.size(); ++i) keys.push_back(numberToString(double(i)));
}

void ArrayObject::trace(Marker& m) {
  Object::trace(m);
  for (auto& v : elements) m.mark(v);
}

void Scope::trace(Marker& m) {
  m.mark(parent);
  m.mark(object);
}

}  // namespace nxr::avm1
