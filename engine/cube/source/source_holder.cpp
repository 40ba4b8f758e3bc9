/*
 * Keeps the rows of a cube as a table of pointers to unique-value nodes, one cell per base field,
 * cut into chunks so that adding rows leaves full chunks where they are. Rows are added first and
 * their cells filled afterwards, by the caller or by the stream reader. Value lookups start at a
 * row's cell and, for fields below the top level, walk down the master fields. Saving turns each
 * cell into its node's position, and loading or appending turns positions back into nodes, so the
 * fields' values must be in place before the rows are read.
 */
#include "engine/cube/source/source_holder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/cube/base/errors.h"
#include "engine/cube/values/stream_primitives.h"
#include "platform/rtl/error.h"

// A negative field count is taken as zero, since the count serves as the row stride in all cell
// arithmetic.
TplxSourceHolder::TplxSourceHolder(TplxCube* ACube, std::int32_t ABaseFieldsCount)
    : FBaseFieldsCount(std::max<std::int32_t>(ABaseFieldsCount, 0)), FCube(ACube) {}

TplxSourceHolder::~TplxSourceHolder() = default;

// The cells come from calloc, so they go back through free. Only the pointer array is released;
// the nodes it points to are not owned here.
void TplxSourceHolder::TCellsFree::operator()(TplxCommonUV** ACells) const {
  std::free(ACells);
}

// Cells start as null, which SaveToStream treats as "no value". A request for zero cells, as with
// a cube without fields, still allocates one, so a null result can only mean that memory ran out.
TplxSourceHolder::TCells TplxSourceHolder::NewCells(std::size_t ACount) {
  void* p = std::calloc(ACount == 0 ? 1 : ACount, sizeof(TplxCommonUV*));
  if (!p) throw std::bad_alloc();
  return TCells(static_cast<TplxCommonUV**>(p));
}

// Allocates whole chunks until ARows rows fit and never shrinks. It leaves the record count alone;
// callers raise that only after this returns, so a failed allocation does not count rows that have
// no cells.
void TplxSourceHolder::EnsureRows(std::int32_t ARows) {
  if (ARows <= 0) return;
  const std::size_t stride = static_cast<std::size_t>(FBaseFieldsCount);
  const std::size_t chunks = static_cast<std::size_t>((ARows - 1) / cplRowsPerChunk + 1);
  // A chunk trimmed by Recapacity goes back to full size first.
  if (!FChunks.empty() && FChunkRows.back() < cplRowsPerChunk &&
      static_cast<std::int64_t>(FChunks.size() - 1) * cplRowsPerChunk + FChunkRows.back() < ARows) {
    // Only the last chunk may be shorter than full, because a row's place is worked out from full
    // chunks before it. Were chunks 1000 rows and the last of three trimmed to 500, asking for row
    // 2501 rebuilds that chunk at 1000 before any other is added.
    TCells cells = NewCells(cplRowsPerChunk * stride);
    std::copy_n(FChunks.back().get(), FChunkRows.back() * stride, cells.get());
    FChunks.back() = std::move(cells);
    FChunkRows.back() = cplRowsPerChunk;
  }
  while (FChunks.size() < chunks) {
    FChunks.push_back(NewCells(cplRowsPerChunk * stride));
    FChunkRows.push_back(cplRowsPerChunk);
  }
}

namespace {

// Adds in 64 bits and stops at INT32_MAX, so the capacity cannot wrap to a negative number.
std::int32_t GrownCapacity(std::int32_t ACapacity, std::int32_t AStep) {
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(INT32_MAX, static_cast<std::int64_t>(ACapacity) + AStep));
}

}  // namespace

TplxCommonUV** TplxSourceHolder::AddRecordGrown() {
  AddRecords(0);  // checks the count can grow
  // The capacity is only a number that decides when this slower path is needed; the memory itself
  // comes from EnsureRows.
  if (FRecordsCount == FCapacity) FCapacity = GrownCapacity(FCapacity, cplCapacityStep);
  EnsureRows(FRecordsCount + 1);
  return GetSourceRec(FRecordsCount++);
}

