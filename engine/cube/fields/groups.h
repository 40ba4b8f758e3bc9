#pragma once
// User groups of the values of a field or of a date/time part. A value is in
// at most one user group; every other value is in the OTHER group. The OTHER
// group always exists in the manager; whether it is shown as a group of its
// own (then it is the last group) is a switch.
//
// Members are kept per group in ascending order of their position, and a
// parent list per position answers membership in constant time. A value
// manager's members are dictionary nodes, a part manager's members are part
// values. When the store's values move (Reorder), the parent list moves with
// them and the member lists are rebuilt from it, so every value keeps its group.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/cube/base/types.h"
#include "engine/cube/fields/part_store.h"
#include "engine/cube/values/unique_values_hooks.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

class TplxBaseUniqueValues;
class TplxXMLItem;
struct TplxCommonUV;

// A member: a node pointer (value manager) or a part value (part manager).
using TplxGroupMember = std::intptr_t;

struct TplxGroupValue {
  std::int32_t Index = -1;
  // Not set: the group shows "No Caption".
  std::optional<std::string> Caption;
  std::vector<TplxGroupMember> ListUV;
  bool IsOther = false;
  std::int32_t CountUV() const { return static_cast<std::int32_t>(ListUV.size()); }
};

// What a group change closes the cube's bracket with.
PLX_ENUM(TplxGroupsChange, std::uint8_t, grc_None, grc_Groups, grc_Caption);

// The change bracket of the cube that owns the grouped field. The cube field
// implements it; a dictionary outside a cube has none and changes go unsent.
class TplxGroupChangeBracket {
 public:
  virtual ~TplxGroupChangeBracket() = default;
  virtual void StartChange() = 0;
  // AIndex -2 stands for the field of the manager's dictionary.
  virtual void StopChange(TplxGroupsChange AChange, std::int32_t AIndex) = 0;
};

// The bracket of a field, when its field takes part in a cube.
TplxGroupChangeBracket* plGroupChangeBracketOf(TplxUVOwnerField* AField);

class TplxCommonGroupManager {
 public:
  virtual ~TplxCommonGroupManager();
  TplxCommonGroupManager(const TplxCommonGroupManager&) = delete;
  TplxCommonGroupManager& operator=(const TplxCommonGroupManager&) = delete;

  // ---- groups
  TplxGroupValue* CreateGroup(const std::string& ACaption) { return CreateGV(ACaption, false); }
  // Shows the OTHER group.
  TplxGroupValue* CreateOtherGroup() { return CreateGV(FOtherCaption, true); }
  TplxGroupValue* CreateGV(const std::string& ACaption, bool AIsOther);
  // Deleting the OTHER group only hides it; a user group's members return to OTHER.
  void DeleteGroup(TplxGroupValue* AGValue);
  void DeleteByIndex(std::int32_t AGroup) { DeleteGroup(Group(AGroup)); }

  TplxGroupValue* Group(std::int32_t AGroup) const {
    return FListGV[static_cast<std::size_t>(AGroup)];
  }
  std::string CaptionByGV(const TplxGroupValue* AGValue) const;
  std::string Caption(std::int32_t AGroup) const { return CaptionByGV(Group(AGroup)); }
  void SetCaption(std::int32_t AGroup, const std::string& Value);
  const std::string& OtherCaption() const { return FOtherCaption; }
  void SetOtherCaption(const std::string& Value);
  // The first group showing the caption (exact comparison), or -1.
  std::int32_t GroupIndex(const std::string& ACaption) const;

  std::int32_t GroupCount() const { return FCount; }
  bool ExistsOther() const { return FExistsOther; }
  std::int32_t OtherGroupIndex() const { return FExistsOther ? FOtherGV->Index : -1; }
  TplxGroupValue* OtherGV() const { return FOtherGV.get(); }
  std::int32_t CountInGroup(std::int32_t AGroup) const { return Group(AGroup)->CountUV(); }
  // Values in user groups.
  std::int32_t CountInAllGroups() const { return FCountInAllGroups; }

