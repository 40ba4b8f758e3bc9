// Placing records in an axis's value tree: the full fill from every record
// of the cube, and the rebuild of one group node's subtree.

#include <algorithm>
#include <memory>

#include "engine/cube/base/index.h"
#include "engine/cube/base/parallel.h"
#include "engine/cube/cube.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/axes/child_index.h"
#include "engine/slice/base/pass_plan.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/top_n.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"

namespace {

using TIndex = std::size_t;

std::int64_t SaturatingProduct(std::int64_t A, std::int64_t B) {
  constexpr std::int64_t cMax = std::int64_t{1} << 50;
  if (A <= 0 || B <= 0) return 0;
  return A > cMax / B ? cMax : A * B;
}

// The order of siblings: on a group level groups before plain values, else
// by index; an others node last.
std::uint64_t SiblingOrder(TplxAxisTreeNodeType AType, std::int32_t AIndex, bool AGroupLevel) {
  std::uint64_t rank = 0;
  if (AType == plATNT_OtherValue)
    rank = 3;
  else if (AGroupLevel)
    rank = AType == plATNT_GroupValue ? 0 : (AType == plATNT_SimpleValue ? 1 : 2);
  else
    rank = AType == plATNT_EmptyValue ? 2 : (AType == plATNT_GroupValue ? 1 : 0);
  return rank << 32 | (static_cast<std::uint32_t>(AIndex) ^ 0x80000000u);
}

}  // namespace

// One placement of records below one parent node: the full fill (below the
// grand total) or the rebuild of a group node's subtree. It runs in three
// steps, each linear in the records or in the nodes made: every record
// finds or creates its path level by level; the nodes of each level are put
// in tree order; the records are laid out leaf after leaf, each leaf's
// records in row order.
struct TplxAxisSourceTree::TBuild {
  struct TKey {
    std::int32_t Index = 0;
    TplxAxisTreeNodeType Type = plATNT_SimpleValue;
  };
  struct TNode {
    std::int32_t Index;
    std::int32_t Parent;
    std::int32_t Count;
    TplxAxisTreeNodeType Type;
  };
  struct TLevel {
    const TplxRowStoreField* RowField = nullptr;
    // A part's or attribute's position for each position of the master
    // field whose cell a row holds (MasterCell), where the master has no
    // more values than there are records to place: one look-up per record
    // instead of a walk down the chain of masters. Empty: none.
    std::vector<std::int32_t> FromMaster;
    std::int32_t MasterCell = 0;
    const TplxSliceField* SliceField = nullptr;
    TplxAxisTreeLevelType Type = plATLT_Simple;
    // Group of each value on a group level (-1: none).
    std::vector<std::int32_t> GroupOfUV;
    const TplxTopNProcessor* TopN = nullptr;
    bool ShowAll = false;
    std::int32_t UVCount = 0;
    // Key codes: groups, values, empty values, others, in the level's order.
    std::int64_t GroupBase = 0, SimpleBase = 0, EmptyBase = 0, OtherCode = 0, KeyCount = 0;
    std::int64_t SimpleCount = 0, GroupCount = 0, EmptyCount = 0;
    TplxChildIndex Children;
    std::vector<TNode> Nodes;
    std::vector<std::int32_t> Order;  // tree position -> node
    std::vector<std::int32_t> Pos;    // node -> tree position
  };

