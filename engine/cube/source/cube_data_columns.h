#pragma once
// The columns of a flat view of a cube's rows, and the sort keys derived from
// them. Columns and keys refer to cube fields without owning them: after the
// cube's fields change, the owner rebuilds the columns (Update), which keeps
// the user's hidden columns and sort keys by field identity.

#include <cstdint>
#include <vector>

#include "engine/cube/base/types.h"

class TplxCommonField;
class TplxCubeHook;

struct TplxCubeDataColumn {
  std::int32_t Width = 0;
  TplxCommonField* Field = nullptr;
  bool Visible = true;
  // Rank among the sort keys (0 decides first); -1: not a sort key.
  std::int32_t SortIndex = -1;
  TplxSortDirection SortDirection = plsd_Asc;
};

inline constexpr TplxCubeDataColumn DefaultColValue{};

// The columns in display order.
class TplxCubeDataColumns {
 public:
  void Clear() { FCols.clear(); }
  void Assign(const TplxCubeDataColumns& ASource) { FCols = ASource.FCols; }

  std::int32_t Count() const { return static_cast<std::int32_t>(FCols.size()); }
  // New columns at the end are copies of DefaultColValue; a negative count is refused.
  void SetCount(std::int32_t Value);
  std::int32_t GetVisibleCount() const;
  std::int32_t VisibleCount() const { return GetVisibleCount(); }
  // Column i of the array, to be changed in place.
  TplxCubeDataColumn& GetAbsItem(std::int32_t i) { return FCols[static_cast<std::size_t>(i)]; }
  const TplxCubeDataColumn& GetAbsItem(std::int32_t i) const {
    return FCols[static_cast<std::size_t>(i)];
  }
  TplxCubeDataColumn& AbsItems(std::int32_t i) { return GetAbsItem(i); }
  const TplxCubeDataColumn& AbsItems(std::int32_t i) const { return GetAbsItem(i); }
  // The i-th visible column; none when there are fewer.
  TplxCubeDataColumn* GetVisItem(std::int32_t i);
  const TplxCubeDataColumn* GetVisItem(std::int32_t i) const;
  TplxCubeDataColumn* VisItems(std::int32_t i) { return GetVisItem(i); }
  const TplxCubeDataColumn* VisItems(std::int32_t i) const { return GetVisItem(i); }
  // The first column of that field; none when absent.
  TplxCubeDataColumn* GetFieldItem(const TplxCommonField* AField);
  const TplxCubeDataColumn* GetFieldItem(const TplxCommonField* AField) const;
  TplxCubeDataColumn* FieldItems(const TplxCommonField* AField) { return GetFieldItem(AField); }
  const TplxCubeDataColumn* FieldItems(const TplxCommonField* AField) const {
    return GetFieldItem(AField);
  }

  // One column per field of the cube, depth first (a field, then its parts
  // and attributes). Hidden columns stay hidden and sort keys keep their rank
  // and direction when their field is still there; widths start at 0. No
  // cube: no columns.
  void Update(const TplxCubeHook* ACube);

 private:
  std::vector<TplxCubeDataColumn> FCols;
};

struct TplxCubeFieldInIndex {
  TplxCommonField* CubeField = nullptr;
  TplxSortDirection SortDirection = plsd_Asc;
};

inline constexpr TplxCubeFieldInIndex DefaultFieldInIndexValue{};

// Sort keys in key order: the first entry decides first. An entry without a
// field takes no part in comparisons.
class TplxCubeFieldsInIndex {
 public:
  void Clear() { FFields.clear(); }
  void Assign(const TplxCubeFieldsInIndex& ASource) { FFields = ASource.FFields; }

  std::int32_t Count() const { return static_cast<std::int32_t>(FFields.size()); }
  // New entries are copies of DefaultFieldInIndexValue; a negative count is refused.
  void SetCount(std::int32_t Value);
  TplxCubeFieldInIndex& GetItem(std::int32_t i) { return FFields[static_cast<std::size_t>(i)]; }
  const TplxCubeFieldInIndex& GetItem(std::int32_t i) const {
    return FFields[static_cast<std::size_t>(i)];
  }
  TplxCubeFieldInIndex& Items(std::int32_t i) { return GetItem(i); }
  const TplxCubeFieldInIndex& Items(std::int32_t i) const { return GetItem(i); }
  // The entry of that field, or none / -1.
  TplxCubeFieldInIndex* GetFieldItem(const TplxCommonField* AField);
  const TplxCubeFieldInIndex* GetFieldItem(const TplxCommonField* AField) const;
  TplxCubeFieldInIndex* FieldItems(const TplxCommonField* AField) { return GetFieldItem(AField); }
  std::int32_t GetFieldItemIndex(const TplxCommonField* AField) const;
  std::int32_t FieldItemsIndex(const TplxCommonField* AField) const {
    return GetFieldItemIndex(AField);
  }

 private:
  std::vector<TplxCubeFieldInIndex> FFields;
};
