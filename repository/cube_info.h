#pragma once
// Cube records: one row of the repository's cube table joined with its data
// source, and the owning list of them that a program fills for its user.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/stream.h"

class TCubeInfo {
 public:
  TCubeInfo() = default;
  TCubeInfo(const TCubeInfo&) = delete;
  TCubeInfo& operator=(const TCubeInfo&) = delete;

  // The key of the row the record was read from: a writer acts on this row
  // (with CubeID checked), never on a row found again by name.
  std::int64_t AutoID = 0;
  std::string CubeID;
  std::string Description;
  std::int32_t FactSourceID = 0;
  std::string SqlQuery;
  // The stored slice layout; empty until the cube is saved. The record owns it.
  plat::MemoryStream& CubeObject() { return FCubeObject; }
  const plat::MemoryStream& CubeObject() const { return FCubeObject; }
  // Empty, or "<from> > <date field> < <to>" (dates in the short date format).
  std::string FilterExpression;
  std::int32_t CubeIconIndex = 0;

 private:
  plat::MemoryStream FCubeObject;
};

// The bytes the CubeObject column stores for a layout document: the document,
// then zero bytes up to the next multiple of cCubeObjectBlock, as a memory
// stream's buffer grows (the form both programs write; readers stop at the
// document's end). An empty document stays empty.
inline constexpr std::size_t cCubeObjectBlock = 8192;
std::vector<std::uint8_t> CubeObjectBytes(std::vector<std::uint8_t> Document);

// The parts of a FilterExpression: split at every '>' and '<', each part
// without its surrounding blanks; false when it does not have three parts.
bool SplitFilterExpression(const std::string& Expression, std::string& FromDate,
                           std::string& FieldName, std::string& ToDate);

// An owning list of cube records in the order they were added.
class TCubeInfoList {
 public:
  TCubeInfo* Add(std::unique_ptr<TCubeInfo> Item);
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises plat::EListError when out of range.
  TCubeInfo* Items(int Index) const;
  void Delete(int Index);
  void Clear() { FItems.clear(); }

  // The first record whose CubeID equals the name exactly (letter case
  // counts); nullptr when none.
  TCubeInfo* FindByID(const std::string& CubeID) const;
  TCubeInfo* Cube(const std::string& Name) const { return FindByID(Name); }
  // The record of the row AutoID while it bears the name CubeID; nullptr
  // when none (the row went, or bears another name now).
  TCubeInfo* FindRow(std::int64_t AutoID, const std::string& CubeID) const;

 private:
  std::vector<std::unique_ptr<TCubeInfo>> FItems;
};