  TBuild(TplxAxisSourceTree& ATree, std::int16_t AFirstLevel, const TKey& ATopKey,
         std::int64_t ARecords)
      : Tree(ATree), First(AFirstLevel), TopKey(ATopKey) {
    const std::int16_t n = ATree.LevelCount();
    const TplxSlice* slice = ATree.FAxisContainer->Slice();
    Levels.resize(ToIndex(n - First));
    const std::int64_t limit = std::max<std::int64_t>(std::int64_t{1} << 16, 2 * ARecords);
    std::int64_t parents = 1;
    bool showAllAbove = false;
    for (std::int16_t k = First; k < n; ++k) {
      TLevel& l = Level(k);
      const _plxSourceTreeLevel& source = ATree.SourceTreeLevel(k);
      const TplxAxisField* field =
          ATree.FAxisContainer->Fields()->Items(ATree.FFieldIndexOfLevel[ToIndex(k)]);
      l.SliceField = field->SliceField();
      if (const auto* cubeField = dynamic_cast<const TplxCommonSliceCubeField*>(l.SliceField))
        l.RowField = cubeField->CubeField();
      l.Type = source.FLevelType;
      l.UVCount = l.SliceField ? l.SliceField->GetUVCount() : 0;
      if (l.Type == plATLT_HasGroup) {
        l.GroupOfUV.resize(ToIndex(l.UVCount));
        for (std::int32_t u = 0; u < l.UVCount; ++u)
          l.GroupOfUV[ToIndex(u)] = l.SliceField->GetGroupIndexOfUV(u);
        l.GroupCount = l.SliceField->GetGroupCount();
      }
      if (source.FTopNCheck && First == 0) l.TopN = field->TopNProcessor();
      l.ShowAll = l.SliceField && l.SliceField->ShowAllValues() && !l.SliceField->HasGroups();
      l.SimpleCount = l.UVCount;
      if (l.Type == plATLT_SubGroup)
        l.EmptyCount = std::max<std::int64_t>(l.UVCount, l.SliceField->GetGroupCount());
      if (l.Type == plATLT_HasGroup) {
        l.GroupBase = 0;
        l.SimpleBase = l.GroupCount;
      } else {
        l.SimpleBase = 0;
        l.GroupBase = l.SimpleCount;
      }
      l.EmptyBase = l.GroupCount + l.SimpleCount;
      // Only a level with a top-N rule has an others node.
      l.OtherCode = l.EmptyBase + l.EmptyCount;
      l.KeyCount = l.OtherCode + (l.TopN != nullptr ? 1 : 0);
      l.Children.Init(parents, l.KeyCount, limit);
      showAllAbove = showAllAbove || l.ShowAll;
      parents = SaturatingProduct(parents, l.KeyCount);
      if (!showAllAbove) parents = std::min(parents, ARecords);
    }
    const TplxFilterManager* manager = slice->FilterManager();
    Manager = manager != nullptr && manager->Opened() ? manager : nullptr;
    Source = slice->Cube() != nullptr ? slice->Cube()->SourceHolder() : nullptr;
  }

  TLevel& Level(std::int16_t ALevel) { return Levels[ToIndex(ALevel - First)]; }

  std::int64_t Code(const TLevel& ALevel, const TKey& AKey) const {
    std::int64_t base = 0, count = 0;
    switch (AKey.Type) {
      case plATNT_SimpleValue:
        base = ALevel.SimpleBase;
        count = ALevel.SimpleCount;
        break;
      case plATNT_GroupValue:
        base = ALevel.GroupBase;
        count = ALevel.GroupCount;
        break;
      case plATNT_EmptyValue:
        base = ALevel.EmptyBase;
        count = ALevel.EmptyCount;
        break;
      case plATNT_OtherValue:
        return ALevel.OtherCode;
    }
    if (AKey.Index >= 0 && AKey.Index < count) return base + AKey.Index;
    // Keys outside the known ranges get codes of their own beyond them,
    // which the hash part of the index holds.
    return ALevel.KeyCount + 1 +
           (static_cast<std::int64_t>(static_cast<std::uint32_t>(AKey.Index)) << 2 |
            static_cast<std::int64_t>(AKey.Type));
  }

  // FromMaster of the levels over parts and attributes, for ARecords records.
  void MapMasters(std::int64_t ARecords) {
    if (Source == nullptr) return;
    for (TLevel& l : Levels) {
      const TplxRowStoreField* field = l.RowField;
      if (field == nullptr || field->Level() == 0 || !l.FromMaster.empty()) continue;
      const TplxRowStoreField* master = field->MasterFieldsMap(0);
      const std::int32_t count = master->UVCount();
      if (count <= 0 || count > ARecords) continue;
      l.MasterCell = master->Index();
      l.FromMaster.resize(ToIndex(count));
      for (std::int32_t m = 0; m < count; ++m) {
        std::int32_t p = m;
        for (std::int32_t k = 1; k < field->Level(); ++k)
          p = field->MasterFieldsMap(k)->IndexFromMasterIndex(p);
        l.FromMaster[ToIndex(m)] = field->IndexFromMasterIndex(p);
      }
    }
  }

