/*
 * Builds a ready-to-use dictionary of unique values for group and split tests, plus helpers that
 * read results back. Dict creates a field, loads the given values into a TplxBaseUniqueValues
 * bound to it, sorts them and hands out the managers. The field is also the change bracket, so
 * what is reported to it ends up in its public members and can be compared with the expected
 * brackets.
 */
#pragma once
// A dictionary whose field plugs in the split manager as well and records the
// change brackets the group managers open and close.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/cube/base/errors.h"
#include "engine/cube/fields/groups.h"
#include "engine/cube/fields/split_manager.h"
#include "engine/cube/fields/standalone_field.h"
#include "engine/cube/values/unique_values.h"

namespace groups_test {

class GroupsField : public TplxUVStandaloneField, public TplxGroupChangeBracket {
 public:
  explicit GroupsField(TplxDataType ADataType, std::string AName = "F")
      : TplxUVStandaloneField(ADataType) {
    FCubeFieldName = std::move(AName);
  }
  void StartChange() override { ++Starts; }
  // Kept in call order, so a test can check which change closed a bracket and the index given with
  // it.
  void StopChange(TplxGroupsChange AChange, std::int32_t AIndex) override {
    Stops.emplace_back(AChange, AIndex);
  }
  std::unique_ptr<TplxUVSplitHook> NewSplitManager(TplxBaseUniqueValues& AUniqueValues) override {
    return std::make_unique<TplxSplitManager>(AUniqueValues);
  }

  int Starts = 0;
  std::vector<std::pair<TplxGroupsChange, std::int32_t>> Stops;
};

// uv is built on a plain pointer to the field, so field is declared first: members are destroyed
// in reverse order and the field outlives uv.
struct Dict {
  std::unique_ptr<GroupsField> field;
  std::unique_ptr<TplxBaseUniqueValues> uv;

  // The values loaded as a cube loads them, then sorted.
  Dict(TplxDataType t, const std::vector<plat::Variant>& values, std::string name = "F",
       bool customCaptions = false)
      : field(std::make_unique<GroupsField>(t, std::move(name))) {
    uv = std::make_unique<TplxBaseUniqueValues>(field.get(), customCaptions);
    // Values are added in loading mode; sorting and SetIndex come before the mode ends, and the
    // capacities are set last, when the values are all in.
    uv->SetLoading(true);
    for (const auto& v : values) {
      TplxCommonUV* node = nullptr;
      uv->AddNewVarValue(v, node);
    }
    uv->Sort(true);
    uv->SetIndex();
    uv->SetLoading(false);
    uv->SetCaptionAndGroupCapacity();
    uv->Recapacity();
  }
  TplxBaseUniqueValues* operator->() const { return uv.get(); }
  TplxUVSGroupManager& Groups() const {
    // Groups are switched on before the manager is fetched, so a test need not do it first; the
    // cast is unchecked.
    uv->SetWithGroup(true);
    return *static_cast<TplxUVSGroupManager*>(uv->GroupManager());
  }
  // The unchecked cast matches the type that GroupsField::NewSplitManager creates.
  TplxSplitManager& Split() const { return *static_cast<TplxSplitManager*>(uv->SplitManager()); }
};

inline std::vector<plat::Variant> Ints(std::initializer_list<std::int32_t> values) {
  std::vector<plat::Variant> r;
  for (auto v : values) r.emplace_back(v);
  return r;
}

// The members of group g, as positions.
inline std::vector<std::int32_t> Members(const TplxCommonGroupManager& m, std::int32_t g) {
  std::vector<std::int32_t> r;
  for (std::int32_t n = 0; n < m.CountInGroup(g); ++n) r.push_back(m.UVIndexInGroup(g, n));
  return r;
}

inline std::vector<std::int32_t> NonGroupMembers(const TplxCommonGroupManager& m) {
  std::vector<std::int32_t> r;
  for (std::int32_t n = 0; n < m.CountInNonGroups(); ++n) r.push_back(m.UVIndexInNonGroups(n));
  return r;
}

// The code and message of the EplError that f raises; -1 when none.
inline std::pair<int, std::string> ErrorOf(const std::function<void()>& f) {
  // Only EplError is turned into a result; an exception of another type passes through to the
  // test.
  try {
    f();
  } catch (const EplError& e) {
    return {e.ErrorCode(), e.what()};
  }
  return {-1, {}};
}

}  // namespace groups_test
