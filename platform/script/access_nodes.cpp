// Access to the parts of values: array elements and characters of texts,
// properties and methods of host objects (looked up by the object's class at
// run time), class tests, and the length and bounds of arrays and texts.

#include "platform/script/node_support.h"
#include "platform/script/object_table.h"

namespace plat::script {
namespace {

// Turns a script index into a position in Items by taking off the array's lower bound. With Low =
// 5 and three items, index 7 gives position 2, while index 8 gives 3, which equals the size and
// fails.
std::size_t ArrayPos(const detail::ArrBlock& a, std::int64_t i, Pos p) {
  std::int64_t k;
  // The subtraction is checked because an index near the smallest int64 with a positive Low would
  // overflow, which is undefined for signed integers.
  if (__builtin_sub_overflow(i, a.Low, &k) || k < 0 ||
      static_cast<std::uint64_t>(k) >= a.Items.size())
    Fail("Array index out of bounds (" + std::to_string(i) + ")", p);
  return static_cast<std::size_t>(k);
}

// Byte range of character i (from 1) of a text.
void CharRange(const Value& s, std::int64_t i, Pos p, std::size_t& from, std::size_t& len) {
  const std::string& t = s.Text();
  const bool ascii = s.TextIsAscii();
  // This test has to come before the cast below: index 0 would turn i - 1 into a huge unsigned
  // offset.
  if (i < 1) Fail("String index out of range (" + std::to_string(i) + ")", p);
  from = CodePointOffset(t, ascii, static_cast<std::size_t>(i - 1));
  // A text of three ASCII characters accepts 1 to 3; index 4 gives from = 3, the size, and fails.
  // In an empty text no index is valid.
  if (from >= t.size()) Fail("String index out of range (" + std::to_string(i) + ")", p);
  len = CodePointOffset(std::string_view(t).substr(from), ascii, 1);
}

// Turns a handle into its table entry for the property and method calls below. The kind is tested
// before the handle is read, handle 0 is nil, and a handle the table does not find, or a frame
// without a table, counts as an object that is gone.
const ObjectTable::Entry& LiveObject(const Frame& f, const Value& v, Pos p) {
  if (v.kind() != Kind::Object) {
    Fail(std::string("Object expected, found a value of type (") + KindName(v.kind()) + ")", p);
  }
  if (v.RawHandle() == 0) Fail("Access to a nil object", p);
  const ObjectTable::Entry* e = f.Objects ? f.Objects->Find(v.RawHandle()) : nullptr;
  if (!e) Fail("The object no longer exists", p);
  return *e;
}

// The class's default property (the one a[i] on an object reaches).
const PropertyDef& DefaultProperty(const ObjectTable::Entry& e, Pos p) {
  const PropertyDef* prop = e.Class->DefaultProperty();
  if (!prop) Fail("Class '" + e.Class->Name() + "' has no default property", p);
  return *prop;
}

// Checks the count of index values and converts them to the property's types.
void ConvertIndex(const PropertyDef& prop, std::span<Value> index, Pos p) {
  // The count is settled first so that the loop can use one position for both lists. A plain
  // property has no index types, so passing it an index value fails here.
  if (index.size() != prop.IndexTypes.size())
    Fail("Property '" + prop.Name + "' takes " + std::to_string(prop.IndexTypes.size()) +
             " index value(s)",
         p);
  for (std::size_t i = 0; i < index.size(); ++i) {
    // The converted value replaces the one in the caller's span, which is what the callback then
    // receives. Where BuiltinType gives null for the name, the value goes on unconverted.
    if (const Type* t = BuiltinType(prop.IndexTypes[i])) index[i] = Coerce(index[i], *t);
  }
}

Value GetProperty(const ObjectTable::Entry& e, ObjectHandle h, const PropertyDef& prop,
                  std::span<Value> index, Pos p) {
  // An empty getter marks a write-only property; calling the empty std::function would throw
  // std::bad_function_call instead of a script error with a position.
  if (!prop.Get) Fail("Property '" + prop.Name + "' cannot be read", p);
  ConvertIndex(prop, index, p);
  return prop.Get(Instance(*e.Class, e.Object, h), index);
}

void SetProperty(const ObjectTable::Entry& e, ObjectHandle h, const PropertyDef& prop,
                 std::span<Value> index, const Value& v, Pos p) {
  if (!prop.Set) Fail("Property '" + prop.Name + "' is read-only", p);
  ConvertIndex(prop, index, p);
  // Works on a copy because v is const. A property without a type name is a Variant and takes the
  // value as it is.
  Value stored = v;
  if (const Type* t = prop.TypeName.empty() ? nullptr : BuiltinType(prop.TypeName))
    stored = Coerce(v, *t);
  prop.Set(Instance(*e.Class, e.Object, h), index, stored);
}

// An indexed value such as a[i] or a[i, j]. For arrays and texts the indexes are applied one after
// another, each to the result of the one before; for an object they go together to its default
// property. The static type of the base may already say that it is an object, but Read and Store
// also look at the kind found at run time.
class IndexExpr final : public Expr {
 public:
  IndexExpr(ExprPtr base, std::vector<ExprPtr> index, const Type* t, Pos p)
      : Expr(t, p), base_(std::move(base)), index_(std::move(index)) {
    Over(base_);
    Over(index_);
  }

