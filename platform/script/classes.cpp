/*
 * Builds and searches the member tables of host classes. Adding a member either overwrites the one
 * of the same name within its existing object or appends a new one, so pointers handed out earlier
 * stay usable. Lookups start at the class and climb the parent chain, and the first match wins, so
 * a derived class hides its parents' members. Two shared root classes are created on first use.
 */
#include "platform/script/classes.h"

#include "platform/rtl/text.h"
#include "platform/script/object_table.h"

namespace plat::script {

namespace {

template <class List>
auto* FindIn(const List& list, std::string_view name) {
  for (const auto& m : list) {
    if (plat::SameTextAscii(m->Name, name)) return m.get();
  }
  // The cast gives both return statements the same pointer type, which auto* needs. Inside
  // decltype, front() is not run, so an empty list is fine.
  return static_cast<decltype(list.front().get())>(nullptr);
}

}  // namespace

void ClassDef::AddProperty(std::string name, std::string typeName, PropertyGetter get,
                           PropertySetter set) {
  AddIndexedProperty(std::move(name), std::move(typeName), {}, std::move(get), std::move(set));
}

void ClassDef::AddIndexedProperty(std::string name, std::string typeName,
                                  std::vector<std::string> indexTypes, PropertyGetter get,
                                  PropertySetter set, bool isDefault) {
  auto p = std::make_unique<PropertyDef>();
  p->Name = std::move(name);
  p->TypeName = std::move(typeName);
  p->IndexTypes = std::move(indexTypes);
  p->Get = std::move(get);
  p->Set = std::move(set);
  for (auto& existing : properties_) {
    if (plat::SameTextAscii(existing->Name, p->Name)) {
      // Replaced in place: compiled scripts keep pointers to members.
      const bool wasDefault = default_ == existing.get();
      *existing = std::move(*p);
      // A replacement marked as default takes over that role. If the old one was the default and
      // the new one is not, the class keeps none of its own and DefaultProperty falls back to the
      // parents.
      if (isDefault)
        default_ = existing.get();
      else if (wasDefault && !isDefault)
        default_ = nullptr;
      return;
    }
  }
  properties_.push_back(std::move(p));
  if (isDefault) default_ = properties_.back().get();
}

void ClassDef::AddMethod(std::string_view declaration, MethodCallback call) {
  auto m = std::make_unique<MethodDef>();
  // Parsed before the list is touched, so a bad header raises and leaves the class unchanged.
  m->Sig = ParseSignature(declaration);
  m->Call = std::move(call);
  for (auto& existing : methods_) {
    if (plat::SameTextAscii(existing->Sig.Name, m->Sig.Name)) {
      *existing = std::move(*m);
      return;
    }
  }
  methods_.push_back(std::move(m));
}

const PropertyDef* ClassDef::FindProperty(std::string_view name) const {
  for (const ClassDef* c = this; c; c = c->Parent()) {
    if (const PropertyDef* p = FindIn(c->properties_, name)) return p;
  }
  return nullptr;
}

const MethodDef* ClassDef::FindMethod(std::string_view name) const {
  for (const ClassDef* c = this; c; c = c->Parent()) {
    for (const auto& m : c->methods_) {
      if (plat::SameTextAscii(m->Sig.Name, name)) return m.get();
    }
  }
  return nullptr;
}

const PropertyDef* ClassDef::DefaultProperty() const {
  for (const ClassDef* c = this; c; c = c->Parent()) {
    if (c->default_) return c->default_;
  }
  return nullptr;
}

bool ClassDef::InheritsFrom(const ClassDef& other) const {
  for (const ClassDef* c = this; c; c = c->Parent()) {
    // Compares addresses, so two classes with the same name remain different.
    if (c == &other) return true;
  }
  return false;
}

const std::shared_ptr<const ClassDef>& ObjectClass() {
  static const std::shared_ptr<const ClassDef> c = [] {
    auto cls = std::make_shared<ClassDef>("TObject", nullptr, 1);
    // Reads the class of the instance, so a derived object that inherits this property reports its
    // own class name.
    cls->AddProperty("ClassName", "String", [](const Instance& self, std::span<const Value>) {
      return Value(self.Class().Name());
    });
    return std::shared_ptr<const ClassDef>(cls);
  }();
  return c;
}

const std::shared_ptr<const ClassDef>& PersistentClass() {
  // Calling ObjectClass here creates the parent first, whichever of the two is asked for first.
  static const std::shared_ptr<const ClassDef> c =
      std::make_shared<const ClassDef>("TPersistent", ObjectClass(), 1);
  return c;
}

}  // namespace plat::script
