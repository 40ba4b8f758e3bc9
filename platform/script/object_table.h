#pragma once
// The host objects scripts may reach. A script holds a handle (slot and
// generation), never an address: a handle the table does not know, or one
// whose object was removed, gives no object, so a number can never be turned
// into a pointer. The host adds each object with its registered class and
// removes it before the object goes away.
//
// Objects are kept as typed pointers (std::any holds the T* they were added
// as) and a callback gets its object back with Instance::As<T>(), which gives
// null for any other T.

#include <any>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/script/classes.h"
#include "platform/script/value.h"

namespace plat::script {

class ObjectTable;

// What a callback gets as its object.
class Instance {
 public:
  Instance(const ClassDef& cls, const std::any& object, ObjectHandle handle)
      : class_(cls), object_(object), handle_(handle) {}

  const ClassDef& Class() const { return class_; }
  ObjectHandle Handle() const { return handle_; }
  template <class T>
  T* As() const {
    T* const* p = std::any_cast<T*>(&object_);
    return p ? *p : nullptr;
  }

 private:
  const ClassDef& class_;
  const std::any& object_;
  ObjectHandle handle_;
};

class ObjectTable {
 public:
  // A null object gives the nil handle 0.
  template <class T>
  ObjectHandle Add(const ClassDef& cls, T* object) {
    if (!object) return 0;
    return Insert(cls.shared_from_this(), std::any(object));
  }
  // Forgets the object; its handles give no object from now on. Unknown
  // handles are ignored.
  void Remove(ObjectHandle h);
  // Forgets every object.
  void Clear();

  // The entry of a live handle, or null (nil, unknown or removed).
  struct Entry {
    std::shared_ptr<const ClassDef> Class;
    std::any Object;
    std::uint32_t Generation = 1;
  };
  const Entry* Find(ObjectHandle h) const;
  std::size_t Count() const { return entries_.size() - free_.size(); }

 private:
  ObjectHandle Insert(std::shared_ptr<const ClassDef> cls, std::any object);

  std::deque<Entry> entries_;  // a deque: entries stay put while callbacks add objects
  std::vector<std::uint32_t> free_;
};

}  // namespace plat::script
