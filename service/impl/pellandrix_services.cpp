#include "service/impl/pellandrix_services.h"

#include "platform/rtl/error.h"
#include "platform/soap/xml_text.h"

TServiceCall::TServiceCall(const TGlobal& Settings, const std::string& Username,
                           const std::string& Password, const std::atomic<bool>* Stopping)
    : FLimits({Stopping, Settings.MaxCallMemoryBytes, "MaxCallMemoryBytes"}),
      FContainer(std::make_unique<TCubeContainer>(Settings, TCubeContainer::TListFill::ByTheCall)) {
  // No login can pass then: "Invalid login" would send the caller after
  // passwords. The start-up line in the log tells what is wrong.
  if (!FContainer->SettingsUsable()) throw plat::Error(cSettingsUnusable);
  FUser = CreateUserSession(FContainer->ConfigDatabase(), Username, Password, Settings);
  if (!FUser) throw plat::Error(cInvalidLogin);
  FContainer->SetUserInfo(FUser.get());
  FContainer->WriteCreationLog();
}

void TServiceCall::Start(const std::string& LogLine) {
  if (!LogLine.empty()) FContainer->WriteLog(LogLine, kdInfo);
  FContainer->RefreshDbData(*FUser);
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