  std::int32_t ValueOf(const TLevel& ALevel, std::int32_t ARecord) const {
    if (ALevel.RowField != nullptr && Source != nullptr) {
      if (!ALevel.FromMaster.empty()) {
        const std::int32_t m = Source->GetSourceRec(ARecord)[ALevel.MasterCell]->Index;
        if (m >= 0 && ToIndex(m) < ALevel.FromMaster.size()) return ALevel.FromMaster[ToIndex(m)];
      }
      return Source->GetUniqueValueIndex(ARecord, *ALevel.RowField);
    }
    return ALevel.SliceField != nullptr ? ALevel.SliceField->GetUVIndexFromRec(ARecord) : 0;
  }

  // The value of a record on level k of the full fill: read ahead, or now.
  std::int32_t FillValue(std::int16_t k, const TLevel& ALevel, std::int32_t ARecord) const {
    if (!Ahead.empty())
      return Ahead[ToIndex(k - First) * ToIndex(AheadCount) + ToIndex(ARecord - AheadFirst)];
    return ValueOf(ALevel, ARecord);
  }

  // The key of a record on a level of the full fill.
  TKey FillKey(std::int16_t k, const TLevel& ALevel, std::int32_t ARecord) const {
    TKey key{FillValue(k, ALevel, ARecord), plATNT_SimpleValue};
    if (ALevel.TopN != nullptr && Manager != nullptr) {
      const std::int32_t good = Manager->GetGoodIndex(ARecord);
      if (good >= 0 && ALevel.TopN->GetIsOther(good)) return {0, plATNT_OtherValue};
    }
    if (ALevel.Type == plATLT_HasGroup && key.Index >= 0 &&
        key.Index < static_cast<std::int32_t>(ALevel.GroupOfUV.size())) {
      const std::int32_t group = ALevel.GroupOfUV[ToIndex(key.Index)];
      if (group >= 0) return {group, plATNT_GroupValue};
    }
    return key;
  }

  // The key of a record on a level of a rebuilt group subtree.
  TKey SubTreeKey(std::int16_t ALevel, const TLevel& L, std::int32_t ARecord,
                  const TKey& AParentKey) const {
    if (L.Type == plATLT_SubGroup &&
        (AParentKey.Type != plATNT_GroupValue || ALevel != First || !Expanding))
      return {AParentKey.Index, plATNT_EmptyValue};
    TKey key{ValueOf(L, ARecord), plATNT_SimpleValue};
    if (L.Type == plATLT_HasGroup && key.Index >= 0 &&
        key.Index < static_cast<std::int32_t>(L.GroupOfUV.size())) {
      const std::int32_t group = L.GroupOfUV[ToIndex(key.Index)];
      if (group >= 0) return {group, plATNT_GroupValue};
    }
    return key;
  }

  std::int32_t Create(std::int16_t ALevel, std::int32_t AParent, const TKey& AKey,
                      std::int64_t ACode) {
    TLevel& l = Level(ALevel);
    const auto id = static_cast<std::int32_t>(l.Nodes.size());
    l.Nodes.push_back({AKey.Index, AParent, 0, AKey.Type});
    l.Children.Add(AParent, ACode, id);
    if (ALevel == First)
      ++TopCount;
    else
      ++Level(static_cast<std::int16_t>(ALevel - 1)).Nodes[ToIndex(AParent)].Count;
    if (ALevel + 1 == Tree.LevelCount()) LeafCounts.push_back(0);
    if (ALevel + 1 < Tree.LevelCount()) CreateAll(static_cast<std::int16_t>(ALevel + 1), id);
    return id;
  }

  // Every value of a show-all level under a new parent.
  void CreateAll(std::int16_t ALevel, std::int32_t AParent) {
    TLevel& l = Level(ALevel);
    if (!l.ShowAll) return;
    for (std::int32_t u = 0; u < l.UVCount; ++u) {
      const TKey key{u, plATNT_SimpleValue};
      if (Level(ALevel).Children.Find(AParent, Code(l, key)) < 0)
        Create(ALevel, AParent, key, Code(l, key));
    }
  }

  static constexpr int cBlock = 256;

