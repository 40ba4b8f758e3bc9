#pragma once
// Message boxes with the programs' texts as they stand (line breaks CR LF):
// ShowMessage with the program's title as caption and an OK button, and
// MessageBox with a caption, an icon and buttons of one's own. While a box
// is up, windows that stay on top (and are not modal) are hidden, so none
// covers it.

#include <string>

#include "platform/widgets/form.h"

namespace plat::widgets {

enum class TMsgIcon { None, Information, Warning, Error, Question };
enum class TMsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };

// The button pressed (mrOk, mrCancel, mrYes, mrNo, mrRetry); mrCancel when
// the box was closed.
TModalResult MessageBox(const std::string& Text, const std::string& Caption,
                        TMsgIcon Icon = TMsgIcon::None, TMsgButtons Buttons = TMsgButtons::Ok);
void ShowMessage(const std::string& Text);

}  // namespace plat::widgets
