#pragma once
// Top-N rules. Every axis field owns one TplxTopNProcessor, which keeps only
// the members of that field whose value of a measure is among the N largest
// (or smallest) of their parent, folding the others into one "others" member
// or, as a record filter, dropping their records from the whole slice. The
// slice owns one TplxTopNs with the rules' common state.
//
// N counts distinct values (dense ranks): with ties more than N members can
// be in the top, and N = 0 leaves every member outside it. A member without
// a cell, or whose value is Null or empty, takes no place in the ranking: it
// goes with the others.
//
// Invariants: ActiveCount is the number of active rules of the slice's axis
// fields; at most one rule is active in filter mode, and then no other; the
// results (FStep 1) belong to the present build only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cube/base/types.h"

class TplxAxisContainer;
class TplxAxisField;
class TplxMeasureField;
class TplxSlice;
class TplxTopNs;
class TplxTree;
class TplxXMLItem;

class TplxTopNProcessor {
 public:
  // Inactive, no measure, the largest values, N = 0, with an others member.
  explicit TplxTopNProcessor(TplxAxisField* AAxisField);
  // An active rule leaves the slice's count.
  ~TplxTopNProcessor();
  TplxTopNProcessor(const TplxTopNProcessor&) = delete;
  TplxTopNProcessor& operator=(const TplxTopNProcessor&) = delete;

  TplxAxisField* AxisField() const { return FAxisField; }
  // A change of the settings is a slice change (chs_TopNChanged); nothing
  // when unchanged.
  TplxMeasureField* Measure() const { return FMeasure; }
  // An active rule that loses its measure is switched off.
  void SetMeasure(TplxMeasureField* Value);
  TplxTopType TopType() const { return FTopType; }
  void SetTopType(TplxTopType Value);
  std::int32_t TopCount() const { return FTopCount; }
  void SetTopCount(std::int32_t Value);
  bool CreateOthers() const { return FCreateOthers; }
  // False (a record filter) clears every rule of the slice, this one too.
  void SetCreateOthers(bool Value);
  bool Active() const { return FActive; }
  // Nothing when unchanged or without a measure. Activating clears the other
  // rules (all of them for a filter rule or while a filter rule is in force,
  // else those of this field's axis); one slice bracket with chs_TopNChanged.
  void SetActive(bool Value);

  // Sizes the record flags to the good records (none while inactive) and
  // drops the ranks, before a rebuild.
  void Prepare();
  // The good record falls outside the top; false without flags and for a
  // record they do not cover.
  bool GetIsOther(std::int32_t ARecIndex) const;
  bool IsOther(std::int32_t ARecIndex) const { return GetIsOther(ARecIndex); }
  // Ignored for a record the flags do not cover; keeps the rule set's count
  // of records inside the top.
  void SetIsOther(std::int32_t ARecIndex, bool Value);
  // Drops the flags and covers ACount records (all inside the top).
  void SetCount(std::int32_t ACount);
  std::int32_t Count() const { return FCount; }
  // The dense rank of a node of the field's level after a calculation; 0
  // outside the top or for a node the ranks do not cover.
  std::int32_t Rank(std::int32_t ANodeIndex) const;

  // "most 5 Sales / Region (others)"; the filter form has no brackets.
  std::string GetAsString() const;
  std::string AsString() const { return GetAsString(); }

  // The "topnprocessor" element of the layout document.
  void SaveToXML(TplxXMLItem& AItem) const;
  // A rule whose measure is not in the slice stays as it is.
  void LoadFromXML(const TplxXMLItem& AItem);

 private:
  friend class TplxTopNs;  // deactivates rules in bulk, fills ranks and flags

  // The slice's rule set, none while the slice is being torn down.
  TplxTopNs* TopNs() const;
  // Off without brackets; the rule set forgets it as its filter rule.
  void Deactivate();

  bool FActive = false;

  TplxAxisField* FAxisField;
  // The slice of the field, kept while the field moves between lists.
  TplxSlice* FSlice;
  TplxMeasureField* FMeasure = nullptr;
  TplxTopType FTopType = ttMax;
  std::int32_t FTopCount = 0;
  bool FCreateOthers = true;
  // One bit per good record, set = outside the top: record i is bit i mod 8
  // of byte i div 8.
  std::int32_t FCount = 0;
  std::vector<std::uint8_t> FList;
  // Per node of the field's level.
  std::vector<std::int32_t> FRankList;
};

