#include "service/impl/pellandrix_services.h"

#include "platform/rtl/call_limits.h"
#include "platform/rtl/error.h"
#include "platform/rtl/memory_budget.h"
#include "platform/soap/xml_text.h"

TServiceCall::TServiceCall(const TGlobal& Settings, const std::string& Username,
                           const std::string& Password, const std::atomic<bool>* Stopping)
    : FLimits({Stopping, Settings.MaxCallMemoryBytes, "MaxCallMemoryBytes"}),
      FContainer(std::make_unique<TCubeContainer>(Settings, TCubeContainer::TListFill::ByTheCall)) {
  // No login can pass then: "Invalid login" would send the caller after
  // passwords. The start-up line in the log tells what is wrong.
  if (!FContainer->SettingsUsable()) throw plat::Error(cSettingsUnusable);
  // Nor when the repository cannot be read: the log has the cause, the
  // caller is told that it is the service's, not the login's.
  const auto unreadable = [&](const std::string& Cause) {
    FContainer->WriteLog(
        "The repository cannot be read (" + FContainer->RepositoryName() + "): " + Cause, kdError);
    return plat::Error(cRepositoryUnreadable);
  };
  if (!FContainer->RepositoryError().empty()) throw unreadable(FContainer->RepositoryError());
  try {
    FUser = OpenUserSession(FContainer->ConfigDatabase(), Username, Password, Settings);
  } catch (const ERepositoryUnreadable& e) {
    throw unreadable(e.what());
  }
  if (!FUser) throw plat::Error(cInvalidLogin);
  FContainer->SetUserInfo(FUser.get());
  FContainer->WriteCreationLog();
}

void TServiceCall::Start(const std::string& LogLine) {
  if (!LogLine.empty()) FContainer->WriteLog(LogLine, kdInfo);
  FContainer->RefreshDbData(*FUser);
}

void TServiceCall::RaiseRefusal() {
  try {
    throw;
  } catch (const plat::EServerBusy& e) {
    FContainer->WriteLog(e.what(), kdError);
    throw;
  } catch (const plat::ECancelled& e) {
    FContainer->WriteLog(e.what(), kdError);
    throw;
  } catch (...) {
    // An error that a step made of the stop (a statement ended, a wait
    // given up) is the stop.
    if (!plat::CallCancelled()) return;
  }
  try {
    plat::CheckCancelled();
  } catch (const plat::ECancelled& e) {
    FContainer->WriteLog(e.what(), kdError);
    throw;
  }
}

void RequireSendable(const TStringArray& Texts) {
  for (const std::string& text : Texts) plat::soap::RequireAnswerText(text);
}

void RequireSendable(const TCubeDataSources& Sources) {
  for (const TCubeDataSource& s : Sources) {
    plat::soap::RequireAnswerText(s.Name);
    plat::soap::RequireAnswerText(s.SqlQuery);
  }
}

namespace {

// The markup around one item of a list and one record (a multi-ref object
// with its reference), at most.
constexpr std::uint64_t cItemBytes = 64;
constexpr std::uint64_t cRecordBytes = 256;

std::uint64_t EscapedBytes(const std::string& Text) {
  return plat::soap::EscapeText(Text).size();
}

}  // namespace

// The answer's bytes as it travels: within MaxResponseBytes, and taken from
// the call's budget, since the envelope holds them once more.
void RequireAnswerBytes(std::uint64_t Bytes, const TGlobal& Settings) {
  RequireAnswerFits(Bytes, Settings);
  plat::TakeCallMemory(Bytes);
}

void RequireFits(const TStringArray& Texts, const TGlobal& Settings) {
  std::uint64_t bytes = 0;
  for (const std::string& text : Texts) bytes += cItemBytes + EscapedBytes(text);
  RequireAnswerBytes(bytes, Settings);
}

void RequireFits(const TCubeDataSources& Sources, const TGlobal& Settings) {
  std::uint64_t bytes = 0;
  for (const TCubeDataSource& s : Sources)
    bytes += cRecordBytes + EscapedBytes(s.Name) + EscapedBytes(s.SqlQuery);
  RequireAnswerBytes(bytes, Settings);
}

void RequireFits(const TByteDynArray& Bytes, const TGlobal& Settings) {
  if (Bytes.empty()) return;
  RequireAnswerBytes((Bytes.size() + 2) / 3 * 4, Settings);
}

std::string FormatLogLine(std::string Text, std::initializer_list<std::string> Values) {
  std::size_t from = 0;
  for (const std::string& v : Values) {
    const std::size_t at = Text.find("%s", from);
    if (at == std::string::npos) break;
    Text.replace(at, 2, v);
    from = at + v.size();
  }
  return Text;
}
