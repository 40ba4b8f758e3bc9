#pragma once
// Data-aware controls: each shows one column of its data source's current
// row and writes what the user changes into it. A change in a table in
// browse state edits the row first (the source's AutoEdit). Edits and memos
// write their text when they lose the focus and when the row is posted (a
// text that does not fit the column then stops the post); check boxes and
// drop-downs write at once. A control shows nothing while its table is
// closed or has no current row.
//
// The grid shows the rows of its source, read-only, one title per column,
// whole rows selected; a click makes a row the table's current row.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/widgets/data_source.h"

namespace plat::widgets {

// A data link to one column, for the controls below: each change of the
// table shows the field again.
class TFieldDataLink : public TDataLink {
 public:
  const std::string& DataField() const { return FDataField; }
  void SetDataField(const std::string& Name) {
    FDataField = Name;
    DataSetChanged();
  }
  void Bind(TDataSource* Source, const std::string& Field) {
    SetDataField(Field);
    SetDataSource(Source);
  }
  // The bound field when its table is open and has a current row (or one
  // being inserted); nullptr otherwise.
  plat::db::Field* CurrentField() const;

  void DataSetChanged() override { Display(); }
  void StateChanged() override { Display(); }
  void RecordChanged() override { Display(); }
  void FieldChanged(const plat::db::Field& Field) override;

 protected:
  // Shows the bound field's value (nothing without one).
  virtual void Display() = 0;

 private:
  std::string FDataField;
};

// The link of a control that edits the column as text: the user's change
// is held until the control loses the focus or the row is posted.
class TTextFieldLink : public TFieldDataLink {
 public:
  void FieldChanged(const plat::db::Field& Field) override;
  void UpdateRecord() override { WritePending(); }

 protected:
  virtual QString ControlText() const = 0;
  virtual void SetControlText(const QString& Text) = 0;
  void Display() override;
  // The user changed the text: the row is edited (AutoEdit).
  void UserEdited();
  void WritePending();

 private:
  bool FPending = false;
  bool FBusy = false;  // the control itself changes the table or its text
};

class TDBEdit : public QLineEdit, public TTextFieldLink {
  Q_OBJECT

 public:
  explicit TDBEdit(QWidget* Parent = nullptr);

 protected:
  QString ControlText() const override { return text(); }
  void SetControlText(const QString& Text) override { setText(Text); }
};

// Tab characters are kept as text.
class TDBMemo : public QPlainTextEdit, public TTextFieldLink {
  Q_OBJECT

 public:
  explicit TDBMemo(QWidget* Parent = nullptr);

 protected:
  QString ControlText() const override { return toPlainText(); }
  void SetControlText(const QString& Text) override { setPlainText(Text); }
  void focusOutEvent(QFocusEvent* Event) override;
};

// Checked when the value is true (a number other than 0, True); writes 1 and
// 0 (True and False into a Boolean column).
class TDBCheckBox : public QCheckBox, public TFieldDataLink {
  Q_OBJECT

 public:
  explicit TDBCheckBox(const QString& Caption, QWidget* Parent = nullptr);

 protected:
  void Display() override;

 private:
  void UserClicked();
};

// A drop-down list of texts; the column holds the picked item's text (no
// item is shown for a text that is not in the list).
class TDBComboBox : public QComboBox, public TFieldDataLink {
  Q_OBJECT

 public:
  explicit TDBComboBox(QWidget* Parent = nullptr);

 protected:
  void Display() override;

 private:
  void UserPicked(int Index);
};

// A drop-down list of the rows of another table (the list source): it shows
// their ListField and stores the picked row's KeyField in the bound column.
class TDBLookupComboBox : public QComboBox, public TFieldDataLink {
  Q_OBJECT

 public:
  explicit TDBLookupComboBox(QWidget* Parent = nullptr);
  ~TDBLookupComboBox() override;
  void SetListSource(TDataSource* ListSource, const std::string& KeyField,
                     const std::string& ListField);
  // The key of the item shown; Null when none.
  plat::Variant KeyValue() const;

 protected:
  void Display() override;

 private:
  class TListLink;
  void FillList();
  void UserPicked(int Index);

  std::unique_ptr<TListLink> FListLink;
  std::string FKeyField;
  std::string FListField;
  plat::db::FieldType FKeyType = plat::db::FieldType::ftUnknown;
  std::vector<plat::Variant> FKeys;
};

class TDBGridModel;

class TDBGrid : public QTableView, public TDataLink {
  Q_OBJECT

 public:
  explicit TDBGrid(QWidget* Parent = nullptr);
  ~TDBGrid() override;

  // The text a column shows for a stored value (instead of the value's
  // text); an empty function removes it.
  using TColumnText = std::function<QString(const plat::Variant& Value)>;
  void SetColumnText(const std::string& Field, TColumnText Text);

  void DataSetChanged() override;
  void RecordChanged() override { SelectCurrent(); }
  void StateChanged() override { SelectCurrent(); }

 private:
  friend class TDBGridModel;
  void SelectCurrent();
  void UserSelected(int Row);

  TDBGridModel* FModel = nullptr;
  std::map<std::string, TColumnText> FColumnTexts;
  bool FSelecting = false;
};

}  // namespace plat::widgets