class TplxTopNs {
 public:
  explicit TplxTopNs(TplxSlice* ASlice) : FSlice(ASlice) {}
  TplxTopNs(const TplxTopNs&) = delete;
  TplxTopNs& operator=(const TplxTopNs&) = delete;

  TplxSlice* Slice() const { return FSlice; }
  std::int32_t ActiveCount() const { return FActiveCount; }
  bool AsFilter() const { return FAsFilter; }
  TplxTopNProcessor* FilterTopN() const { return FFilterTopN; }
  std::int32_t Step() const { return FStep; }

  // Sets and activates the rule of an axis field in one bracket: a filter
  // rule (ACreateOthers false) or one while a filter is in force clears all
  // rules first, else those of the field's axis.
  void SetTopN(TplxAxisField* AAxisField, TplxMeasureField* AMeasure, TplxTopType ATopType,
               std::int32_t ATopCount, bool ACreateOthers);
  // Deactivates every rule (X-axis fields, then Y-axis fields).
  void ClearTopN();
  // Deactivates the rules of one axis.
  void ClearTopNInAxis(TplxAxisContainer* AAxis);
  // Prepares every rule for a rebuild; the results are dropped.
  void Prepare();
  // After a calculation over all good records: the ranks of every active
  // rule's level and its record flags, and in filter mode the record index.
  void Calculate();
  // False in filter mode or without an active rule; else whether a field of
  // that axis has an active rule.
  bool GetNeedSortXAxis() const;
  bool GetNeedSortYAxis() const;
  // A level of that axis's source tree makes an others node.
  bool GetNeedReSortXAxis() const;
  bool GetNeedReSortYAxis() const;
  // In filter mode with computed results: the good record's position among
  // the records inside the top (-1: outside); otherwise the index itself.
  std::int32_t GetGoodTopNRec(std::int32_t AGoodIndex) const;
  // In filter mode with computed results: the good record (filter manager
  // index) of the record inside the top at that position (-1 past them);
  // otherwise the index itself.
  std::int32_t GetGoodIndex(std::int32_t ATopNIndex) const;
  // The number of records inside the top in filter mode with computed
  // results; otherwise the filter manager's good records.
  std::int32_t GetGoodTopNRecCount() const;

  // Before a measure is deleted: every rule of the X-axis, then the Y-axis
  // fields that uses it is switched off and loses it; one bracket, with
  // chs_TopNChanged when a rule was active.
  void MeasureDeleting(const TplxMeasureField* AMeasure);
  // One top-level node per axis field whose rule has a measure (X-axis
  // fields first), its data the rule.
  void BuildTree(TplxTree& ATree) const;

  // The "topn" element of the layout document: the active rules.
  void SaveToXML(TplxXMLItem& AItem) const;
  // Children naming a field or measure the slice lacks are ignored.
  void LoadFromXML(const TplxXMLItem& AItem);

 private:
  friend class TplxTopNProcessor;  // keeps the count and the filter mode
  friend class TplxSlice;          // a full rebuild starts a new step

  bool NeedSort(TplxAxisContainer* AAxis) const;
  // Deactivates the rules of the axis's fields without brackets of their own.
  void DeactivateAll(TplxAxisContainer* AAxis);
  void DropRecordIndex();
  // The ranks of the rule's level and the flags of the records inside the top.
  void CalculateRule(TplxTopNProcessor& ARule, TplxAxisContainer& AAxis, std::int16_t AFieldIndex);

  TplxSlice* FSlice;
  std::int32_t FActiveCount = 0;
  bool FAsFilter = false;
  // 1 while the results belong to the present build.
  std::int32_t FStep = 0;
  TplxTopNProcessor* FFilterTopN = nullptr;
  // Filter mode: the records inside the top.
  std::int32_t FGoodRecCount = 0;
  // Their good-record positions, ascending.
  std::vector<std::int32_t> FGoodRecIndex;
  // Per good record: its place in FGoodRecIndex, -1 outside the top.
  std::vector<std::int32_t> FGoodRecIndexReverse;
};
