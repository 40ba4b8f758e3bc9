/*
 * Divides the values of a store into user groups and one OTHER group that takes the rest.
 * FGroupParentList gives the group of each store position, and each group's ListUV holds the same
 * assignment as members sorted by position; the two must change together. FUserGroups owns the
 * user groups, while FListGV holds raw pointers in display order and includes OTHER only while it
 * is shown. Edits run between StartChange and StopChange, and store changes arrive through Insert,
 * Reorder and SetCapacity. Group documents and stream blocks collect their assignments first and
 * apply them in one batch.
 */
#include "engine/cube/fields/groups.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "engine/cube/base/enum_names.h"
#include "engine/cube/base/errors.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/values/stream_utils.h"
#include "engine/cube/values/unique_values.h"

namespace {

// Stands in for a caption that was not set; an empty caption is a set one and is shown as empty.
constexpr const char* cNoCaption = "No Caption";

}  // namespace

// ---------------------------------------------------------------------------
// Value kinds and member texts

TplxVarType plVarTypeOfDataType(TplxDataType ADataType) {
  using plat::VarType;
  // The kind decides how the groups document writes and parses a member. Booleans count as ordinal
  // and are written as numbers; whatever is not listed travels as text.
  switch (DataTypeToVarType(ADataType)) {
    case VarType::SmallInt:
    case VarType::Integer:
    case VarType::Boolean:
    case VarType::ShortInt:
    case VarType::Byte:
    case VarType::Word:
    case VarType::LongWord:
    case VarType::Int64:
      return plvtOrdinal;
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
      return plvtFloat;
    case VarType::Date:
      return plvtDate;
    default:
      return plvtString;
  }
}

std::string plGroupMemberIntToStr(std::int64_t AValue) {
  return std::to_string(AValue);
}

// from_chars accepts neither leading blanks nor a plus sign, so both are removed first, and it
// must use up the whole text: " +42 " gives 42, "42x" fails. Use AValue only after true, since
// "42x" has already set it to 42. A number too large for 64 bits fails as well.
bool plGroupMemberStrToInt(std::string_view AText, std::int64_t& AValue) {
  while (!AText.empty() && (AText.front() == ' ' || AText.front() == '\t')) AText.remove_prefix(1);
  while (!AText.empty() && (AText.back() == ' ' || AText.back() == '\t')) AText.remove_suffix(1);
  if (!AText.empty() && AText.front() == '+') AText.remove_prefix(1);
  if (AText.empty()) return false;
  const auto res = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
  return res.ec == std::errc() && res.ptr == AText.data() + AText.size();
}

