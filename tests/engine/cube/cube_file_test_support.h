/*
 * Keeps a cube's content in plain vectors and writes and reads it section by section, each Load
 * method taking the values in the order the matching Save method wrote them. The schema gives the
 * number of dictionaries and the dictionaries give the valid range of row positions, so a load
 * needs schema, dictionaries and rows in that order. An append leaves the present dictionaries in
 * place, adds the values they lack and translates incoming row positions through FMaps. A position
 * outside its dictionary raises EStreamError.
 */
#pragma once
// A small cube of text fields for the cube file's tests and fuzz target: a
// dictionary per field and rows of positions. Its sections check every count
// and position as the cube's own do.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cube/file/cube_file.h"
#include "engine/cube/values/stream_primitives.h"
#include "engine/cube/values/stream_utils.h"
#include "platform/rtl/error.h"

// A small cube of text fields: a dictionary per field and rows of positions.
// Its sections check every count and position as the real ones do.
struct TinyCube : TplxCubeFileContent {
  std::string FCaption, FDescription;
  std::vector<std::string> FNames;
  std::vector<std::vector<std::string>> FDicts;
  std::vector<std::vector<std::int32_t>> FRows;
  std::string FGroups;
  std::vector<std::string> FSlices;
  // Slices read from a file end up here as they were handed over; FSlices holds only what
  // SaveSlices writes.
  TplxPendingSlices FPending;
  // Makes SaveRows throw before it writes a byte, to act out a save that breaks off midway.
  bool FFailRows = false;

  std::string Caption() override { return FCaption; }
  std::string Description() override { return FDescription; }
  void SaveSchema(plat::Stream& D) override {
    D.WriteValue<std::int32_t>(static_cast<std::int32_t>(FNames.size()));
    for (auto& n : FNames) WriteplString(D, n);
  }
  // The number of dictionaries is not written, as it equals the number of names in the schema.
  void SaveDictionaries(plat::Stream& S) override {
    for (auto& d : FDicts) {
      S.WriteValue<std::int32_t>(static_cast<std::int32_t>(d.size()));
      for (auto& v : d) WriteplString(S, v);
    }
  }
  void SaveRows(plat::Stream& S) override {
    if (FFailRows) throw std::runtime_error("disk full");
    S.WriteValue<std::int32_t>(static_cast<std::int32_t>(FRows.size()));
    for (auto& r : FRows)
      for (auto p : r) S.WriteValue<std::int32_t>(p);
  }
  // Returns false and writes nothing when there are no groups. The text has no length in front, so
  // LoadGroups takes the whole stream as its length.
  bool SaveGroups(plat::Stream& D) override {
    if (FGroups.empty()) return false;
    D.WriteBuffer(FGroups.data(), FGroups.size());
    return true;
  }
  void SaveSlices(plat::Stream& S) override {
    S.WriteValue<std::int32_t>(static_cast<std::int32_t>(FSlices.size()));
    for (auto& l : FSlices) {
      plat::MemoryStream m;
      m.WriteBuffer(l.data(), l.size());
      m.SetPosition(0);
      WriteStream(S, m);
    }
  }

