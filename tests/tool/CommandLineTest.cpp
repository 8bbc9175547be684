// The commands' syntax tables: the parser takes exactly what a table lists,
// --help prints exactly that, and the tool itself answers from the tables.
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "CommandTables.h"
#include "ToolTestSupport.h"

namespace slidesaver::tool {
namespace {

using tooltest::Quote;
using tooltest::RunTool;
using tooltest::ScratchDir;
using tooltest::ToolRun;

// A small command of its own, with one of each kind of option.
const CommandSyntax kSample{
    "sample",
    {{"THING --out FILE", "does a thing"}},
    "Does a thing.\n",
    {
        {"--out", "FILE", "where it goes"},
        {"--fit", "", "how it fits", {"contain", "cover", "none"}},
        {"--loud", "", "says so"},
        {"--planted", "N",
         "an option added to the table alone, with a help long enough that it has to be wrapped onto a second line "
         "and a third one too"},
    },
    "The end.\n",
};

// Cases are filled in by position, so fields left off the end keep their defaults: a refused line
// needs just its arguments and message, a parsed one the values it should yield.
struct ParseCase {
  std::vector<std::string> args;
  std::string error = "";  // empty: parsed
  // An empty string here stands both for an option not given and for one given an empty value;
  // Given tells the two apart below.
  std::string out = "", fit = "", planted = "";
  bool loud = false;
  std::vector<std::string> positional = {};
};

TEST(CommandLineTest, TakesTheTablesOptionsAndRefusesOthers) {
  // The first = splits name from value, so --out=x=y yields "x=y". After --, even --loud is a
  // positional, and a lone - is one anywhere. Choices match by exact letter case, and a flag takes
  // no =value.
  const ParseCase cases[] = {
      {{"a", "--out", "x", "--loud", "b"}, "", "x", "", "", true, {"a", "b"}},
      {{"--out=x=y", "--fit", "cover"}, "", "x=y", "cover", ""},
      {{"--planted", "7", "--", "--loud", "-"}, "", "", "", "7", false, {"--loud", "-"}},
      {{"--planted=", "-"}, "", "", "", "", false, {"-"}},
      {{"--out"}, "sample: option --out needs a value"},
      {{"--out", "a", "--out=b"}, "sample: option --out given twice"},
      {{"--fit", "fill"}, "--fit: expected contain, cover or none, got \"fill\""},
      {{"--fit=Cover"}, "--fit: expected contain, cover or none, got \"Cover\""},
      {{"--loud=1"}, "sample: unknown option --loud=1"},
      {{"--lou"}, "sample: unknown option --lou"},
      {{"-x"}, "sample: unknown option -x"},
  };
  for (const ParseCase& c : cases) {
    std::string joined;
    for (const std::string& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    if (!c.error.empty()) {
      // The constructor itself must throw. Reaching ADD_FAILURE means a bad line was accepted, and
      // an exception of another type is not caught here, so it fails the test too.
      try {
        CommandLine line(kSample, c.args);
        ADD_FAILURE() << "parsed";
      } catch (const UsageError& e) {
        EXPECT_EQ(std::string(e.what()), c.error);
      }
      continue;
    }
    const CommandLine line(kSample, c.args);
    EXPECT_EQ(line.Value("--out").value_or(""), c.out);
    EXPECT_EQ(line.Value("--fit").value_or(""), c.fit);
    EXPECT_EQ(line.Value("--planted").value_or(""), c.planted);
    // --planted= reads as an empty value yet counts as given, which Value with value_or cannot
    // show. Searching the joined text works because no case puts --planted after the -- separator;
    // --loud does appear there, so its check uses c.loud instead.
    EXPECT_EQ(line.Given("--planted"), joined.find("--planted") != std::string::npos);
    EXPECT_EQ(line.Flag("--loud"), c.loud);
    EXPECT_EQ(line.Given("--loud"), c.loud);
    EXPECT_EQ(line.Positionals(), c.positional);
    EXPECT_FALSE(line.Help());
  }
  // Neither -h nor --help is in kSample's table, yet both are accepted, also beside a positional.
  EXPECT_TRUE(CommandLine(kSample, {"x", "-h"}).Help());
  EXPECT_TRUE(CommandLine(kSample, {"--help"}).Help());
}

TEST(CommandLineTest, ReadingAnOptionTheTableLacksIsAFaultOfTheProgram) {
  // Both options are given here, so the throws for --loud and --out below come from asking for the
  // wrong kind, not from a missing option.
  const CommandLine line(kSample, {"--loud", "--out", "x"});
  EXPECT_THROW(line.Value("--colour"), std::logic_error);
  EXPECT_THROW(line.Flag("--colour"), std::logic_error);
  EXPECT_THROW(line.Given("--colour"), std::logic_error);
  // A flag read as an option with a value, and the other way round.
  EXPECT_THROW(line.Value("--loud"), std::logic_error);
  EXPECT_THROW(line.Flag("--out"), std::logic_error);
  // --fit is not on this line at all; the fault follows from the table, whatever the user typed.
  EXPECT_THROW(line.Flag("--fit"), std::logic_error);
  EXPECT_EQ(line.Required("--out"), "x");
  // An empty value does not satisfy Required. This is the user's mistake, hence UsageError and not
  // logic_error.
  EXPECT_THROW(CommandLine(kSample, {"--out="}).Required("--out"), UsageError);
}

TEST(CommandLineTest, HelpListsEveryOptionWithItsArgumentAndWrapsItsHelp) {
  const std::string help = HelpText(kSample);
  // Help starts at column 22, after two spaces and a 20-wide field. "--fit contain|cover|none" is
  // 24 wide, so its help follows after two spaces instead; wrapped lines are indented by 22.
  EXPECT_EQ(help,
            "usage: slidesaver-tool sample THING --out FILE\n"
            "\n"
            "Does a thing.\n"
            "\n"
            "  --out FILE          where it goes\n"
            "  --fit contain|cover|none  how it fits\n"
            "  --loud              says so\n"
            "  --planted N         an option added to the table alone, with a help long\n"
            "                      enough that it has to be wrapped onto a second line and a\n"
            "                      third one too\n"
            "\n"
            "The end.\n");
}

// The tool as users run it: each command's --help is its table's, and it
// takes every option of its table (whatever it then says of the rest of the
// line) and refuses one that is not there.
TEST(CommandLineTest, TheToolAnswersFromItsTables) {
  ScratchDir dir;
  // Home and data folders point into the scratch folder, so that what a command stores for the
  // user lands there, where the last check looks for it.
  const std::string environment = "HOME=" + Quote(dir.Path().string()) + " XDG_DATA_HOME=" + Quote((dir.Path() / "data").string());
  const std::string missing = Quote((dir.Path() / "no-such.scr").string());
  const ToolRun tool = RunTool("--help");
  EXPECT_EQ(tool.exitCode, 0);
  EXPECT_EQ(tool.out, ToolHelpText(ToolCommands()));
  for (const CommandSyntax* command : ToolCommands()) {
    SCOPED_TRACE(command->name);
    // Linux lists every command.
    EXPECT_NE(tool.out.find("\n  " + command->name + " "), std::string::npos);
    const ToolRun help = RunTool(command->name + " --help", environment);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, HelpText(*command));
    for (const OptionSyntax& option : command->options) {
      SCOPED_TRACE(option.name);
      // The line break, indent and closing space tie the match to a whole name at the start of an
      // entry, so a longer name with the same beginning does not count.
      EXPECT_NE(help.out.find("\n  " + option.name + " "), std::string::npos);
      const std::string argument = OptionArgument(option);
      // A listed choice must be used where there are choices, or the ": expected " check below
      // would fail on the value and not on the option.
      const std::string value = option.choices.empty() ? "1" : option.choices.back();
      // An argument too many after the option, so that nothing is made.
      const ToolRun run =
          RunTool(command->name + " " + option.name + (argument.empty() ? "" : " " + value) + " " + missing + " " + missing, environment);
      EXPECT_NE(run.exitCode, 0);
      EXPECT_EQ(run.err.find("unknown option"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("needs a value"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find(": expected "), std::string::npos) << run.err;
      if (!argument.empty()) {
        // The option stands last, so there is no following argument it could take as its value.
        const ToolRun bare = RunTool(command->name + " " + missing + " " + option.name, environment);
        EXPECT_NE(bare.err.find("option " + option.name + " needs a value"), std::string::npos) << bare.err;
      } else {
        // A flag with =1 is refused as an unknown option, and the message repeats the whole
        // argument.
        const ToolRun valued = RunTool(command->name + " " + option.name + "=1 " + missing, environment);
        EXPECT_NE(valued.err.find("unknown option " + option.name + "=1"), std::string::npos) << valued.err;
      }
    }
    // --planted belongs to kSample alone, so the tool must refuse it; the tool's message also
    // carries a hint to the command's --help.
    const ToolRun planted = RunTool(command->name + " --planted " + missing, environment);
    EXPECT_NE(planted.err.find(command->name + ": unknown option --planted (try slidesaver-tool " + command->name +
                               " --help)"),
              std::string::npos)
        << planted.err;
  }
  // The test never creates this folder, so finding it would mean that one of the runs above had
  // stored something.
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "data"));
}

}  // namespace
}  // namespace slidesaver::tool
