#include "engine/slice/axes/axis_source_tree.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "engine/cube/base/index.h"
#include "engine/cube/base/parallel.h"
#include "engine/cube/cube.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/top_n.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"

namespace {

using TIndex = std::size_t;

// Finds the child of a parent by its key code among the nodes one build
// makes on one level: through a direct table when parents times key codes
// stay within a bound proportional to the records, through a hash table
// for the rest.
class TChildIndex {
 public:
  void Init(std::int64_t AParents, std::int64_t AKeys, std::int64_t ALimit) {
    if (AParents > 0 && AKeys > 0 && AParents <= ALimit / AKeys) {
      FParents = AParents;
      FKeys = AKeys;
      FDirect.assign(static_cast<TIndex>(AParents * AKeys), 0);
    }
  }

  std::int32_t Find(std::int32_t AParent, std::int64_t ACode) const {
    if (Direct(AParent, ACode)) return FDirect[Slot(AParent, ACode)] - 1;
    if (FHash.empty()) return -1;
    for (TIndex i = Hash(AParent, ACode) & FMask;; i = (i + 1) & FMask) {
      const TEntry& e = FHash[i];
      if (e.Id < 0) return -1;
      if (e.Parent == AParent && e.Code == ACode) return e.Id;
    }
  }

  // Starts loading the entry of a key, for a Find soon after.
  void Prefetch(std::int32_t AParent, std::int64_t ACode) const {
    if (Direct(AParent, ACode))
      __builtin_prefetch(&FDirect[Slot(AParent, ACode)]);
    else if (!FHash.empty())
      __builtin_prefetch(&FHash[Hash(AParent, ACode) & FMask]);
  }

  void Add(std::int32_t AParent, std::int64_t ACode, std::int32_t AId) {
    if (Direct(AParent, ACode)) {
      FDirect[Slot(AParent, ACode)] = AId + 1;
      return;
    }
    if (2 * (FUsed + 1) > FHash.size()) Grow();
    Put(AParent, ACode, AId);
    ++FUsed;
  }

 private:
  struct TEntry {
    std::int64_t Code = 0;
    std::int32_t Parent = 0;
    std::int32_t Id = -1;
  };

  bool Direct(std::int32_t AParent, std::int64_t ACode) const {
    return AParent >= 0 && AParent < FParents && ACode >= 0 && ACode < FKeys;
  }
  TIndex Slot(std::int32_t AParent, std::int64_t ACode) const {
    return static_cast<TIndex>(AParent * FKeys + ACode);
  }
  static TIndex Hash(std::int32_t AParent, std::int64_t ACode) {
    std::uint64_t h = static_cast<std::uint64_t>(ACode) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint32_t>(AParent) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    return static_cast<TIndex>(h);
  }
  void Put(std::int32_t AParent, std::int64_t ACode, std::int32_t AId) {
    TIndex i = Hash(AParent, ACode) & FMask;
    while (FHash[i].Id >= 0) i = (i + 1) & FMask;
    FHash[i] = {ACode, AParent, AId};
  }
  void Grow() {
    std::vector<TEntry> old = std::move(FHash);
    FHash.assign(old.empty() ? 64 : old.size() * 2, TEntry{});
    FMask = FHash.size() - 1;
    for (const TEntry& e : old)
      if (e.Id >= 0) Put(e.Parent, e.Code, e.Id);
  }

  std::int64_t FParents = 0;
  std::int64_t FKeys = 0;
  std::vector<std::int32_t> FDirect;  // id + 1; 0 = none
  std::vector<TEntry> FHash;
  TIndex FMask = 0;
  TIndex FUsed = 0;
};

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

void AndAll(TplxNodeStates& AStates, std::uint8_t AMask) {
  for (std::vector<std::uint8_t>& slot : AStates)
    for (std::uint8_t& b : slot) b &= AMask;
}

void SetCollapsedBit(std::uint8_t& AState, bool ACollapsed) {
  if (ACollapsed)
    AState |= stDimCollapsed;
  else
    AState &= static_cast<std::uint8_t>(~stDimCollapsed);
}

std::int32_t CountBits(const TplxNodeStates& AStates, std::uint8_t ABit) {
  std::int32_t n = 0;
  for (const std::vector<std::uint8_t>& slot : AStates)
    for (std::uint8_t b : slot)
      if (b & ABit) ++n;
  return n;
}

// Adapts a slot list to ACount slots of ANodes entries: surplus slots go, new
// ones copy slot 0 (zero without one).
template <class T>
void ResizeSlots(std::vector<std::vector<T>>& ASlots, std::int32_t ACount, std::int32_t ANodes) {
  const TIndex old = ASlots.size();
  ASlots.resize(ToIndex(ACount));
  for (TIndex j = old; j < ASlots.size(); ++j) {
    if (old > 0)
      ASlots[j] = ASlots[0];
    else
      ASlots[j].assign(ToIndex(ANodes), T{});
  }
}

// Replaces entries [AStart, AStart + AOld) of every slot by ANew entries:
// zero when the run grows, the first entries of the old run otherwise.
template <class T>
void ReplaceRun(std::vector<std::vector<T>>& ASlots, std::int32_t ANew, std::int32_t AOld,
                std::int32_t AStart) {
  for (std::vector<T>& slot : ASlots) {
    const auto start = slot.begin() + AStart;
    if (ANew > AOld) {
      slot.insert(start + AOld, ToIndex(ANew - AOld), T{});
      std::fill(slot.begin() + AStart, slot.begin() + AStart + ANew, T{});
    } else {
      slot.erase(start + ANew, start + AOld);
    }
  }
}

// Moves the block of A slots of measure AFrom to the place of measure ATo,
// the blocks between moving by one toward AFrom.
template <class T>
void MoveSlotBlock(std::vector<std::vector<T>>& ASlots, std::int32_t AFrom, std::int32_t ATo,
                   std::int32_t A) {
  const auto size = static_cast<std::int32_t>(ASlots.size());
  if (A <= 0 || AFrom == ATo || (std::max(AFrom, ATo) + 1) * A > size) return;
  const auto at = [&](std::int32_t ASlot) { return ASlots.begin() + ASlot; };
  if (AFrom < ATo)
    std::rotate(at(AFrom * A), at(AFrom * A + A), at(ATo * A + A));
  else
    std::rotate(at(ATo * A), at(AFrom * A), at(AFrom * A + A));
}

}  // namespace

