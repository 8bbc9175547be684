// The session bus, used only where one exists.
#pragma once

namespace slidesaver::posix {

// With no session bus address set, libdbus (which SDL loads when it opens
// the display) would start a bus daemon of its own that outlives the
// program and the X server. Unless the user's bus socket exists
// ($XDG_RUNTIME_DIR/bus, which libdbus finds by itself), the address is set
// to one that connects nowhere, so nothing is started. Called before SDL
// opens the display or the audio.
void UseOnlyAnExistingSessionBus();

}  // namespace slidesaver::posix
