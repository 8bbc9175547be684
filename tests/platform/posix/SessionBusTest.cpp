// A session bus is used only where one exists; none is ever launched.
#include "platform/posix/SessionBus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace slidesaver {
namespace {

namespace fs = std::filesystem;

// An unset variable comes back as nullopt and an empty one as an empty string, so the test can
// tell the two apart.
std::optional<std::string> Get(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// The inverse of Get: nullopt removes the variable instead of setting it empty, so a value saved
// with Get can be put back exactly.
void Put(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

TEST(SessionBus, AnAddressIsSetOnlyWhereNoBusIsFound) {
  const std::optional<std::string> oldAddress = Get("DBUS_SESSION_BUS_ADDRESS");
  const std::optional<std::string> oldRuntime = Get("XDG_RUNTIME_DIR");
  // The process id keeps runs at the same time apart. This folder holds "folder" and "socket" but
  // no "bus" of its own, so it also serves as the runtime directory without a bus.
  const fs::path runtime = fs::temp_directory_path() / ("slidesaver-bus-" + std::to_string(::getpid()));
  fs::create_directories(runtime / "folder" / "bus");
  const fs::path withSocket = runtime / "socket";
  fs::create_directories(withSocket);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string busPath = (withSocket / "bus").string();
  std::strncpy(address.sun_path, busPath.c_str(), sizeof address.sun_path - 1);
  // Binding alone creates the socket file at busPath; nothing listens on it or accepts a
  // connection.
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  struct Case {
    const char* what;
    // For expected, nullopt means the address variable must still be unset after the call.
    std::optional<std::string> address, runtime, expected;
  };
  const Case cases[] = {
      {"the user's bus is kept", "unix:path=/run/user/1000/bus", std::nullopt, "unix:path=/run/user/1000/bus"},
      {"none, no runtime directory", std::nullopt, std::nullopt, "disabled:"},
      {"an empty address is none", "", std::nullopt, "disabled:"},
      {"the runtime directory's own bus socket: libdbus finds it", std::nullopt, withSocket.string(), std::nullopt},
      {"a runtime directory without a bus", std::nullopt, runtime.string(), "disabled:"},
      {"a bus that is a folder, not a socket", std::nullopt, (runtime / "folder").string(), "disabled:"},
      {"a relative runtime directory", std::nullopt, "socket", "disabled:"},
  };
  for (const Case& c : cases) {
    // Both variables are written for each case, because the call before may have left "disabled:"
    // in the address.
    Put("DBUS_SESSION_BUS_ADDRESS", c.address);
    Put("XDG_RUNTIME_DIR", c.runtime);
    posix::UseOnlyAnExistingSessionBus();
    EXPECT_EQ(Get("DBUS_SESSION_BUS_ADDRESS"), c.expected) << c.what;
  }
  ::close(listener);
  fs::remove_all(runtime);
  Put("DBUS_SESSION_BUS_ADDRESS", oldAddress);
  Put("XDG_RUNTIME_DIR", oldRuntime);
}

}  // namespace
}  // namespace slidesaver
