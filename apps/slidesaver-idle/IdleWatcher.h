// The watcher's loop: the show in its own window (SHOW /S) at the beginning
// of each idle period the source tells of, one show at a time.
#pragma once

#include <string>

#include "IdleSource.h"

namespace slidesaver::idle {

// Runs until SIGTERM, SIGINT or SIGHUP (a running show is ended with SIGTERM
// and waited for) or until the session is gone. Returns the exit status.
int WatchIdle(IdleSource& source, const std::string& show);

}  // namespace slidesaver::idle
