#pragma once
// The dialog that adds or changes a cube: name, description, data source
// and icon. OK checks the input: an empty name or description, or no data
// source picked, is painted in SalmonColor and the dialog ends with Retry,
// which the caller answers by showing it again. Every showing fills the
// data sources afresh from the main window's FactSourceTable and selects
// SelectedName.

#include <string>

#include "platform/widgets/form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDesktop;

class TAddCubeForm : public plat::widgets::TForm {
  Q_OBJECT

 public:
  explicit TAddCubeForm(TDesktop& Desktop);

  void PopulateDataSources();
  void SetSelectedName(const std::string& Name) { FSelectedName = Name; }
  const std::string& SelectedName() const { return FSelectedName; }
  // The user picked a data source since the list was last filled.
  bool DataSourceChanged() const { return FDataSourceChanged; }
  // The icon the icon button shows (an index of the main window's ilCubes48).
  int IconIndex() const { return FIconIndex; }
  void SetIconIndex(int Index);

  QLineEdit* txtCubeName = nullptr;
  QLineEdit* txtDescription = nullptr;
  QComboBox* cmbDataSource = nullptr;
  QPushButton* btnQueryEditor = nullptr;
  QPushButton* IconButton = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void FormShow() override;

 private:
  void btnQueryEditorClick();
  void IconButtonClick();
  void btnSaveClick();
  plat::widgets::TModalResult ValidateCubeInput();

  TDesktop& FDesktop;
  std::string FSelectedName;
  bool FDataSourceChanged = false;
  int FIconIndex = 1;
};