  Value Eval(Frame& f) const override {
    const Value b = base_->Eval(f);
    return Read(f, b);
  }
  // Storing into an array or text may have to write the whole value back through the base, so the
  // base must be assignable. An object base need not be, since the write goes to the object itself
  // through its property.
  bool IsLValue() const override { return base_->IsLValue() || IsObjectBase(); }

  void Store(Frame& f, Value v) const override {
    if (IsObjectBase()) {
      const Value b = base_->Eval(f);
      return StoreInValue(f, b, v);
    }
    if (index_.size() > 1) return StoreNested(f, std::move(v));
    const Value i = index_[0]->Eval(f);
    // With an address the element is changed in place, without a copy of the whole value.
    if (Value* target = base_->Address(f)) {
      StoreAt(f, *target, i, v);
      return;
    }
    // Without an address the whole value is fetched, changed and stored back through the base. An
    // object needs no storing back, as the value holds just its handle.
    Value whole = base_->Eval(f);
    if (whole.kind() == Kind::Object) {
      Value idx[1] = {i};
      const auto& e = LiveObject(f, whole, pos);
      SetProperty(e, whole.RawHandle(), DefaultProperty(e, pos), idx, v, pos);
      return;
    }
    StoreAt(f, whole, i, v);
    base_->Store(f, std::move(whole));
  }

  // Gives a pointer to the element itself, or null where there is none to give: with several
  // indexes, a base without an address, or a base that is not an array. A character of a text is
  // part of a string and has no Value of its own. Callers that get null go through Eval and Store.
  Value* Address(Frame& f) const override {
    if (index_.size() != 1) return nullptr;
    const Value i = index_[0]->Eval(f);
    Value* target = base_->Address(f);
    if (!target || target->kind() != Kind::Array) return nullptr;
    auto& a = target->MutableArr();
    return &a.Items[ArrayPos(a, i.ToInt(), pos)];
  }

 private:
  bool IsObjectBase() const { return base_->type->Kind == TypeKind::Object; }

  Value Read(Frame& f, const Value& b) const {
    if (b.kind() == Kind::Object) {
      // The index values are worked out before the object is looked up, so an object freed by an
      // index expression is reported as gone.
      ArgBlock block(f, index_, nullptr);
      const auto& e = LiveObject(f, b, pos);
      return StoreAs(GetProperty(e, b.RawHandle(), DefaultProperty(e, pos), block.Span(), pos),
                     type);
    }
    Value cur = b;
    // Each round goes one level down: with lower bounds of 1, a[2, 3] on an array of texts takes
    // the second text, then its third character. A bad first index fails before the second index
    // expression runs.
    for (const auto& ie : index_) {
      const std::int64_t i = ie->EvalInt(f);
      // Element returns a value and not a reference, so cur can be overwritten although the
      // element came out of it.
      cur = Element(cur, i);
    }
    return StoreAs(cur, type);
  }

