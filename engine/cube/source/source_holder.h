#pragma once
// The cube's row store: per row and master field, a reference to the
// dictionary node of the row's value. Every field's position for a row, base
// or derived (date parts, time parts, attributes), is read from it through
// GetUniqueValueIndex.
//
// Rows are kept in chunks of cplRowsPerChunk rows, each chunk one block of
// cells (row r, cell i at r * BaseFieldsCount + i), so a row costs exactly its
// cells and growing the store never moves more than one chunk.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cube/values/data_type_processor.h"
#include "engine/cube/values/row_store_field.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

class TplxCube;

class TplxSourceHolder {
 public:
  static constexpr std::int32_t cplRowsPerChunk = 8192;
  static constexpr std::int32_t cplCapacityStep = 10000;

  TplxSourceHolder(TplxCube* ACube, std::int32_t ABaseFieldsCount);
  TplxSourceHolder(const TplxSourceHolder&) = delete;
  TplxSourceHolder& operator=(const TplxSourceHolder&) = delete;
  ~TplxSourceHolder();

  // Appends a row with every cell empty and returns its cells. The cells stay
  // where they are until a field is added or deleted or the store is trimmed.
  TplxCommonUV** AddRecord() {
    // A load adds rows one by one: while the last chunk has room, the row is
    // there already.
    if (FRecordsCount < FCapacity && !FChunks.empty() &&
        static_cast<std::size_t>(FRecordsCount) <
            (FChunks.size() - 1) * cplRowsPerChunk + static_cast<std::size_t>(FChunkRows.back()))
      return GetSourceRec(FRecordsCount++);
    return AddRecordGrown();
  }
  void AddRecords(std::int32_t ACount);
  // Inserts an empty cell into every row at AIndex (at the end when beyond).
  void AddField(std::int32_t AIndex);
  // Appends ACount empty cells to every row.
  void AddFields(std::int32_t ACount);
  // Removes cell AIndex of every row; nothing when AIndex is not a cell.
  void DeleteField(std::int32_t AIndex);
  // Capacity down to the row count.
  void Recapacity();

  TplxCommonUV** GetSourceRec(std::int32_t ARow) const {
    return FChunks[static_cast<std::size_t>(ARow / cplRowsPerChunk)].get() +
           static_cast<std::size_t>(ARow % cplRowsPerChunk) * FBaseFieldsCount;
  }
  TplxCommonUV** SourceRec(std::int32_t ARow) const { return GetSourceRec(ARow); }

  // Position of the row's value in any field of the cube.
  std::int32_t GetUniqueValueIndex(std::int32_t ARow, const TplxRowStoreField& AField) const;
  std::string GetUniqueValueCaption(std::int32_t ARow, const TplxRowStoreField& AField) const;
  plat::Variant GetUniqueValueAsVariant(std::int32_t ARow, const TplxRowStoreField& AField) const;
  std::int32_t GetUniqueValueIndexAndAsVariant(std::int32_t ARow, const TplxRowStoreField& AField,
                                               plat::Variant& AValue) const;

  // The row section of the cube file: int32 row count, then per row one int32
  // dictionary position per master field. ASkipRow, when given, leaves out the
  // rows it answers true for. AMasterFields are the cube's master fields in
  // list order, one per cell.
  void SaveToStream(plat::Stream& AStream,
                    const std::function<bool(std::int32_t)>& ASkipRow = nullptr) const;
  void LoadFromStream(plat::Stream& AStream,
                      const std::vector<const TplxRowStoreField*>& AMasterFields);
  void AppendFromStream(plat::Stream& AStream,
                        const std::vector<const TplxRowStoreField*>& AMasterFields);

  std::int32_t RecordsCount() const { return FRecordsCount; }
  std::int32_t BaseFieldsCount() const { return FBaseFieldsCount; }
  std::int32_t Capacity() const { return FCapacity; }
  TplxCube* Cube() const { return FCube; }
  // Bytes held by the cells.
  std::size_t AllocatedBytes() const;

 private:
  // Zero-filled by calloc: a fresh chunk from the system is zero already and
  // is then not cleared a second time.
  struct TCellsFree {
    void operator()(TplxCommonUV** ACells) const;
  };
  using TCells = std::unique_ptr<TplxCommonUV*[], TCellsFree>;
  static TCells NewCells(std::size_t ACount);

  // Makes room for rows up to ARows in the chunks (zero-filled).
  void EnsureRows(std::int32_t ARows);
  // Rebuilds every chunk with ACount empty cells inserted at AIndex
  // (ACount > 0) or cell AIndex removed (ACount = -1).
  void ReshapeCells(std::int32_t AIndex, std::int32_t ACount);
  void ReadRows(plat::Stream& AStream, const std::vector<const TplxRowStoreField*>& AMasterFields,
                bool AAppend);

  // AddRecord when the store must grow first.
  TplxCommonUV** AddRecordGrown();

  std::int32_t FBaseFieldsCount = 0;
  std::int32_t FRecordsCount = 0;
  std::int32_t FCapacity = 0;
  TplxCube* FCube = nullptr;
  std::vector<TCells> FChunks;
  std::vector<std::int32_t> FChunkRows;  // rows allocated in each chunk
};