  // Members of a group, n-th in position order.
  std::string CaptionInGroup(std::int32_t AGroup, std::int32_t AN) const;
  std::int32_t UVIndexInGroup(std::int32_t AGroup, std::int32_t AN) const;
  // The OTHER group's members while it is not shown (nothing while shown).
  std::int32_t CountInNonGroups() const;
  std::string CaptionInNonGroups(std::int32_t AN) const;
  std::int32_t UVIndexInNonGroups(std::int32_t AN) const;

  // The group of the value at a position (OTHER included), or none.
  TplxGroupValue* GroupOfPosition(std::int32_t AUVIndex) const;
  // In a user group, or in the OTHER group while it is shown.
  bool UVInGroup(std::int32_t AUVIndex) const;
  std::int32_t GroupIndexOfUV(std::int32_t AUVIndex) const;

  // ---- members
  void AddInGroup(TplxGroupMember AUValue, TplxGroupValue* AGValue);
  void RemoveFromGroup(TplxGroupMember AUValue);
  void AddUVInGroup(std::int32_t AUVIndex, std::int32_t AGroup) {
    AddInGroup(MemberAtIndex(AUVIndex), Group(AGroup));
  }
  // Nothing when the value is not one of the store's.
  void AddUVValueInGroup(const plat::Variant& AValue, std::int32_t AGroup);
  void RemoveUVFromGroup(std::int32_t AUVIndex) { RemoveFromGroup(MemberAtIndex(AUVIndex)); }

  // ---- following the store
  // The store has just taken a value at the position; it goes to OTHER.
  void Insert(std::int32_t AUVIndex);
  // The store's values moved: the value now at position i was at
  // AOldPositions[i]; values not listed left. Each value keeps its group.
  void Reorder(const std::vector<std::int32_t>& AOldPositions);
  // Follows the store's capacity. ASetAllToNil: the memberships of all
  // current values start afresh (every value in OTHER, user groups empty).
  void SetCapacity(bool ASetAllToNil);
  void Clear();

  // ---- persistence
  // The group properties and the "groups" child of a field's element.
  void SaveGroupsToXML(TplxXMLItem& AItem) const;
  // Tolerant: unknown members, members of the OTHER group and texts that do
  // not convert are skipped.
  void LoadGroupsFromXML(const TplxXMLItem& AItem);
  // The group block of the dictionary stream.
  void SaveToStream(plat::Stream& AStream) const;
  void LoadFromStream(plat::Stream& AStream);
  // Positions refer to the appended block.
  void AppendFromStream(plat::Stream& AStream);

 protected:
  explicit TplxCommonGroupManager(TplxGroupChangeBracket* ABracket);
  // The subclass's constructor ends with it: the OTHER group with every value.
  void InitOtherGroup();

  virtual std::int32_t UVSCount() const = 0;
  virtual std::int32_t UVSCapacity() const = 0;
  virtual TplxGroupMember MemberAtIndex(std::int32_t AUVIndex) const = 0;
  virtual std::int32_t GetIndexFromUV(TplxGroupMember AUValue) const = 0;
  virtual std::string MemberCaption(TplxGroupMember AUValue) const = 0;
  // A member as the document writes it; Empty or Null for the Null value.
  virtual plat::Variant MemberAsVariant(TplxGroupMember AUValue) const = 0;
  // The member for a document value (Null for "nullvalue"); false when absent.
  virtual bool FindMember(const plat::Variant& AValue, TplxGroupMember& AUValue) = 0;
  // The member of a position in an appended stream block; false when the
  // store does not hold it.
  virtual bool AppendedMember(std::int32_t AIndex, TplxGroupMember& AUValue) const = 0;
  virtual std::int32_t AppendedCount() const = 0;
  virtual TplxVarType ValueKind() const = 0;
  // -1 when absent.
  virtual std::int32_t UVIndexOfVariant(const plat::Variant& AValue) = 0;