std::string plGroupMemberFloatToStr(double AValue) {
  // The float property keeps 15 digits, which merges neighbouring doubles;
  // the shortest text that reads back the same double keeps them apart.
  if (std::isnan(AValue) || std::isinf(AValue) || AValue == 0) return plxXMLFloatToStr(AValue);
  // Far more room than the shortest form of a double needs, so the error code is not looked at.
  // The sum 0.1 + 0.2 becomes 0.30000000000000004, where 15 digits would give 0.3 and name another
  // value.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, AValue);
  std::string s(buf, res.ptr);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

// ---------------------------------------------------------------------------
// Change bracket

TplxGroupChangeBracket* plGroupChangeBracketOf(TplxUVOwnerField* AField) {
  // Gives null when the field does not implement the bracket; StartChange and StopChange then do
  // nothing.
  return dynamic_cast<TplxGroupChangeBracket*>(AField);
}

// ---------------------------------------------------------------------------
// Common group manager

TplxCommonGroupManager::TplxCommonGroupManager(TplxGroupChangeBracket* ABracket)
    : FBracket(ABracket) {}

TplxCommonGroupManager::~TplxCommonGroupManager() {
  Clear();
}

// Brackets nest: LoadGroupsFromXML opens one and CreateGV opens another inside it. Each call needs
// its StopChange, on the exception path too.
void TplxCommonGroupManager::StartChange() {
  if (FBracket) FBracket->StartChange();
}

void TplxCommonGroupManager::StopChange(TplxGroupsChange AChange, std::int32_t AIndex) {
  if (FBracket) FBracket->StopChange(AChange, AIndex);
}

// Calls virtual methods, so it has to run from the derived constructor. Positions are added in
// ascending order, which gives the sorted list FindPlace relies on. Entries between the store's
// count and its capacity stay null.
void TplxCommonGroupManager::InitOtherGroup() {
  FOtherGV = std::make_unique<TplxGroupValue>();
  FOtherGV->IsOther = true;
  FOtherGV->Caption = FOtherCaption;
  const std::int32_t count = UVSCount();
  FGroupParentList.assign(static_cast<std::size_t>(std::max(UVSCapacity(), count)), nullptr);
  FOtherGV->ListUV.reserve(static_cast<std::size_t>(count));
  for (std::int32_t p = 0; p < count; ++p) {
    FOtherGV->ListUV.push_back(MemberAtIndex(p));
    FGroupParentList[static_cast<std::size_t>(p)] = FOtherGV.get();
  }
}

// FOtherGV is null afterwards. Insert, RebuildMembers and other methods use it without a test, so
// InitOtherGroup must run before the manager is used again.
void TplxCommonGroupManager::Clear() {
  FListGV.clear();
  FUserGroups.clear();
  FOtherGV.reset();
  FGroupParentList.clear();
  FCount = 0;
  FExistsOther = false;
  FCountInAllGroups = 0;
}

// Binary search by current store position. With members at 2, 5 and 9, looking for 6 ends with
// false and APlace 2, just before 9. Positions come from the members themselves, so the list has
// to be in order under the store's present numbering.
bool TplxCommonGroupManager::FindPlace(const std::vector<TplxGroupMember>& AList,
                                       std::int32_t AUVIndex, std::size_t& APlace) const {
  std::int32_t lo = 0, hi = static_cast<std::int32_t>(AList.size()) - 1;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const std::int32_t at = GetIndexFromUV(AList[static_cast<std::size_t>(mid)]);
    if (at < AUVIndex) {
      lo = mid + 1;
    } else if (at > AUVIndex) {
      hi = mid - 1;
    } else {
      APlace = static_cast<std::size_t>(mid);
      return true;
    }
  }
  APlace = static_cast<std::size_t>(lo);
  return false;
}

void TplxCommonGroupManager::InsertMember(TplxGroupValue* AGValue, TplxGroupMember AUValue,
                                          std::int32_t AUVIndex) {
  std::size_t place;
  // A position already in the list is taken as the same member and not added twice.
  if (FindPlace(AGValue->ListUV, AUVIndex, place)) return;
  AGValue->ListUV.insert(AGValue->ListUV.begin() + static_cast<std::ptrdiff_t>(place), AUValue);
}

void TplxCommonGroupManager::RemoveMember(TplxGroupValue* AGValue, std::int32_t AUVIndex) {
  std::size_t place;
  if (FindPlace(AGValue->ListUV, AUVIndex, place))
    AGValue->ListUV.erase(AGValue->ListUV.begin() + static_cast<std::ptrdiff_t>(place));
}

// Groups before AFrom must already carry the right index. FCount is brought in line here, so each
// change to FListGV has to be followed by this call.
void TplxCommonGroupManager::Renumber(std::size_t AFrom) {
  for (std::size_t g = AFrom; g < FListGV.size(); ++g)
    FListGV[g]->Index = static_cast<std::int32_t>(g);
  FCount = static_cast<std::int32_t>(FListGV.size());
}

// ---- groups

TplxGroupValue* TplxCommonGroupManager::CreateGV(const std::string& ACaption, bool AIsOther) {
  if (AIsOther && FExistsOther) return FOtherGV.get();
  // Captions identify groups: asking for one in use returns the existing group without a change
  // notice. That can be the shown OTHER group, so callers that add members test IsOther.
  for (TplxGroupValue* gv : FListGV)
    if (CaptionByGV(gv) == ACaption) return gv;
  StartChange();
  TplxGroupValue* result;
  if (AIsOther) {
    // Showing OTHER only enters it in the list; it has held its members since InitOtherGroup.
    result = FOtherGV.get();
    FListGV.push_back(result);
    FExistsOther = true;
  } else {
    // Each group is allocated on its own, so the raw pointers in FListGV and FGroupParentList stay
    // valid when this vector grows.
    FUserGroups.push_back(std::make_unique<TplxGroupValue>());
    result = FUserGroups.back().get();
    result->Caption = ACaption;
    // A shown OTHER group stays last.
    FListGV.insert(FExistsOther ? FListGV.end() - 1 : FListGV.end(), result);
  }
  Renumber(0);
  StopChange(grc_Groups, -2);
  return result;
}

