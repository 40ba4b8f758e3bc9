/*
 * Builds the tree of controls, action lists and actions that makes up a form. The overloads taking
 * a name create a plain object and pass it to the overload taking a unique_ptr, which stores it
 * and returns a raw pointer that does not own it.
 */
#include "platform/lang/form_model.h"

TLangControl::TLangControl(std::string Name, TControlKind Kind, std::string Caption)
    : TLangComponent(std::move(Name)), FKind(Kind), FCaption(std::move(Caption)) {}

bool TLangControl::Windowed() const {
  switch (FKind) {
    case TControlKind::ckGroupBox:
    case TControlKind::ckPanel:
    case TControlKind::ckRadioGroup:
    case TControlKind::ckTabSheet:
    case TControlKind::ckCategoryPanel:
    case TControlKind::ckFrame:
    case TControlKind::ckPageControl:
    case TControlKind::ckCategoryPanelGroup:
    case TControlKind::ckToolBar:
      return true;
    default:
      return false;
  }
}

// The returned pointer outlives later additions: a growing vector moves the unique_ptrs, not the
// controls they own. Windowed is not consulted here.
TLangControl* TLangControl::AddControl(std::unique_ptr<TLangControl> Control) {
  FControls.push_back(std::move(Control));
  return FControls.back().get();
}

TLangControl* TLangControl::AddControl(std::string Name, TControlKind Kind, std::string Caption) {
  return AddControl(std::make_unique<TLangControl>(std::move(Name), Kind, std::move(Caption)));
}

TLangAction* TLangActionList::AddAction(std::unique_ptr<TLangAction> Action) {
  FActions.push_back(std::move(Action));
  return FActions.back().get();
}

TLangAction* TLangActionList::AddAction(std::string Name, std::string Caption) {
  return AddAction(std::make_unique<TLangAction>(std::move(Name), std::move(Caption)));
}

TLangControl* TLangForm::AddControl(std::unique_ptr<TLangControl> Control) {
  FControls.push_back(std::move(Control));
  return FControls.back().get();
}

TLangControl* TLangForm::AddControl(std::string Name, TControlKind Kind, std::string Caption) {
  return AddControl(std::make_unique<TLangControl>(std::move(Name), Kind, std::move(Caption)));
}

TLangActionList* TLangForm::AddActionList(std::string Name) {
  FActionLists.push_back(std::make_unique<TLangActionList>(std::move(Name)));
  // FComponents only borrows the list, which FActionLists owns. Controls get no such entry from
  // AddControl; a frame needs a separate AddFrame call.
  FComponents.push_back(FActionLists.back().get());
  return FActionLists.back().get();
}