  // Step 1 for up to cBlock records: their paths level by level, so that
  // the look-ups of many records are under way at once, and their leaves.
  void Place(const std::int32_t* ARecords, int ACount) {
    if (!Placed) {
      Placed = true;
      CreateAll(First, 0);
    }
    const std::int16_t n = Tree.LevelCount();
    std::int32_t parent[cBlock];
    TKey key[cBlock];
    std::int64_t code[cBlock];
    for (int i = 0; i < ACount; ++i) {
      parent[i] = 0;
      key[i] = TopKey;
    }
    for (std::int16_t k = First; k < n; ++k) {
      TLevel& l = Level(k);
      for (int i = 0; i < ACount; ++i) {
        key[i] = Rebuild ? SubTreeKey(k, l, ARecords[i], key[i]) : FillKey(k, l, ARecords[i]);
        code[i] = Code(l, key[i]);
        l.Children.Prefetch(parent[i], code[i]);
      }
      for (int i = 0; i < ACount; ++i) {
        const std::int32_t found = l.Children.Find(parent[i], code[i]);
        parent[i] = found >= 0 ? found : Create(k, parent[i], key[i], code[i]);
      }
    }
    for (int i = 0; i < ACount; ++i) __builtin_prefetch(&LeafCounts[ToIndex(parent[i])]);
    for (int i = 0; i < ACount; ++i) {
      ++LeafCounts[ToIndex(parent[i])];
      if (LeafOut != nullptr)
        *LeafOut++ = parent[i];
      else
        Leaves.push_back(parent[i]);
    }
  }

  // The values of the records of a window of rows on every level of a full
  // fill, in ranges of the rows on the pass's threads. Only values read
  // straight from the row store are read so: they make nothing on the way.
  static constexpr std::int32_t cWindow = cBlock * 1024;
  bool CanReadAhead(const TplxPassPlan& APlan) const {
    if (Rebuild || !APlan.Parallel() || Source == nullptr) return false;
    return std::all_of(Levels.begin(), Levels.end(),
                       [](const TLevel& ALevel) { return ALevel.RowField != nullptr; });
  }
  void ReadAhead(std::int32_t AFirst, std::int32_t ACount) {
    AheadFirst = AFirst;
    AheadCount = ACount;
    Ahead.resize(Levels.size() * ToIndex(ACount));
    TplxPassPlan(*Tree.FAxisContainer->Slice(), ACount)
        .Ranges()
        .Run([&](std::size_t, std::int64_t AFrom, std::int64_t ATo) {
          for (TIndex k = 0; k < Levels.size(); ++k) {
            std::int32_t* out = Ahead.data() + k * ToIndex(ACount);
            for (auto r = static_cast<std::int32_t>(AFrom); r < ATo; ++r)
              out[r] = ValueOf(Levels[k], AFirst + r);
          }
        });
  }

