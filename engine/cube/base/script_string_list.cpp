#include "engine/cube/base/script_string_list.h"

#include "platform/rtl/tick.h"

TplxScriptStringList::TplxScriptStringList() {
  SetOnChange([this] { Changed(); });
}

TplxScriptStringList::TplxScriptStringList(const TplxScriptStringList& AOther)
    : plat::StringList(AOther), FIsChanged(AOther.FIsChanged), FChangedTick(AOther.FChangedTick) {
  SetOnChange([this] { Changed(); });
}

TplxScriptStringList& TplxScriptStringList::operator=(const TplxScriptStringList& AOther) {
  if (this != &AOther) plat::StringList::operator=(AOther);
  return *this;
}

void TplxScriptStringList::Changed() {
  FIsChanged = true;
  // A millisecond clock would give an edit right after a compile the same
  // tick; the generation counter never repeats.
  std::uint32_t tick = 0;
  while (tick == 0) tick = static_cast<std::uint32_t>(plat::NextGeneration());
  FChangedTick = tick;
}
