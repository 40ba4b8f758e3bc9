/*
 * Pads layout documents to whole blocks, splits date filter text into trimmed parts, and keeps an
 * owning list of cube records. Pointers the list hands out survive the adding or removing of other
 * records, since each record is a heap object of its own. They dangle once their own record is
 * deleted or the list is cleared.
 */
#include "repository/cube_info.h"

#include "platform/rtl/error.h"

namespace {

std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::uint8_t> CubeObjectBytes(std::vector<std::uint8_t> Document) {
  // Rounds up: 8193 bytes give (8193 + 8191) / 8192 = 2 blocks, so 16384 bytes, while 8192 stay
  // 8192.
  const std::size_t blocks = (Document.size() + cCubeObjectBlock - 1) / cCubeObjectBlock;
  Document.resize(blocks * cCubeObjectBlock, 0);
  return Document;
}

bool SplitFilterExpression(const std::string& Expression, std::string& FromDate,
                           std::string& FieldName, std::string& ToDate) {
  std::vector<std::string> parts(1);
  for (const char c : Expression) {
    if (c == '>' || c == '<') {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  // Checked before any output is written, so a false result leaves the caller's strings unchanged.
  if (parts.size() != 3) return false;
  FromDate = Trimmed(parts[0]);
  FieldName = Trimmed(parts[1]);
  ToDate = Trimmed(parts[2]);
  return true;
}

TCubeInfo* TCubeInfoList::Add(std::unique_ptr<TCubeInfo> Item) {
  FItems.push_back(std::move(Item));
  return FItems.back().get();
}

TCubeInfo* TCubeInfoList::Items(int Index) const {
  if (Index < 0 || Index >= Count()) {
    plat::RaiseListIndexError(Index);
  }
  return FItems[static_cast<std::size_t>(Index)].get();
}

void TCubeInfoList::Delete(int Index) {
  // Called for its range check alone, which raises before erase could get a bad iterator.
  Items(Index);
  FItems.erase(FItems.begin() + Index);
}

TCubeInfo* TCubeInfoList::FindByID(const std::string& CubeID) const {
  for (const auto& item : FItems) {
    if (item->CubeID == CubeID) return item.get();
  }
  return nullptr;
}

TCubeInfo* TCubeInfoList::FindRow(std::int64_t AutoID, const std::string& CubeID) const {
  for (const auto& item : FItems) {
    if (item->AutoID == AutoID && item->CubeID == CubeID) return item.get();
  }
  return nullptr;
}
