/*
 * Keeps the shared default settings in a function-local static, built on first call.
 */
#include "platform/locale/format_settings.h"

namespace plat {

const FormatSettings& DefaultFormatSettings() {
  static const FormatSettings settings;
  return settings;
}

}  // namespace plat