  // Step 1 of a full fill on several threads: each places a range of the
  // rows in a build of its own, and the builds are merged into this one in
  // row order. A node is then made when the first row on its path comes, as
  // on one thread, and every leaf counts the same rows. Levels that make
  // nodes without rows (every value shown) or ask a top-N rule per row are
  // placed on one thread.
  bool CanPlaceInParallel(const TplxPassPlan& APlan) const {
    return CanReadAhead(APlan) &&
           std::none_of(Levels.begin(), Levels.end(), [](const TLevel& ALevel) {
             return ALevel.ShowAll || ALevel.TopN != nullptr;
           });
  }
  void PlaceInParallel(std::int32_t ACount, const TplxPassPlan& APlan) {
    const TplxIndexRanges ranges = APlan.Ranges();
    const auto parts = static_cast<std::int32_t>(ranges.Count());
    auto from = [&](std::int32_t APart) {
      return static_cast<std::int32_t>(ranges.From(ToIndex(APart)));
    };
    Leaves.resize(ToIndex(ACount));
    std::vector<std::unique_ptr<TBuild>> builds;
    for (std::int32_t part = 0; part < parts; ++part) {
      builds.push_back(std::make_unique<TBuild>(Tree, First, TopKey, from(part + 1) - from(part)));
      builds.back()->LeafOut = Leaves.data() + from(part);
      for (TIndex k = 0; k < Levels.size(); ++k) {
        builds.back()->Levels[k].FromMaster = Levels[k].FromMaster;
        builds.back()->Levels[k].MasterCell = Levels[k].MasterCell;
      }
    }
    plxRunParts(ToIndex(parts), [&](std::size_t APart) {
      const auto part = static_cast<std::int32_t>(APart);
      std::int32_t rows[cBlock];
      for (std::int32_t i = from(part); i < from(part + 1); i += cBlock) {
        const int count = std::min(cBlock, from(part + 1) - i);
        for (int j = 0; j < count; ++j) rows[j] = i + j;
        builds[APart]->Place(rows, count);
      }
    });
    Placed = true;
    // Per part, its leaf nodes' ids in this build.
    std::vector<std::vector<std::int32_t>> leafIds(ToIndex(parts));
    const auto last = static_cast<std::int16_t>(Tree.LevelCount() - 1);
    for (std::int32_t part = 0; part < parts; ++part) {
      TBuild& build = *builds[ToIndex(part)];
      std::vector<std::int32_t> above, ids;
      for (std::int16_t k = First; k <= last; ++k) {
        TLevel& l = build.Level(k);
        ids.resize(l.Nodes.size());
        for (TIndex id = 0; id < l.Nodes.size(); ++id) {
          const TNode& node = l.Nodes[id];
          const std::int32_t parent = k == First ? node.Parent : above[ToIndex(node.Parent)];
          const TKey key{node.Index, node.Type};
          const std::int64_t code = Code(Level(k), key);
          const std::int32_t found = Level(k).Children.Find(parent, code);
          ids[id] = found >= 0 ? found : Create(k, parent, key, code);
        }
        above.swap(ids);
      }
      for (TIndex id = 0; id < build.LeafCounts.size(); ++id)
        LeafCounts[ToIndex(above[id])] += build.LeafCounts[id];
      leafIds[ToIndex(part)] = std::move(above);
      builds[ToIndex(part)].reset();
    }
    plxRunParts(ToIndex(parts), [&](std::size_t APart) {
      const std::vector<std::int32_t>& ids = leafIds[APart];
      const auto part = static_cast<std::int32_t>(APart);
      for (std::int32_t r = from(part); r < from(part + 1); ++r)
        Leaves[ToIndex(r)] = ids[ToIndex(Leaves[ToIndex(r)])];
    });
  }

  // Step 1 for the records given, or for the rows 0 .. ACount - 1. The rows
  // take their values read ahead on the slice's calculation threads where
  // that may be, or are placed in ranges on them; the tree is the one a
  // single thread makes.
  void PlaceAll(const std::int32_t* ARecords, std::int32_t ACount) {
    const TplxPassPlan plan(*Tree.FAxisContainer->Slice(), ACount);
    MapMasters(ACount);
    if (ARecords == nullptr && CanPlaceInParallel(plan)) {
      PlaceInParallel(ACount, plan);
      SetLeafCounts();
      return;
    }
    Leaves.reserve(ToIndex(ACount));
    const bool ahead = ARecords == nullptr && CanReadAhead(plan);
    std::int32_t rows[cBlock];
    for (std::int32_t i = 0; i < ACount; i += cBlock) {
      if (ahead && i % cWindow == 0) ReadAhead(i, std::min(cWindow, ACount - i));
      const int count = std::min(cBlock, ACount - i);
      if (ARecords == nullptr)
        for (int j = 0; j < count; ++j) rows[j] = i + j;
      Place(ARecords != nullptr ? ARecords + i : rows, count);
    }
    std::vector<std::int32_t>().swap(Ahead);
    SetLeafCounts();
  }
  void SetLeafCounts() {
    std::vector<TNode>& leaves = Level(static_cast<std::int16_t>(Tree.LevelCount() - 1)).Nodes;
    for (TIndex id = 0; id < leaves.size(); ++id) leaves[id].Count = LeafCounts[id];
  }

