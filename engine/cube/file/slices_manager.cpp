/*
 * Finds a cube's slices through two levels of listeners, writes their layouts, and holds a section
 * read from a file until LoadFromStream hands it out. The list is rebuilt from the listeners on
 * each call, so no slice pointers are kept. Layouts are matched to slices by position alone.
 * SetPending has to come first; loading takes the section over, so a second load does nothing.
 */
#include "engine/cube/file/slices_manager.h"

#include <exception>

#include "engine/cube/values/stream_primitives.h"

TplxSlicesManager::TplxSlicesManager(TplxComponent* ACube,
                                     std::function<bool(TComponent*)> AIsFilterManager)
    : FCube(ACube), FIsFilterManager(std::move(AIsFilterManager)) {
  if (!FIsFilterManager)
    FIsFilterManager = [](TComponent* C) {
      return dynamic_cast<TplxComponent*>(C) != nullptr &&
             dynamic_cast<TplxAbstractSlice*>(C) == nullptr;
    };
}

std::vector<TplxAbstractSlice*> TplxSlicesManager::Slices() const {
  std::vector<TplxAbstractSlice*> slices;
  TplxListnersManager* cubeListners = FCube ? FCube->ListnersManager() : nullptr;
  if (!cubeListners) return slices;
  for (int i = 0; i < cubeListners->Count(); ++i) {
    TComponent* l = cubeListners->Listner(i);
    if (!FIsFilterManager(l)) continue;
    // A caller's own AIsFilterManager may accept other listeners, so the cast is still checked.
    auto* manager = dynamic_cast<TplxComponent*>(l);
    if (!manager || !manager->ListnersManager()) continue;
    TplxListnersManager* sliceListners = manager->ListnersManager();
    for (int k = 0; k < sliceListners->Count(); ++k)
      if (auto* s = dynamic_cast<TplxAbstractSlice*>(sliceListners->Listner(k)))
        slices.push_back(s);
  }
  return slices;
}

std::int32_t TplxSlicesManager::Count() const {
  return static_cast<std::int32_t>(Slices().size());
}

TplxAbstractSlice* TplxSlicesManager::Slice(std::int32_t AIndex) const {
  const auto slices = Slices();
  if (AIndex < 0 || AIndex >= static_cast<std::int32_t>(slices.size())) return nullptr;
  return slices[static_cast<std::size_t>(AIndex)];
}

void TplxSlicesManager::NeedSlice(std::int32_t ACount) {
  if (OnNeedSlice) OnNeedSlice(this, ACount);
}

void TplxSlicesManager::SaveToStream(plat::Stream& AStream,
                                     TplxItemsForStoreWithSlice AStoreItems) const {
  const auto slices = Slices();
  AStream.WriteValue<std::int32_t>(static_cast<std::int32_t>(slices.size()));
  for (TplxAbstractSlice* s : slices) {
    plat::MemoryStream layout;
    s->SaveToStream(layout, AStoreItems);
    // Writing left the position at the end; the copy starts from the beginning.
    layout.SetPosition(0);
    WriteStream(AStream, layout);
  }
}

void TplxSlicesManager::SetPending(TplxPendingSlices APending) {
  FStreamFromCube = std::move(APending.Stream);
  FMajorVersion = APending.Version.Major;
  FMinorVersion = APending.Version.Minor;
  FOldVersion = APending.Version.Old;
  if (APending.HasSelection) {
    FSM = APending.SM;
    FSC = APending.SC;
    FSR = APending.SR;
  }
}

void TplxSlicesManager::LoadFromStream() {
  if (!FStreamFromCube) return;
  // Freed at the end whatever a layout reader does.
  std::unique_ptr<plat::MemoryStream> section = std::move(FStreamFromCube);
  plat::Stream& S = *section;
  S.SetPosition(0);
  if (!FOldVersion || FMajorVersion >= 2) {
    // A section cut off inside its count was accepted by the file reader and means no layouts.
    if (plxBytesLeft(S) < 4) return;
    // Old version 2.x puts its layouts one after the other without lengths.
    const bool withLengths = !FOldVersion || FMajorVersion >= 3;
    // A layout without a length still takes a byte.
    const std::int32_t n = plxReadCheckedCount(S, withLengths ? 4 : 1);
    if (Count() < n) NeedSlice(n);
    // Taken again because OnNeedSlice may have added slices. If there are still fewer than n, no
    // layout is applied.
    auto slices = Slices();
    if (static_cast<std::int32_t>(slices.size()) < n) return;
    // A layout that cannot be read leaves its slice as it was, and the
    // slices after it still get theirs; the first error is passed on at the
    // end. Layouts without lengths cannot be told apart after an error.
    std::exception_ptr failure;
    for (std::int32_t i = 0; i < n; ++i) {
      TplxAbstractSlice* slice = slices[static_cast<std::size_t>(i)];
      if (!withLengths) {
        // The reader must stop exactly at the end of its layout, where the next one begins.
        slice->LoadFromStream(S);
        continue;
      }
      plat::MemoryStream layout;
      // The copy moves S past the whole layout, so a reader that fails or stops early does not
      // disturb the next slice.
      ReadStream(S, layout);
      try {
        slice->LoadFromStream(layout);
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
    return;
  }
  if (Count() == 0) NeedSlice(1);
  TplxAbstractSlice* slice = Slice(0);
  if (!slice) return;
  // The older form holds one layout, and its selection, stored apart from it, is set before the
  // layout is read.
  slice->InternalSetSelected(FSM, FSC, FSR, -1, -1);
  slice->LoadFromStream(S);
}
