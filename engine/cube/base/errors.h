#pragma once
// The engine's own exception: every misuse of an engine object is refused
// with one of a fixed set of coded messages.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/rtl/error.h"

enum TplxError : std::int32_t {
  explError = 0,
  explCustomCaptionNotSupported,
  explGroupNotSupported,
  explAddInOtherGroup,
  explPathSplitNotSupported,
  explSplitPath,
  explDateSplitNotSupported,
  explTimeSplitNotSupported,
  explCustomSplitNotSupported,
  explReferenceSplitNotSupported,
  explOnlyForLoading,
  explNotSupportedDuringLoading,
  explTypeCanNotSplit,
  explCaptionNotSupported,
  explOrderNotSupported,
  explTransactionAlreadyStarted,
};

inline constexpr int plErrorCount = 16;

// Message formats by code. They stay English whatever language the string
// store holds, so logs and callers can rely on them.
extern const char* const plErrorMessages[plErrorCount];

class EplError : public plat::Error {
 public:
  EplError(std::int32_t ErrorCode, const std::string& Message)
      : plat::Error(Message), FErrorCode(ErrorCode) {}
  std::int32_t ErrorCode() const noexcept { return FErrorCode; }

 private:
  std::int32_t FErrorCode;
};

// Fills the code's "%s" placeholders with Args and throws EplError.
[[noreturn]] void RaiseplError(TplxError Code, std::initializer_list<std::string_view> Args = {});
