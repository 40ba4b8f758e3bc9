/*
 * Edits the properties of one cube in a modal dialog and leaves the storing to the caller, who
 * reads the public inputs, IconIndex and DataSourceChanged afterwards. FormShow refills the data
 * source list and restores the selection from FSelectedName, so SetSelectedName has to be called
 * before the dialog is shown. The OK click runs ValidateCubeInput, and its result becomes the
 * dialog's modal result. The query editor and the icon picker are reached through the desktop
 * object and are skipped when it has none to give.
 */
#include "desktop/forms/add_cube_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/app/desktop.h"
#include "desktop/app/main_window.h"
#include "desktop/app/repository_session.h"
#include "desktop/forms/cube_icons_form.h"
#include "platform/widgets/controls.h"
#include "workspace/cube_list.h"

using namespace plat::widgets;

TAddCubeForm::TAddCubeForm(TDesktop& Desktop)
    : TForm(QStringLiteral("AddCubeForm")), FDesktop(Desktop) {
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  setWindowTitle(QStringLiteral("Add or modify cubes"));
  auto* layout = new QVBoxLayout(this);
  auto* header = new QLabel(QStringLiteral("Edit Cube"), this);
  header->setObjectName(QStringLiteral("lblHeader"));
  QFont bold = header->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  header->setFont(bold);
  layout->addWidget(header);

  auto* body = new QHBoxLayout;
  IconButton = new QPushButton(this);
  IconButton->setObjectName(QStringLiteral("IconButton"));
  IconButton->setIconSize(QSize(48, 48));
  IconButton->setFixedSize(64, 64);
  body->addWidget(IconButton, 0, Qt::AlignTop);
  auto* fields = new QFormLayout;
  const auto label = [this](const char* name, const char* caption) {
    auto* l = new QLabel(QString::fromUtf8(caption), this);
    l->setObjectName(QString::fromUtf8(name));
    return l;
  };
  txtCubeName = new QLineEdit(this);
  txtCubeName->setObjectName(QStringLiteral("txtCubeName"));
  txtDescription = new QLineEdit(this);
  txtDescription->setObjectName(QStringLiteral("txtDescription"));
  cmbDataSource = new QComboBox(this);
  cmbDataSource->setObjectName(QStringLiteral("cmbDataSource"));
  btnQueryEditor = new QPushButton(QStringLiteral("..."), this);
  btnQueryEditor->setObjectName(QStringLiteral("btnQueryEditor"));
  btnQueryEditor->setFixedWidth(28);
  auto* source = new QHBoxLayout;
  source->addWidget(cmbDataSource, 1);
  source->addWidget(btnQueryEditor);
  fields->addRow(label("lblCubeName", "Cube Name"), txtCubeName);
  fields->addRow(label("lblDescription", "Description"), txtDescription);
  fields->addRow(label("lblDataSource", "Data Source"), source);
  body->addLayout(fields, 1);
  layout->addLayout(body);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnSave = new QPushButton(QStringLiteral("OK"), this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnSave->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(btnSave);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  // OK carries mrOk by default, but btnSaveClick sets the result again from the checks, so bad
  // input ends the dialog with mrRetry instead.
  SetButtonModalResult(btnSave, mrOk);
  SetButtonModalResult(btnCancel, mrCancel);
  QObject::connect(btnSave, &QPushButton::clicked, this,
                   Guard(btnSave, [this] { btnSaveClick(); }));
  QObject::connect(btnQueryEditor, &QPushButton::clicked, this,
                   Guard(btnQueryEditor, [this] { btnQueryEditorClick(); }));
  QObject::connect(IconButton, &QPushButton::clicked, this,
                   Guard(IconButton, [this] { IconButtonClick(); }));
  // A pick by the user, not one made by the program.
  QObject::connect(cmbDataSource, &QComboBox::activated, this,
                   [this] { FDataSourceChanged = true; });
  SetIconIndex(1);
  resize(460, 190);
}

// The index is remembered even when no picture can be shown for it. With 10 icons loaded, index 10
// leaves the button blank while IconIndex still returns 10, so a stored value is not lost just
// because the main window or its icon is absent.
void TAddCubeForm::SetIconIndex(int Index) {
  FIconIndex = Index;
  // Cleared first, so that an index out of range does not leave the previous cube's picture on the
  // button.
  IconButton->setIcon(QIcon());
  if (TMainWindow* main = FDesktop.MainWindow()) {
    const std::vector<QIcon>& icons = main->ilCubes48();
    if (Index >= 0 && Index < static_cast<int>(icons.size()))
      IconButton->setIcon(icons[static_cast<std::size_t>(Index)]);
  }
}

void TAddCubeForm::FormShow() {
  ApplyLanguage(*FDesktop.Settings.MultiLang, FDesktop.Settings.CurrentLanguage);
  PopulateDataSources();
  const TUserInfo* user = FDesktop.CurrentUser.get();
  // Without a logged-in user the button is hidden too, the same as for a user whose group is not
  // an administrator's.
  btnQueryEditor->setVisible(user != nullptr && user->UserGroup().IsAdmin);
  if (TMainWindow* main = FDesktop.MainWindow()) {
    // Subtracting the dialog's own centre turns the main window's centre into a top-left corner: a
    // 460 x 190 dialog has its centre at (229, 94), so a main window centred on (600, 500) puts it
    // at (371, 406).
    move(main->Window().geometry().center() - rect().center());
  }
}

// Rebuilds the list from the fact source table and then selects FSelectedName again. A table that
// is not open gives an empty list, which ValidateCubeInput later refuses as no source picked.
void TAddCubeForm::PopulateDataSources() {
  cmbDataSource->clear();
  plat::db::Table& t = FDesktop.Repository().FactSourceTable();
  if (t.Active()) {
    const int name = t.FieldByName("Name").Index();
    for (int row = 0; row < t.RecordCount(); ++row)
      cmbDataSource->addItem(QString::fromStdString(t.TextAt(row, name)));
  }
  // Qt selects the first item by itself when items are added to an empty combo box. Taking that
  // back keeps a source nobody chose from passing the check in ValidateCubeInput.
  cmbDataSource->setCurrentIndex(-1);
  if (!FSelectedName.empty()) {
    // As a data source's name is found everywhere: spelt as it stands,
    // else the first the same with letter case ignored.
    int found = cmbDataSource->findText(QString::fromStdString(FSelectedName),
                                        Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The loop runs only while the exact search has left found at -1. With "SALES" and "sales"
    // listed and "Sales" wanted, the exact search fails and the earlier of the two is taken.
    const std::string wanted = NameKey(FSelectedName);
    for (int i = 0; found < 0 && i < cmbDataSource->count(); ++i) {
      if (NameKey(cmbDataSource->itemText(i).toStdString()) == wanted) found = i;
    }
    // A name no longer in the list leaves found at -1, so nothing is selected and the user has to
    // pick a source before OK succeeds.
    cmbDataSource->setCurrentIndex(found);
  }
  // The activated signal does not fire for selections made in code, so this reset is about picks
  // the user made before the refill.
  FDataSourceChanged = false;
}

void TAddCubeForm::btnQueryEditorClick() {
  TMainWindow* main = FDesktop.MainWindow();
  if (main == nullptr) return;
  std::string picked;
  const TModalResult result = main->ShowQueryEditor(&picked);
  // The list is refilled whatever the editor's result, and before the picked name is looked up: a
  // source made in the editor is not in the old list, and a refill afterwards would drop the
  // selection.
  PopulateDataSources();
  if (result == mrOk) {
    cmbDataSource->setCurrentIndex(cmbDataSource->findText(QString::fromStdString(picked)));
  }
}

void TAddCubeForm::IconButtonClick() {
  TCubeIconsForm* icons = FDesktop.CubeIconsForm();
  if (icons == nullptr) return;
  // Any other ending of the picker keeps the present icon.
  if (icons->ShowModal() == mrOk) SetIconIndex(icons->SelectedIndex());
}

void TAddCubeForm::btnSaveClick() {
  SetModalResult(ValidateCubeInput());
}

// Goes through every input without stopping at the first bad one, so an empty name together with a
// missing source marks both in one attempt. The marks are taken off first, so that an input
// corrected since the last attempt loses its colour.
TModalResult TAddCubeForm::ValidateCubeInput() {
  TModalResult result = mrOk;
  for (QWidget* input : {static_cast<QWidget*>(txtCubeName), static_cast<QWidget*>(txtDescription),
                         static_cast<QWidget*>(cmbDataSource)})
    MarkInvalid(input, false);
  // The texts are not trimmed: a name of blanks passes.
  for (QLineEdit* edit : {txtCubeName, txtDescription}) {
    if (edit->text().isEmpty()) {
      MarkInvalid(edit);
      result = mrRetry;
    }
  }
  if (cmbDataSource->currentIndex() < 0) {
    MarkInvalid(cmbDataSource);
    result = mrRetry;
  }
  return result;
}
