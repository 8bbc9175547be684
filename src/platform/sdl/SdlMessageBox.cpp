// The own window's message boxes.
#include <SDL.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/StopSignals.h"
#include "platform/sdl/SdlPlatformState.h"

namespace slidesaver::sdl {

// The X11 message box draws with a core-font fontset made in the locale of the
// environment; only a UTF-8 character type gives it the Japanese glyphs of the
// box texts. When the environment names another one, the character type (and
// nothing else) is switched to C.UTF-8 for the boxes.
void MakeSureOfUtf8CharacterType() {
  bool utf8 = false;
  if (locale_t environment = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    const char* codeset = ::nl_langinfo_l(CODESET, environment);
    utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    ::freelocale(environment);
  }
  if (utf8) return;
  const char* all = std::getenv("LC_ALL");
  ::setenv(all != nullptr && all[0] != '\0' ? "LC_ALL" : "LC_CTYPE", "C.UTF-8", 1);
}

void SdlPlatform::ShowMessageBox(std::string_view text, std::string_view caption, MessageIcon icon) {
  // A stop request closes the box, or keeps it from opening.
  if (posix::StopSignalled()) return;
  const Uint32 flags = icon == MessageIcon::Warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
  // Over the show window once it is on the screen; on its own before that.
  SDL_Window* parent = state_->shown ? state_->window : nullptr;
  int result = 0;
  {
    const posix::StopEndsChild boxProcess;
    result = SDL_ShowSimpleMessageBox(flags, std::string(caption).c_str(), std::string(text).c_str(), parent);
  }
  if (result != 0 && !posix::StopSignalled()) FailSdl("SDL_ShowSimpleMessageBox");
}

}  // namespace slidesaver::sdl
