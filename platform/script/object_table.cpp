/*
 * Keeps host objects in reusable slots and packs slot and generation into one handle, with the
 * generation in the high 32 bits. Insert fills a freed slot before it grows the table, Find
 * accepts a handle only if its generation matches the slot's, and Remove advances the generation,
 * so the handle just removed no longer matches once the slot is reused.
 */
#include "platform/script/object_table.h"

namespace plat::script {

ObjectHandle ObjectTable::Insert(std::shared_ptr<const ClassDef> cls, std::any object) {
  std::uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    if (entries_.size() >= 0xFFFFFFFFu) throw plat::Error("Too many script objects");
    slot = static_cast<std::uint32_t>(entries_.size());
    entries_.emplace_back();
  }
  Entry& e = entries_[slot];
  e.Class = std::move(cls);
  e.Object = std::move(object);
  // Slot 5 in its first use gives 0x100000005.
  return (static_cast<ObjectHandle>(e.Generation) << 32) | slot;
}

const ObjectTable::Entry* ObjectTable::Find(ObjectHandle h) const {
  const auto slot = static_cast<std::uint32_t>(h & 0xFFFFFFFFu);
  const auto gen = static_cast<std::uint32_t>(h >> 32);
  if (gen == 0 || slot >= entries_.size()) return nullptr;
  const Entry& e = entries_[slot];
  if (e.Generation != gen || !e.Class) return nullptr;
  return &e;
}

void ObjectTable::Remove(ObjectHandle h) {
  if (!Find(h)) return;
  const auto slot = static_cast<std::uint32_t>(h & 0xFFFFFFFFu);
  Entry& e = entries_[slot];
  e.Class.reset();
  e.Object.reset();
  // Generation 0 is never handed out, so nil stays nil.
  if (++e.Generation == 0) e.Generation = 1;
  free_.push_back(slot);
}

// Goes through Remove so the generations advance; emptying entries_ would restart them at 1.
void ObjectTable::Clear() {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.Class) Remove((static_cast<ObjectHandle>(e.Generation) << 32) | i);
  }
}

}  // namespace plat::script
