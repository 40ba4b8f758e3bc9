#pragma once
// The command line of Pellandrix2Services: its switches, and the commands
// that register the program as the system service "PellandrixSvc" and remove
// it again (a systemd unit, platform/os/service_unit.h).
//
// Where the unit goes and which systemctl runs are program settings
// ([Params] of Pellandrix.ini): ServiceUnitFolder (default
// "/etc/systemd/system") and SystemctlProgram (default "systemctl").

#include <ostream>
#include <string>
#include <string_view>

#include "platform/os/service_unit.h"
#include "repository/global.h"

// True when an argument is the switch: '-', "--" or '/' and the name, letter
// case ignored ("-gui", "/GUI", "--Gui").
bool FindCmdLineSwitch(int argc, char** argv, std::string_view Switch);

// The service as the system knows it: "PellandrixSvc", shown as
// "PellandrixService", running this program.
plat::os::ServiceUnit PellandrixServiceUnit();

enum class TServiceCommand { Install, Uninstall };

// Registers or removes the service. The outcome ("Service installed
// successfully", "Service uninstalled successfully") goes to `Out` unless
// `Silent`; a failure's reason always goes to `Err`. Returns the program's
// exit code: 0, or 1 on failure.
int RunServiceCommand(TServiceCommand Command, bool Silent, const TGlobal& Settings,
                      std::ostream& Out, std::ostream& Err);