  void StartChange();
  void StopChange(TplxGroupsChange AChange, std::int32_t AIndex);

 private:
  // Ordered place of a position in a member list: found, or the insertion point.
  bool FindPlace(const std::vector<TplxGroupMember>& AList, std::int32_t AUVIndex,
                 std::size_t& APlace) const;
  void InsertMember(TplxGroupValue* AGValue, TplxGroupMember AUValue, std::int32_t AUVIndex);
  void RemoveMember(TplxGroupValue* AGValue, std::int32_t AUVIndex);
  void Renumber(std::size_t AFrom);
  // Puts each member into its group in one pass (later entries win) and
  // rebuilds the member lists from the parent list. True when something moved.
  bool AssignMembers(const std::vector<std::pair<TplxGroupMember, TplxGroupValue*>>& AMembers);
  // The member lists and counts again from the parent list, in position order.
  void RebuildMembers();
  void ReadBlock(plat::Stream& AStream, bool AAppend);

  TplxGroupChangeBracket* FBracket;
  std::int32_t FCount = 0;
  std::vector<TplxGroupValue*> FGroupParentList;  // per position
  std::vector<TplxGroupValue*> FListGV;           // by index; the shown OTHER group is last
  std::vector<std::unique_ptr<TplxGroupValue>> FUserGroups;  // owners, in no order
  std::unique_ptr<TplxGroupValue> FOtherGV;
  std::string FOtherCaption = "Other";
  bool FExistsOther = false;
  std::int32_t FCountInAllGroups = 0;
};

// Groups over a field's dictionary: members are its nodes.
class TplxUVSGroupManager : public TplxCommonGroupManager, public TplxUVGroupHook {
 public:
  explicit TplxUVSGroupManager(TplxBaseUniqueValues& AUniqueValues);

  TplxBaseUniqueValues& UniqueValues() const { return FUniqueValues; }
  static TplxGroupMember MemberOf(const TplxCommonUV* AUValue) {
    return reinterpret_cast<TplxGroupMember>(AUValue);
  }
  static TplxCommonUV* NodeOf(TplxGroupMember AUValue) {
    return reinterpret_cast<TplxCommonUV*>(AUValue);
  }

