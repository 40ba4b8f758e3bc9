#pragma once
// Bitmaps over rows or dictionary entries, and the per-row verdict of a filter
// manager: the bitmap of filtered rows with the maps between all rows
// ("absolute" numbers) and the rows that pass ("good" numbers).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/cube/base/types.h"

// Bytes of a bitmap over ACount items: (n - 1) div 8 + 1, one byte for none.
constexpr std::size_t plxBitmapSize(std::int32_t ACount) {
  return ACount <= 0 ? 1 : static_cast<std::size_t>((ACount - 1) / 8 + 1);
}

// A bitmap; item i is bit i mod 8 of byte i div 8. An index outside the bytes
// reads clear and is not written.
class TplxBitmap {
 public:
  bool Empty() const { return FBytes.empty(); }
  std::size_t Size() const { return FBytes.size(); }
  // Sized for ACount items, every byte AFill.
  void Make(std::int32_t ACount, std::uint8_t AFill) {
    FBytes.assign(plxBitmapSize(ACount), AFill);
  }
  void Fill(std::uint8_t AFill) { FBytes.assign(FBytes.size(), AFill); }
  void Free() {
    FBytes.clear();
    FBytes.shrink_to_fit();
  }
  void Invert() {
    for (std::uint8_t& b : FBytes) b = static_cast<std::uint8_t>(~b);
  }
  bool InRange(std::int32_t AIndex) const {
    return AIndex >= 0 && static_cast<std::size_t>(AIndex / 8) < FBytes.size();
  }
  bool Bit(std::int32_t AIndex) const {
    return InRange(AIndex) &&
           (FBytes[static_cast<std::size_t>(AIndex / 8)] & BitmapSet[AIndex % 8]);
  }
  void Set(std::int32_t AIndex) {
    if (InRange(AIndex)) FBytes[static_cast<std::size_t>(AIndex / 8)] |= BitmapSet[AIndex % 8];
  }
  void Clear(std::int32_t AIndex) {
    if (InRange(AIndex)) FBytes[static_cast<std::size_t>(AIndex / 8)] &= BitmapUnSet[AIndex % 8];
  }
  const std::vector<std::uint8_t>& Bytes() const { return FBytes; }
  void SetBytes(std::vector<std::uint8_t> ABytes) { FBytes = std::move(ABytes); }

 private:
  std::vector<std::uint8_t> FBytes;
};

// The row verdict. The bitmap and the maps exist only while at least one row
// is filtered.
class TplxRowFilter {
 public:
  // No rows, nothing filtered.
  void Reset(std::int32_t ARecCount) {
    FRecCount = ARecCount;
    ResetFiltered();
  }
  // Every row passes again.
  void ResetFiltered() {
    FFilterRecCount = 0;
    FGoodRecCount = FRecCount;
    FFilterArray.Free();
    FreeMaps();
  }

  // Recomputes the verdict: AFiltered(r) tells whether row r is filtered.
  // Without AWalk the rows are not visited and every row passes.
  template <class TFiltered>
  void Calc(bool AWalk, TFiltered&& AFiltered) {
    if (!FFilterArray.Empty()) FFilterArray.Fill(0);
    FFilterRecCount = 0;
    if (AWalk)
      for (std::int32_t r = 0; r < FRecCount; ++r) {
        if (AFiltered(r))
          MarkFiltered(r);
        else if (!FGoodIndexes.empty())
          FGoodIndexes[static_cast<std::size_t>(r)] = r - FFilterRecCount;
      }
    Finish();
  }

  std::int32_t RecCount() const { return FRecCount; }
  std::int32_t GoodRecCount() const { return FGoodRecCount; }
  std::int32_t FilterRecCount() const { return FFilterRecCount; }
  bool HasMaps() const { return !FGoodIndexes.empty(); }
  bool HasBitmap() const { return !FFilterArray.Empty(); }

  // -1 for a row outside the rows or a filtered row.
  std::int32_t GetGoodIndex(std::int32_t ARecIndex) const {
    if (ARecIndex < 0 || ARecIndex >= FRecCount) return -1;
    if (FGoodIndexes.empty()) return ARecIndex;
    return FGoodIndexes[static_cast<std::size_t>(ARecIndex)];
  }
  // -1 outside 0 .. GoodRecCount - 1.
  std::int32_t GetAbsIndex(std::int32_t AGoodIndex) const {
    if (AGoodIndex < 0 || AGoodIndex >= FGoodRecCount) return -1;
    if (FAbsIndexes.empty()) return AGoodIndex;
    return FAbsIndexes[static_cast<std::size_t>(AGoodIndex)];
  }
  // True when the row is filtered out.
  bool GetRecFilter(std::int32_t ARecIndex) const {
    return ARecIndex < FRecCount && FFilterArray.Bit(ARecIndex);
  }

 private:
  void MarkFiltered(std::int32_t r);
  void Finish();
  void FreeMaps() {
    FGoodIndexes.clear();
    FGoodIndexes.shrink_to_fit();
    FAbsIndexes.clear();
    FAbsIndexes.shrink_to_fit();
  }

  std::int32_t FRecCount = 0;
  std::int32_t FGoodRecCount = 0;
  std::int32_t FFilterRecCount = 0;
  TplxBitmap FFilterArray;
  std::vector<std::int32_t> FGoodIndexes;
  std::vector<std::int32_t> FAbsIndexes;
};
