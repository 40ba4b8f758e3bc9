#pragma once
// Registration of the slice's script objects with a script engine: the
// classes TDimensions, TDimension, TMeasures, TMeasure, TplxSliceFields,
// TplxSliceField and TplxCustomObject (all derived from TPersistent) and the
// enumeration TplxRegionOfField. Every registered member is served by one of
// the module's four callbacks, which select by the instance's class and the
// member name and answer 0 for a combination they do not know.
//
// Objects cross into scripts as handles of the engine's object table. Slice
// fields are not script objects of their own: their handles are checked
// against the slice's field list on every use, so a handle a script kept
// past the field's deletion leads to an error, not to freed memory.

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/variant.h"
#include "platform/script/engine.h"

class TDimensions;
class TMeasures;
class TplxCustomObject;
class TplxSliceField;
class TplxSliceFields;

class TplxFunctionsZaviRozu2 : public plat::script::Module {
 public:
  explicit TplxFunctionsZaviRozu2(plat::script::Engine& AScript) : FScript(AScript) {}

  void AddClasses(plat::script::Engine& AScript);

  using TValue = plat::script::Value;
  using TInstance = plat::script::Instance;
  TValue GetIndexProp(const TInstance& AInstance, const std::string& AClassName,
                      const std::string& APropName, std::span<const TValue> AIndex);
  TValue GetProp(const TInstance& AInstance, const std::string& AClassName,
                 const std::string& APropName);
  TValue SetProp(const TInstance& AInstance, const std::string& AClassName,
                 const std::string& APropName, const TValue& AValue);
  TValue CallMethod(const TInstance& AInstance, const std::string& AClassName,
                    const std::string& AMethodName, std::span<TValue> AArgs);

  // The script value of an object: its handle, nil for none.
  TValue Ref(TMeasures* AObject);
  TValue Ref(TDimensions* AObject);
  TValue Ref(TplxCustomObject* AObject);
  TValue Ref(TplxSliceFields* AObject);
  template <class T>
  TValue RefItem(T* AObject, const char* AClassName);
  TValue Ref(TplxSliceField* AField);

 private:
  // The field is in one of the known field lists.
  bool IsLive(const TplxSliceField* AField) const;
  // The field behind a handle, when it still belongs to a known field list.
  const TplxSliceField* LiveField(const TInstance& AInstance) const;

  plat::script::Engine& FScript;
  std::vector<std::pair<TplxSliceFields*, plat::script::ObjectHandle>> FFieldLists;
  std::vector<std::pair<const TplxSliceField*, plat::script::ObjectHandle>> FFieldHandles;
};

// Gives an engine the slice's script classes (under registration marker 1,
// so clearing the engine keeps them) and the module that serves them.
void plxAddRTTI(plat::script::Engine& AScript);

// The handle of a slice object for the global variables of an engine that
// plxAddRTTI prepared, as the integer AddVariable takes.
plat::Variant plxScriptObjectRef(plat::script::Engine& AScript, TMeasures* AObject);
plat::Variant plxScriptObjectRef(plat::script::Engine& AScript, TDimensions* AObject);
plat::Variant plxScriptObjectRef(plat::script::Engine& AScript, TplxSliceFields* AObject);
plat::Variant plxScriptObjectRef(plat::script::Engine& AScript, TplxCustomObject* AObject);
