/*
 * Holds the words and options of the tool's commands as constant data; no command runs from here.
 * A command hands its table to CommandLine, which parses the arguments against it, and to
 * HelpText, which prints it, while ToolCommands gathers the same tables for the tool's own --help.
 * Fields are filled by position, so a value's meaning depends on its place in the braces.
 * CommandLine keeps a reference to its table and ToolCommands returns addresses, which works
 * because the tables live as long as the program.
 */
#include "CommandTables.h"

namespace slidesaver::tool {

// Both usage lines share one option list, though a manifest takes only --out and --player;
// PicturesOnlyOption draws that line. --fit and --sort leave the argument empty and fill choices
// instead, so help shows "contain|cover|none", while an empty argument without choices, as in
// --recursive, makes a flag. Description and notes carry their own line breaks; option help is
// wrapped when printed and needs none.
const CommandSyntax kPackSyntax{
    "pack",
    {{"PICTURES... --out SHOW [options]", "build a show from picture files and folders"},
     {"MANIFEST.json --out SHOW [--player PLAYER]", "build a show from a JSON manifest"}},
    "Builds a show: copies the player and appends the show data block. SHOW is\n"
    "written only when complete; a failed pack leaves any existing SHOW as it was.\n"
    "SHOW may not be the player, the manifest or one of the pictures or the music.\n"
    "\n"
    "PICTURES are picture files and folders (JPEG, PNG, GIF, BMP, WebP, HEIC/HEIF,\n"
    "AVIF, TIFF, JPEG XL). Each picture is turned upright, converted to sRGB,\n"
    "fitted to the canvas and centred; a picture that needs none of this is\n"
    "stored as it is, any other as JPEG (PNG when it has transparency), under\n"
    "its own file name; a picture of the same bytes as an earlier one is folded\n"
    "into it. Each slide goes into SHOW as soon as its picture is ready.\n",
    {
        {"--out", "SHOW", "the show file to write (name it NAME.scr)"},
        {"--player", "PLAYER",
         "the player program to copy: the Linux or the Windows build of the slidesaver player (default: the one "
         "built beside this tool)"},
        {"--canvas", "WxH", "the canvas size (default 1920x1080); screen: the primary display's size"},
        {"--background", "#RRGGBB", "the canvas colour (default #000000)"},
        {"--fit", "",
         "contain (default): the whole picture inside the canvas; cover: the canvas filled (the picture scaled up "
         "or down, then cut); none: the picture's own size",
         {"contain", "cover", "none"}},
        {"--upscale", "", "under contain, scale pictures smaller than the canvas up as well (cover always fills the "
                          "canvas)"},
        {"--time", "MS", "display time of each slide (default 5000)"},
        {"--transition", "NAME|CODE|cycle|random", "(default cycle: every transition in turn)"},
        {"--seed", "N", "the seed of --transition random (default 0)"},
        {"--music", "FILE", "a standard MIDI file to play"},
        {"--sort", "",
         "slide order (default name; date: the date taken, else the file's time; none: as given)",
         {"name", "date", "none"}},
        {"--recursive", "", "look into subfolders too"},
        {"--quality", "Q", "JPEG quality, 1 to 100 (default 90)"},
        {"--skip-bad", "", "leave out pictures that cannot be read, with a warning"},
    },
    "manifest:\n"
    "  {\"canvas\": {\"width\": 640, \"height\": 480}, \"background\": \"#000000\",\n"
    "   \"fit\": \"contain\" (optional: every slide's pictures prepared as above),\n"
    "   \"music\": \"tune.mid\" or {\"file\": \"tune.mid\", \"name\": \"bgm.midi\"},\n"
    "   \"slides\": [{\"picture\": \"a.jpg\", \"name\": \"a.jpg\", \"time\": 2000, \"fit\": \"cover\",\n"
    "               \"offset\": [x, y] or \"center\", \"transition\": \"slide-from-left\"}]}\n"
    "transitions: cut, split-left-right, split-up-down, random-tiles, blinds,\n"
    "  slide-from-left, slide-from-right, slide-from-top, slide-from-bottom,\n"
    "  spiral-tiles, reveal-from-center (or their codes 0 to 10)\n",
};

// InfoCommand asks for "--json" by name through Flag, which fits an option with neither argument
// nor choices. Renaming it here alone still compiles, but that call then throws std::logic_error
// at run time.
const CommandSyntax kInfoSyntax{
    "info",
    {{"[--json] SHOW", "print a show's header and slides"}},
    "Reads the show data block at the end of SHOW as the player does and prints\n"
    "its header and every stored slide record, with each picture's format and\n"
    "pixel size.\n",
    {
        {"--json", "",
         "one JSON object for scripts: PictureWidth, PictureHeight, BackColor, SlideCount, BgmFileName, "
         "BgmFileData {size, sha256} and Slides [{FileName, ShowTime, OffsetX, OffsetY, EffectNo, FileData}]; a "
         "picture's FileData also has its format, width and height; each byte of a name is the character of that "
         "code (U+0000-U+00FF)"},
    },
    "A file without a readable block prints the reason on stderr and exits 1.\n",
};

// A table has no field for defaults, so 1024x768 and tick 0 are only words here; the values used
// come from the command's code. In the file name pattern a first frame shown at tick 40 is
// 000000-0000000040.png.
const CommandSyntax kRenderSyntax{
    "render",
    {{"SHOW --out DIR [options]", "run the show headless, one PNG per frame"}},
    "Runs the show (\"/S\") on the headless platform, whose clock moves 1 ms per\n"
    "yield, and writes every make-visible of the canvas as an RGB PNG of the\n"
    "canvas size: DIR/NNNNNN-TTTTTTTTTT.png (frame number from 000000, tick count\n"
    "at that moment), and DIR/frames.tsv with a line \"number<TAB>tick\" per frame.\n"
    "SHOW must be named NAME.scr.\n",
    {
        {"--out", "DIR", "where the frames go (created if missing)"},
        {"--screen", "WxH", "the screen size (default 1024x768)"},
        {"--start-tick", "T", "the tick count at start (default 0)"},
        {"--key-at", "MS",
         "a key press MS ticks after the start (default: once every slide has been shown and its transition has "
         "run; at least 1: the first yield comes before the show listens)"},
        {"--max-frames", "N", "stop after N frames"},
    },
    "Exits 1 with the text of the show's error box if it shows one.\n",
};

// The initialiser stops after the options, so notes stays empty and linuxOnly false. No field
// marks --out as required: the usage line shows it by leaving out the brackets, and DemoCommand
// enforces it with Required.
const CommandSyntax kDemoSyntax{
    "demo",
    {{"--out SHOW [--player PLAYER]", "make the demo show"}},
    "Makes the demo show: eleven pictures drawn by code (PNG, JPEG, BMP and GIF,\n"
    "full-canvas, smaller and larger ones) on a 640x480 canvas, a short tune\n"
    "composed by code, and every transition from code 0 to 10 in turn. It is\n"
    "packed the way 'pack' packs a manifest.\n",
    {
        {"--out", "SHOW", "the show file to write (name it NAME.scr)"},
        {"--player", "PLAYER", "the player program to copy (default: the slidesaver player built beside this tool)"},
    },
};

namespace {

// Must stay above kInstallSyntax, which copies it during start-up: objects of one source file are
// initialised in the order of their definitions, so a later list would be copied before it was
// built. The "10 by default" is help text only; InstallCommand uses idle::kDefaultIdleMinutes, and
// the two have to agree.
const std::vector<OptionSyntax> kHostOptions{
    {"--xscreensaver", "",
     "add it to the programs list in ~/.xscreensaver and select it (mode: one), keeping the choice it replaces "
     "for uninstall; a missing ~/.xscreensaver is made from xscreensaver's defaults, the file as it was before the "
     "tool first changed it is kept as ~/.xscreensaver.bak, a read-only one is left alone, and installing again "
     "changes nothing"},
    {"--mate", "",
     "write MATE's theme entry and a root-owned copy of the show into MATE's system folders; that needs root, so "
     "as another user the tool prints the commands to run with sudo"},
    {"--idle", "",
     "for desktops that run no screen saver host (GNOME, KDE, Wayland): a watcher, slidesaver-idle, that starts "
     "'COPY /S' each time the session has been idle for --after MINUTES; set up as a systemd user unit, or as an "
     "autostart entry where there is no user systemd, and started now"},
    {"--after", "MINUTES", "how long the session is idle before the show, for --idle: 10 by default, a fraction "
     "such as 0.5 allowed"},
    {"--destdir", "DIR", "write MATE's system files under DIR (for packaging)"},
};

}  // namespace

// The closing true is linuxOnly, which affects the tool's list of commands and not the parsing. A
// rule between options cannot be written in the table: InstallCommand itself refuses --after
// without --idle.
const CommandSyntax kInstallSyntax{
    "install",
    {{"SHOW [options]", "make a show the desktop's screen saver"}},
    "Makes a Linux show your screen saver. SHOW is copied to\n"
    "~/.local/share/slidesaver/ ($XDG_DATA_HOME/slidesaver/ when that is set) and\n"
    "the copy is entered into the screen saver host, which runs it as 'COPY -root':\n",
    kHostOptions,
    "With neither host named, the tool picks what is there: xscreensaver when\n"
    "~/.xscreensaver exists or xscreensaver is installed, MATE when\n"
    "mate-screensaver is installed. A Windows .scr is refused: install it on\n"
    "Windows. On GNOME, KDE or Wayland no host runs external screen savers: use\n"
    "--idle there.\n",
    true,
};

// Lists its options separately from kHostOptions because the help speaks of removal and --after is
// not accepted here. The empty string fills notes, which comes before linuxOnly, so that the
// closing true reaches the right field.
const CommandSyntax kUninstallSyntax{
    "uninstall",
    {{"SHOW [options]", "take it out again"}},
    "Takes an installed show out again: its entry in ~/.xscreensaver (when it was\n"
    "the selected screen saver, the choice from before install comes back, or\n"
    "random when none was kept), MATE's theme entry and program and MATE's\n"
    "choice from before install (as another user than root: the commands to\n"
    "run), the idle watcher's unit or autostart entry (the watcher is stopped),\n"
    "and the copy in ~/.local/share/slidesaver/. SHOW is the show's file or just\n"
    "its name. With no host named, all are cleaned.\n",
    {
        {"--xscreensaver", "", "take it out of ~/.xscreensaver"},
        {"--mate", "", "take out MATE's theme entry and program and put back MATE's earlier choice"},
        {"--idle", "", "stop the idle watcher and take out its unit or autostart entry"},
        {"--destdir", "DIR", "MATE's system files are under DIR (for packaging)"},
    },
    "",
    true,
};

// A new command has to be added here to be listed, and to kCommands in DropCommand.cpp, or an
// existing file of that name could make IsDrop take the command for a drop.
std::vector<const CommandSyntax*> ToolCommands() {
  return {&kPackSyntax, &kInfoSyntax, &kRenderSyntax, &kDemoSyntax, &kInstallSyntax, &kUninstallSyntax};
}

// Works by exclusion: "--canvas" gives true, "--out" false, and an option newly added to pack
// counts as pictures-only until it is named here.
bool PicturesOnlyOption(const OptionSyntax& option) { return option.name != "--out" && option.name != "--player"; }

}  // namespace slidesaver::tool
