#pragma once
// The highlight rule classes the program knows, by class name: layout
// documents name a rule by it, and rule editors find their editing frame
// through it. The registry is made, with the built-in classes (the
// continuous rule first, then the range rule), on first use; editors bind
// their frames while the program starts, and it is only read afterwards.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/slice/rules/highlights.h"

// The editing frame of a rule class, as the user interface defines it.
struct TplxHighlightEditorFrame;
using TplxHighlightFrameClass = const TplxHighlightEditorFrame*;

struct TplxRegisteredHighlight {
  TplxCustomHighlightClass ClassType = nullptr;
  TplxHighlightFrameClass FrameType = nullptr;  // none: no editor
};

class TplxRegisteredHighlights {
 public:
  // Appends a record; returns it.
  TplxRegisteredHighlight* Add(TplxCustomHighlightClass AHighlightClass,
                               TplxHighlightFrameClass AFrameClass);
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  // A bad index raises the list-index error.
  TplxRegisteredHighlight* Items(std::int32_t Index) const;
  // The first record of that class; none when it is not registered.
  TplxRegisteredHighlight* FindItem(TplxCustomHighlightClass AHighlightClass) const;
  TplxHighlightFrameClass FindEditorClass(TplxCustomHighlightClass AHighlightClass) const;
  // The first record whose class name is AClassName (exact case).
  TplxRegisteredHighlight* FindByName(std::string_view AClassName) const;
  TplxCustomHighlightClass FindHighlightClass(std::string_view AClassName) const;

 private:
  std::vector<std::unique_ptr<TplxRegisteredHighlight>> FItems;
};

// The process-wide registry.
TplxRegisteredHighlights& plxRegisteredHighlights();
// Adds a class with no editor unless it is registered.
void plxRegisterHighlightClass(TplxCustomHighlightClass AHighlightClass);
// Binds an editor frame to a class, adding the class when it is not
// registered. This program has no highlight editor yet, so nothing binds one.
void plxRegisterHighlightEditor(TplxCustomHighlightClass AHighlightClass,
                                TplxHighlightFrameClass AFrameClass);