void TplxCommonGroupManager::DeleteGroup(TplxGroupValue* AGValue) {
  const auto it = std::find(FListGV.begin(), FListGV.end(), AGValue);
  // A null pointer or a group that is not in the list, such as a hidden OTHER, is ignored.
  if (!AGValue || it == FListGV.end()) return;
  StartChange();
  const auto at = static_cast<std::size_t>(it - FListGV.begin());
  FListGV.erase(it);
  if (AGValue->IsOther) {
    // Hidden again; its members stay.
    FExistsOther = false;
    AGValue->Index = -1;
  } else {
    TplxGroupValue* other = FOtherGV.get();
    // One merge by position: the OTHER list grows once by the whole count.
    std::vector<TplxGroupMember> merged;
    merged.reserve(other->ListUV.size() + AGValue->ListUV.size());
    // Both lists are sorted by position, so one pass suffices: OTHER at 0 and 3 with a group at 1
    // and 4 gives 0, 1, 3, 4.
    std::merge(other->ListUV.begin(), other->ListUV.end(), AGValue->ListUV.begin(),
               AGValue->ListUV.end(), std::back_inserter(merged),
               [this](TplxGroupMember a, TplxGroupMember b) {
                 return GetIndexFromUV(a) < GetIndexFromUV(b);
               });
    // Parents must point to OTHER before the group is freed below, otherwise GroupOfPosition would
    // return a dangling pointer.
    for (TplxGroupMember m : AGValue->ListUV) {
      const auto p = static_cast<std::size_t>(GetIndexFromUV(m));
      if (p < FGroupParentList.size()) FGroupParentList[p] = other;
    }
    FCountInAllGroups -= AGValue->CountUV();
    other->ListUV = std::move(merged);
    // Frees the group, so its count and members have to be used up before this. The caller's
    // pointer is invalid from here on.
    FUserGroups.erase(std::find_if(FUserGroups.begin(), FUserGroups.end(),
                                   [AGValue](const auto& gv) { return gv.get() == AGValue; }));
  }
  // Only groups behind the removed place have moved.
  Renumber(at);
  StopChange(grc_Groups, -2);
}

std::string TplxCommonGroupManager::CaptionByGV(const TplxGroupValue* AGValue) const {
  if (AGValue->IsOther) return FOtherCaption;
  return AGValue->Caption ? *AGValue->Caption : std::string(cNoCaption);
}

void TplxCommonGroupManager::SetCaption(std::int32_t AGroup, const std::string& Value) {
  TplxGroupValue* gv = Group(AGroup);
  StartChange();
  if (gv->IsOther)
    SetOtherCaption(Value);
  else if (CaptionByGV(gv) != Value)
    gv->Caption = Value;
  StopChange(grc_Caption, -1);
}

// Opens no change bracket of its own; SetCaption and the two loaders call it inside theirs. The
// copy in FOtherGV is kept equal to FOtherCaption.
void TplxCommonGroupManager::SetOtherCaption(const std::string& Value) {
  if (Value == FOtherCaption) return;
  FOtherCaption = Value;
  if (FOtherGV) FOtherGV->Caption = Value;
}

// OTHER can be found by its caption only while it is shown, as the search runs over FListGV.
std::int32_t TplxCommonGroupManager::GroupIndex(const std::string& ACaption) const {
  for (TplxGroupValue* gv : FListGV)
    if (CaptionByGV(gv) == ACaption) return gv->Index;
  return -1;
}

// ---- members

std::string TplxCommonGroupManager::CaptionInGroup(std::int32_t AGroup, std::int32_t AN) const {
  // Neither index is checked: AGroup must name a listed group and AN must be below its member
  // count.
  return MemberCaption(Group(AGroup)->ListUV[static_cast<std::size_t>(AN)]);
}