// A count of zero or less adds nothing but still throws when not even one more row would fit,
// which AddRecordGrown relies on.
void TplxSourceHolder::AddRecords(std::int32_t ACount) {
  // Row numbers are 32-bit: a load or append beyond that fails instead of wrapping.
  if (static_cast<std::int64_t>(FRecordsCount) + std::max(ACount, 1) > INT32_MAX)
    throw plat::EListError("Too many rows for one cube");
  if (ACount <= 0) return;
  if (static_cast<std::int64_t>(FRecordsCount) + ACount > FCapacity)
    FCapacity = GrownCapacity(FCapacity, std::max(cplCapacityStep, ACount));
  EnsureRows(FRecordsCount + ACount);
  FRecordsCount += ACount;
}

// Rebuilds every chunk with a new stride: a positive ACount inserts that many null columns before
// AIndex, a negative one removes the single column at AIndex, and zero must not be passed. With
// AIndex 1, a row a b c becomes a, null, null, b, c for ACount 2, and a c for -1. Row pointers
// taken earlier no longer hold afterwards.
void TplxSourceHolder::ReshapeCells(std::int32_t AIndex, std::int32_t ACount) {
  const std::size_t oldStride = static_cast<std::size_t>(FBaseFieldsCount);
  const std::size_t newStride =
      oldStride + static_cast<std::size_t>(ACount > 0 ? ACount : 0) - (ACount < 0 ? 1 : 0);
  const std::size_t at = static_cast<std::size_t>(AIndex);
  for (std::size_t k = 0; k < FChunks.size(); ++k) {
    // Spare rows past the record count are reshaped too, since later additions use them with the
    // new stride.
    const std::size_t rows = static_cast<std::size_t>(FChunkRows[k]);
    TCells cells = NewCells(rows * newStride);
    TplxCommonUV* const* src = FChunks[k].get();
    for (std::size_t r = 0; r < rows; ++r) {
      TplxCommonUV* const* from = src + r * oldStride;
      TplxCommonUV** to = cells.get() + r * newStride;
      if (ACount > 0) {
        std::copy_n(from, at, to);
        std::copy(from + at, from + oldStride, to + at + ACount);
      } else {
        std::copy_n(from, at, to);
        std::copy(from + at + 1, from + oldStride, to + at);
      }
    }
    FChunks[k] = std::move(cells);
  }
  FBaseFieldsCount = static_cast<std::int32_t>(newStride);
}

void TplxSourceHolder::AddField(std::int32_t AIndex) {
  ReshapeCells(std::clamp(AIndex, 0, FBaseFieldsCount), 1);
}

void TplxSourceHolder::AddFields(std::int32_t ACount) {
  if (ACount <= 0) return;
  ReshapeCells(FBaseFieldsCount, ACount);
}

void TplxSourceHolder::DeleteField(std::int32_t AIndex) {
  if (AIndex < 0 || AIndex >= FBaseFieldsCount) return;
  ReshapeCells(AIndex, -1);
}

// Gives back spare memory once loading is done: drops unused chunks and cuts the last one to the
// rows in use. Rows can still be added later, as EnsureRows restores the cut chunk.
void TplxSourceHolder::Recapacity() {
  FCapacity = FRecordsCount;
  const std::size_t stride = static_cast<std::size_t>(FBaseFieldsCount);
  const std::size_t chunks =
      FRecordsCount == 0 ? 0 : static_cast<std::size_t>((FRecordsCount - 1) / cplRowsPerChunk + 1);
  FChunks.resize(chunks);
  FChunkRows.resize(chunks);
  if (chunks == 0) return;
  const std::int32_t lastRows =
      FRecordsCount - static_cast<std::int32_t>(chunks - 1) * cplRowsPerChunk;
  if (lastRows < FChunkRows.back()) {
    TCells cells = NewCells(static_cast<std::size_t>(lastRows) * stride);
    std::copy_n(FChunks.back().get(), static_cast<std::size_t>(lastRows) * stride, cells.get());
    FChunks.back() = std::move(cells);
    FChunkRows.back() = lastRows;
  }
}

