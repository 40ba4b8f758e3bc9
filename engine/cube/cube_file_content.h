#pragma once
// The sections of a cube file read into and written from a real cube: its
// caption and description, the field schema document, every saved field's
// dictionary, the rows (through the cube's save filter when one is set), the
// groups of the fields that are not saved and the layouts of its slices.
// Reading also rebuilds what the file does not hold (fields and parts that
// are not saved), turns the part fields of legacy files back into parts,
// and appends a second file of the same schema.

#include <cstdint>
#include <vector>

#include "engine/cube/file/cube_file.h"

class TplxCube;
class TplxCommonUVField;
class TplxRowStoreField;

class TplxCubeContent : public TplxCubeFileContent {
 public:
  explicit TplxCubeContent(TplxCube& ACube) : FCube(ACube) {}

  std::string Caption() override;
  std::string Description() override;
  void SaveSchema(plat::Stream& ADoc) override;
  void SaveDictionaries(plat::Stream& AStream) override;
  void SaveRows(plat::Stream& AStream) override;
  bool SaveGroups(plat::Stream& ADoc) override;
  void SaveSlices(plat::Stream& AStream) override;

  void BeginLoad() override;
  void SetCaption(const std::string& AText) override;
  void SetDescription(const std::string& AText) override;
  void LoadSchema(plat::Stream& ADoc) override;
  void LoadDictionaries(plat::Stream& AStream) override;
  void LoadRows(plat::Stream& AStream) override;
  void FillNotSaved() override;
  void LoadGroups(plat::Stream& ADoc) override;
  void SetPendingSlices(TplxPendingSlices APending) override;

  void LoadOldFields(plat::Stream& AStream, const TplxCubeFileVersion& AVersion) override;
  void ConvertOldPartFields() override;

  void BeginAppend() override;
  bool CheckSchema(plat::Stream& ADoc) override;
  void AppendDictionaries(plat::Stream& AStream) override;
  void AppendRows(plat::Stream& AStream) override;

  // Whether BeginLoad or BeginAppend ran, and the tick it started at.
  bool Started() const { return FStarted; }
  std::uint32_t StartTick() const { return FStartTick; }
  // The row count before the append started.
  std::int32_t RowsBeforeAppend() const { return FRowsBeforeAppend; }

 private:
  void Start();
  std::vector<const TplxRowStoreField*> MasterRowFields() const;

  TplxCube& FCube;
  bool FStarted = false;
  std::uint32_t FStartTick = 0;
  std::int32_t FRowsBeforeAppend = 0;
};
