#pragma once
// A window's control table: every control and action the language file
// names, with its kind (the widget class) and caption as designed. A renamed
// control fails here, as it would fail to take its translated text.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/widgets/form.h"
#include "repository/multilanguage.h"

namespace plxtest {

struct TRow {
  const char* Name;
  const char* Kind;  // the class the widget inherits, or "QAction"
  const char* Caption;
};

// Every named control and action of the form's language model with its caption.
inline std::map<std::string, std::string> Captions(plat::widgets::TForm& form) {
  std::map<std::string, std::string> out;
  std::unique_ptr<TLangForm> model = form.LangModel();
  std::function<void(const TLangControl&)> walk = [&](const TLangControl& c) {
    out[c.Name()] = TMultilanguage::GetControlCaption(c);
    for (const auto& child : c.Controls()) walk(*child);
  };
  for (const auto& c : model->Controls()) walk(*c);
  for (TLangComponent* component : model->Components()) {
    if (auto* list = dynamic_cast<TLangActionList*>(component)) {
      for (const auto& a : list->Actions()) out[a->Name()] = a->GetCaption();
    }
  }
  return out;
}

inline void ExpectTable(plat::widgets::TForm& form, const char* caption,
                        const std::vector<TRow>& rows) {
  EXPECT_EQ(form.windowTitle().toStdString(), caption);
  const std::map<std::string, std::string> captions = Captions(form);
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    QObject* o = form.findChild<QObject*>(row.Name);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->inherits(row.Kind)) << o->metaObject()->className();
    const auto found = captions.find(row.Name);
    if (std::string(row.Kind) == "QTimer") continue;  // not a control
    ASSERT_NE(found, captions.end()) << "not in the language model";
    EXPECT_EQ(found->second, row.Caption);
  }
}

}  // namespace plxtest