  // TplxUVGroupHook
  std::int32_t GroupCount() const override { return TplxCommonGroupManager::GroupCount(); }
  std::int32_t OtherGroupIndex() const override {
    return TplxCommonGroupManager::OtherGroupIndex();
  }
  bool ExistsOther() const override { return TplxCommonGroupManager::ExistsOther(); }
  std::string Caption(std::int32_t AGroup) const override {
    return TplxCommonGroupManager::Caption(AGroup);
  }
  std::string OtherCaption() const override { return TplxCommonGroupManager::OtherCaption(); }
  void SetOtherCaption(const std::string& Value) override {
    TplxCommonGroupManager::SetOtherCaption(Value);
  }
  std::int32_t CreateGroup(const std::string& ACaption) override {
    return TplxCommonGroupManager::CreateGroup(ACaption)->Index;
  }
  std::int32_t CreateOtherGroup() override {
    return TplxCommonGroupManager::CreateOtherGroup()->Index;
  }
  void AddUVInGroup(std::int32_t AUVIndex, std::int32_t AGroup) override {
    TplxCommonGroupManager::AddUVInGroup(AUVIndex, AGroup);
  }
  std::int32_t CountInGroup(std::int32_t AGroup) const override {
    return TplxCommonGroupManager::CountInGroup(AGroup);
  }
  std::int32_t UVIndexInGroup(std::int32_t AGroup, std::int32_t AN) const override {
    return TplxCommonGroupManager::UVIndexInGroup(AGroup, AN);
  }
  std::int32_t CountInNonGroups() const override {
    return TplxCommonGroupManager::CountInNonGroups();
  }
  std::int32_t UVIndexInNonGroups(std::int32_t AN) const override {
    return TplxCommonGroupManager::UVIndexInNonGroups(AN);
  }
  bool UVInGroup(std::int32_t AUVIndex) const override {
    return TplxCommonGroupManager::UVInGroup(AUVIndex);
  }
  std::int32_t GroupIndexOfUV(std::int32_t AUVIndex) const override {
    return TplxCommonGroupManager::GroupIndexOfUV(AUVIndex);
  }
  void Insert(std::int32_t AUVIndex) override { TplxCommonGroupManager::Insert(AUVIndex); }
  void Reorder(const std::vector<std::int32_t>& AOldPositions) override {
    TplxCommonGroupManager::Reorder(AOldPositions);
  }
  void SetCapacity(bool ASetAllToNil) override {
    TplxCommonGroupManager::SetCapacity(ASetAllToNil);
  }
  void SaveToStream(plat::Stream& AStream) const override {
    TplxCommonGroupManager::SaveToStream(AStream);
  }
  void LoadFromStream(plat::Stream& AStream) override {
    TplxCommonGroupManager::LoadFromStream(AStream);
  }
  void AppendFromStream(plat::Stream& AStream) override {
    TplxCommonGroupManager::AppendFromStream(AStream);
  }
  void SaveGroupsToXML(TplxXMLItem* AItem) const override {
    TplxCommonGroupManager::SaveGroupsToXML(*AItem);
  }
  void LoadGroupsFromXML(TplxXMLItem* AItem) override {
    TplxCommonGroupManager::LoadGroupsFromXML(*AItem);
  }

 protected:
  std::int32_t UVSCount() const override;
  std::int32_t UVSCapacity() const override;
  TplxGroupMember MemberAtIndex(std::int32_t AUVIndex) const override;
  std::int32_t GetIndexFromUV(TplxGroupMember AUValue) const override;
  std::string MemberCaption(TplxGroupMember AUValue) const override;
  plat::Variant MemberAsVariant(TplxGroupMember AUValue) const override;
  bool FindMember(const plat::Variant& AValue, TplxGroupMember& AUValue) override;
  bool AppendedMember(std::int32_t AIndex, TplxGroupMember& AUValue) const override;
  std::int32_t AppendedCount() const override;
  TplxVarType ValueKind() const override;
  std::int32_t UVIndexOfVariant(const plat::Variant& AValue) override;

 private:
  TplxBaseUniqueValues& FUniqueValues;
};

// Groups over one date or time part of a date field: members are part values,
// positions are positions among the part's sorted distinct values.
class TplxPartGroupManager : public TplxCommonGroupManager, public TplxPathGroupManager {
 public:
  // ABracket: the master field's cube bracket (may be none).
  TplxPartGroupManager(TplxGroupChangeBracket* ABracket, TplxCommonStdPathDTP& AProcessor);

  TplxCommonStdPathDTP& PathProcessor() const { return FProcessor; }

