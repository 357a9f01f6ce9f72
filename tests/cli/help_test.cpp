// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl as a newcomer meets it: help for every command, the version, the models, options after the
// command, clear errors, the shell completion and the man pages.
#include <regex>
#include <set>

#include "tests/cli/torvelctl_fixture.h"

namespace torvel {
namespace {

bool Contains(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The placeholders a usage line names: "FILE" of "FILE.img|FILE.bit", "BYTE" of "BYTE...", "N" of "[--card N]".
std::set<std::string> Placeholders(const std::string& usageLine) {
  std::set<std::string> names;
  std::istringstream in(usageLine);
  for (std::string token; in >> token;) {
    for (std::string part : Lines(std::regex_replace(token, std::regex(R"(\|)"), "\n"))) {
      part.erase(0, part.find_first_not_of('['));
      part = part.substr(0, part.find_first_of(".[]"));
      if (part.empty() || part.starts_with("-")) continue;
      if (std::any_of(part.begin(), part.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) names.insert(part);
    }
  }
  return names;
}

class HelpTest : public TorvelctlTest {
 protected:
  // The command names, as completion offers them for the first word.
  std::vector<std::string> CommandNames() { return Lines(Run("__complete ''", false).out); }

  // COMPREPLY of the bash completion for the words after "torvelctl" (the last one being completed).
  // With `line`, bash-completion's own functions are loaded first and the words are split as readline
  // splits them (at colons too), COMP_LINE being `line`.
  std::vector<std::string> Complete(const std::vector<std::string>& words, const std::string& line = "") {
    std::string script = line.empty() ? ""
                                      : "source /usr/share/bash-completion/bash_completion\nCOMP_LINE='" +
                                            std::string(TORVELCTL_PATH) + " " + line + "'\nCOMP_POINT=${#COMP_LINE}\n";
    script += "source '" + std::string(TORVELCTL_COMPLETION) + "'\nCOMP_WORDS=('" + TORVELCTL_PATH + "'";
    for (const std::string& word : words) script += " '" + word + "'";
    script += ")\nCOMP_CWORD=" + std::to_string(words.size()) + "\n_torvelctl\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    std::string path = dir_.path() + "/complete.sh";
    std::ofstream(path) << script;
    FILE* pipe = popen(("bash " + path).c_str(), "r");
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    std::vector<std::string> lines = Lines(out);
    lines.erase(std::remove(lines.begin(), lines.end(), ""), lines.end());
    return lines;
  }
};

// Every command explains itself, whichever way it is asked, and names every argument its usage has.
TEST_F(HelpTest, EveryCommandExplainsEachOfItsArguments) {
  std::vector<std::string> commands = CommandNames();
  ASSERT_TRUE(Contains(commands, "filter-name") && Contains(commands, "models")) << Run("__complete ''", false).out;
  for (const std::string& command : commands) {
    RunResult help = Run(command + " --help", false);
    ASSERT_EQ(help.exitCode, 0) << command << ": " << help.err;
    ASSERT_TRUE(help.out.starts_with("Usage: torvelctl [OPTIONS] " + command)) << help.out;
    EXPECT_EQ(Run("help " + command, false).out, help.out) << command;
    EXPECT_EQ(Run("-h " + command, false).out, help.out) << command;

    std::size_t arguments = help.out.find("\nArguments:\n");
    for (const std::string& line : Lines(help.out.substr(0, help.out.find("\n\n")))) {
      const std::string prefix = "torvelctl [OPTIONS] ";
      if (line.find(prefix) == std::string::npos) continue;
      for (const std::string& name : Placeholders(line.substr(line.find(prefix) + prefix.size()))) {
        ASSERT_NE(arguments, std::string::npos) << command << " has arguments but no Arguments section";
        EXPECT_NE(help.out.find(name, arguments), std::string::npos) << command << " does not explain " << name;
      }
    }
  }
  // The overview names every command and the settings; asking for it is no error.
  RunResult overview = Run("help", false);
  EXPECT_EQ(overview.exitCode, 0);
  EXPECT_EQ(Run("--help", false).out, overview.out);
  for (const std::string& command : commands)
    EXPECT_NE(overview.out.find("\n  " + command), std::string::npos) << command;
  EXPECT_NE(overview.out.find("  deinterlace "), std::string::npos);
}

TEST_F(HelpTest, VersionIsTheProjectVersion) {
  RunResult version = Run("--version", false);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "torvelctl " TORVEL_PROJECT_VERSION "\n");
}

// What a newcomer types wrong is answered with the reason and what to type instead, on stderr, exit 2.
TEST_F(HelpTest, MistakesAreAnsweredWithTheReasonAndTheUsage) {
  struct Case {
    std::string arguments;
    std::vector<std::string> said;
  } cases[] = {
      {"", {"no command given", "commands: help list models"}},
      {"nonsense", {"unknown command: nonsense", "filter-name", "'torvelctl help'"}},
      {"--bogus list", {"unknown option --bogus", "--sim DIR"}},
      {"help nonsense", {"unknown command: nonsense"}},
      {"get", {"get takes one setting: audio-input", "usage: torvelctl [OPTIONS] get SETTING", "'torvelctl help get'"}},
      {"-d", {"-d needs a card"}},
      {"list --sim", {"--sim needs a simulator directory"}},
      {"filter-name video rename X",
       {"usage: torvelctl [OPTIONS] filter-name video|audio get", "torvelctl [OPTIONS] filter-name commit"}},
      {"sim init", {"sim init takes one directory", "usage: torvelctl [OPTIONS] sim init DIR"}},
      {"i2c erase", {"unknown i2c command: erase", "i2c dump ADDR"}},
  };
  for (const Case& c : cases) {
    RunResult result = Run(c.arguments, false);
    EXPECT_EQ(result.exitCode, 2) << c.arguments;
    EXPECT_TRUE(result.out.empty()) << c.arguments << ": " << result.out;
    for (const std::string& text : c.said)
      EXPECT_NE(result.err.find(text), std::string::npos) << c.arguments << ": " << result.err;
  }
}

// Every model torvelctl names is one the simulator builds and list reports under that name; the 4K
// family says so.
TEST_F(HelpTest, ModelsListsEveryKnownModelUnderANameTheToolsTake) {
  nlohmann::json models = nlohmann::json::parse(Run("models --json", false).out)["models"];
  std::set<std::string> names;
  for (const nlohmann::json& model : models) names.insert(model["model"].get<std::string>());
  for (const char* expected : {"VID_F:PID_F01", "VID_A:PID_A24", "VID_C:PID_C08", "0x04B4:PID_CY80", "PID_T01"}) {
    EXPECT_EQ(names.count(expected), 1u) << expected;
  }
  for (const nlohmann::json& model : models) {
    std::string name = model["model"];
    if (name == "VID_F:PID_F01") {
      EXPECT_EQ(model["vendor_id"], 0x2E7F);
      EXPECT_EQ(model["product_id"], 0x0F01);
      EXPECT_NE(model["description"].get<std::string>().find("4K family"), std::string::npos);
    }
    if (!name.starts_with("VID_")) continue;
    Init("--model " + name);
    nlohmann::json listed = nlohmann::json::parse(Run("list --json").out);
    EXPECT_EQ(listed["devices"][0]["model"], name);
  }
}

// --sim, --json and -d work after the command as before it.
TEST_F(HelpTest, GlobalOptionsWorkAfterTheCommand) {
  Init("--cards 2");
  RunResult list = Run("list --sim " + dir_.path() + " --json", false);
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(nlohmann::json::parse(list.out)["devices"].size(), 2u);

  RunResult read = Run("i2c read 55 02 4 -d 2 --json");
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_TRUE(nlohmann::json::parse(read.out).contains("bytes")) << read.out;
  EXPECT_EQ(Wire(2).at(0), "OUT 09 55 02 04");
  EXPECT_TRUE(Wire(1).empty());
}

// get reports the names the card's capture devices show up under: its model's until a commit, then the
// names set, each device its own.
TEST_F(HelpTest, FilterNameGetReadsWhatTheCardShowsUpUnder) {
  Init();
  EXPECT_EQ(Run("filter-name video get").out, "Torvel 4K60 Capture\n");
  ASSERT_EQ(Run("filter-name video set 'Studio Left'").exitCode, 0);
  ASSERT_EQ(Run("filter-name audio set 'Studio Mic'").exitCode, 0);
  EXPECT_EQ(Run("filter-name video get").out, "Torvel 4K60 Capture\n");  // stored only by commit
  ASSERT_EQ(Run("filter-name commit").exitCode, 0);
  EXPECT_EQ(Run("filter-name video get").out, "Studio Left\n");
  nlohmann::json audio = nlohmann::json::parse(Run("filter-name audio get --json").out);
  EXPECT_EQ(audio["name"], "Studio Mic");

  ASSERT_EQ(Run("sim media " + dir_.path() + " --no-video", false).exitCode, 0);
  RunResult missing = Run("filter-name video get");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "torvelctl: the card's video capture device was not found on the host\n");
}

// -d completes the cards' serial: and port: forms once a word is begun, and --all is an option like the others.
TEST_F(HelpTest, BashCompletionOffersTheCardsBySerialAndPort) {
  Init("--cards 2");
  EXPECT_EQ(Complete({"--sim", dir_.path(), "-d", "s"}),
            (std::vector<std::string>{"serial:TV000001", "serial:TV000002"}));
  EXPECT_EQ(Complete({"--sim", dir_.path(), "-d", "port:1-"}), (std::vector<std::string>{"port:1-1", "port:1-2"}));
  EXPECT_TRUE(Contains(Complete({"--a"}), "--all"));
  EXPECT_EQ(Complete({"--all", "set", "osd", "o"}), (std::vector<std::string>{"off", "on"}));
}

TEST_F(HelpTest, BashCompletionOffersWhatEachPositionTakes) {
  Init("--cards 2");
  std::vector<std::string> settings = Complete({"get", ""});
  EXPECT_TRUE(Contains(settings, "audio-input") && Contains(settings, "brightness") && Contains(settings, "edid-mode"));
  EXPECT_FALSE(Contains(settings, "video-input")) << "write-only settings cannot be read";
  EXPECT_TRUE(Contains(Complete({"set", ""}), "video-input"));
  EXPECT_EQ(Complete({"set", "color-range", ""}), (std::vector<std::string>{"even", "expand", "shrink"}));
  EXPECT_EQ(Complete({"set", "osd", "o"}), (std::vector<std::string>{"off", "on"}));

  std::vector<std::string> models = Complete({"sim", "init", dir_.path(), "--model", ""});
  EXPECT_TRUE(Contains(models, "VID_F:PID_F01") && Contains(models, "VID_A:PID_A24")) << models.size();
  EXPECT_FALSE(Contains(models, "PID_T01")) << "a product without its vendor is no model name";
  if (std::ifstream("/usr/share/bash-completion/bash_completion").good()) {
    // Readline splits VID_F:PID_F0 at the colon; the offers replace only the part after it.
    EXPECT_EQ(Complete({"sim", "init", "d", "--model", "VID_F", ":", "PID_F0"}, "sim init d --model VID_F:PID_F0"),
              (std::vector<std::string>{"PID_F01", "PID_F02", "PID_F03"}));
  }

  std::vector<std::string> commands = Complete({""});
  EXPECT_TRUE(Contains(commands, "filter-name") && Contains(commands, "models") && !Contains(commands, "__complete"));
  EXPECT_EQ(Complete({"--sim", dir_.path(), "-d", ""}), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Complete({"filter-name", "audio", ""}), (std::vector<std::string>{"clear", "get", "set"}));
  EXPECT_EQ(Complete({"edid", "read", "d"}), (std::vector<std::string>{"dp", "dvi"}));
  EXPECT_TRUE(Contains(Complete({"edid", "read", "hdmi", "-"}), "-o"));
  EXPECT_TRUE(Contains(Complete({"sim", "fault", dir_.path(), "--card", "1", ""}), "refuse-page"));
}

TEST_F(HelpTest, ManPagesNameEveryCommand) {
#ifndef TORVEL_MAN_DIR
  GTEST_SKIP() << "help2man is not installed: no man pages were built";
#else
  auto render = [](const std::string& page) {
    std::string out;
    FILE* pipe = popen(("LC_ALL=C MANWIDTH=300 man -l " + page + " 2>&1").c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return std::regex_replace(out, std::regex("\b."), "");  // no overstrike
  };
  std::string torvelctl = render(std::string(TORVEL_MAN_DIR) + "/torvelctl.1");
  EXPECT_NE(torvelctl.find("torvelctl 0"), std::string::npos) << torvelctl.substr(0, 400);
  for (const std::string& command : CommandNames()) {
    EXPECT_NE(torvelctl.find(command + " "), std::string::npos) << command;
  }
  EXPECT_NE(torvelctl.find("get SETTING"), std::string::npos);
  EXPECT_NE(torvelctl.find("TORVEL_SIM"), std::string::npos);

  std::string panel = render(std::string(TORVEL_MAN_DIR) + "/uvc-torvel.1");
  EXPECT_NE(panel.find("--sim DIR"), std::string::npos) << panel.substr(0, 400);
  EXPECT_NE(panel.find("torvelctl(1)"), std::string::npos);
  EXPECT_NE(panel.find("uvc-torvel " TORVEL_PROJECT_VERSION), std::string::npos) << "the version of --version";
#endif
}

}  // namespace
}  // namespace torvel