  // Rows must be emptied here because LoadRows adds to FRows and would otherwise keep the old
  // ones.
  void BeginLoad() override {
    FNames.clear();
    FDicts.clear();
    FRows.clear();
  }
  void SetCaption(const std::string& T) override { FCaption = T; }
  void SetDescription(const std::string& T) override { FDescription = T; }
  static std::vector<std::string> ReadNames(plat::Stream& D) {
    std::vector<std::string> names(static_cast<std::size_t>(plxReadCheckedCount(D, 2)));
    for (auto& n : names) n = ReadplString(D);
    return names;
  }
  void LoadSchema(plat::Stream& D) override {
    FNames = ReadNames(D);
    // One empty dictionary per name: LoadDictionaries reads as many as it finds here.
    FDicts.assign(FNames.size(), {});
  }
  static std::vector<std::string> ReadDict(plat::Stream& S) {
    std::vector<std::string> d(static_cast<std::size_t>(plxReadCheckedCount(S, 2)));
    for (auto& v : d) v = ReadplString(S);
    return d;
  }
  void LoadDictionaries(plat::Stream& S) override {
    for (auto& d : FDicts) d = ReadDict(S);
  }
  std::vector<std::int32_t> ReadRow(plat::Stream& S) {
    std::vector<std::int32_t> row(FDicts.size());
    for (std::size_t f = 0; f < row.size(); ++f) {
      row[f] = S.ReadValue<std::int32_t>();
      // A dictionary of 3 values accepts 0 to 2, and an empty one accepts no position at all.
      if (row[f] < 0 || row[f] >= static_cast<std::int32_t>(FDicts[f].size()))
        throw plat::EStreamError("position out of range");
    }
    return row;
  }
  // Rows of no cells cost no bytes, so their count is bounded here instead.
  std::int32_t RowCount(plat::Stream& S) {
    // Each row takes four bytes per field, so with 3 fields the count is checked against 12 bytes
    // a row.
    const std::int32_t n = plxReadCheckedCount(S, 4 * std::int64_t(FDicts.size()));
    // The shift binds tighter than the comparison, so up to 65536 rows pass and 65537 throw.
    if (FDicts.empty() && n > 1 << 16) throw plat::EStreamError("too many rows without cells");
    return n;
  }
  void LoadRows(plat::Stream& S) override {
    const std::int32_t n = RowCount(S);
    for (std::int32_t i = 0; i < n; ++i) FRows.push_back(ReadRow(S));
  }
  void FillNotSaved() override {}
  void LoadGroups(plat::Stream& D) override {
    FGroups.assign(static_cast<std::size_t>(D.Size()), '\0');
    D.ReadBuffer(FGroups.data(), FGroups.size());
  }
  void SetPendingSlices(TplxPendingSlices P) override { FPending = std::move(P); }
  // In the old layout the names and all dictionaries follow each other in one stream. The version
  // makes no difference here.
  void LoadOldFields(plat::Stream& S, const TplxCubeFileVersion&) override {
    FNames = ReadNames(S);
    FDicts.assign(FNames.size(), {});
    for (auto& d : FDicts) d = ReadDict(S);
  }
  // Names must match in number, order and case; the same names in another order are refused.
  bool CheckSchema(plat::Stream& D) override { return ReadNames(D) == FNames; }
  std::vector<std::vector<std::int32_t>> FMaps;
  // Builds one map per field from positions in the file to positions here. With "a", "b" present
  // and "b", "c" coming in, the dictionary becomes "a", "b", "c" and the map 1, 2. It must run
  // before AppendRows.
  void AppendDictionaries(plat::Stream& S) override {
    FMaps.clear();
    for (auto& d : FDicts) {
      std::vector<std::int32_t> map;
      for (auto& v : ReadDict(S)) {
        auto it = std::find(d.begin(), d.end(), v);
        // The insert may move the vector's storage, so the iterator is taken anew from its result.
        if (it == d.end()) it = d.insert(d.end(), v);
        map.push_back(static_cast<std::int32_t>(it - d.begin()));
      }
      FMaps.push_back(map);
    }
  }
  void AppendRows(plat::Stream& S) override {
    const std::int32_t n = RowCount(S);
    for (std::int32_t i = 0; i < n; ++i) {
      std::vector<std::int32_t> row(FDicts.size());
      for (std::size_t f = 0; f < row.size(); ++f) {
        const std::int32_t p = S.ReadValue<std::int32_t>();
        // The limit is the size of the file's own dictionary, not of the merged one, since the
        // position is still the file's.
        if (p < 0 || p >= static_cast<std::int32_t>(FMaps[f].size()))
          throw plat::EStreamError("position out of range");
        row[f] = FMaps[f][static_cast<std::size_t>(p)];
      }
      FRows.push_back(row);
    }
  }
};
