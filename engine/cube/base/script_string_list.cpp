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
  // tick, and a 32-bit one comes round again; the generation never repeats.
  FChangedTick = plat::NextGeneration();
}
