/*
 * Publishes the slice's dimensions, measures and fields to a script engine and answers the
 * script's reads, writes and calls on them. AddClasses declares the members through TMembers,
 * whose lambdas forward each access to a callback of the module together with the instance's class
 * name and the member name. GetProp, GetIndexProp, SetProp and CallMethod compare these strings
 * and call the matching C++ object. Ref and RefItem carry objects the other way, from pointer to
 * script handle. The module remembers the slice field lists it has handed out, since a slice field
 * counts as alive only while one of them contains it. An engine needs this module before
 * plxScriptObjectRef can be used on it.
 */
#include "engine/slice/script/script_rtti.h"

#include "engine/slice/script/script_objects.h"
#include "engine/slice/slice/slice_field.h"
#include "engine/slice/slice/slice_fields.h"
#include "platform/rtl/error.h"

namespace {

using plat::script::ClassDef;
using plat::script::Engine;
using plat::script::Instance;
using plat::script::ObjectHandle;
using plat::script::Value;

// The key under which the module class is listed and later removed, so both calls must use this
// same constant.
constexpr const char* cplModuleClassName = "TplxFunctionsZaviRozu2";

Value Text(const std::string& AText) {
  return Value(AText);
}

// The parameter type widens counts and levels to 64 bits before a Value constructor is chosen.
// Booleans go to Value directly, because here true would turn into the integer 1.
Value Int(std::int64_t AValue) {
  return Value(AValue);
}

// The four callbacks as the engine's member callbacks.
struct TMembers {
  TplxFunctionsZaviRozu2& M;
  ClassDef& C;

  void Prop(const std::string& AName, const std::string& AType) {
    // The lambda copies the module's address, not this: a TMembers is a local of AddClasses and is
    // gone by the time a script runs. The module itself must therefore stay alive, at a fixed
    // address, for as long as the class can be used.
    auto* m = &M;
    C.AddProperty(AName, AType, [m, AName](const Instance& self, std::span<const Value>) {
      return m->GetProp(self, self.Class().Name(), AName);
    });
  }
  void WritableProp(const std::string& AName, const std::string& AType) {
    auto* m = &M;
    C.AddProperty(
        AName, AType,
        [m, AName](const Instance& self, std::span<const Value>) {
          return m->GetProp(self, self.Class().Name(), AName);
        },
        [m, AName](const Instance& self, std::span<const Value>, const Value& v) {
          // SetProp's return value is dropped, as a property write has no result to hand back to
          // the script.
          m->SetProp(self, self.Class().Name(), AName, v);
        });
  }
  void Indexed(const std::string& AName, const std::string& AType,
               std::vector<std::string> AIndexTypes, bool ADefault = false) {
    // No setter is supplied for an indexed property, so scripts can only read it. The number of
    // entries in AIndexTypes has to agree with the index count GetIndexProp expects for that name.
    auto* m = &M;
    C.AddIndexedProperty(
        AName, AType, std::move(AIndexTypes),
        [m, AName](const Instance& self, std::span<const Value> index) {
          return m->GetIndexProp(self, self.Class().Name(), AName, index);
        },
        {}, ADefault);
  }
  // ItemByName (the default), ItemByCaption and Items of a list of AItemClass.
  void Lookups(const std::string& AItemClass) {
    Indexed("ItemByName", AItemClass, {"String"}, true);
    Indexed("ItemByCaption", AItemClass, {"String"});
    Indexed("Items", AItemClass, {"Integer"});
  }
  void Method(const std::string& ADeclaration) {
    auto* m = &M;
    // Only the bare name is kept for the callback: "procedure PrepareDetailInfo" is reduced to
    // "PrepareDetailInfo", the string CallMethod compares with. The engine still gets the full
    // declaration.
    const std::string name = plat::script::ParseSignature(ADeclaration).Name;
    C.AddMethod(ADeclaration, [m, name](const Instance& self, std::span<Value> args) {
      return m->CallMethod(self, self.Class().Name(), name, args);
    });
  }
};

// The context properties both item lists publish.
void ContextProps(TMembers& AMembers) {
  AMembers.Prop("Count", "Integer");
  AMembers.Prop("Row", "Integer");
  AMembers.Prop("Col", "Integer");
  AMembers.Prop("XLevel", "SmallInt");
  AMembers.Prop("YLevel", "SmallInt");
}

// Flattens a script argument into a list of dimension values. An array gives one entry per
// element, a single value such as 2019 gives a list of one, and an empty value gives an empty
// list.
std::vector<plat::Variant> ToVariants(const Value& AValue) {
  std::vector<plat::Variant> out;
  if (AValue.IsArray()) {
    for (const Value& v : AValue.Arr().Items) out.push_back(v.ToVariant());
  } else if (!AValue.IsEmpty()) {
    out.push_back(AValue.ToVariant());
  }
  return out;
}

}  // namespace

