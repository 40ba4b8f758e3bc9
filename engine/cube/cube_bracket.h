#pragma once
// The change bracket of the cube's own edits.

#include "engine/cube/cube.h"

// A bracket that an error leaves: it is closed without an alert, so the next
// bracket starts from a clean count.
class TplxCubeBracket {
 public:
  explicit TplxCubeBracket(TplxCube& ACube) : FCube(ACube) { FCube.StartChange(); }
  ~TplxCubeBracket() {
    if (FOpen) FCube.AbandonChange();
  }
  void Close(TplxChangesInCube AChanges, std::int32_t AFieldIndex, TplxCommonUVField* AMaster,
             std::int32_t ASplitIndex) {
    FOpen = false;
    FCube.StopChange(AChanges, AFieldIndex, AMaster, ASplitIndex);
  }

 private:
  TplxCube& FCube;
  bool FOpen = true;
};