  // TplxPathGroupManager
  void SetAppendedValues(std::vector<std::int32_t> AValues) override {
    FAppendedValues = std::move(AValues);
  }
  std::int32_t GroupCount() const override { return TplxCommonGroupManager::GroupCount(); }
  std::string Caption(std::int32_t AGroup) const override {
    return TplxCommonGroupManager::Caption(AGroup);
  }
  std::int32_t GroupIndexOfUV(std::int32_t i) const override {
    return TplxCommonGroupManager::GroupIndexOfUV(i);
  }
  bool UVInGroup(std::int32_t i) const override { return TplxCommonGroupManager::UVInGroup(i); }
  std::int32_t CountInGroup(std::int32_t AGroup) const override {
    return TplxCommonGroupManager::CountInGroup(AGroup);
  }
  std::int32_t UVIndexInGroup(std::int32_t AGroup, std::int32_t AN) const override {
    return TplxCommonGroupManager::UVIndexInGroup(AGroup, AN);
  }
  std::int32_t CountInNonGroups() const override {
    return TplxCommonGroupManager::CountInNonGroups();
  }
  std::int32_t UVIndexInNonGroups(std::int32_t AN) const override {
    return TplxCommonGroupManager::UVIndexInNonGroups(AN);
  }
  void Insert(std::int32_t i) override { TplxCommonGroupManager::Insert(i); }
  void Reorder(const std::vector<std::int32_t>& AOldPositions) override {
    TplxCommonGroupManager::Reorder(AOldPositions);
  }
  void SaveToStream(plat::Stream& AStream) const override {
    TplxCommonGroupManager::SaveToStream(AStream);
  }
  void LoadFromStream(plat::Stream& AStream) override {
    TplxCommonGroupManager::LoadFromStream(AStream);
  }
  void AppendFromStream(plat::Stream& AStream) override {
    TplxCommonGroupManager::AppendFromStream(AStream);
  }
  void SaveToXML(TplxXMLItem& AItem) const override { SaveGroupsToXML(AItem); }
  void LoadFromXML(const TplxXMLItem& AItem) override { LoadGroupsFromXML(AItem); }

 protected:
  std::int32_t UVSCount() const override;
  std::int32_t UVSCapacity() const override;
  TplxGroupMember MemberAtIndex(std::int32_t AUVIndex) const override;
  std::int32_t GetIndexFromUV(TplxGroupMember AUValue) const override;
  std::string MemberCaption(TplxGroupMember AUValue) const override;
  plat::Variant MemberAsVariant(TplxGroupMember AUValue) const override;
  bool FindMember(const plat::Variant& AValue, TplxGroupMember& AUValue) override;
  bool AppendedMember(std::int32_t AIndex, TplxGroupMember& AUValue) const override;
  std::int32_t AppendedCount() const override;
  TplxVarType ValueKind() const override { return plvtOrdinal; }
  std::int32_t UVIndexOfVariant(const plat::Variant& AValue) override;

 private:
  TplxCommonStdPathDTP& FProcessor;
  std::vector<std::int32_t> FAppendedValues;
};

class TplxDatePathGroupManager : public TplxPartGroupManager {
 public:
  // AUniqueValues: the master field's dictionary (its cube's bracket), or none.
  TplxDatePathGroupManager(TplxBaseUniqueValues* AUniqueValues, TplxCommonDatePathDTP& AProcessor);
  TplxDatePathGroupManager(TplxGroupChangeBracket* ABracket, TplxCommonDatePathDTP& AProcessor);
  TplxDateType DatePath() const { return FDatePath; }

 private:
  TplxDateType FDatePath;
};

class TplxTimePathGroupManager : public TplxPartGroupManager {
 public:
  TplxTimePathGroupManager(TplxBaseUniqueValues* AUniqueValues, TplxCommonTimePathDTP& AProcessor);
  TplxTimePathGroupManager(TplxGroupChangeBracket* ABracket, TplxCommonTimePathDTP& AProcessor);
  TplxTimeType TimePath() const { return FTimePath; }

 private:
  TplxTimeType FTimePath;
};

// The group manager of a part store (a TplxPathGroupManagerFactory): a date
// or time part manager by the store's processor, bracketed by the cube of the
// store's field when that field offers a bracket.
std::unique_ptr<TplxPathGroupManager> plNewPathGroupManager(TplxStandardPathUniqueValues& AStore);

// The value kind that documents store values of a data type as.
TplxVarType plVarTypeOfDataType(TplxDataType ADataType);

// Member texts of the groups document. Integers keep their full width and
// floats as many digits as read back the same double.
std::string plGroupMemberIntToStr(std::int64_t AValue);
bool plGroupMemberStrToInt(std::string_view AText, std::int64_t& AValue);
std::string plGroupMemberFloatToStr(double AValue);