std::size_t TplxSourceHolder::AllocatedBytes() const {
  std::size_t rows = 0;
  for (std::int32_t n : FChunkRows) rows += static_cast<std::size_t>(n);
  return rows * static_cast<std::size_t>(FBaseFieldsCount) * sizeof(TplxCommonUV*);
}

// Only top-level fields have cells. For a field at level 2 the index is read from the cell of
// master 0, mapped through master 1, then through the field itself. The cell read must already
// hold a node.
std::int32_t TplxSourceHolder::GetUniqueValueIndex(std::int32_t ARow,
                                                   const TplxRowStoreField& AField) const {
  TplxCommonUV* const* rec = GetSourceRec(ARow);
  const std::int32_t level = AField.Level();
  if (level == 0) return rec[AField.Index()]->Index;
  std::int32_t p = rec[AField.MasterFieldsMap(0)->Index()]->Index;
  for (std::int32_t k = 1; k < level; ++k) p = AField.MasterFieldsMap(k)->IndexFromMasterIndex(p);
  return AField.IndexFromMasterIndex(p);
}

std::string TplxSourceHolder::GetUniqueValueCaption(std::int32_t ARow,
                                                    const TplxRowStoreField& AField) const {
  return AField.GetCaptionValueAtIndex(GetUniqueValueIndex(ARow, AField));
}

plat::Variant TplxSourceHolder::GetUniqueValueAsVariant(std::int32_t ARow,
                                                        const TplxRowStoreField& AField) const {
  return AField.GetValueAsVariantAtIndex(GetUniqueValueIndex(ARow, AField));
}

std::int32_t TplxSourceHolder::GetUniqueValueIndexAndAsVariant(std::int32_t ARow,
                                                               const TplxRowStoreField& AField,
                                                               plat::Variant& AValue) const {
  const std::int32_t i = GetUniqueValueIndex(ARow, AField);
  AValue = AField.GetValueAsVariantAtIndex(i);
  return i;
}

// Writes the row count, then for each row one 32-bit position per field, low byte first: 258 goes
// out as 2, 1, 0, 0. ASkipRow is asked twice about a row, once to count and once to write, so it
// must give the same answer both times.
void TplxSourceHolder::SaveToStream(plat::Stream& AStream,
                                    const std::function<bool(std::int32_t)>& ASkipRow) const {
  // Rows without cells are not written: a cube without fields has no rows.
  std::int32_t count = FBaseFieldsCount > 0 ? FRecordsCount : 0;
  if (ASkipRow && count > 0) {
    count = 0;
    for (std::int32_t r = 0; r < FRecordsCount; ++r)
      if (!ASkipRow(r)) ++count;
  }
  AStream.WriteValue<std::int32_t>(count);
  if (count == 0) return;
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(FBaseFieldsCount) * 4);
  for (std::int32_t r = 0; r < FRecordsCount; ++r) {
    if (ASkipRow && ASkipRow(r)) continue;
    TplxCommonUV* const* rec = GetSourceRec(r);
    for (std::int32_t i = 0; i < FBaseFieldsCount; ++i) {
      // A cell without a value has no position: writing one would invent it.
      if (!rec[i])
        RaiseplError(explError, {"row " + std::to_string(r) + " holds no value of field " +
                                 std::to_string(i)});
      const auto v = static_cast<std::uint32_t>(rec[i]->Index);
      for (int b = 0; b < 4; ++b)
        buf[static_cast<std::size_t>(i) * 4 + b] = std::uint8_t(v >> (8 * b));
    }
    if (!buf.empty()) AStream.WriteBuffer(buf.data(), buf.size());
  }
}

