/*
 * Matches command-line switches and carries out an install or uninstall as a systemd unit change,
 * reported as text and an exit code; both commands take the unit from PellandrixServiceUnit, so
 * removal names the same service that installation registered.
 */
#include "service/host/service_commands.h"

#include "platform/rtl/ascii.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/paths.h"

bool FindCmdLineSwitch(int argc, char** argv, std::string_view Switch) {
  const std::string wanted = plat::AsciiLower(std::string(Switch));
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // The longer prefix is tested first: "--gui" also starts with "-", and cutting one character
    // would leave "-gui", which does not equal "gui".
    if (arg.starts_with("--")) {
      arg.remove_prefix(2);
    } else if (arg.starts_with("-") || arg.starts_with("/")) {
      arg.remove_prefix(1);
    } else {
      continue;
    }
    // The whole name must match: "/GUI" becomes "gui" and is found, "-gui=1" is not.
    if (plat::AsciiLower(std::string(arg)) == wanted) return true;
  }
  return false;
}

plat::os::ServiceUnit PellandrixServiceUnit() {
  return {"PellandrixSvc", "PellandrixService", plat::ProgramFile()};
}

int RunServiceCommand(TServiceCommand Command, bool Silent, const TGlobal& Settings,
                      std::ostream& Out, std::ostream& Err) {
  const bool install = Command == TServiceCommand::Install;
  try {
    // Inside the try block, so a std::exception raised while reading the settings also ends as a
    // message and exit code 1.
    const plat::IniFile ini(Settings.ApplicationPath + std::string(LocalIniFile));
    const std::string folder = ini.ReadString("Params", "ServiceUnitFolder", "/etc/systemd/system");
    const std::string systemctl = ini.ReadString("Params", "SystemctlProgram", "systemctl");
    if (install) {
      plat::os::InstallService(PellandrixServiceUnit(), folder, systemctl);
    } else {
      plat::os::UninstallService(PellandrixServiceUnit(), folder, systemctl);
    }
  } catch (const std::exception& e) {
    Err << (install ? "Service could not be installed: " : "Service could not be uninstalled: ")
        << e.what() << std::endl;
    return 1;
  }
  if (!Silent) {
    Out << (install ? "Service installed successfully" : "Service uninstalled successfully")
        << std::endl;
  }
  return 0;
}