  Value Element(const Value& b, std::int64_t i) const {
    if (b.kind() == Kind::Array) {
      const auto& a = b.Arr();
      return a.Items[ArrayPos(a, i, pos)];
    }
    if (b.kind() == Kind::String) {
      std::size_t from, len;
      CharRange(b, i, pos, from, len);
      return Value(std::string_view(b.Text()).substr(from, len));
    }
    // A var parameter's slot holds a reference, so the value it refers to is indexed instead.
    if (b.kind() == Kind::Ref) return Element(*b.RefTarget(), i);
    Fail(std::string("Cannot index a value of type (") + KindName(b.kind()) + ")", pos);
  }

  void StoreAt(Frame& f, Value& target, const Value& index, const Value& v) const {
    const std::int64_t i = index.ToInt();
    if (target.kind() == Kind::Array) {
      auto& a = target.MutableArr();
      // The right side of an assignment is evaluated first, so a value that cannot be converted
      // raises before the index is checked, and the array stays as it was.
      a.Items[ArrayPos(a, i, pos)] = StoreAs(v, type);
      return;
    }
    if (target.kind() == Kind::String) {
      std::size_t from, len;
      CharRange(target, i, pos, from, len);
      // The new text may have any length, so s[2] := 'xyz' turns 'abc' into 'axyzc', and an empty
      // text removes the character.
      const std::string c = Coerce(v, StringType()).Text();
      // The sum is an upper bound that leaves out the bytes about to go: 3 + 3 = 6 in that
      // example, for a result of 5. Checking before the replacement leaves the text unchanged if
      // the check raises.
      f.Rt->CheckText(target.Text().size() + c.size());
      target.MutableText().replace(from, len, c);
      target.Recount();
      return;
    }
    Fail(std::string("Cannot index a value of type (") + KindName(target.kind()) + ")", pos);
  }

  // Passes all indexes in one call, so a[i, j] on an object needs a default property with two
  // index types, not two nested properties.
  void StoreInValue(Frame& f, const Value& object, const Value& v) const {
    ArgBlock block(f, index_, nullptr);
    const auto& e = LiveObject(f, object, pos);
    SetProperty(e, object.RawHandle(), DefaultProperty(e, pos), block.Span(), v, pos);
  }

  // a[i, j] := v on arrays of arrays.
  void StoreNested(Frame& f, Value v) const {
    std::vector<std::int64_t> idx;
    // All indexes are evaluated before the base's address is taken, so no index expression runs
    // while the pointers below are in use.
    for (const auto& ie : index_) idx.push_back(ie->EvalInt(f));
    Value* target = base_->Address(f);
    Value whole;
    if (!target) {
      whole = base_->Eval(f);
      target = &whole;
    }
    Value* cur = target;
    // Stops one short, since the last index belongs to StoreAt, which can also replace a character
    // of a text. For a[2, 3] the loop runs once, with 2, and StoreAt gets 3.
    for (std::size_t k = 0; k + 1 < idx.size(); ++k) {
      if (cur->kind() != Kind::Array) Fail("Cannot index a value of this type", pos);
      auto& a = cur->MutableArr();
      cur = &a.Items[ArrayPos(a, idx[k], pos)];
    }
    StoreAt(f, *cur, Value(idx.back()), v);
    // If the base had an address, the change is already in place; a fetched copy still has to be
    // written back.
    if (target == &whole) base_->Store(f, std::move(whole));
  }

