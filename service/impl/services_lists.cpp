// The operations that read the caller's cube list and rights.

#include "service/impl/pellandrix_services.h"

TStringArray TPellandrixServices::GetCubeList(const std::string& Username,
                                              const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  call.Start("Trying to get CubeList");
  const TCubeInfoList& list = call.Container().CubeList;
  TStringArray names;
  names.reserve(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.Items(i)->CubeID);
  return call.Sendable(std::move(names));
}

bool TPellandrixServices::CanCreateCube(const std::string& Username, const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  return Caught(call, false, [&] {
    call.Start(FormatLogLine("Check rights for cube creation %s", {Username}));
    return call.Container().CanCreateCube();
  });
}

bool TPellandrixServices::CanEditCube(const std::string& CubeName, const std::string& Username,
                                      const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  return Caught(call, false, [&] {
    call.Start(FormatLogLine("Check rights for editing cube %s for %s", {CubeName, Username}));
    return call.Container().CanEditCube(CubeName);
  });
}

bool TPellandrixServices::CanDropCube(const std::string& CubeName, const std::string& Username,
                                      const std::string& Password) {
  TServiceCall call(FSettings, Username, Password, FStopping);
  return Caught(call, false, [&] {
    call.Start(FormatLogLine("Check rights for editing cube %s for %s", {CubeName, Username}));
    return call.Container().CanDropCube(CubeName);
  });
}