// The names given here are the strings the callbacks test, so renaming a member means changing
// both places; a name without a branch still registers but reads as 0. The helper used matters as
// well: a member declared with Indexed is asked for in GetIndexProp, one declared with Prop in
// GetProp.
void TplxFunctionsZaviRozu2::AddClasses(Engine& AScript) {
  AScript.AddEnum("TplxRegionOfField",
                  {"rf_Page", "rf_CapXAx", "rf_CapYAx", "rf_CapFacts", "rf_None"});
  // Classes first: members name them as their types.
  for (const char* name : {"TDimension", "TDimensions", "TMeasure", "TMeasures", "TplxSliceField",
                           "TplxSliceFields", "TplxCustomObject"})
    AScript.AddClass(name, "TPersistent");

  // The class was already added by the loop above; this call fetches its definition so that
  // members can be attached. The blocks below do the same for the other classes.
  TMembers dimensions{*this, AScript.AddClass("TDimensions")};
  dimensions.Lookups("TDimension");
  dimensions.Indexed("XAxisItems", "TDimension", {"Integer"});
  dimensions.Indexed("YAxisItems", "TDimension", {"Integer"});
  ContextProps(dimensions);
  dimensions.Prop("IsTotalByCol", "Boolean");
  dimensions.Prop("IsTotalByRow", "Boolean");
  dimensions.Prop("XAxisLevelsCount", "SmallInt");
  dimensions.Prop("YAxisLevelsCount", "SmallInt");

  TMembers dimension{*this, AScript.AddClass("TDimension")};
  dimension.Prop("FieldName", "String");
  dimension.Prop("Caption", "String");
  dimension.Prop("CurrentCaption", "String");
  dimension.Prop("CurrentValue", "Variant");
  dimension.Prop("Value", "Variant");
  // A dimension that leads to another dimension, so a script can chain SubGroup; the chain ends in
  // nil when GetProp finds no subgroup.
  dimension.Prop("SubGroup", "TDimension");

  TMembers measures{*this, AScript.AddClass("TMeasures")};
  measures.Lookups("TMeasure");
  // Needs both indexes, an integer and then a string; with any other number GetIndexProp answers
  // 0.
  measures.Indexed("DetailValue", "Variant", {"Integer", "String"});
  measures.Prop("RecordCount", "Integer");
  measures.Method("procedure PrepareDetailInfo");
  ContextProps(measures);
  measures.Prop("CurrentMeasureIndex", "Integer");
  measures.Prop("CurrentMeasureName", "String");

  TMembers measure{*this, AScript.AddClass("TMeasure")};
  measure.Indexed("ColOffsetValue", "Variant", {"Integer"});
  measure.Indexed("RowOffsetValue", "Variant", {"Integer"});
  measure.Indexed("ColOffsetValueWithDimValue", "Variant", {"Variant"});
  measure.Indexed("RowOffsetValueWithDimValue", "Variant", {"Variant"});
  measure.Indexed("TotalValueForDims", "Variant", {"String"});
  measure.Indexed("ColOffsetTotalValueForDims", "Variant", {"Integer", "String"});
  measure.Indexed("RowOffsetTotalValueForDims", "Variant", {"Integer", "String"});
  measure.Indexed("ColRowOffsetValue", "Variant", {"Integer", "Integer"});
  measure.Indexed("ColRowOffsetValueWLevel", "Variant",
                  {"Integer", "Integer", "Integer", "Integer"});
  // The parameter is a Variant so that a script can pass either an array of dimension values or a
  // single value; ToVariants accepts both.
  measure.Method("function GetValueWithRowDimValues(ADimValues: Variant): Variant");
  measure.Method("function GetValueWithColDimValues(ADimValues: Variant): Variant");
  measure.Prop("FieldName", "String");
  measure.Prop("Caption", "String");
  measure.Prop("CurrentValue", "Variant");
  measure.Prop("Value", "Variant");
  measure.Prop("CurrentCaption", "String");

  TMembers field{*this, AScript.AddClass("TplxSliceField")};
  field.Prop("FilterCount", "Integer");
  field.Prop("IsFiltered", "Boolean");
  field.Prop("FieldName", "String");
  field.Prop("Caption", "String");
  field.Prop("CurrentCaption", "String");
  field.Prop("CurrentValue", "Variant");

  TMembers fields{*this, AScript.AddClass("TplxSliceFields")};
  fields.Lookups("TplxSliceField");
  fields.Prop("Count", "Integer");

  TMembers custom{*this, AScript.AddClass("TplxCustomObject")};
  // The only member of these classes that a script can assign; SetProp has a branch for this one
  // name alone.
  custom.WritableProp("Value", "Pointer");
  custom.Prop("ValueIsNil", "Boolean");
}