// AMasterFields must list one field per column, in column order. New rows go after the existing
// ones, and positions are looked up among the appended values when AAppend is set, otherwise among
// all values of the field.
void TplxSourceHolder::ReadRows(plat::Stream& AStream,
                                const std::vector<const TplxRowStoreField*>& AMasterFields,
                                bool AAppend) {
  if (static_cast<std::int32_t>(AMasterFields.size()) != FBaseFieldsCount)
    throw plat::EStreamError("Row section does not match the fields");
  const std::int32_t count = AStream.ReadValue<std::int32_t>();
  const std::int64_t rowBytes = static_cast<std::int64_t>(FBaseFieldsCount) * 4;
  // A stream that cannot tell its size (a compressed body) gets its rows
  // added block by block as they arrive, never all at once on its word.
  const std::int64_t left = plxBytesLeft(AStream);
  // With 10 fields, 1000 rows need 40000 bytes still in the stream; a larger claim is refused
  // before any memory is taken for it.
  if (count < 0 || (left >= 0 && static_cast<std::int64_t>(count) * rowBytes > left))
    throw plat::EStreamError("Invalid row count in stream");
  // Rows without cells would cost nothing in the file: a cube without
  // fields has no rows.
  if (FBaseFieldsCount == 0 && count > 0) throw plat::EStreamError("Invalid row count in stream");
  const std::int32_t first = FRecordsCount;
  if (FBaseFieldsCount == 0) return;
  if (left >= 0) AddRecords(count);
  // The nodes of every saved field by position, looked up once per value
  // instead of once per cell; an empty table marks a field not saved.
  std::vector<std::vector<TplxCommonUV*>> nodes(AMasterFields.size());
  for (std::size_t i = 0; i < AMasterFields.size(); ++i) {
    const TplxRowStoreField* f = AMasterFields[i];
    if (!f->Saved()) continue;
    const std::int32_t limit = AAppend ? f->AppendedUVCount() : f->UVCount();
    nodes[i].reserve(static_cast<std::size_t>(limit > 0 ? limit : 0) + 1);
    for (std::int32_t pos = 0; pos < limit; ++pos)
      nodes[i].push_back(AAppend ? f->AppendedUValue(pos) : f->UValue(pos));
    nodes[i].push_back(nullptr);  // keeps a saved field's table non-empty
  }
  constexpr std::int32_t cBlockRows = 4096;
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(rowBytes) * cBlockRows);
  for (std::int32_t r0 = 0; r0 < count; r0 += cBlockRows) {
    const std::int32_t rows = std::min(cBlockRows, count - r0);
    AStream.ReadBuffer(buf.data(), static_cast<std::size_t>(rowBytes) * rows);
    if (left < 0) AddRecords(rows);
    const std::uint8_t* p = buf.data();
    for (std::int32_t r = 0; r < rows; ++r) {
      TplxCommonUV** rec = GetSourceRec(first + r0 + r);
      for (std::int32_t i = 0; i < FBaseFieldsCount; ++i, p += 4) {
        const std::vector<TplxCommonUV*>& table = nodes[static_cast<std::size_t>(i)];
        // A field that is not saved keeps null cells, yet its four bytes are in the stream, so the
        // loop still steps over them.
        if (table.empty()) continue;
        const std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        // The closing null is not a valid target: with 3 values the table has 4 entries, and
        // position 3 is refused.
        if (v >= table.size() - 1) throw plat::EStreamError("Invalid value position in stream");
        rec[i] = table[v];
      }
    }
  }
}

void TplxSourceHolder::LoadFromStream(plat::Stream& AStream,
                                      const std::vector<const TplxRowStoreField*>& AMasterFields) {
  ReadRows(AStream, AMasterFields, false);
}

void TplxSourceHolder::AppendFromStream(
    plat::Stream& AStream, const std::vector<const TplxRowStoreField*>& AMasterFields) {
  ReadRows(AStream, AMasterFields, true);
}
