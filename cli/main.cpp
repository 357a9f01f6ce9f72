// torvelctl: the command-line front end — list cards, read and write registers, run the simulator.
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "control/settings_catalogue.h"

namespace torvel::cli {
namespace {

constexpr Command kCommands[] = {
    {"list", "list", RunList},
    {"status", "status", RunStatus},
    {"get", "get SETTING", RunGet},
    {"set", "set SETTING VALUE", RunSet},
    {"save", "save", RunSave},
    {"reset", "reset", RunReset},
    {"tonemap", "tonemap identity|inverted", RunToneMap},
    {"serial", "serial set TEXT | serial clear", RunSerial},
    {"filter-name", "filter-name video|audio set TEXT | filter-name video|audio clear | filter-name commit",
     RunFilterName},
    {"i2c", "i2c read ADDR REG COUNT | i2c write ADDR REG BYTE...|--empty | i2c dump ADDR [FIRST-LAST]", RunI2c},
    {"flash", "flash FILE.img|FILE.bit | flash --displayport FILE.bin | flash --xo3", RunFlash},
    {"edid", "edid read PORT [-o FILE] | edid write PORT FILE [--fix-checksums|--force] | edid decode FILE|PORT [--check] | "
             "edid diff A B | edid edit IN OUT [options]",
     RunEdid},
    {"recover", "recover FILE.img --vid ID --pid ID [--replug-wait SECONDS]", RunRecover},
    {"image", "image info FILE", RunImage},
    {"watch", "watch [--seconds N]", RunWatch},
    {"snapshot", "snapshot FILE.png|FILE.jpg", RunSnapshot},
    {"sim", "sim init DIR [--model VID_X:PID_Y] [--cards N] [--hid-interfaces N] [--erase-polls N] [--force] | "
            "sim fault DIR [--card N] unplug|unplug-after N|refuse-flash-mode|refuse-leave-flash-mode|refuse-size-record|"
            "refuse-reset|erase-never-finishes|refuse-page K|hold-page K|clear | "
            "sim signal DIR [--card N] WIDTHxHEIGHT[i]@FPS [--fractional] [--unlocked] [--hdcp] | "
            "sim media DIR [--card N] [--video-name TEXT | --no-video] [--audio-name TEXT | --no-audio] "
            "[--tone-amplitude A] [--own-names] | "
            "sim brick DIR [--card N] [--programmer | --replug] | sim replug DIR [--card N]",
     RunSim},
};

void PrintUsage(std::ostream& out) {
  out << "usage: torvelctl [--sim DIR] [--json] [-d N|DEVICE-ID] COMMAND ...\n\n"
         "  --sim DIR   use the simulated cards in DIR (overrides TORVEL_SIM)\n"
         "  --json      print one JSON document per command\n"
         "  -d N|ID     the card: 1-based position in 'list' (default 1) or its DeviceID\n\n"
         "commands:\n";
  for (const Command& command : kCommands) out << "  " << command.usage << "\n";
  out << "\nsettings:\n";
  for (const Setting& setting : SettingsCatalogue()) {
    out << "  " << setting.name << " (" << AcceptedValues(setting) << (setting.readable() ? "" : "; write-only") << ")\n";
  }
  out << "\nexit codes: 0 ok, 1 the device refused or failed, 2 bad arguments, 3 no such device\n";
}

int Main(std::vector<std::string> words) {
  Context context;
  std::size_t i = 0;
  for (; i < words.size() && words[i].starts_with("-"); ++i) {
    const std::string& option = words[i];
    if (option == "--json") {
      context.json = true;
    } else if ((option == "--sim" || option == "-d") && i + 1 < words.size()) {
      (option == "--sim" ? context.simDirectory : context.deviceSelector) = words[++i];
    } else if (option == "-h" || option == "--help") {
      PrintUsage(std::cout);
      return kExitOk;
    } else {
      std::cerr << "torvelctl: unknown or incomplete option " << option << "\n";
      PrintUsage(std::cerr);
      return kExitBadInput;
    }
  }
  if (i == words.size()) {
    PrintUsage(std::cerr);
    return kExitBadInput;
  }
  for (const Command& command : kCommands) {
    if (words[i] == command.name) {
      std::vector<std::string> args(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
      return command.run(context, args);
    }
  }
  return context.Fail(kExitBadInput, "unknown command: " + words[i]);
}

}  // namespace

}  // namespace torvel::cli

int main(int argc, char** argv) {
  return torvel::cli::Main(std::vector<std::string>(argv + 1, argv + argc));
}