// ---------------------------------------------------------------- handles

template <class T>
Value TplxFunctionsZaviRozu2::RefItem(T* AObject, const char* AClassName) {
  // Both a missing object and a class the engine does not know become nil. Otherwise the object
  // supplies its own handle through ScriptHandle, unlike slice fields and their lists, whose
  // handles this module keeps. The template's body is in this file, so code elsewhere has to go
  // through the Ref overloads.
  if (AObject == nullptr) return Value::Nil();
  const ClassDef* cls = FScript.FindClass(AClassName);
  if (cls == nullptr) return Value::Nil();
  return Value::Object(AObject->ScriptHandle(AObject, FScript.SharedObjects(), *cls));
}

Value TplxFunctionsZaviRozu2::Ref(TMeasures* AObject) {
  return RefItem(AObject, "TMeasures");
}

Value TplxFunctionsZaviRozu2::Ref(TDimensions* AObject) {
  return RefItem(AObject, "TDimensions");
}

Value TplxFunctionsZaviRozu2::Ref(TplxCustomObject* AObject) {
  return RefItem(AObject, "TplxCustomObject");
}

Value TplxFunctionsZaviRozu2::Ref(TplxSliceFields* AObject) {
  if (AObject == nullptr) return Value::Nil();
  // The list lives as long as its slice, which outlives the slice's engines.
  for (const auto& [list, handle] : FFieldLists)
    if (list == AObject) return Value::Object(handle);
  // The result of FindClass is dereferenced at once, so AddClasses must have run on FScript before
  // a list is handed out.
  const ObjectHandle h = FScript.Objects().Add(*FScript.FindClass("TplxSliceFields"), AObject);
  // Besides reusing the handle next time, this entry is what makes the list's fields count as
  // alive: IsLive searches FFieldLists and nothing else. Entries are never taken out, which relies
  // on the lifetime noted above.
  FFieldLists.emplace_back(AObject, h);
  return Value::Object(h);
}