// ---------------------------------------------------------------- building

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
    TChildIndex Children;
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
  // fill, on AThreads threads, each a range of the rows. Only values read
  // straight from the row store are read so: they make nothing on the way.
  static constexpr std::int32_t cWindow = cBlock * 1024;
  bool CanReadAhead(std::int32_t AThreads, std::int32_t ARows) const {
    if (Rebuild || AThreads <= 1 || ARows < plxParallelCalcRecords() || Source == nullptr)
      return false;
    return std::all_of(Levels.begin(), Levels.end(),
                       [](const TLevel& ALevel) { return ALevel.RowField != nullptr; });
  }
  void ReadAhead(std::int32_t AFirst, std::int32_t ACount, std::int32_t AThreads) {
    AheadFirst = AFirst;
    AheadCount = ACount;
    Ahead.resize(Levels.size() * ToIndex(ACount));
    // Parts of about as many rows as the threshold gives each thread.
    const std::int32_t least = std::max(1, plxParallelCalcRecords() / AThreads);
    const std::int32_t parts = std::min(AThreads, std::max(1, ACount / least));
    plxRunParts(ToIndex(parts), [&](std::size_t APart) {
      const auto part = static_cast<std::int32_t>(APart);
      const std::int32_t from = static_cast<std::int32_t>(std::int64_t{ACount} * part / parts);
      const std::int32_t to = static_cast<std::int32_t>(std::int64_t{ACount} * (part + 1) / parts);
      for (TIndex k = 0; k < Levels.size(); ++k) {
        std::int32_t* out = Ahead.data() + k * ToIndex(ACount);
        for (std::int32_t r = from; r < to; ++r) out[r] = ValueOf(Levels[k], AFirst + r);
      }
    });
  }

  // Step 1 of a full fill on several threads: each places a range of the
  // rows in a build of its own, and the builds are merged into this one in
  // row order. A node is then made when the first row on its path comes, as
  // on one thread, and every leaf counts the same rows. Levels that make
  // nodes without rows (every value shown) or ask a top-N rule per row are
  // placed on one thread.
  bool CanPlaceInParallel(std::int32_t AThreads, std::int32_t ARows) const {
    return CanReadAhead(AThreads, ARows) &&
           std::none_of(Levels.begin(), Levels.end(), [](const TLevel& ALevel) {
             return ALevel.ShowAll || ALevel.TopN != nullptr;
           });
  }
  void PlaceInParallel(std::int32_t ACount, std::int32_t AThreads) {
    const std::int32_t least = std::max(1, plxParallelCalcRecords() / AThreads);
    const std::int32_t parts = std::min(AThreads, std::max(1, ACount / least));
    auto from = [&](std::int32_t APart) {
      return static_cast<std::int32_t>(std::int64_t{ACount} * APart / parts);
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
    const std::int32_t threads = plxThreadsOf(Tree.FAxisContainer->Slice()->CalcThreads());
    MapMasters(ACount);
    if (ARecords == nullptr && CanPlaceInParallel(threads, ACount)) {
      PlaceInParallel(ACount, threads);
      SetLeafCounts();
      return;
    }
    Leaves.reserve(ToIndex(ACount));
    const bool ahead = ARecords == nullptr && CanReadAhead(threads, ACount);
    std::int32_t rows[cBlock];
    for (std::int32_t i = 0; i < ACount; i += cBlock) {
      if (ahead && i % cWindow == 0) ReadAhead(i, std::min(cWindow, ACount - i), threads);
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
    const std::int32_t threads = plxThreadsOf(Tree.FAxisContainer->Slice()->CalcThreads());
    const std::int64_t parts =
        threads <= 1 || records < plxParallelCalcRecords()
            ? 1
            : std::min<std::int64_t>(threads, records / std::max<std::int64_t>(1, leaves));
    if (parts <= 1) {
      for (TIndex i = 0; i < Leaves.size(); ++i)
        AOut[cursor[ToIndex(last.Pos[ToIndex(Leaves[i])])]++] = AInput(i);
      return;
    }
    auto from = [&](std::int64_t APart) {
      return ToIndex(static_cast<std::int32_t>(records * APart / parts));
    };
    std::vector<std::vector<std::int32_t>> next(static_cast<TIndex>(parts));
    plxRunParts(static_cast<TIndex>(parts), [&](TIndex APart) {
      std::vector<std::int32_t>& count = next[APart];
      count.assign(leaves, 0);
      for (TIndex i = from(static_cast<std::int64_t>(APart));
           i < from(static_cast<std::int64_t>(APart) + 1); ++i)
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
    plxRunParts(static_cast<TIndex>(parts), [&](TIndex APart) {
      std::vector<std::int32_t>& at = next[APart];
      for (TIndex i = from(static_cast<std::int64_t>(APart));
           i < from(static_cast<std::int64_t>(APart) + 1); ++i)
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

// ---------------------------------------------------------------- TplxAxisSourceTree

TplxAxisSourceTree::TplxAxisSourceTree(TplxAxisContainer* AAxisContainer)
    : FAxisContainer(AAxisContainer) {
  ClearTree();
}

TplxAxisSourceTree::~TplxAxisSourceTree() = default;

void TplxAxisSourceTree::ClearTree() {
  FSourceTreeLevels.assign(1, _plxSourceTreeLevel{});
  // The grand-total node stays as a zeroed holder without children.
  FSourceTreeLevels[0].Nodes.assign(1, _plxSourceTreeNode{});
  FSourceTreeLevels[0].GoodCounts.assign(1, 0);
  FSourceTreeLevels[0].FFullNodeCount = 1;
  FSourceTreeLevels[0].FGoodNodeCount = 1;
  FRecordLeaves.clear();
  FRecordLeaves.shrink_to_fit();
  FRecords.clear();
  FRecords.shrink_to_fit();
  FFieldIndexOfLevel.clear();
  FLevelCount = 0;
  FGoodRecordCount = 0;
  FFullRecordCount = 0;
  FMeasuresCount = 0;
  FMeasuresLevel = -1;
  AFilled = false;
}

const _plxSourceTreeNode* TplxAxisSourceTree::Node(std::int16_t ALevel,
                                                   std::int32_t AIndexInProp) const {
  if (ALevel < -1 || ALevel >= FLevelCount) return nullptr;
  const _plxSourceTreeLevel& level = SourceTreeLevel(ALevel);
  if (AIndexInProp < 0 || AIndexInProp >= static_cast<std::int32_t>(level.Nodes.size()))
    return nullptr;
  return &level.Nodes[ToIndex(AIndexInProp)];
}

void TplxAxisSourceTree::CalcMeasuresLevel(bool ASubGroupRule) {
  const TplxMeasuresContainer* measures = FAxisContainer->Slice()->MeasuresContainer();
  if (measures == nullptr || measures->Container() != FAxisContainer) {
    FMeasuresLevel = -1;
    FMeasuresCount = 0;
    return;
  }
  const std::int16_t position = measures->Position();
  const bool real = position != -1 && position <= FLevelCount;
  FMeasuresLevel = real ? position : static_cast<std::int16_t>(FLevelCount);
  // Measures never separate a group level from its sub-group level.
  if (ASubGroupRule && real && position < FLevelCount &&
      SourceTreeLevel(position).FLevelType == plATLT_SubGroup)
    FMeasuresLevel = static_cast<std::int16_t>(position + 1);
  FMeasuresCount = measures->GetCount();
}

TplxAxisTreeLevelPosType TplxAxisSourceTree::CalcLevelPosType(std::int16_t ALevelIndex) const {
  const std::int32_t n = FLevelCount;
  const std::int32_t m = FMeasuresLevel;
  if (n == 0) return m == -1 ? plATLPT_WOMeasures_LastLevel : plATLPT_WMeasures_BaseLevel_LastLevel;
  const bool last = ALevelIndex == n - 1;
  if (m == -1) return last ? plATLPT_WOMeasures_LastLevel : plATLPT_WOMeasures_NotLastLevel;
  if (ALevelIndex == m - 1)
    return last ? plATLPT_WMeasures_BaseLevel_LastLevel : plATLPT_WMeasures_BaseLevel_NotLastLevel;
  if (last) return plATLPT_WMeasures_NotBaseLevel_LastLevel;
  return ALevelIndex < m - 1 ? plATLPT_WMeasures_NotBaseLevel_High_NotLastLevel
                             : plATLPT_WMeasures_NotBaseLevel_Low_NotLastLevel;
}

void TplxAxisSourceTree::SetLevelPropCounts(std::int16_t ALevelIndex) {
  _plxSourceTreeLevel& level = SourceTreeLevel(ALevelIndex);
  level.FLevelPosType = CalcLevelPosType(ALevelIndex);
  const std::int32_t m = FMeasuresCount;
  const std::int32_t a = FAxisContainer->GetCountAdditionalTotalFunctionsInLevel(ALevelIndex);
  auto count = [&](std::uint8_t ACode) -> std::int32_t {
    switch (ACode) {
      case 2:
        return m;
      case 3:
        return a;
      case 4:
        return m * a;
      default:
        return ACode;
    }
  };
  const auto t = static_cast<TIndex>(level.FLevelPosType);
  level.FPropSelfCount = static_cast<std::int16_t>(count(cplSelfPropertiesArrayCount[t]));
  level.FPropTotalSelfCount = static_cast<std::int16_t>(count(cplTotalSelfPropertiesArrayCount[t]));
  level.FPropAdditionalTotalSelfCount =
      static_cast<std::int16_t>(count(cplAdditionalTotalSelfPropertiesArrayCount[t]));
  level.FPropMeasuresCount = static_cast<std::int16_t>(count(cplMeasuresPropertiesArrayCount[t]));
  level.FCanCollapseNodeMultiplier = count(cplCanCollapseMultiplier[t]);
  level.FSizeCount = static_cast<std::int16_t>(m >= 2 ? m : 1);
  level.FGoodNodeCount = 0;
  level.FFullNodeCount = 0;
}

void TplxAxisSourceTree::GetMemForLevelProp(_plxSourceTreeLevel& ALevel) {
  ALevel.FPropSelf.assign(ToIndex(ALevel.FPropSelfCount), {});
  ALevel.FPropTotalSelf.assign(ToIndex(ALevel.FPropTotalSelfCount), {});
  ALevel.FPropAdditionalTotalSelf.assign(ToIndex(ALevel.FPropAdditionalTotalSelfCount), {});
  ALevel.FPropMeasures.assign(ToIndex(ALevel.FPropMeasuresCount), {});
  ALevel.FWidths.assign(ToIndex(ALevel.FSizeCount), {});
  ALevel.FHeights.assign(ToIndex(ALevel.FSizeCount), {});
  ALevel.FAdditionalTotalWidths.assign(ToIndex(ALevel.FPropAdditionalTotalSelfCount), {});
  ALevel.FAdditionalTotalHeights.assign(ToIndex(ALevel.FPropAdditionalTotalSelfCount), {});
}

void TplxAxisSourceTree::GetMemForLevelPropDetail(_plxSourceTreeLevel& ATarget,
                                                  const _plxSourceTreeLevel* ASource) {
  const TIndex n = ToIndex(ATarget.FFullNodeCount);
  auto fill = [n](auto& ASlots, const auto* ASourceSlots) {
    for (TIndex j = 0; j < ASlots.size(); ++j) {
      if (ASourceSlots != nullptr && j < ASourceSlots->size() && (*ASourceSlots)[j].size() == n)
        ASlots[j] = (*ASourceSlots)[j];
      else
        ASlots[j].assign(n, 0);
    }
  };
  fill(ATarget.FPropSelf, ASource ? &ASource->FPropSelf : nullptr);
  fill(ATarget.FPropTotalSelf, ASource ? &ASource->FPropTotalSelf : nullptr);
  fill(ATarget.FPropAdditionalTotalSelf, ASource ? &ASource->FPropAdditionalTotalSelf : nullptr);
  fill(ATarget.FPropMeasures, ASource ? &ASource->FPropMeasures : nullptr);
  fill(ATarget.FWidths, ASource ? &ASource->FWidths : nullptr);
  fill(ATarget.FHeights, ASource ? &ASource->FHeights : nullptr);
  fill(ATarget.FAdditionalTotalWidths, ASource ? &ASource->FAdditionalTotalWidths : nullptr);
  fill(ATarget.FAdditionalTotalHeights, ASource ? &ASource->FAdditionalTotalHeights : nullptr);
}

void TplxAxisSourceTree::ReallocMemForLevelPropDetail(_plxSourceTreeLevel& ATarget,
                                                      const _plxSourceTreeLevel& /*ASource*/) {
  const std::int32_t n = ATarget.FFullNodeCount;
  ResizeSlots(ATarget.FPropSelf, ATarget.FPropSelfCount, n);
  ResizeSlots(ATarget.FPropTotalSelf, ATarget.FPropTotalSelfCount, n);
  ResizeSlots(ATarget.FPropAdditionalTotalSelf, ATarget.FPropAdditionalTotalSelfCount, n);
  ResizeSlots(ATarget.FPropMeasures, ATarget.FPropMeasuresCount, n);
  // Sizes do not survive a change of slot counts.
  for (TplxNodeSizes* sizes : {&ATarget.FWidths, &ATarget.FHeights}) {
    sizes->assign(ToIndex(ATarget.FSizeCount), std::vector<std::int16_t>(ToIndex(n), 0));
  }
  for (TplxNodeSizes* sizes : {&ATarget.FAdditionalTotalWidths, &ATarget.FAdditionalTotalHeights}) {
    sizes->assign(ToIndex(ATarget.FPropAdditionalTotalSelfCount),
                  std::vector<std::int16_t>(ToIndex(n), 0));
  }
}

void TplxAxisSourceTree::ReallocMemForLevelPropDetailNewCount(_plxSourceTreeLevel& ALevel,
                                                              std::int32_t ANewCount,
                                                              std::int32_t AOldCount,
                                                              std::int32_t AStartIndex) {
  ReplaceRun(ALevel.FPropSelf, ANewCount, AOldCount, AStartIndex);
  ReplaceRun(ALevel.FPropTotalSelf, ANewCount, AOldCount, AStartIndex);
  ReplaceRun(ALevel.FPropAdditionalTotalSelf, ANewCount, AOldCount, AStartIndex);
  ReplaceRun(ALevel.FPropMeasures, ANewCount, AOldCount, AStartIndex);
  ReplaceRun(ALevel.FWidths, ANewCount, AOldCount, AStartIndex);
  ReplaceRun(ALevel.FHeights, ANewCount, AOldCount, AStartIndex);
  ReplaceRun(ALevel.FAdditionalTotalWidths, ANewCount, AOldCount, AStartIndex);
  ReplaceRun(ALevel.FAdditionalTotalHeights, ANewCount, AOldCount, AStartIndex);
  ALevel.FFullNodeCount += ANewCount - AOldCount;
}

void TplxAxisSourceTree::FreeMemForLevelProp(_plxSourceTreeLevel& ALevel) {
  for (TplxNodeStates* states : {&ALevel.FPropSelf, &ALevel.FPropTotalSelf,
                                 &ALevel.FPropAdditionalTotalSelf, &ALevel.FPropMeasures})
    states->clear();
  for (TplxNodeSizes* sizes : {&ALevel.FWidths, &ALevel.FHeights, &ALevel.FAdditionalTotalWidths,
                               &ALevel.FAdditionalTotalHeights})
    sizes->clear();
}

void TplxAxisSourceTree::FillSourceTree() {
  ClearTree();
  FAxisContainer->NoteRecordsChanged();
  TplxSlice* slice = FAxisContainer->Slice();
  FLevelCount = FAxisContainer->Fields()->Count();
  FFieldIndexOfLevel.resize(ToIndex(FLevelCount));
  for (std::int32_t i = 0; i < FLevelCount; ++i)
    FFieldIndexOfLevel[ToIndex(i)] = static_cast<std::int16_t>(i);
  FSourceTreeLevels.resize(ToIndex(FLevelCount) + 1);
  for (std::int16_t k = 0; k < FLevelCount; ++k) {
    const TplxSliceField* field = FAxisContainer->Fields()->Items(k)->SliceField();
    SourceTreeLevel(k).FLevelType =
        field != nullptr && field->HasGroups() ? plATLT_HasGroup : plATLT_Simple;
  }
  CalcMeasuresLevel(false);
  const TplxTopNs* topNs = slice->TopNs();
  const bool topN = topNs->ActiveCount() > 0 && topNs->Step() == 1 && !topNs->AsFilter();
  for (std::int16_t k = -1; k < FLevelCount; ++k) {
    _plxSourceTreeLevel& level = SourceTreeLevel(k);
    level.FGSubLevelVisible = false;
    level.FGroupExpandedCount = 0;
    level.FHiddenCount = 0;
    level.FCollapsedNodeCount = 0;
    level.FUseCollapsedFromSliceField = true;
    level.FTopNCheck =
        k >= 0 && topN && FAxisContainer->Fields()->Items(k)->TopNProcessor()->Active();
    SetLevelPropCounts(k);
    GetMemForLevelProp(level);
  }
  const TplxCube* cube = slice->Cube();
  FFullRecordCount =
      cube != nullptr && cube->SourceHolder() != nullptr ? cube->SourceHolder()->RecordsCount() : 0;
  _plxSourceTreeLevel& top = FSourceTreeLevels[0];
  top.Nodes.assign(1, _plxSourceTreeNode{});
  top.FFullNodeCount = 1;
  top.FGoodNodeCount = 1;
  top.FCollapsedNodeCount = 0;
  top.FCanCollapseNodeMultiplier = 0;
  top.FUseCollapsedFromSliceField = false;
  _plxSourceTreeNode& total = top.Nodes[0];
  if (FFullRecordCount > 0 && FLevelCount == 0) {
    // Every record is in the grand total, in row order: no list of them.
    total.Count = FFullRecordCount;
  } else if (FFullRecordCount > 0) {
    slice->NoteRecordPass();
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
    total.Count = build.TopCount;
  }
  // Recapacity: the per-node arrays, all states zero.
  for (_plxSourceTreeLevel& level : FSourceTreeLevels) {
    GetMemForLevelPropDetail(level, nullptr);
    level.GoodCounts.assign(level.Nodes.size(), 0);
  }
  AFilled = true;
}

void TplxAxisSourceTree::FillSourceOrderIndexes(bool ALevelsSaved) {
  FAxisContainer->NoteRecordsChanged();
  TplxSlice* slice = FAxisContainer->Slice();
  const TplxFilterManager* manager = slice->FilterManager();
  if (manager != nullptr && !manager->Opened()) manager = nullptr;
  const TplxTopNs* topNs = slice->TopNs();
  if (topNs->Step() == 1 && topNs->ActiveCount() > 0 && topNs->AsFilter())
    FGoodRecordCount = topNs->GetGoodTopNRecCount();
  else
    FGoodRecordCount = manager != nullptr ? manager->GoodRecCount() : 0;
  FGoodRecordCount = std::max(FGoodRecordCount, 0);
  if (FLevelCount == 0) {
    // Without fields every good record is the grand total's: the axis keeps
    // no leaf per record.
    FRecordLeaves.clear();
    if (FFullRecordCount > 0 && AFilled)
      FSourceTreeLevels[0].GoodCounts.assign(1, FGoodRecordCount);
    return;
  }
  FRecordLeaves.assign(ToIndex(FGoodRecordCount), 0);
  if (FFullRecordCount == 0 || !AFilled) return;
  slice->NoteRecordPass();
  for (_plxSourceTreeLevel& level : FSourceTreeLevels) {
    level.FGoodNodeCount = 0;
    level.FCollapsedNodeCount = 0;
  }
  // The leaves: their good records, and each good record its leaf. On
  // several threads each takes a run of leaves: it counts their good
  // records and good leaves first, and numbers its good leaves from where
  // the runs before it end.
  const bool allGood = FFullRecordCount == FGoodRecordCount;
  {
    _plxSourceTreeLevel& last = SourceTreeLevel(static_cast<std::int16_t>(FLevelCount - 1));
    auto goodAt = [&](std::int32_t ARecord) {
      std::int32_t at = ARecord;
      if (!allGood) {
        const std::int32_t g = manager != nullptr ? manager->GetGoodIndex(ARecord) : -1;
        at = g >= 0 ? topNs->GetGoodTopNRec(g) : -1;
      }
      return at >= 0 && at < FGoodRecordCount ? at : -1;
    };
    const auto leaves = static_cast<std::int64_t>(last.Nodes.size());
    const std::int32_t parts = static_cast<std::int32_t>(std::min<std::int64_t>(
        std::max<std::int64_t>(1, leaves), plxRecordThreads(*slice, FFullRecordCount)));
    // The first leaf of each run, about as many records apart.
    std::vector<TIndex> runs{0};
    for (TIndex p = 1; p < last.Nodes.size() && runs.size() < ToIndex(parts); ++p)
      if (std::int64_t{last.Nodes[p].First} * parts >=
          static_cast<std::int64_t>(runs.size()) * FFullRecordCount)
        runs.push_back(p);
    runs.push_back(last.Nodes.size());
    const TIndex runCount = runs.size() - 1;
    std::vector<std::int32_t> runLeaves(runCount + 1, 0);
    plxRunParts(runCount, [&](TIndex ARun) {
      std::int32_t total = 0;
      for (TIndex p = runs[ARun]; p < runs[ARun + 1]; ++p) {
        const _plxSourceTreeNode& node = last.Nodes[p];
        std::int32_t good = node.Count;
        if (!allGood) {
          good = 0;
          for (std::int32_t i = node.First; i < node.First + node.Count; ++i)
            good += goodAt(FRecords[ToIndex(i)]) >= 0 ? 1 : 0;
        }
        last.GoodCounts[p] = good;
        total += good > 0 ? 1 : 0;
      }
      runLeaves[ARun + 1] = total;
    });
    for (TIndex run = 0; run < runCount; ++run) runLeaves[run + 1] += runLeaves[run];
    plxRunParts(runCount, [&](TIndex ARun) {
      std::int32_t leaf = runLeaves[ARun];
      for (TIndex p = runs[ARun]; p < runs[ARun + 1]; ++p) {
        if (last.GoodCounts[p] == 0) continue;
        const _plxSourceTreeNode& node = last.Nodes[p];
        for (std::int32_t i = node.First; i < node.First + node.Count; ++i) {
          const std::int32_t at = goodAt(FRecords[ToIndex(i)]);
          if (at >= 0) FRecordLeaves[ToIndex(at)] = leaf;
        }
        ++leaf;
      }
    });
    for (TIndex p = 0; p < last.Nodes.size(); ++p)
      if (last.GoodCounts[p] > 0) ++last.FGoodNodeCount;
  }
  // Inner nodes bottom up: good when a child is; their collapsed bits.
  for (std::int16_t k = static_cast<std::int16_t>(FLevelCount - 2); k >= -1; --k) {
    _plxSourceTreeLevel& level = SourceTreeLevel(k);
    const _plxSourceTreeLevel& below = SourceTreeLevel(static_cast<std::int16_t>(k + 1));
    bool collapsed = false;
    if (k >= 0 && level.FUseCollapsedFromSliceField) {
      const TplxSliceField* field =
          FAxisContainer->Fields()->Items(FFieldIndexOfLevel[ToIndex(k)])->SliceField();
      collapsed =
          field != nullptr &&
          (level.FLevelType == plATLT_SubGroup ? field->CollapsedSubGroup() : field->Collapsed());
    }
    const std::int32_t slots =
        std::min<std::int32_t>(level.FCanCollapseNodeMultiplier, level.FPropSelfCount);
    for (TIndex p = 0; p < level.Nodes.size(); ++p) {
      const _plxSourceTreeNode& node = level.Nodes[p];
      std::int32_t good = 0;
      for (std::int32_t c = node.First; c < node.First + node.Count; ++c)
        if (below.GoodCounts[ToIndex(c)] > 0) ++good;
      level.GoodCounts[p] = good;
      // Nodes the filters keep out take the field's state as well, so that
      // a value let back in joins its level as it is.
      if (level.FUseCollapsedFromSliceField)
        for (std::int32_t j = 0; j < slots; ++j)
          SetCollapsedBit(level.FPropSelf[ToIndex(j)][p], collapsed);
      if (good == 0) continue;
      ++level.FGoodNodeCount;
      for (std::int32_t j = 0; j < slots; ++j)
        if (level.FPropSelf[ToIndex(j)][p] & stDimCollapsed) ++level.FCollapsedNodeCount;
    }
  }
  // The fields' flags follow their levels.
  for (std::int16_t j = 0; j + 1 < FLevelCount; ++j) {
    _plxSourceTreeLevel& level = SourceTreeLevel(j);
    level.FUseCollapsedFromSliceField = false;
    // A level without good nodes says nothing about its field.
    if (level.FCanCollapseNodeMultiplier <= 0 || level.FGoodNodeCount == 0) continue;
    std::int32_t fieldIndex = FFieldIndexOfLevel[ToIndex(j)];
    if (ALevelsSaved && j < FAxisContainer->FLevelCount)
      fieldIndex = FAxisContainer->FAxisTree[ToIndex(j) + 1].RegionFieldIndex;
    if (fieldIndex < 0 || fieldIndex >= FAxisContainer->Fields()->Count()) continue;
    TplxSliceField* field = FAxisContainer->Fields()->Items(fieldIndex)->SliceField();
    if (field == nullptr) continue;
    const bool all =
        level.FCollapsedNodeCount == level.FCanCollapseNodeMultiplier * level.FGoodNodeCount;
    if (level.FLevelType == plATLT_SubGroup)
      field->FCollapsedSubGroup = all;
    else
      field->FCollapsed = all;
  }
  _plxSourceTreeLevel& top = FSourceTreeLevels[0];
  if (top.FGoodNodeCount == 0) {
    top.FFullNodeCount = 1;
    top.FGoodNodeCount = 1;
  }
}

void TplxAxisSourceTree::RecountLevel(_plxSourceTreeLevel& ALevel) {
  ALevel.FHiddenCount = CountBits(ALevel.FPropSelf, stHidden) +
                        CountBits(ALevel.FPropTotalSelf, stHidden) +
                        CountBits(ALevel.FPropAdditionalTotalSelf, stHidden);
  if (ALevel.FLevelType == plATLT_HasGroup)
    ALevel.FGroupExpandedCount = CountBits(ALevel.FPropSelf, stGExpanded);
}

void TplxAxisSourceTree::ResetLevelsType() {
  if (!AFilled) return;
  CalcMeasuresLevel(true);
  for (std::int16_t k = -1; k < FLevelCount; ++k) {
    _plxSourceTreeLevel& level = SourceTreeLevel(k);
    const std::int32_t good = level.FGoodNodeCount;
    const std::int32_t full = level.FFullNodeCount;
    const bool hadSlots = !level.FPropSelf.empty();
    SetLevelPropCounts(k);
    level.FGoodNodeCount = good;
    level.FFullNodeCount = full;
    ReallocMemForLevelPropDetail(level, level);
    RecountLevel(level);
    SettleCollapsed(k, !hadSlots);
  }
}

const TplxSliceField* TplxAxisSourceTree::SliceFieldOfLevel(std::int16_t ALevel) const {
  if (ALevel < 0 || ALevel >= FLevelCount) return nullptr;
  const std::int32_t index = FFieldIndexOfLevel[ToIndex(ALevel)];
  const TplxAxisFields* fields = FAxisContainer->Fields();
  return index >= 0 && index < fields->Count() ? fields->Items(index)->SliceField() : nullptr;
}

void TplxAxisSourceTree::SettleCollapsed(std::int16_t ALevel, bool AFromField) {
  _plxSourceTreeLevel& level = SourceTreeLevel(ALevel);
  if (AFromField && ALevel >= 0) {
    // Slots that are new to a level without any take the state its field
    // was given meanwhile.
    const TplxSliceField* field = SliceFieldOfLevel(ALevel);
    const bool collapsed =
        field != nullptr &&
        (level.FLevelType == plATLT_SubGroup ? field->CollapsedSubGroup() : field->Collapsed());
    for (std::vector<std::uint8_t>& slot : level.FPropSelf)
      for (std::uint8_t& state : slot) SetCollapsedBit(state, collapsed);
  }
  // The count covers the slots the level has now.
  const std::int32_t slots =
      std::min<std::int32_t>(level.FCanCollapseNodeMultiplier, level.FPropSelfCount);
  level.FCollapsedNodeCount = 0;
  for (TIndex p = 0; p < level.GoodCounts.size(); ++p) {
    if (level.GoodCounts[p] <= 0) continue;
    for (std::int32_t j = 0; j < slots; ++j)
      if (level.FPropSelf[ToIndex(j)][p] & stDimCollapsed) ++level.FCollapsedNodeCount;
  }
}

void TplxAxisSourceTree::RecalcLevelPosTypes() {
  for (std::int16_t k = -1; k < FLevelCount; ++k) {
    _plxSourceTreeLevel& level = SourceTreeLevel(k);
    const std::int32_t good = level.FGoodNodeCount, full = level.FFullNodeCount;
    const auto counts = [](const _plxSourceTreeLevel& L) {
      return std::array<std::int32_t, 5>{L.FPropSelfCount, L.FPropTotalSelfCount,
                                         L.FPropAdditionalTotalSelfCount, L.FPropMeasuresCount,
                                         L.FSizeCount};
    };
    const auto before = counts(level);
    const bool hadSlots = !level.FPropSelf.empty();
    SetLevelPropCounts(k);
    level.FGoodNodeCount = good;
    level.FFullNodeCount = full;
    if (counts(level) == before) continue;
    ReallocMemForLevelPropDetail(level, level);
    SettleCollapsed(k, !hadSlots);
  }
}

void TplxAxisSourceTree::ClearPropertiesByMask(std::uint8_t AMask) {
  for (_plxSourceTreeLevel& level : FSourceTreeLevels) {
    AndAll(level.FPropSelf, AMask);
    AndAll(level.FPropTotalSelf, AMask);
    AndAll(level.FPropAdditionalTotalSelf, AMask);
    AndAll(level.FPropMeasures, AMask);
  }
}

void TplxAxisSourceTree::MoveMeasureSlots(std::int16_t AFromIndex, std::int16_t AToIndex) {
  const std::int32_t m = FMeasuresCount;
  if (m < 2 || AFromIndex == AToIndex || AFromIndex < 0 || AToIndex < 0 || AFromIndex >= m ||
      AToIndex >= m)
    return;
  for (std::int16_t k = -1; k < FLevelCount; ++k) {
    _plxSourceTreeLevel& level = SourceTreeLevel(k);
    for (TplxNodeStates* states : {&level.FPropSelf, &level.FPropTotalSelf, &level.FPropMeasures})
      if (static_cast<std::int32_t>(states->size()) == m)
        MoveSlotBlock(*states, AFromIndex, AToIndex, 1);
    if (level.FSizeCount > 1) {
      MoveSlotBlock(level.FWidths, AFromIndex, AToIndex, 1);
      MoveSlotBlock(level.FHeights, AFromIndex, AToIndex, 1);
    }
    const std::int32_t a = FAxisContainer->GetCountAdditionalTotalFunctionsInLevel(k);
    if (a > 0 && level.FPropAdditionalTotalSelfCount == m * a) {
      MoveSlotBlock(level.FPropAdditionalTotalSelf, AFromIndex, AToIndex, a);
      MoveSlotBlock(level.FAdditionalTotalWidths, AFromIndex, AToIndex, a);
      MoveSlotBlock(level.FAdditionalTotalHeights, AFromIndex, AToIndex, a);
    }
  }
}

// ---------------------------------------------------------------- groups

bool TplxAxisSourceTree::GSubLevelVisible(std::int16_t ALevel) const {
  return ALevel >= 0 && ALevel < FLevelCount && SourceTreeLevel(ALevel).FGSubLevelVisible;
}

bool TplxAxisSourceTree::TopNCheck() const {
  for (std::int16_t k = 0; k < FLevelCount; ++k)
    if (SourceTreeLevel(k).FTopNCheck) return true;
  return false;
}

bool TplxAxisSourceTree::SetSubGroupVisible(std::int16_t ALevelIndex, bool AValue) {
  if (ALevelIndex < 0 || ALevelIndex >= FLevelCount) return false;
  _plxSourceTreeLevel& level = SourceTreeLevel(ALevelIndex);
  if (level.FLevelType != plATLT_HasGroup || level.FGSubLevelVisible == AValue) return false;
  if (AValue) {
    InsertSubLevel(ALevelIndex);
  } else {
    DeleteSubLevel(ALevelIndex);
  }
  return true;
}

void TplxAxisSourceTree::InsertSubLevel(std::int16_t AMainLevelIndex) {
  const auto at = ToIndex(AMainLevelIndex) + 2;
  FSourceTreeLevels.insert(FSourceTreeLevels.begin() + static_cast<std::ptrdiff_t>(at),
                           _plxSourceTreeLevel{});
  FFieldIndexOfLevel.insert(
      FFieldIndexOfLevel.begin() + static_cast<std::ptrdiff_t>(AMainLevelIndex) + 1,
      FFieldIndexOfLevel[ToIndex(AMainLevelIndex)]);
  ++FLevelCount;
  if (FMeasuresLevel > AMainLevelIndex) ++FMeasuresLevel;
  _plxSourceTreeLevel& main = SourceTreeLevel(AMainLevelIndex);
  _plxSourceTreeLevel& sub = SourceTreeLevel(static_cast<std::int16_t>(AMainLevelIndex + 1));
  sub.FLevelType = plATLT_SubGroup;
  SetLevelPropCounts(static_cast<std::int16_t>(AMainLevelIndex + 1));
  sub.FGoodNodeCount = main.FGoodNodeCount;
  sub.FFullNodeCount = main.FFullNodeCount;
  sub.FUseCollapsedFromSliceField = false;
  GetMemForLevelProp(sub);
  GetMemForLevelPropDetail(sub, &main);
  // Every node gets one child: itself as an empty-value node.
  sub.Nodes = main.Nodes;
  sub.GoodCounts = main.GoodCounts;
  for (TIndex i = 0; i < main.Nodes.size(); ++i) {
    _plxSourceTreeNode& node = main.Nodes[i];
    sub.Nodes[i].NodeType = plATNT_EmptyValue;
    sub.Nodes[i].Parent = static_cast<std::int32_t>(i);
    node.Count = 1;
    node.First = static_cast<std::int32_t>(i);
    main.GoodCounts[i] = main.GoodCounts[i] > 0 ? 1 : 0;
  }
  main.FGSubLevelVisible = true;
  RecalcLevelPosTypes();
}

void TplxAxisSourceTree::DeleteSubLevel(std::int16_t AMainLevelIndex) {
  _plxSourceTreeLevel& main = SourceTreeLevel(AMainLevelIndex);
  const _plxSourceTreeLevel& sub = SourceTreeLevel(static_cast<std::int16_t>(AMainLevelIndex + 1));
  // Every node takes back the children of its single child.
  for (TIndex i = 0; i < main.Nodes.size(); ++i) {
    _plxSourceTreeNode& node = main.Nodes[i];
    if (node.Count != 1) continue;
    const _plxSourceTreeNode& child = sub.Nodes[ToIndex(node.First)];
    node.Count = child.Count;
    node.First = child.First;
    main.GoodCounts[i] = sub.GoodCounts[ToIndex(child.IndexInProp)];
  }
  if (AMainLevelIndex + 2 < FLevelCount) {
    _plxSourceTreeLevel& below = SourceTreeLevel(static_cast<std::int16_t>(AMainLevelIndex + 2));
    for (TIndex i = 0; i < main.Nodes.size(); ++i) {
      const _plxSourceTreeNode& node = main.Nodes[i];
      for (std::int32_t c = node.First; c < node.First + node.Count; ++c)
        below.Nodes[ToIndex(c)].Parent = static_cast<std::int32_t>(i);
    }
  }
  main.FGSubLevelVisible = false;
  FSourceTreeLevels.erase(FSourceTreeLevels.begin() + static_cast<std::ptrdiff_t>(AMainLevelIndex) +
                          2);
  FFieldIndexOfLevel.erase(FFieldIndexOfLevel.begin() +
                           static_cast<std::ptrdiff_t>(AMainLevelIndex) + 1);
  --FLevelCount;
  if (FMeasuresLevel > AMainLevelIndex) --FMeasuresLevel;
  RecalcLevelPosTypes();
}

void TplxAxisSourceTree::CreateNewSubTree(std::int16_t ALevel, std::int32_t ANodeIndex,
                                          bool AExpanding) {
  _plxSourceTreeNode& group = SourceTreeLevel(ALevel).Nodes[ToIndex(ANodeIndex)];
  // The runs of the group's descendants on every level below, and its records.
  const std::int16_t n = LevelCount();
  std::vector<std::int32_t> start(ToIndex(n), 0), old(ToIndex(n), 0);
  std::int32_t s = group.First, count = group.Count;
  for (std::int16_t k = static_cast<std::int16_t>(ALevel + 1); k < n; ++k) {
    start[ToIndex(k)] = s;
    old[ToIndex(k)] = count;
    const std::vector<_plxSourceTreeNode>& nodes = SourceTreeLevel(k).Nodes;
    std::int32_t next = 0;
    for (std::int32_t i = s; i < s + count; ++i) next += nodes[ToIndex(i)].Count;
    s = s < static_cast<std::int32_t>(nodes.size()) ? nodes[ToIndex(s)].First
        : k + 1 < n ? static_cast<std::int32_t>(SourceTreeLevel(k + 1).Nodes.size())
                    : static_cast<std::int32_t>(FRecords.size());
    count = next;
  }
  const std::int32_t recordStart = s, recordCount = count;
  std::vector<std::int32_t> records(FRecords.begin() + recordStart,
                                    FRecords.begin() + recordStart + recordCount);
  std::sort(records.begin(), records.end());

  TBuild build(*this, static_cast<std::int16_t>(ALevel + 1), {group.Index, group.NodeType},
               recordCount);
  build.Rebuild = true;
  build.Expanding = AExpanding;
  build.PlaceAll(records.data(), recordCount);
  build.Order();
  std::vector<std::vector<_plxSourceTreeNode>> fresh(ToIndex(n));
  for (std::int16_t k = static_cast<std::int16_t>(ALevel + 1); k < n; ++k) {
    const std::int32_t parentStart = k == ALevel + 1 ? ANodeIndex : start[ToIndex(k - 1)];
    const std::int32_t childStart = k + 1 < n ? start[ToIndex(k + 1)] : recordStart;
    fresh[ToIndex(k)] = build.Nodes(k, start[ToIndex(k)], parentStart, childStart);
  }
  build.LayOut([&records](TIndex i) { return records[i]; }, FRecords.data() + recordStart);
  group.Count = static_cast<std::int32_t>(fresh[ToIndex(ALevel + 1)].size());
  // The group's later siblings on its level find their children further on.
  {
    std::vector<_plxSourceTreeNode>& nodes = SourceTreeLevel(ALevel).Nodes;
    const std::int32_t shift = group.Count - old[ToIndex(ALevel + 1)];
    for (TIndex i = ToIndex(ANodeIndex) + 1; i < nodes.size(); ++i) nodes[i].First += shift;
  }

  // Splice the new runs in; the nodes behind a run move with it.
  for (std::int16_t k = static_cast<std::int16_t>(ALevel + 1); k < n; ++k) {
    _plxSourceTreeLevel& level = SourceTreeLevel(k);
    const std::int32_t oldCount = old[ToIndex(k)];
    const auto newCount = static_cast<std::int32_t>(fresh[ToIndex(k)].size());
    const std::int32_t parentShift =
        k == ALevel + 1
            ? 0
            : static_cast<std::int32_t>(fresh[ToIndex(k - 1)].size()) - old[ToIndex(k - 1)];
    const std::int32_t childShift =
        k + 1 < n ? static_cast<std::int32_t>(fresh[ToIndex(k + 1)].size()) - old[ToIndex(k + 1)]
                  : 0;
    const std::int32_t from = start[ToIndex(k)];
    level.Nodes.erase(level.Nodes.begin() + from, level.Nodes.begin() + from + oldCount);
    level.Nodes.insert(level.Nodes.begin() + from, fresh[ToIndex(k)].begin(),
                       fresh[ToIndex(k)].end());
    level.GoodCounts.erase(level.GoodCounts.begin() + from,
                           level.GoodCounts.begin() + from + oldCount);
    level.GoodCounts.insert(level.GoodCounts.begin() + from, ToIndex(newCount), 0);
    for (TIndex i = ToIndex(from + newCount); i < level.Nodes.size(); ++i) {
      _plxSourceTreeNode& node = level.Nodes[i];
      node.IndexInProp = static_cast<std::int32_t>(i);
      node.Parent += parentShift;
      node.First += childShift;
    }
    ReallocMemForLevelPropDetailNewCount(level, newCount, oldCount, from);
  }
}

void TplxAxisSourceTree::SetGroupExpanded(std::int16_t ARealLevel, std::int32_t ANodeIndex,
                                          std::int16_t AMeasureIndex, bool Value) {
  std::int16_t level = ARealLevel;
  std::int16_t measure = 0;
  if (FMeasuresLevel >= 0) {
    if (ARealLevel == FMeasuresLevel) return;
    if (ARealLevel > FMeasuresLevel) {
      level = static_cast<std::int16_t>(ARealLevel - 1);
      measure = AMeasureIndex;
    } else if (ARealLevel == -1) {
      measure = AMeasureIndex;
    }
  }
  SetGroupExpandedInternal(level, ARealLevel, ANodeIndex, measure, Value, false);
}

void TplxAxisSourceTree::SetGroupExpandedInternal(std::int16_t ALevel, std::int16_t /*ARealLevel*/,
                                                  std::int32_t ANodeIndex,
                                                  std::int16_t AMeasureIndex, bool Value,
                                                  bool ANonChange) {
  if (ALevel < 0 || ALevel >= FLevelCount) return;
  _plxSourceTreeLevel& level = SourceTreeLevel(ALevel);
  if (level.FLevelType != plATLT_HasGroup) return;
  const _plxSourceTreeNode* node = FAxisContainer->SourceNodeOf(ALevel, ANodeIndex);
  if (node == nullptr || node->NodeType != plATNT_GroupValue) return;
  const std::int32_t p = node->IndexInProp;
  const TIndex slot = level.FPropSelfCount > 1 ? ToIndex(AMeasureIndex) : 0;
  if (slot >= level.FPropSelf.size()) return;
  if (((level.FPropSelf[slot][ToIndex(p)] & stGExpanded) != 0) == Value) return;
  TplxSlice* slice = FAxisContainer->Slice();
  TplxSliceSilence silent(slice, ANonChange);
  TplxSliceBracket bracket(ANonChange ? nullptr : slice);
  if (Value) {
    if (level.FGroupExpandedCount == 0) SetSubGroupVisible(ALevel, true);
    CreateNewSubTree(ALevel, p, true);
    _plxSourceTreeLevel& after = SourceTreeLevel(ALevel);
    after.FPropSelf[slot][ToIndex(p)] |= stGExpanded;
    ++after.FGroupExpandedCount;
  } else {
    CreateNewSubTree(ALevel, p, false);
    _plxSourceTreeLevel& after = SourceTreeLevel(ALevel);
    after.FPropSelf[slot][ToIndex(p)] &= static_cast<std::uint8_t>(~stGExpanded);
    if (--after.FGroupExpandedCount == 0) SetSubGroupVisible(ALevel, false);
  }
  bracket.Close({FAxisContainer->Region() == rf_CapXAx ? chs_ExpandXGroup : chs_ExpandYGroup});
}