  // Step 2: the nodes of every level in tree order.
  void Order() {
    const std::int16_t n = Tree.LevelCount();
    std::vector<std::int32_t> start;
    std::vector<std::pair<std::uint64_t, std::int32_t>> sorted;
    for (std::int16_t k = First; k < n; ++k) {
      TLevel& l = Level(k);
      const bool groupLevel = l.Type == plATLT_HasGroup;
      const auto count = static_cast<std::int32_t>(l.Nodes.size());
      // Counting sort by the parent's tree position, then siblings by key.
      std::int32_t parents = 1;
      if (k > First) parents = static_cast<std::int32_t>(Level(k - 1).Nodes.size());
      start.assign(ToIndex(parents) + 1, 0);
      for (const TNode& node : l.Nodes) {
        const std::int32_t p = k > First ? Level(k - 1).Pos[ToIndex(node.Parent)] : 0;
        ++start[ToIndex(p) + 1];
      }
      for (std::int32_t p = 0; p < parents; ++p) start[ToIndex(p) + 1] += start[ToIndex(p)];
      l.Order.assign(ToIndex(count), 0);
      std::vector<std::int32_t> cursor(start.begin(), start.end() - 1);
      for (std::int32_t id = 0; id < count; ++id) {
        const TNode& node = l.Nodes[ToIndex(id)];
        const std::int32_t p = k > First ? Level(k - 1).Pos[ToIndex(node.Parent)] : 0;
        l.Order[ToIndex(cursor[ToIndex(p)]++)] = id;
      }
      for (std::int32_t p = 0; p < parents; ++p) {
        const std::int32_t from = start[ToIndex(p)], to = start[ToIndex(p) + 1];
        if (to - from < 2) continue;
        sorted.clear();
        for (std::int32_t i = from; i < to; ++i) {
          const TNode& node = l.Nodes[ToIndex(l.Order[ToIndex(i)])];
          sorted.emplace_back(SiblingOrder(node.Type, node.Index, groupLevel), l.Order[ToIndex(i)]);
        }
        std::sort(sorted.begin(), sorted.end());
        for (std::int32_t i = from; i < to; ++i)
          l.Order[ToIndex(i)] = sorted[ToIndex(i - from)].second;
      }
      l.Pos.assign(ToIndex(count), 0);
      for (std::int32_t i = 0; i < count; ++i) l.Pos[ToIndex(l.Order[ToIndex(i)])] = i;
    }
  }

  // Step 3: the final nodes of level ALevel in tree order, positions offset
  // by ANodeStart, parents by AParentStart, children by AChildStart.
  std::vector<_plxSourceTreeNode> Nodes(std::int16_t ALevel, std::int32_t ANodeStart,
                                        std::int32_t AParentStart, std::int32_t AChildStart) {
    TLevel& l = Level(ALevel);
    std::vector<_plxSourceTreeNode> nodes(l.Nodes.size());
    std::int32_t child = AChildStart;
    for (TIndex i = 0; i < nodes.size(); ++i) {
      const TNode& node = l.Nodes[ToIndex(l.Order[i])];
      _plxSourceTreeNode& out = nodes[i];
      out.Index = node.Index;
      out.NodeType = node.Type;
      out.IndexInProp = ANodeStart + static_cast<std::int32_t>(i);
      out.Count = node.Count;
      out.First = child;
      out.Parent = ALevel == First ? AParentStart
                                   : AParentStart + Level(ALevel - 1).Pos[ToIndex(node.Parent)];
      child += node.Count;
    }
    return nodes;
  }

  // The records in leaf order; AInput[i] is the record whose leaf is Leaves[i].
  // On several threads each takes a range of the records and writes them
  // after those of the ranges before it, leaf by leaf, so every leaf keeps
  // its records in row order; a thread counts per leaf, so there are no more
  // threads than records per leaf on average.
  template <class TInput>
  void LayOut(TInput&& AInput, std::int32_t* AOut) {
    const TLevel& last = Level(static_cast<std::int16_t>(Tree.LevelCount() - 1));
    const TIndex leaves = last.Nodes.size();
    std::vector<std::int32_t> cursor(leaves + 1, 0);
    for (TIndex i = 0; i < leaves; ++i)
      cursor[i + 1] = cursor[i] + last.Nodes[ToIndex(last.Order[i])].Count;
    const auto records = static_cast<std::int64_t>(Leaves.size());
    const TplxPassPlan plan(*Tree.FAxisContainer->Slice(), records);
    const TplxIndexRanges ranges(
        records,
        plan.Parts(records / std::max<std::int64_t>(1, static_cast<std::int64_t>(leaves))));
    const std::size_t parts = ranges.Count();
    if (parts <= 1) {
      for (TIndex i = 0; i < Leaves.size(); ++i)
        AOut[cursor[ToIndex(last.Pos[ToIndex(Leaves[i])])]++] = AInput(i);
      return;
    }
    std::vector<std::vector<std::int32_t>> next(parts);
    ranges.Run([&](TIndex APart, std::int64_t AFrom, std::int64_t ATo) {
      std::vector<std::int32_t>& count = next[APart];
      count.assign(leaves, 0);
      for (auto i = static_cast<TIndex>(AFrom); i < static_cast<TIndex>(ATo); ++i)
        ++count[ToIndex(last.Pos[ToIndex(Leaves[i])])];
    });
    for (TIndex q = 0; q < leaves; ++q) {
      std::int32_t at = cursor[q];
      for (std::vector<std::int32_t>& count : next) {
        const std::int32_t n = count[q];
        count[q] = at;
        at += n;
      }
    }
    ranges.Run([&](TIndex APart, std::int64_t AFrom, std::int64_t ATo) {
      std::vector<std::int32_t>& at = next[APart];
      for (auto i = static_cast<TIndex>(AFrom); i < static_cast<TIndex>(ATo); ++i)
        AOut[at[ToIndex(last.Pos[ToIndex(Leaves[i])])]++] = AInput(i);
    });
  }