Value TplxFunctionsZaviRozu2::Ref(TplxSliceField* AField) {
  if (AField == nullptr) return Value::Nil();
  // A field made at the address of a deleted one shares its handle: both
  // are slice fields, and LiveField checks the field is in a list.
  for (const auto& [object, handle] : FFieldHandles)
    if (object == AField) return Value::Object(handle);
  // Handles of fields that are gone go first, so the list stays as long as
  // the slices' field lists.
  std::erase_if(FFieldHandles, [this](const auto& AEntry) {
    // IsLive only compares addresses, so it can be asked about a field that has already been
    // deleted.
    if (IsLive(AEntry.first)) return false;
    // The handle leaves the engine's object table together with its entry here; otherwise the
    // table would keep an address that no longer belongs to a field.
    FScript.Objects().Remove(AEntry.second);
    return true;
  });
  // Reached only for a field without an entry. With three live fields known and two deleted ones
  // still listed, the clean-up above drops the two and this adds a fourth entry.
  const ObjectHandle h = FScript.Objects().Add(*FScript.FindClass("TplxSliceField"), AField);
  FFieldHandles.emplace_back(AField, h);
  return Value::Object(h);
}

bool TplxFunctionsZaviRozu2::IsLive(const TplxSliceField* AField) const {
  // Searches the known lists from start to end without ever dereferencing AField. LiveField does
  // this on each property read of a slice field, so the cost grows with the total number of
  // fields.
  for (const auto& [list, handle] : FFieldLists)
    for (std::int32_t i = 0; i < list->Count(); ++i)
      if (list->Items(i) == AField) return true;
  return false;
}

const TplxSliceField* TplxFunctionsZaviRozu2::LiveField(const Instance& AInstance) const {
  const TplxSliceField* field = AInstance.As<TplxSliceField>();
  // An instance with no field behind it gives null, which GetProp answers with 0. A field that has
  // left the lists is an error instead, so a script cannot mistake a stale handle for an empty
  // value.
  if (field == nullptr) return nullptr;
  if (!IsLive(field)) throw plat::Error("The slice field no longer exists");
  return field;
}

// ---------------------------------------------------------------- callbacks

