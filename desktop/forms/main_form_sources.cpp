// The main window's way to the fact-source editor (actDataSources and the
// add-cube dialog's "..." button).

#include <QTreeWidgetItem>

#include "desktop/app/desktop.h"
#include "desktop/forms/main_form.h"
#include "desktop/forms/query_editor_form.h"
#include "platform/widgets/list_view.h"

using namespace plat::widgets;

TModalResult TMainForm::ShowQueryEditor(std::string* SelectedName) {
  if (SelectedName != nullptr) SelectedName->clear();
  TQueryEditorForm* editor = FDesktop.QueryEditorForm();
  if (editor == nullptr) return mrCancel;
  const TModalResult result = editor->ShowModal();
  // The name (the first sub-item) of the source selected there.
  if (SelectedName != nullptr) {
    if (QTreeWidgetItem* item = editor->lvFactSources->Selected())
      *SelectedName = item->text(1).toStdString();
  }
  return result;
}
