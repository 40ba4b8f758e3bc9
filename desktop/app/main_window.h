#pragma once
// The main window as the other windows use it: its list of cubes, the
// pictures and actions it holds, the data source its fact-source table is
// shown through, and the fact-source editor it opens. The repository itself
// is the desktop's (TDesktop::Repository()). The main window
// (desktop/forms/main_form.h) implements it; the desktop hands it out
// (TDesktop::MainWindow()).

#include <QIcon>
#include <QPixmap>
#include <string>
#include <vector>

#include "platform/widgets/data_source.h"
#include "platform/widgets/form.h"

class QWidget;

class TMainWindow {
 public:
  // The window itself (other windows centre on it).
  virtual QWidget& Window() = 0;

  // The data source the fact-source editor's controls show the repository's
  // FactSourceTable through.
  virtual plat::widgets::TDataSource& srcFactSourceTable() const = 0;
  // The list view from the repository's cube records: the cubes the current
  // user may see.
  virtual void FillCubeListView() = 0;

  virtual const QPixmap& ArrowImageLeft() const = 0;
  virtual const QPixmap& ArrowImageRight() const = 0;
  virtual const QPixmap& RectImage() const = 0;
  // The 48 x 48 cube icons (icon i of the shared list at index i).
  virtual const std::vector<QIcon>& ilCubes48() const = 0;
  virtual plat::widgets::TActionList& Actions() const = 0;

  // The fact-source editor, modal. When SelectedName is given it receives
  // the name of the source selected there at the end.
  virtual plat::widgets::TModalResult ShowQueryEditor(std::string* SelectedName) = 0;

 protected:
  ~TMainWindow() = default;
};