Value TplxFunctionsZaviRozu2::GetIndexProp(const Instance& AInstance, const std::string& AClassName,
                                           const std::string& APropName,
                                           std::span<const Value> AIndex) {
  // The answer when nothing below applies: no index, no object behind the instance, or an unknown
  // class or member name. A lookup that yields a null item differs, as RefItem and Ref turn that
  // into nil.
  Value result = Int(0);
  if (AIndex.empty()) return result;
  const Value& a = AIndex[0];
  if (AClassName == "TDimensions") {
    auto* d = AInstance.As<TDimensions>();
    if (d == nullptr) return result;
    if (APropName == "ItemByName") return RefItem(d->ItemByName(a.ToString()), "TDimension");
    if (APropName == "ItemByCaption") return RefItem(d->ItemByCaption(a.ToString()), "TDimension");
    if (APropName == "Items")
      return RefItem(d->Items(static_cast<std::int32_t>(a.ToInt())), "TDimension");
    if (APropName == "XAxisItems")
      return RefItem(d->XAxisItems(static_cast<std::int32_t>(a.ToInt())), "TDimension");
    if (APropName == "YAxisItems")
      return RefItem(d->YAxisItems(static_cast<std::int32_t>(a.ToInt())), "TDimension");
  } else if (AClassName == "TMeasures") {
    auto* m = AInstance.As<TMeasures>();
    if (m == nullptr) return result;
    if (APropName == "ItemByName") return RefItem(m->ItemByName(a.ToString()), "TMeasure");
    if (APropName == "ItemByCaption") return RefItem(m->ItemByCaption(a.ToString()), "TMeasure");
    if (APropName == "Items")
      return RefItem(m->Items(static_cast<std::int32_t>(a.ToInt())), "TMeasure");
    // The size test must come first, because AIndex[1] is read in the same branch.
    if (APropName == "DetailValue" && AIndex.size() == 2)
      return Value::FromVariant(
          m->DetailValue(static_cast<std::int32_t>(a.ToInt()), AIndex[1].ToString()));
  } else if (AClassName == "TMeasure") {
    auto* m = AInstance.As<TMeasure>();
    if (m == nullptr) return result;
    // Reads index k without checking that it exists. The properties above the size test further
    // down may use only i(0).
    const auto i = [&](std::size_t k) { return static_cast<std::int32_t>(AIndex[k].ToInt()); };
    if (APropName == "ColOffsetValue") return Value::FromVariant(m->ColOffsetValue(i(0)));
    if (APropName == "RowOffsetValue") return Value::FromVariant(m->RowOffsetValue(i(0)));
    // The index is passed on as a variant, because it is a dimension value and need not be a
    // number, unlike the offsets read through i.
    if (APropName == "ColOffsetValueWithDimValue")
      return Value::FromVariant(m->ColOffsetValueWithDimValue(a.ToVariant()));
    if (APropName == "RowOffsetValueWithDimValue")
      return Value::FromVariant(m->RowOffsetValueWithDimValue(a.ToVariant()));
    if (APropName == "TotalValueForDims")
      return Value::FromVariant(m->TotalValueForDims(a.ToString()));
    // Guards the reads of i(1) and AIndex[1] below. A new property with a single index has to be
    // handled above this line, or it would always give 0.
    if (AIndex.size() < 2) return result;
    if (APropName == "ColOffsetTotalValueForDims")
      return Value::FromVariant(m->ColOffsetTotalValueForDims(i(0), AIndex[1].ToString()));
    if (APropName == "RowOffsetTotalValueForDims")
      return Value::FromVariant(m->RowOffsetTotalValueForDims(i(0), AIndex[1].ToString()));
    if (APropName == "ColRowOffsetValue")
      return Value::FromVariant(m->ColRowOffsetValue(i(0), i(1)));
    // Has its own test because the guard above only ensures two indexes, while this call reads
    // four.
    if (APropName == "ColRowOffsetValueWLevel" && AIndex.size() == 4)
      return Value::FromVariant(m->ColRowOffsetValueWLevel(i(0), i(1), i(2), i(3)));
  } else if (AClassName == "TplxSliceFields") {
    auto* f = AInstance.As<TplxSliceFields>();
    if (f == nullptr) return result;
    if (APropName == "ItemByName") return Ref(f->ItemByName(a.ToString()));
    if (APropName == "ItemByCaption") return Ref(f->ItemByCaption(a.ToString()));
    if (APropName == "Items") {
      // The range is checked in 64 bits before narrowing. An index of 4294967296 would become 0 as
      // a 32-bit number and return the first field; here it fails the comparison with Count and
      // gives nil.
      const std::int64_t i = a.ToInt();
      return Ref(i >= 0 && i < f->Count() ? f->Items(static_cast<std::int32_t>(i)) : nullptr);
    }
  }
  return result;
}

