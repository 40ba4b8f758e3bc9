#pragma once
// What puts a language on a form: the window layer hands it the form's model
// (TForm::ApplyLanguage), and the program's language file implements it.

#include <string>

#include "platform/lang/form_model.h"

class TFormTranslator {
 public:
  virtual ~TFormTranslator() = default;

  // Puts the texts of the language on the form's caption, controls and
  // actions.
  virtual void Apply(TLangForm& Form, const std::string& LanguageCode) = 0;
};
