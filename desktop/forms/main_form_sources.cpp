// The main window's way to the fact-source editor (actDataSources and the
// add-cube dialog's "..." button).

#include "desktop/forms/main_form.h"

using namespace plat::widgets;

TModalResult TMainForm::ShowQueryEditor(std::string* SelectedName) {
  // The fact-source editor is not part of the program yet.
  if (SelectedName != nullptr) SelectedName->clear();
  return mrCancel;
}