Value TplxFunctionsZaviRozu2::GetProp(const Instance& AInstance, const std::string& AClassName,
                                      const std::string& APropName) {
  Value result = Int(0);
  if (AClassName == "TDimensions" || AClassName == "TMeasures") {
    // Each branch asks the instance for its concrete class and then casts to the shared base,
    // which gives the conditional expression one type. The members ContextProps declares can then
    // be answered once for both lists.
    auto* items = AClassName == "TDimensions"
                      ? static_cast<TCommonScriptItems*>(AInstance.As<TDimensions>())
                      : static_cast<TCommonScriptItems*>(AInstance.As<TMeasures>());
    if (items == nullptr) return result;
    if (APropName == "Count") return Int(items->GetCount());
    // Position and level are read from the object at each access, so a script that keeps the
    // handle sees the values current at that moment.
    if (APropName == "Row") return Int(items->FRow);
    if (APropName == "Col") return Int(items->FCol);
    if (APropName == "XLevel") return Int(items->FXLevel);
    if (APropName == "YLevel") return Int(items->FYLevel);
    // The shared names are done; from here the concrete class decides, so a member of one list
    // asked of the other falls through to 0.
    if (auto* d = dynamic_cast<TDimensions*>(items)) {
      if (APropName == "IsTotalByCol") return Value(d->FTotalOnX);
      if (APropName == "IsTotalByRow") return Value(d->FTotalOnY);
      if (APropName == "XAxisLevelsCount") return Int(d->XAxisLevelsCount());
      if (APropName == "YAxisLevelsCount") return Int(d->YAxisLevelsCount());
    } else if (auto* m = dynamic_cast<TMeasures*>(items)) {
      if (APropName == "CurrentMeasureIndex") return Int(m->FCurrentMeasureIndex);
      if (APropName == "RecordCount") return Int(m->RecordCount());
      if (APropName == "CurrentMeasureName") return Text(m->CurrentMeasureName());
    }
  } else if (AClassName == "TDimension") {
    auto* d = AInstance.As<TDimension>();
    if (d == nullptr) return result;
    if (APropName == "FieldName") return Text(d->GetFieldName());
    if (APropName == "Caption") return Text(d->GetCaption());
    if (APropName == "CurrentCaption") return Text(d->GetCurrentCaption());
    // Two names for the same value; TMeasure below treats them alike.
    if (APropName == "CurrentValue" || APropName == "Value")
      return Value::FromVariant(d->GetCurrentValue());
    if (APropName == "SubGroup") return RefItem(d->SubGroup(), "TDimension");
  } else if (AClassName == "TMeasure") {
    auto* m = AInstance.As<TMeasure>();
    if (m == nullptr) return result;
    if (APropName == "FieldName") return Text(m->GetFieldName());
    if (APropName == "Caption") return Text(m->GetCaption());
    if (APropName == "CurrentValue" || APropName == "Value")
      return Value::FromVariant(m->GetCurrentValue());
    if (APropName == "CurrentCaption") return Text(m->GetCurrentCaption());
  } else if (AClassName == "TplxSliceField") {
    // Must come before any getter is called, since it throws for a field that is gone instead of
    // letting the code below touch it.
    const TplxSliceField* f = LiveField(AInstance);
    if (f == nullptr) return result;
    if (APropName == "FilterCount") return Int(f->GetUVFilteredValuesCount());
    // Derived from the same count as FilterCount, so the two cannot disagree: 0 filtered values
    // reads as false, 3 as true.
    if (APropName == "IsFiltered") return Value(f->GetUVFilteredValuesCount() != 0);
    if (APropName == "FieldName") return Text(f->GetFieldName());
    if (APropName == "Caption") return Text(f->GetCaption());
    if (APropName == "CurrentCaption") return Text(f->GetCurrentCaption());
    if (APropName == "CurrentValue") return Value::FromVariant(f->GetCurrentValue());
  } else if (AClassName == "TplxSliceFields") {
    auto* f = AInstance.As<TplxSliceFields>();
    if (f != nullptr && APropName == "Count") return Int(f->Count());
  } else if (AClassName == "TplxCustomObject") {
    auto* c = AInstance.As<TplxCustomObject>();
    if (c == nullptr) return result;
    // The stored value is shown as a signed integer. If a script assigned an object, it reads back
    // that object's handle as a number, not the object.
    if (APropName == "Value") return Int(static_cast<std::int64_t>(c->FValue));
    if (APropName == "ValueIsNil") return Value(c->ValueIsNil());
  }
  return result;
}

Value TplxFunctionsZaviRozu2::SetProp(const Instance& AInstance, const std::string& AClassName,
                                      const std::string& APropName, const Value& AValue) {
  if (AClassName == "TplxCustomObject" && APropName == "Value") {
    // An object is stored by its raw handle, anything else by its integer value. The unsigned cast
    // wraps negative numbers, so -1 becomes 18446744073709551615; GetProp casts the other way on
    // reading.
    if (auto* c = AInstance.As<TplxCustomObject>())
      c->FValue = static_cast<std::uint64_t>(
          AValue.IsObject() ? static_cast<std::int64_t>(AValue.RawHandle()) : AValue.ToInt());
  }
  // Returned whether or not something was written; a write to another class or member is ignored
  // without an error.
  return Int(0);
}

