#include "service/impl/pellandrix_services.h"

#include "platform/rtl/error.h"

TServiceCall::TServiceCall(const TGlobal& Settings, const std::string& Username,
                           const std::string& Password)
    : FContainer(std::make_unique<TCubeContainer>(Settings)) {
  FUser = CreateUserSession(FContainer->ConfigDatabase(), Username, Password, Settings);
  if (!FUser) throw plat::Error(cInvalidLogin);
  FContainer->SetUserInfo(FUser.get());
  FContainer->WriteCreationLog();
}

void TServiceCall::Start(const std::string& LogLine) {
  if (!LogLine.empty()) FContainer->WriteLog(LogLine, kdInfo);
  try {
    FContainer->RefreshDbData(*FUser);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    FContainer->WriteLog(e.what(), kdError);
    throw TLoggedError(e.what());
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
