// Feeds arbitrary bytes to the language file reader, puts what it read on a
// small form in each of its languages and writes it again; any outcome but a
// crash, a leak or a huge allocation is fine.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <set>
#include <string>

#include "platform/rtl/stream.h"
#include "repository/multilanguage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plat::MemoryStream m;
  if (size > 0) m.WriteBuffer(data, size);
  m.SetPosition(0);
  TMultilanguage ml;
  try {
    ml.LoadFromStream(m);
  } catch (const std::exception&) {
    return 0;
  }
  TLangForm form("TLoginForm", "Login");
  TLangControl* panel = form.AddControl("pnlMain", TControlKind::ckPanel, "");
  panel->AddControl("lblUser", TControlKind::ckLabel, "User");
  form.AddControl("txtPassword", TControlKind::ckLabeledEdit, "Password");
  form.AddControl("tbMain", TControlKind::ckToolBar)
      ->AddControl("btnHelp", TControlKind::ckToolButton, "Help");
  std::set<std::string> languages;
  for (const auto& c : ml.Controls()) languages.insert(c->LanguageCode);
  for (const auto& msg : ml.AllMessages()) languages.insert(msg->LanguageCode);
  try {
    for (const std::string& code : languages) {
      ml.Apply(form, code);
      ml.SetCurrentLanguageCode(code);
      ml.ApplyLanguageMessages();
    }
    plat::MemoryStream out;
    ml.SaveToStream(out);
  } catch (const std::exception&) {
  }
  return 0;
}