Value TplxFunctionsZaviRozu2::CallMethod(const Instance& AInstance, const std::string& AClassName,
                                         const std::string& AMethodName, std::span<Value> AArgs) {
  // A procedure has no result, so this branch falls through to the 0 at the end, also when no
  // measures object stands behind the instance.
  if (AClassName == "TMeasures" && AMethodName == "PrepareDetailInfo") {
    if (auto* m = AInstance.As<TMeasures>()) m->PrepareDetailInfo();
  } else if (AClassName == "TMeasure" && !AArgs.empty()) {
    const auto* m = AInstance.As<TMeasure>();
    if (m == nullptr) return Int(0);
    // The argument list was checked for being non-empty above, which makes AArgs[0] valid in both
    // branches.
    if (AMethodName == "GetValueWithColDimValues")
      return Value::FromVariant(m->GetValueWithColDimValues(ToVariants(AArgs[0])));
    if (AMethodName == "GetValueWithRowDimValues")
      return Value::FromVariant(m->GetValueWithRowDimValues(ToVariants(AArgs[0])));
  }
  return Int(0);
}

// ---------------------------------------------------------------- registration

void plxAddRTTI(Engine& AScript) {
  // TObject and TPersistent, the standard classes, are built into every engine.
  AScript.SetRegistrationMarker(1);
  auto module = std::make_unique<TplxFunctionsZaviRozu2>(AScript);
  // Must run before the module is handed over, because the move below leaves this pointer null.
  // Moving the pointer does not move the module, so the addresses captured in the member lambdas
  // stay valid.
  module->AddClasses(AScript);
  AScript.AddModule(std::move(module));
  // Ends the marked stretch, so whatever the host registers next is not counted with the slice
  // classes.
  AScript.SetRegistrationMarker(0);
}

namespace {

template <class T>
plat::Variant ObjectRef(Engine& AScript, T* AObject) {
  // The module is looked up in the engine, not created on demand: handles are only meaningful with
  // the classes registered there.
  auto* module = AScript.FindModule<TplxFunctionsZaviRozu2>();
  if (module == nullptr) throw plat::Error("The script engine has no slice classes");
  // The handle travels as a plain integer.
  return plat::Variant(static_cast<std::int64_t>(module->Ref(AObject).RawHandle()));
}

// Other hosts' engines (a report's script) see the slice classes too.
struct TModuleClassListing {
  TModuleClassListing() {
    // Runs during static initialisation, so the factory is listed without anyone calling into this
    // file. The lambda captures nothing and builds a separate module for each engine, because a
    // module keeps a reference to its engine and its own field handles.
    plat::script::AddModuleClass(cplModuleClassName, [](Engine& AScript) {
      auto module = std::make_unique<TplxFunctionsZaviRozu2>(AScript);
      // The host may be in the middle of its own registration here, so its marker is put back
      // afterwards; plxAddRTTI simply ends at 0.
      const int marker = AScript.RegistrationMarker();
      AScript.SetRegistrationMarker(1);
      module->AddClasses(AScript);
      AScript.SetRegistrationMarker(marker);
      // The conversion is spelled out because the lambda's return type is deduced from it and has
      // to be a pointer to the base class. The module is returned to the caller, not added to the
      // engine here.
      return std::unique_ptr<plat::script::Module>(std::move(module));
    });
  }
  ~TModuleClassListing() { plat::script::RemoveModuleClass(cplModuleClassName); }
} plxModuleClassListing;

}  // namespace

// The static type of AObject selects the Ref overload and with it the script class. ObjectRef is
// local to this file, so these typed functions are its public entry points.
plat::Variant plxScriptObjectRef(Engine& AScript, TMeasures* AObject) {
  return ObjectRef(AScript, AObject);
}

plat::Variant plxScriptObjectRef(Engine& AScript, TDimensions* AObject) {
  return ObjectRef(AScript, AObject);
}

// Passing the list through here also records it in the module, so fields a script reaches through
// it pass the IsLive check.
plat::Variant plxScriptObjectRef(Engine& AScript, TplxSliceFields* AObject) {
  return ObjectRef(AScript, AObject);
}

plat::Variant plxScriptObjectRef(Engine& AScript, TplxCustomObject* AObject) {
  return ObjectRef(AScript, AObject);
}
