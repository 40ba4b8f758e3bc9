#pragma once
// The form model the language file works on: a form with its caption, its
// tree of named controls and the components it owns (action lists with their
// actions, and frames). Window forms mirror their widgets in it and override
// GetCaption/SetCaption to read and write the widget's own text; without an
// override the model keeps the text itself.

#include <memory>
#include <string>
#include <vector>

// Kinds of control, as far as the language file tells them apart.
enum class TControlKind {
  ckLabel,
  ckGroupBox,
  ckButton,  // also bitmap buttons
  ckSpeedButton,
  ckToolButton,
  ckPanel,
  ckCheckBox,
  ckStaticText,
  ckRadioGroup,
  ckTabSheet,
  ckCategoryPanel,
  ckLabeledEdit,  // its text is the caption of its attached label
  ckFrame,
  ckPageControl,
  ckCategoryPanelGroup,
  ckToolBar,  // its children are its buttons
  ckOther,    // a control without a text of its own (edits, grids, ...)
};

class TLangComponent {
 public:
  explicit TLangComponent(std::string Name) : FName(std::move(Name)) {}
  virtual ~TLangComponent() = default;
  TLangComponent(const TLangComponent&) = delete;
  TLangComponent& operator=(const TLangComponent&) = delete;

  const std::string& Name() const { return FName; }

 private:
  std::string FName;
};

class TLangControl : public TLangComponent {
 public:
  TLangControl(std::string Name, TControlKind Kind, std::string Caption = {});

  TControlKind Kind() const { return FKind; }
  // Controls that hold other controls (panels, group boxes, frames, pages,
  // tool bars ...); only they have children.
  bool Windowed() const;

  virtual std::string GetCaption() const { return FCaption; }
  virtual void SetCaption(const std::string& Caption) { FCaption = Caption; }

  TLangControl* AddControl(std::unique_ptr<TLangControl> Control);
  TLangControl* AddControl(std::string Name, TControlKind Kind, std::string Caption = {});
  const std::vector<std::unique_ptr<TLangControl>>& Controls() const { return FControls; }

 private:
  TControlKind FKind;
  std::string FCaption;
  std::vector<std::unique_ptr<TLangControl>> FControls;
};

class TLangAction : public TLangComponent {
 public:
  TLangAction(std::string Name, std::string Caption)
      : TLangComponent(std::move(Name)), FCaption(std::move(Caption)) {}
  virtual std::string GetCaption() const { return FCaption; }
  virtual void SetCaption(const std::string& Caption) { FCaption = Caption; }

 private:
  std::string FCaption;
};

class TLangActionList : public TLangComponent {
 public:
  using TLangComponent::TLangComponent;
  TLangAction* AddAction(std::unique_ptr<TLangAction> Action);
  TLangAction* AddAction(std::string Name, std::string Caption);
  const std::vector<std::unique_ptr<TLangAction>>& Actions() const { return FActions; }

 private:
  std::vector<std::unique_ptr<TLangAction>> FActions;
};

class TLangForm : public TLangComponent {
 public:
  TLangForm(std::string Name, std::string Caption)
      : TLangComponent(std::move(Name)), FCaption(std::move(Caption)) {}

  virtual std::string GetCaption() const { return FCaption; }
  virtual void SetCaption(const std::string& Caption) { FCaption = Caption; }

  // The form's direct child controls.
  TLangControl* AddControl(std::unique_ptr<TLangControl> Control);
  TLangControl* AddControl(std::string Name, TControlKind Kind, std::string Caption = {});
  const std::vector<std::unique_ptr<TLangControl>>& Controls() const { return FControls; }

  // The components the form owns, in order: its action lists, and the
  // frames placed anywhere in its control tree (registered with AddFrame).
  TLangActionList* AddActionList(std::string Name);
  void AddFrame(TLangControl* Frame) { FComponents.push_back(Frame); }
  const std::vector<TLangComponent*>& Components() const { return FComponents; }

 private:
  std::string FCaption;
  std::vector<std::unique_ptr<TLangControl>> FControls;
  std::vector<std::unique_ptr<TLangActionList>> FActionLists;
  std::vector<TLangComponent*> FComponents;
};