std::int32_t TplxCommonGroupManager::UVIndexInGroup(std::int32_t AGroup, std::int32_t AN) const {
  return GetIndexFromUV(Group(AGroup)->ListUV[static_cast<std::size_t>(AN)]);
}

std::int32_t TplxCommonGroupManager::CountInNonGroups() const {
  // While OTHER is shown every value counts as grouped. With 10 values and 4 in user groups the
  // result is 6 when OTHER is hidden and 0 when it is shown.
  return FExistsOther ? 0 : UVSCount() - FCountInAllGroups;
}

std::string TplxCommonGroupManager::CaptionInNonGroups(std::int32_t AN) const {
  if (FExistsOther) return {};
  return MemberCaption(FOtherGV->ListUV[static_cast<std::size_t>(AN)]);
}

std::int32_t TplxCommonGroupManager::UVIndexInNonGroups(std::int32_t AN) const {
  if (FExistsOther) return -1;
  // Hidden OTHER is the list of ungrouped values, so AN counts within its ListUV.
  return GetIndexFromUV(FOtherGV->ListUV[static_cast<std::size_t>(AN)]);
}

TplxGroupValue* TplxCommonGroupManager::GroupOfPosition(std::int32_t AUVIndex) const {
  if (AUVIndex < 0 || static_cast<std::size_t>(AUVIndex) >= FGroupParentList.size()) return nullptr;
  return FGroupParentList[static_cast<std::size_t>(AUVIndex)];
}

bool TplxCommonGroupManager::UVInGroup(std::int32_t AUVIndex) const {
  const TplxGroupValue* gv = GroupOfPosition(AUVIndex);
  // Membership in a hidden OTHER counts as being in no group, which is why GroupIndexOfUV then
  // gives -1.
  return gv && (!gv->IsOther || FExistsOther);
}

std::int32_t TplxCommonGroupManager::GroupIndexOfUV(std::int32_t AUVIndex) const {
  return UVInGroup(AUVIndex) ? GroupOfPosition(AUVIndex)->Index : -1;
}

void TplxCommonGroupManager::AddInGroup(TplxGroupMember AUValue, TplxGroupValue* AGValue) {
  const std::int32_t p = GetIndexFromUV(AUValue);
  TplxGroupValue* from = GroupOfPosition(p);
  // Comes before the OTHER test, so adding a value to OTHER when it is already there does nothing,
  // while moving one from a user group into OTHER raises. RemoveFromGroup is the way back.
  if (from == AGValue) return;
  if (AGValue->IsOther) RaiseplError(explAddInOtherGroup);
  StartChange();
  // A move between two user groups lowers and raises the counter, leaving it unchanged; a move out
  // of OTHER raises it by one. A position without a parent yet has no list to leave.
  if (from) {
    RemoveMember(from, p);
    if (!from->IsOther) --FCountInAllGroups;
  }
  InsertMember(AGValue, AUValue, p);
  ++FCountInAllGroups;
  if (static_cast<std::size_t>(p) >= FGroupParentList.size())
    FGroupParentList.resize(static_cast<std::size_t>(p) + 1, nullptr);
  FGroupParentList[static_cast<std::size_t>(p)] = AGValue;
  StopChange(grc_Groups, -2);
}

void TplxCommonGroupManager::RemoveFromGroup(TplxGroupMember AUValue) {
  const std::int32_t p = GetIndexFromUV(AUValue);
  TplxGroupValue* from = GroupOfPosition(p);
  // Values in OTHER or without a parent are left alone, so FCountInAllGroups drops only for
  // members of user groups.
  if (!from || from->IsOther) return;
  StartChange();
  RemoveMember(from, p);
  --FCountInAllGroups;
  InsertMember(FOtherGV.get(), AUValue, p);
  FGroupParentList[static_cast<std::size_t>(p)] = FOtherGV.get();
  StopChange(grc_Groups, -2);
}

