#pragma once
// Top-N rules. Every axis field owns one TplxTopNProcessor, which keeps only
// the members of that field whose value of a measure is among the N largest
// (or smallest) of their parent, folding the others into one "others" member
// or, as a record filter, dropping their records from the whole slice. The
// slice owns one TplxTopNs with the rules' common state.
//
// Invariants: ActiveCount is the number of active rules of the slice's axis
// fields; at most one rule is active in filter mode, and then no other; the
// results (FStep 1) belong to the present build only.

#include <cstdint>

#include "engine/cube/base/types.h"

class TplxAxisContainer;
class TplxAxisField;
class TplxMeasureField;
class TplxSlice;
class TplxTopNs;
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
  TplxMeasureField* Measure() const { return FMeasure; }
  // A change is a slice change (chs_TopNChanged).
  void SetMeasure(TplxMeasureField* Value);
  bool CreateOthers() const { return FCreateOthers; }
  bool Active() const { return FActive; }
  // Nothing when unchanged or without a measure. Activating clears the other
  // rules (all of them for a filter rule or while a filter rule is in force,
  // else those of this field's axis); one slice bracket with chs_TopNChanged.
  void SetActive(bool Value);
  // Readies the rule for a rebuild.
  void Prepare();
  // The good record falls into the field's others member; false without
  // flags.
  bool GetIsOther(std::int32_t ARecIndex) const;

  // The "topnprocessor" element of the layout document.
  void SaveToXML(TplxXMLItem& AItem) const;
  void LoadFromXML(const TplxXMLItem& AItem);

 private:
  friend class TplxTopNs;  // deactivates rules in bulk

  // The slice's rule set, none while the slice is being torn down.
  TplxTopNs* TopNs() const;

  bool FActive = false;

  TplxAxisField* FAxisField;
  // The slice of the field, kept while the field moves between lists.
  TplxSlice* FSlice;
  TplxMeasureField* FMeasure = nullptr;
  TplxTopType FTopType = ttMax;
  std::int32_t FTopCount = 0;
  bool FCreateOthers = true;
};

class TplxTopNs {
 public:
  explicit TplxTopNs(TplxSlice* ASlice) : FSlice(ASlice) {}
  TplxTopNs(const TplxTopNs&) = delete;
  TplxTopNs& operator=(const TplxTopNs&) = delete;

  TplxSlice* Slice() const { return FSlice; }
  std::int32_t ActiveCount() const { return FActiveCount; }
  bool AsFilter() const { return FAsFilter; }
  std::int32_t Step() const { return FStep; }

  // Deactivates every rule (X-axis fields, then Y-axis fields).
  void ClearTopN();
  // Deactivates the rules of one axis.
  void ClearTopNInAxis(TplxAxisContainer* AAxis);
  // Prepares every rule for a rebuild; the results are dropped.
  void Prepare();
  // Ranks the active rules after the matrix was built.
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
  // The good record (filter manager index) of a record inside the top, by
  // its position among them; without a record index every good record is
  // inside the top and the position is the good index.
  std::int32_t GetGoodIndex(std::int32_t ATopNIndex) const { return ATopNIndex; }
  // The number of records inside the top in filter mode with computed
  // results; otherwise the filter manager's good records.
  std::int32_t GetGoodTopNRecCount() const;

  // Before a measure is deleted: every rule of the X-axis, then the Y-axis
  // fields that uses it is switched off and loses it; one bracket, with
  // chs_TopNChanged when a rule was active.
  void MeasureDeleting(const TplxMeasureField* AMeasure);

  // The "topn" element of the layout document.
  void SaveToXML(TplxXMLItem& AItem) const;
  void LoadFromXML(const TplxXMLItem& AItem);

 private:
  friend class TplxTopNProcessor;  // keeps the count and the filter mode
  friend class TplxSlice;          // a full rebuild starts a new step

  bool NeedSort(TplxAxisContainer* AAxis) const;
  // Deactivates the rules of the axis's fields without brackets of their own.
  void DeactivateAll(TplxAxisContainer* AAxis);

  TplxSlice* FSlice;
  std::int32_t FActiveCount = 0;
  bool FAsFilter = false;
  // 1 while the results belong to the present build.
  std::int32_t FStep = 0;
  TplxTopNProcessor* FFilterTopN = nullptr;
};