  TplxAxisSourceTree& Tree;
  std::int16_t First;
  TKey TopKey;
  bool Rebuild = false;
  bool Expanding = false;
  bool Placed = false;
  std::int32_t TopCount = 0;
  const TplxFilterManager* Manager = nullptr;
  const TplxSourceHolder* Source = nullptr;
  std::vector<TLevel> Levels;
  TplxRecordIndexes Leaves;              // per placed record, its leaf node
  std::int32_t* LeafOut = nullptr;       // set: where the leaves go instead
  std::vector<std::int32_t> LeafCounts;  // per leaf node, its records
  // The values read ahead: [level - First][row - AheadFirst] for AheadCount
  // rows (none: read as the rows are placed).
  std::vector<std::int32_t> Ahead;
  std::int32_t AheadFirst = 0;
  std::int32_t AheadCount = 0;
};

std::int32_t TplxAxisSourceTree::PlaceAllRecords() {
  TBuild build(*this, 0, {}, FFullRecordCount);
  build.PlaceAll(nullptr, FFullRecordCount);
  build.Order();
  for (std::int16_t k = 0; k < FLevelCount; ++k) {
    _plxSourceTreeLevel& level = SourceTreeLevel(k);
    level.Nodes = build.Nodes(k, 0, 0, 0);
    level.FFullNodeCount = static_cast<std::int32_t>(level.Nodes.size());
  }
  FRecords.resize(ToIndex(FFullRecordCount));
  build.LayOut([](TIndex i) { return static_cast<std::int32_t>(i); }, FRecords.data());
  return build.TopCount;
}

std::vector<std::vector<_plxSourceTreeNode>> TplxAxisSourceTree::PlaceSubTree(
    std::int16_t ALevel, std::int32_t ANodeIndex, bool AExpanding,
    const std::vector<std::int32_t>& ARecords, const std::vector<std::int32_t>& AStart,
    std::int32_t ARecordStart) {
  const _plxSourceTreeNode& group = SourceTreeLevel(ALevel).Nodes[ToIndex(ANodeIndex)];
  const std::int16_t n = LevelCount();
  const auto recordCount = static_cast<std::int32_t>(ARecords.size());
  TBuild build(*this, static_cast<std::int16_t>(ALevel + 1), {group.Index, group.NodeType},
               recordCount);
  build.Rebuild = true;
  build.Expanding = AExpanding;
  build.PlaceAll(ARecords.data(), recordCount);
  build.Order();
  std::vector<std::vector<_plxSourceTreeNode>> fresh(ToIndex(n));
  for (std::int16_t k = static_cast<std::int16_t>(ALevel + 1); k < n; ++k) {
    const std::int32_t parentStart = k == ALevel + 1 ? ANodeIndex : AStart[ToIndex(k - 1)];
    const std::int32_t childStart = k + 1 < n ? AStart[ToIndex(k + 1)] : ARecordStart;
    fresh[ToIndex(k)] = build.Nodes(k, AStart[ToIndex(k)], parentStart, childStart);
  }
  build.LayOut([&ARecords](TIndex i) { return ARecords[i]; }, FRecords.data() + ARecordStart);
  return fresh;
}