  ExprPtr base_;
  std::vector<ExprPtr> index_;
};

// A property or method named after an object. The object's class is known when the code runs, so
// Resolve picks the member then, and either prop_ or method_ is set, not both.
class MemberExpr final : public Expr {
 public:
  MemberExpr(ExprPtr object, std::string name, std::vector<ExprPtr> args, bool bracket, bool parens,
             const Type* t, Pos p)
      : Expr(t, p),
        object_(std::move(object)),
        name_(std::move(name)),
        args_(std::move(args)),
        bracket_(bracket),
        parens_(parens) {
    Over(object_);
    Over(args_);
  }

  Value Eval(Frame& f) const override {
    const Value obj = object_->Eval(f);
    const auto& e = LiveObject(f, obj, pos);
    Resolve(*e.Class);
    if (method_) {
      ArgBlock block(f, args_, &methodTypes_);
      if (args_.size() != method_->Sig.Params.size())
        Fail("Method '" + method_->Sig.Name + "' takes " +
                 std::to_string(method_->Sig.Params.size()) + " argument(s)",
             pos);
      Value r = method_->Call(Instance(*e.Class, e.Object, obj.RawHandle()), block.Span());
      // Runs after the call has returned, so a callback that throws leaves the script's variables
      // as they were.
      block.WriteBack(VarMask(method_->Sig));
      return method_->Sig.IsFunction ? StoreAs(r, type) : Value();
    }
    ArgBlock block(f, args_, nullptr);
    return StoreAs(GetProperty(e, obj.RawHandle(), *prop_, block.Span(), pos), type);
  }
  // Parentheses mean a call, which cannot be assigned to. A method named without them gets past
  // this test and is refused in Store, once the class is known.
  bool IsLValue() const override { return !parens_; }
  void Store(Frame& f, Value v) const override {
    const Value obj = object_->Eval(f);
    const auto& e = LiveObject(f, obj, pos);
    Resolve(*e.Class);
    if (!prop_) Fail("Cannot assign to method '" + name_ + "'", pos);
    ArgBlock block(f, args_, nullptr);
    SetProperty(e, obj.RawHandle(), *prop_, block.Span(), v, pos);
  }

 private:
  // Members are looked up by the object's class and remembered for the next
  // object of that class.
  void Resolve(const ClassDef& cls) const {
    if (&cls == cls_) return;
    // A property wins over a method of the same name, except that parentheses skip properties
    // altogether.
    const PropertyDef* prop = parens_ ? nullptr : cls.FindProperty(name_);
    const MethodDef* method = prop ? nullptr : cls.FindMethod(name_);
    if (!prop && !method) Fail("Class '" + cls.Name() + "' has no member '" + name_ + "'", pos);
    if (method && bracket_) Fail("'" + name_ + "' is a method, not an indexed property", pos);
    prop_ = prop;
    method_ = method;
    methodTypes_.clear();
    if (method) {
      // Keeps one entry per parameter, in the same order, for the ArgBlock that Eval builds; a
      // parameter without a type becomes a Variant.
      for (const auto& p : method->Sig.Params)
        methodTypes_.push_back(p.TypeName.empty() ? &VariantType() : BuiltinType(p.TypeName));
    }
    // Set last: if a lookup above raises, cls_ and the remembered member still belong together,
    // and the next evaluation looks again.
    cls_ = &cls;
  }

  ExprPtr object_;
  std::string name_;
  std::vector<ExprPtr> args_;
  bool bracket_, parens_;
  // Filled in by Resolve from the const Eval and Store, hence mutable.
  mutable const ClassDef* cls_ = nullptr;
  mutable const PropertyDef* prop_ = nullptr;
  mutable const MethodDef* method_ = nullptr;
  mutable std::vector<const Type*> methodTypes_;
};

class IsExpr final : public Expr {
 public:
  IsExpr(ExprPtr object, const ClassDef* cls, Pos p)
      : Expr(&BooleanType(), p), object_(std::move(object)), cls_(cls) {
    Over(object_);
  }
  // Answers false where LiveObject would raise: for a value that is not an object, nil, or an
  // object that is gone. The test uses the object's class at run time, and the named class itself
  // counts as a match.
  bool EvalBool(Frame& f) const override {
    const Value v = object_->Eval(f);
    if (v.kind() != Kind::Object || v.RawHandle() == 0 || !f.Objects) return false;
    const auto* e = f.Objects->Find(v.RawHandle());
    return e && e->Class->InheritsFrom(*cls_);
  }
  Value Eval(Frame& f) const override { return Value(EvalBool(f)); }

