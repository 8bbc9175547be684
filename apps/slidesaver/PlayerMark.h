// The mark each player build carries in its data, so that the tool can tell
// a player of this project from any other program before it packs a show
// onto it. Only the player defines the whole text; the tool assembles what it
// looks for at run time, so the tool itself never passes for a player.
#pragma once

#define SLIDESAVER_PLAYER_MARK(platform) "\x01slidesaver-player:" platform "\x01"

// Defined once in each entry point's file; kept although nothing reads it,
// and in the program's data, so stripping keeps it too.
#define SLIDESAVER_DEFINE_PLAYER_MARK(platform) \
  [[gnu::used]] static const char kPlayerMark[] = SLIDESAVER_PLAYER_MARK(platform)
