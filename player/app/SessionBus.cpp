#include "player/app/SessionBus.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace session_bus {

const char* const kNoBus = "disabled:";

void UseOnlyAnExistingBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && address[0]) return;
  // An empty address is no address: the user's bus or none, as when it is unset.
  if (address) unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // The user's bus of a systemd session, which the clients find on their own.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (runtime && runtime[0] == '/' && stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
    return;
  setenv("DBUS_SESSION_BUS_ADDRESS", kNoBus, 1);
}

}  // namespace session_bus
