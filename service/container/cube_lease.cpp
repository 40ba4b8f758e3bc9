#include "service/container/cube_lease.h"

#include <utility>

#include "repository/global.h"
#include "workspace/cube_open.h"

namespace {

std::string ScriptText(const plat::StringList* AScript) {
  return AScript ? AScript->Text() : std::string();
}

// The scripts a new slice and a new cube start with.
struct TDefaultScripts {
  std::string Slice, Cube;
};
const TDefaultScripts& DefaultScripts() {
  static const TDefaultScripts scripts = [] {
    TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
    TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
    return TDefaultScripts{ScriptText(slice->GetScript()), ScriptText(cube->GetCommonScript())};
  }();
  return scripts;
}

}  // namespace

TCubeLease::TCubeLease(const std::string& CubeID, const std::string& File,
                       const TCubeFileIdentity& Identity, std::string SliceKey,
                       const TCubePoolLimits& Limits, const TCubePool::TLoader& Load)
    : FHandle(TCubePool::Process().Borrow(CubeID, File, Identity, SliceKey, Limits, Load)),
      FSliceKey(std::move(SliceKey)) {
  if (!FSliceKey.empty()) FSlice = FHandle.TakeSlice();
  FComputed = FSlice != nullptr;
  if (!FComputed) FSlice = NewCubeSlice(Cube());
  FSlice->SetOnChanged([this](TplxComponent*, TplxChangeAlert*) { ++FAlerts; });
}

void TCubeLease::OutputDone() {
  if (FSliceKey.empty() || !FHandle.Pooled()) return;
  if (ScriptText(FSlice->GetScript()) != DefaultScripts().Slice ||
      ScriptText(Cube().GetCommonScript()) != DefaultScripts().Cube)
    return;
  FOutputDone = FAlerts == FOutputStart;
}

TCubeLease::~TCubeLease() {
  // The slice goes before the cube it listens to, or back with it.
  FSlice->SetOnChanged(nullptr);
  if (FOutputDone && FAlerts == FOutputStart) FHandle.KeepSlice(std::move(FSlice), FSliceKey);
  FSlice.reset();
  // What the trim policy counts: a private copy, which this call alone held.
  if (!FHandle.Pooled()) NoteMemoryFreed(EstimateCubeBytes(Cube()));
  FHandle.Release();
}