 private:
  ExprPtr object_;
  const ClassDef* cls_;
};

class LengthExpr final : public Expr {
 public:
  LengthExpr(ExprPtr a, Pos p) : Expr(&IntegerType(), p), a_(std::move(a)) { Over(a_); }
  std::int64_t EvalInt(Frame& f) const override {
    const Value v = a_->Eval(f);
    switch (v.kind()) {
      case Kind::String:
        // Counts characters, not bytes, in step with the positions that indexing accepts.
        return static_cast<std::int64_t>(CodePointCount(v.Text(), v.TextIsAscii()));
      case Kind::Array:
        return static_cast<std::int64_t>(v.Arr().Items.size());
      case Kind::Empty:
        return 0;
      default: {
        // Other kinds are measured by their text form, so the integer 123 has length 3. The new
        // string carries no ASCII flag, so false is passed.
        const std::string s = v.ToString();
        return static_cast<std::int64_t>(CodePointCount(s, false));
      }
    }
  }
  double EvalDouble(Frame& f) const override { return static_cast<double>(EvalInt(f)); }
  Value Eval(Frame& f) const override { return Value(EvalInt(f)); }

 private:
  ExprPtr a_;
};

class BoundExpr final : public Expr {
 public:
  BoundExpr(ExprPtr a, bool high, Pos p) : Expr(&IntegerType(), p), a_(std::move(a)), high_(high) {
    Over(a_);
  }
  std::int64_t EvalInt(Frame& f) const override {
    const Value v = a_->Eval(f);
    if (v.kind() == Kind::Array) {
      const auto& a = v.Arr();
      return high_ ? detail::HighBound(a) : a.Low;
    }
    // Texts run from 1 to their character count. An empty text gives Low 1 and High 0, so a loop
    // from Low to High does not run.
    if (v.kind() == Kind::String || v.IsEmpty())
      return high_ ? static_cast<std::int64_t>(CodePointCount(v.Text(), v.TextIsAscii())) : 1;
    Fail(std::string(high_ ? "High" : "Low") + " needs an array or a string", pos);
  }
  double EvalDouble(Frame& f) const override { return static_cast<double>(EvalInt(f)); }
  Value Eval(Frame& f) const override { return Value(EvalInt(f)); }

 private:
  ExprPtr a_;
  bool high_;
};

}  // namespace

ExprPtr MakeIndex(ExprPtr base, std::vector<ExprPtr> index, const Type* t, Pos p) {
  return std::make_unique<IndexExpr>(std::move(base), std::move(index), t, p);
}
ExprPtr MakeMember(ExprPtr object, std::string name, std::vector<ExprPtr> args, bool bracket,
                   bool parens, const Type* t, Pos p) {
  return std::make_unique<MemberExpr>(std::move(object), std::move(name), std::move(args), bracket,
                                      parens, t, p);
}
// Builds the same node as MakeIndex; the object type of the base is what leads it to the default
// property.
ExprPtr MakeDefaultIndex(ExprPtr object, std::vector<ExprPtr> index, const Type* t, Pos p) {
  return std::make_unique<IndexExpr>(std::move(object), std::move(index), t, p);
}
ExprPtr MakeIs(ExprPtr object, const ClassDef* cls, Pos p) {
  return std::make_unique<IsExpr>(std::move(object), cls, p);
}
ExprPtr MakeLength(ExprPtr a, Pos p) {
  return std::make_unique<LengthExpr>(std::move(a), p);
}
ExprPtr MakeBound(ExprPtr a, bool high, Pos p) {
  return std::make_unique<BoundExpr>(std::move(a), high, p);
}

}  // namespace plat::script