void TplxCommonGroupManager::AddUVValueInGroup(const plat::Variant& AValue, std::int32_t AGroup) {
  const std::int32_t p = UVIndexOfVariant(AValue);
  // A value the store does not hold is skipped silently.
  if (p >= 0) AddUVInGroup(p, AGroup);
}

// ---- following the store

void TplxCommonGroupManager::Insert(std::int32_t AUVIndex) {
  // The store must already hold the new value at AUVIndex and have renumbered those behind it.
  // With the old numbers FindPlace could meet a member at the same position and the new value
  // would not be added.
  const auto at = static_cast<std::size_t>(AUVIndex);
  if (FGroupParentList.size() < at) FGroupParentList.resize(at, nullptr);
  // Moves the parents behind the place up by one, in step with the store: [A, B] with an insert at
  // 1 becomes [A, OTHER, B].
  FGroupParentList.insert(FGroupParentList.begin() + static_cast<std::ptrdiff_t>(at),
                          FOtherGV.get());
  const std::size_t room = static_cast<std::size_t>(std::max(UVSCapacity(), UVSCount()));
  if (FGroupParentList.size() < room) FGroupParentList.resize(room, nullptr);
  InsertMember(FOtherGV.get(), MemberAtIndex(AUVIndex), AUVIndex);
}

// Entry i names the old position of the value now at i: parents [A, B, OTHER] with {2, 0, 1}
// become [OTHER, A, B]. The store must already be in its new order, since RebuildMembers fetches
// members by position.
void TplxCommonGroupManager::Reorder(const std::vector<std::int32_t>& AOldPositions) {
  std::vector<TplxGroupValue*> parents(std::max(FGroupParentList.size(), AOldPositions.size()),
                                       nullptr);
  for (std::size_t i = 0; i < AOldPositions.size(); ++i) {
    const auto from = static_cast<std::size_t>(AOldPositions[i]);
    // A position unknown to the old list stays null, and RebuildMembers puts it in OTHER.
    if (from < FGroupParentList.size()) parents[i] = FGroupParentList[from];
  }
  FGroupParentList = std::move(parents);
  RebuildMembers();
}

void TplxCommonGroupManager::SetCapacity(bool ASetAllToNil) {
  const std::int32_t count = UVSCount();
  // With ASetAllToNil false this is all that happens: parents keep their positions and added room
  // is null.
  FGroupParentList.resize(static_cast<std::size_t>(std::max(UVSCapacity(), count)), nullptr);
  if (!ASetAllToNil) return;
  // The values are new (a fresh load): no parent may point at what the groups
  // held before, so every value starts in OTHER.
  for (auto& gv : FUserGroups) gv->ListUV.clear();
  FCountInAllGroups = 0;
  FOtherGV->ListUV.clear();
  FOtherGV->ListUV.reserve(static_cast<std::size_t>(count));
  for (std::int32_t p = 0; p < count; ++p) {
    FOtherGV->ListUV.push_back(MemberAtIndex(p));
    FGroupParentList[static_cast<std::size_t>(p)] = FOtherGV.get();
  }
}

// Changes only the parents and then rebuilds the member lists once, which avoids a search and a
// shift per member. If a member occurs twice, the later pair wins. It returns false when each
// value was already in place, and it sends no change notice itself, so callers bracket it.
bool TplxCommonGroupManager::AssignMembers(
    const std::vector<std::pair<TplxGroupMember, TplxGroupValue*>>& AMembers) {
  bool moved = false;
  for (const auto& [member, gv] : AMembers) {
    const auto p = static_cast<std::size_t>(GetIndexFromUV(member));
    if (p >= FGroupParentList.size()) FGroupParentList.resize(p + 1, nullptr);
    if (FGroupParentList[p] == gv) continue;
    FGroupParentList[p] = gv;
    moved = true;
  }
  if (!moved) return false;
  RebuildMembers();
  return true;
}

