#pragma once
// Script text lines that remember when they last changed, so an interpreter
// knows whether it must compile again.

#include <cstdint>

#include "platform/rtl/string_list.h"

class TplxScriptStringList : public plat::StringList {
 public:
  TplxScriptStringList();
  // Copies the lines and the change state.
  TplxScriptStringList(const TplxScriptStringList& AOther);
  TplxScriptStringList& operator=(const TplxScriptStringList& AOther);
  using plat::StringList::operator=;

  bool IsChanged() const { return FIsChanged; }
  void SetIsChanged(bool AValue) { FIsChanged = AValue; }
  // The process-wide generation of the last change (plat::NextGeneration):
  // two edits, however close in time, never share one, and the number never
  // wraps, so a value stored at a compile is never met again; 0 before any
  // change.
  std::uint64_t ChangedTick() const { return FChangedTick; }

 private:
  // The change hook is this list's own.
  using plat::StringList::SetOnChange;
  void Changed();

  bool FIsChanged = false;
  std::uint64_t FChangedTick = 0;
};
