#pragma once
// The slices of a cube as the cube file sees them: the layouts they write into
// the file, and the layouts read from a file, kept until they are applied.

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/cube/base/component.h"
#include "engine/cube/base/types.h"
#include "engine/cube/file/cube_file.h"
#include "platform/rtl/stream.h"

class TplxSlicesManager;
using TplxNeedSliceEvent = std::function<void(TplxSlicesManager* Sender, std::int32_t ACount)>;

class TplxSlicesManager {
 public:
  // The slices are the listeners of the cube's filter managers, in listener
  // order. AIsFilterManager tells the filter managers among the cube's
  // listeners; by default every component listener that is not a slice.
  explicit TplxSlicesManager(TplxComponent* ACube,
                             std::function<bool(TComponent*)> AIsFilterManager = nullptr);
  TplxSlicesManager(const TplxSlicesManager&) = delete;
  TplxSlicesManager& operator=(const TplxSlicesManager&) = delete;

  std::int32_t Count() const;
  // None when AIndex is out of range.
  TplxAbstractSlice* Slice(std::int32_t AIndex) const;
  void NeedSlice(std::int32_t ACount);

  // int32 Count, then every slice's layout as int32 length and bytes.
  void SaveToStream(plat::Stream& AStream, TplxItemsForStoreWithSlice AStoreItems) const;
  // Applies the pending section to the slices and frees it.
  void LoadFromStream();

  void SetPending(TplxPendingSlices APending);
  bool HasPending() const { return FStreamFromCube != nullptr; }
  std::int32_t MajorVersion() const { return FMajorVersion; }
  std::int32_t MinorVersion() const { return FMinorVersion; }
  bool OldVersion() const { return FOldVersion; }

  TplxNeedSliceEvent OnNeedSlice;

 private:
  std::vector<TplxAbstractSlice*> Slices() const;

  TplxComponent* FCube;
  std::function<bool(TComponent*)> FIsFilterManager;
  std::unique_ptr<plat::MemoryStream> FStreamFromCube;
  std::int32_t FMajorVersion = 0;
  std::int32_t FMinorVersion = 0;
  std::int32_t FSM = 0, FSC = 0, FSR = 0;
  bool FOldVersion = false;
};