// Derives the member lists and the counter from FGroupParentList alone. Running through positions
// in ascending order leaves each list sorted.
void TplxCommonGroupManager::RebuildMembers() {
  for (auto& gv : FUserGroups) gv->ListUV.clear();
  FOtherGV->ListUV.clear();
  FCountInAllGroups = 0;
  const std::int32_t count = UVSCount();
  if (FGroupParentList.size() < static_cast<std::size_t>(count))
    FGroupParentList.resize(static_cast<std::size_t>(count), nullptr);
  for (std::int32_t p = 0; p < count; ++p) {
    // A reference, so that a null parent replaced by OTHER is stored back in the list.
    TplxGroupValue*& parent = FGroupParentList[static_cast<std::size_t>(p)];
    if (!parent) parent = FOtherGV.get();
    parent->ListUV.push_back(MemberAtIndex(p));
    if (!parent->IsOther) ++FCountInAllGroups;
  }
}

// ---- groups document

void TplxCommonGroupManager::SaveGroupsToXML(TplxXMLItem& AItem) const {
  const TplxVarType kind = ValueKind();
  AItem.SetBoolProp("ExistsOther", FExistsOther);
  AItem.SetProp("OtherCaption", FOtherCaption);
  AItem.SetProp("plxVarType", EnumToName(kind));
  TplxXMLItem* groups = AItem.Add("groups");
  for (const TplxGroupValue* gv : FListGV) {
    TplxXMLItem* group = groups->Add("group");
    group->SetProp("name", CaptionByGV(gv));
    // OTHER is written by name only; on loading it is whatever no user group claims.
    if (gv->IsOther) continue;
    for (TplxGroupMember m : gv->ListUV) {
      TplxXMLItem* member = group->Add("member");
      const plat::Variant v = MemberAsVariant(m);
      if (v.IsEmptyOrNull()) {
        // Null has its own marker, so it stays distinct from an empty text. The loader tests only
        // that the property exists.
        member->SetProp("nullvalue", "");
        continue;
      }
      switch (kind) {
        case plvtOrdinal:
          member->SetProp("value", plGroupMemberIntToStr(v.AsInt64()));
          break;
        case plvtFloat:
          member->SetProp("value", plGroupMemberFloatToStr(v.AsDouble()));
          break;
        case plvtDate:
          member->SetDateProp("value", v.AsDouble());
          break;
        default:
          member->SetProp("value", v.AsString());
          break;
      }
    }
  }
}

// Present groups are kept, and one with the same caption is reused. An item without children
// changes nothing.
void TplxCommonGroupManager::LoadGroupsFromXML(const TplxXMLItem& AItem) {
  if (AItem.Count() == 0) return;
  StartChange();
  try {
    if (AItem.BoolProp("ExistsOther")) CreateOtherGroup();
    // Must come before the groups are read: a shown OTHER has a "group" element under this
    // caption, and CreateGroup has to find it instead of making a user group of that name.
    if (AItem.PropExists("OtherCaption")) SetOtherCaption(AItem.Prop("OtherCaption"));
    TplxVarType kind = ValueKind();
    // Texts are parsed by the kind they were written with, even when the field's own kind now
    // differs; FindMember then converts the value to the field's type.
    if (AItem.PropExists("plxVarType"))
      kind = NameToEnum<TplxVarType>(AItem.Prop("plxVarType"), kind);
    // The group list is the last child of the item.
    const TplxXMLItem* groups = AItem.Items(AItem.Count() - 1);
    std::vector<std::pair<TplxGroupMember, TplxGroupValue*>> members;
    for (std::int32_t g = 0; g < groups->Count(); ++g) {
      const TplxXMLItem* group = groups->Items(g);
      if (!plSameTextAscii(group->Name(), "group")) continue;
      TplxGroupValue* gv = CreateGroup(group->Prop("name"));
      // The OTHER group holds whatever no user group holds.
      if (gv->IsOther) continue;
      for (std::int32_t n = 0; n < group->Count(); ++n) {
        const TplxXMLItem* item = group->Items(n);
        if (!plSameTextAscii(item->Name(), "member")) continue;
        plat::Variant value;
        if (item->PropExists("nullvalue")) {
          value = plat::Variant::Null();
        } else if (!item->PropExists("value")) {
          continue;
        } else {
          const std::string text = item->Prop("value");
          switch (kind) {
            case plvtOrdinal: {
              std::int64_t i = 0;
              // An unreadable text costs only this member; the rest of the document is still
              // loaded.
              if (!plGroupMemberStrToInt(text, i)) continue;
              value = plat::Variant(i);
              break;
            }
            case plvtFloat: {
              double f = 0;
              if (!plxXMLTryStrToFloat(text, f)) continue;
              value = plat::Variant(f);
              break;
            }
            case plvtDate: {
              double d = 0;
              if (!plxXMLTryStrToDate(text, d)) continue;
              value = plat::Variant::Date(d);
              break;
            }
            default:
              value = plat::Variant(text);
              break;
          }
        }
        TplxGroupMember m;
        // Values of the document that the store does not have are dropped.
        if (FindMember(value, m)) members.emplace_back(m, gv);
      }
    }
    AssignMembers(members);
  } catch (...) {
    // Closes the bracket before the exception goes on. Groups created up to this point remain, but
    // no member has been assigned unless AssignMembers had begun.
    StopChange(grc_Groups, -2);
    throw;
  }
  StopChange(grc_Groups, -2);
}

// ---- stream block

void TplxCommonGroupManager::SaveToStream(plat::Stream& AStream) const {
  // Order of the block: group count, index of OTHER, captions, number of grouped values, then a
  // position and a group index for each. With five values and those at 1 and 3 in group 0, the
  // last part is 2, then 1 0, then 3 0.
  AStream.WriteValue<std::int32_t>(FCount);
  AStream.WriteValue<std::int32_t>(OtherGroupIndex());
  for (const TplxGroupValue* gv : FListGV) WriteplString(AStream, CaptionByGV(gv));
  // Must equal the number of pairs written below, since the reader takes exactly that many; this
  // is why each move keeps the counter exact.
  AStream.WriteValue<std::int32_t>(FCountInAllGroups);
  const std::int32_t count = UVSCount();
  for (std::int32_t p = 0; p < count; ++p) {
    const TplxGroupValue* gv = GroupOfPosition(p);
    if (!gv || gv->IsOther) continue;
    AStream.WriteValue<std::int32_t>(p);
    AStream.WriteValue<std::int32_t>(gv->Index);
  }
}

void TplxCommonGroupManager::LoadFromStream(plat::Stream& AStream) {
  ReadBlock(AStream, false);
}

void TplxCommonGroupManager::AppendFromStream(plat::Stream& AStream) {
  ReadBlock(AStream, true);
}

void TplxCommonGroupManager::ReadBlock(plat::Stream& AStream, bool AAppend) {
  // Every caption takes at least its two-byte length.
  const std::int32_t groups = plUVReadCount(AStream, 2, INT32_MAX);
  const auto other = AStream.ReadValue<std::int32_t>();
  // -1 means the block has no OTHER group; otherwise the index must be one of the block's groups.
  if (other < -1 || other >= groups) plUVRaiseDamaged("OTHER group index");
  // The block's group index -> the group here. Two captions alike make one
  // group, so the block's indexes never index this list directly. It grows
  // as captions arrive: a stream that cannot tell its size (a compressed
  // body) has its count unchecked.
  std::vector<TplxGroupValue*> target;
  StartChange();
  try {
    for (std::int32_t g = 0; g < groups; ++g) {
      std::string caption = ReadplString(AStream);
      // Null marks the block's OTHER group, so that its members are passed over below.
      target.push_back(g == other ? nullptr : CreateGroup(caption));
      if (g == other) SetOtherCaption(caption);
    }
    // On an append the positions refer to the values just read from the file, not to the store, so
    // they are bounded by that count.
    const std::int32_t values = AAppend ? AppendedCount() : UVSCount();
    // Each entry is two int32 values, hence eight bytes.
    const std::int32_t count = plUVReadCount(AStream, 8, values);
    std::vector<std::pair<TplxGroupMember, TplxGroupValue*>> members;
    members.reserve(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k) {
      const std::int32_t p = plUVReadPosition(AStream, values);
      const std::int32_t g = plUVReadPosition(AStream, groups);
      TplxGroupValue* gv = target[static_cast<std::size_t>(g)];
      // A member of the OTHER group or of a group that found the OTHER group
      // by its caption stays where it is.
      if (!gv || gv->IsOther) continue;
      TplxGroupMember m;
      if (AAppend) {
        // Turns the file's position into the member now in the store. AssignMembers then moves it
        // to the file's group even if it was in another group here.
        if (!AppendedMember(p, m)) continue;
      } else {
        m = MemberAtIndex(p);
      }
      members.emplace_back(m, gv);
    }
    AssignMembers(members);
  } catch (...) {
    StopChange(grc_Groups, -2);
    throw;
  }
  StopChange(grc_Groups, -2);
}

// ---------------------------------------------------------------------------
// Value manager

TplxUVSGroupManager::TplxUVSGroupManager(TplxBaseUniqueValues& AUniqueValues)
    : TplxCommonGroupManager(plGroupChangeBracketOf(AUniqueValues.plField())),
      FUniqueValues(AUniqueValues) {
  // Called here and not in the base constructor, where FUniqueValues would not be bound yet and
  // the virtual methods would not reach this class.
  InitOtherGroup();
}

std::int32_t TplxUVSGroupManager::UVSCount() const {
  return FUniqueValues.Count();
}
std::int32_t TplxUVSGroupManager::UVSCapacity() const {
  return FUniqueValues.Capacity();
}

TplxGroupMember TplxUVSGroupManager::MemberAtIndex(std::int32_t AUVIndex) const {
  return MemberOf(FUniqueValues.UValue(AUVIndex));
}

std::int32_t TplxUVSGroupManager::GetIndexFromUV(TplxGroupMember AUValue) const {
  // Read from the node at each call, so a renumbering in the store shows at once. FGroupParentList
  // does not follow by itself and needs Insert or Reorder.
  return NodeOf(AUValue)->Index;
}

std::string TplxUVSGroupManager::MemberCaption(TplxGroupMember AUValue) const {
  return FUniqueValues.GetCaption(GetIndexFromUV(AUValue));
}

plat::Variant TplxUVSGroupManager::MemberAsVariant(TplxGroupMember AUValue) const {
  const TplxCommonUV* node = NodeOf(AUValue);
  // Answers for the Null node before any conversion, so SaveGroupsToXML sees a Null and writes its
  // marker.
  if (FUniqueValues.HasNull() && node == FUniqueValues.NullValue()) return plat::Variant::Null();
  return FUniqueValues.ValueAsVariant(node);
}

bool TplxUVSGroupManager::FindMember(const plat::Variant& AValue, TplxGroupMember& AUValue) {
  // Stays empty for a Null, and the search below takes an empty raw value as a search for Null. A
  // conversion that yields nothing must therefore return early, or it would find the Null member.
  TplxRawValue raw;
  if (!AValue.IsEmptyOrNull()) {
    try {
      raw = FUniqueValues.DataTypeProcessor()->ToPointer(AValue);
    } catch (const plat::Error&) {
      return false;  // a text the field's type cannot hold names no value of it
    }
    // Nor does one that converts to nothing: that is not the Null value.
    if (!raw) return false;
  }
  TplxCommonUV* node = nullptr;
  std::int32_t at = 0;
  if (!FUniqueValues.FindUValue(raw, node, at, true)) return false;
  AUValue = MemberOf(node);
  return true;
}

bool TplxUVSGroupManager::AppendedMember(std::int32_t AIndex, TplxGroupMember& AUValue) const {
  // AIndex is a position in the appended file's values, and TempList leads from it to the node;
  // ReadBlock has bounded it by AppendedCount.
  AUValue = MemberOf(FUniqueValues.TempList()[static_cast<std::size_t>(AIndex)]);
  return true;
}

std::int32_t TplxUVSGroupManager::AppendedCount() const {
  return FUniqueValues.TempCount();
}

TplxVarType TplxUVSGroupManager::ValueKind() const {
  return plVarTypeOfDataType(FUniqueValues.DataType());
}

std::int32_t TplxUVSGroupManager::UVIndexOfVariant(const plat::Variant& AValue) {
  try {
    return FUniqueValues.UVIndex(AValue);
  } catch (const plat::Error&) {
    // A value that cannot be converted is reported like one not found, and AddUVValueInGroup
    // ignores both.
    return -1;
  }
}
