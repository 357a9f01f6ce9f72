// SPDX-License-Identifier: LGPL-2.1-or-later
#include "cli/command_table.h"

#include "cli/commands.h"

namespace torvel::cli {
namespace {

using C = Completion;

const Argument kCard{"--card N", "the card of the simulated bus (1-based; default every card)", C::None};
const Argument kSimDir{"DIR", "a simulator state directory", C::Directory};

const std::vector<CommandSpec> kCommands = {
    {"help",
     "show the help of torvelctl or of one command",
     {"help [COMMAND]"},
     {{"COMMAND", "the command to explain", C::Command}},
     RunHelp,
     NotOnEveryCard("it talks to no card")},
    {"list",
     "list the supported capture cards (position, DeviceID, ids, model, name)",
     {"list"},
     {},
     RunList,
     NotOnEveryCard("it shows every card already")},
    {"models",
     "list the models torvelctl knows: names, USB ids and what each is",
     {"models"},
     {},
     RunModels,
     NotOnEveryCard("it talks to no card")},
    {"doctor",
     "check this machine and each card: access rule, drivers, media elements, HID, capture devices, signal",
     {"doctor"},
     {},
     RunDoctor,
     NotOnEveryCard("it checks the machine and every card already")},
    {"status", "show the card's versions, input signal and transfer mode", {"status"}, {}, RunStatus, kRunsOnEveryCard},
    {"get",
     "read a setting of the card",
     {"get SETTING"},
     {{"SETTING", "a setting the card can report (Settings below; not the write-only ones)", C::ReadableSetting}},
     RunGet,
     kRunsOnEveryCard},
    {"set",
     "write a setting of the card",
     {"set SETTING VALUE"},
     {{"SETTING", "a setting (Settings below)", C::Setting},
      {"VALUE", "one of the setting's words or a number in its range", C::SettingValue}},
     RunSet,
     kRunsOnEveryCard},
    {"save", "make the card save its current settings", {"save"}, {}, RunSave, kRunsOnEveryCard},
    {"reset", "reset the card and wait until it is back on the bus", {"reset"}, {}, RunReset, kRunsOnEveryCard},
    {"tonemap",
     "upload a tone-map table",
     {"tonemap identity|inverted"},
     {{"identity|inverted", "the straight table or the reversed one"}},
     RunToneMap,
     kRunsOnEveryCard},
    {"serial",
     "set or clear the card's USB serial number (shown after its next reset)",
     {"serial set TEXT", "serial clear"},
     {{"TEXT", "exactly 8 letters or digits"}},
     RunSerial,
     NotOnEveryCard("every card would get the same serial, and a serial must tell one card")},
    {"filter-name",
     "read, set or clear the names the card's capture devices show up under",
     {"filter-name video|audio get", "filter-name video|audio set TEXT", "filter-name video|audio clear",
      "filter-name commit"},
     {{"video|audio", "which capture device"},
      {"get|set|clear|commit",
       "get: the name the device shows up under now (a set name, once committed); "
       "commit: store the set names in flash and reset the card"},
      {"TEXT", "UTF-8 text of at most 30 bytes (30 ASCII characters, fewer others)"}},
     RunFilterName,
     kRunsOnEveryCard},
    {"i2c",
     "read, write or dump registers of an I2C device on the card",
     {"i2c read ADDR REG COUNT", "i2c write ADDR REG BYTE...", "i2c write ADDR REG --empty",
      "i2c dump ADDR [FIRST-LAST]"},
     {{"ADDR", "the 7-bit device address, hex (0x optional)"},
      {"REG", "the register, hex"},
      {"COUNT", "1 to 32 bytes, decimal (or hex with 0x)"},
      {"BYTE", "up to 32 data bytes, hex"},
      {"--empty", "send a write without data bytes"},
      {"FIRST-LAST", "the registers to dump, hex (default 00-ff)"}},
     RunI2c,
     kRunsOnEveryCard},
    {"flash",
     "program the device image, the FPGA bitstream or the DisplayPort firmware, or update the MachXO3",
     {"flash FILE.img|FILE.bit [--if-changed] [--check]", "flash --displayport FILE.bin [--if-changed] [--check]",
      "flash --xo3"},
     {{"FILE", "the firmware file; a name containing .bit is a bitstream", C::File},
      {"--displayport", "the file is the DisplayPort converter firmware"},
      {"--xo3", "start the MachXO3 update"},
      {"--if-changed", "flash only when the card's history does not show it carries this file (by its sha256)"},
      {"--check", "say whether the flash would go ahead; send nothing"}},
     RunFlash,
     NotOnEveryCard("a firmware update is rolled out in batches you choose: run it per card with -d serial:TEXT")},
    {"edid",
     "read, write, decode, compare or edit EDIDs; list and restore the EDIDs kept before each write",
     {"edid read PORT [-o FILE]", "edid write PORT FILE [--fix-checksums | --force] [--no-backup]", "edid backups",
      "edid restore PORT [FILE]", "edid decode FILE|PORT [--check]", "edid diff A B",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one usage line, in two pieces
      "edid edit IN OUT [--name TEXT] [--serial TEXT] [--address A.B.C.D] [--max-tmds MHZ] [--drop-vic N,N...] "
      "[--keep-vic N,N...] [--max-mode WxH[@HZ]] [--stereo-pcm] [--preferred WxH@HZ]"},
     {{"PORT", "an input: hdmi, vga, dvi, dp or 0-3", C::Words, {"hdmi", "vga", "dvi", "dp"}},
      {"FILE", "an EDID file (.bin, 256 bytes); for restore a backup (default the port's latest)", C::File},
      {"-o FILE", "save the raw bytes to FILE", C::File},
      {"--fix-checksums", "repair wrong block checksums before writing"},
      {"--force", "write wrong block checksums, or a file missing an announced block, as they are"},
      {"--no-backup", "write without first keeping the port's current EDID"},
      {"--check", "add a verdict; exit 1 when a checksum or a structural rule is broken"},
      {"A", "an EDID file or a port", C::File},
      {"B", "an EDID file or a port", C::File},
      {"IN", "the EDID file to edit", C::File},
      {"OUT", "where the edited EDID goes", C::File},
      {"--name TEXT", "the monitor name"},
      {"--serial TEXT", "the monitor serial text"},
      {"--address A.B.C.D", "the HDMI physical address"},
      {"--max-tmds MHZ", "the highest TMDS clock"},
      {"--drop-vic N,N...", "remove these video codes"},
      {"--keep-vic N,N...", "keep only these video codes"},
      {"--max-mode WxH[@HZ]", "remove the modes above this one"},
      {"--stereo-pcm", "advertise two-channel PCM audio only"},
      {"--preferred WxH@HZ", "the preferred mode"}},
     RunEdid,
     NotOnEveryCard("its files (-o, the kept EDIDs a restore takes) belong to one card; run it per card with -d")},
    {"recover",
     "bring back a card whose firmware is broken (it shows up as a Cypress FX3 device)",
     {"recover FILE.img --vid ID --pid ID [--replug-wait SECONDS]"},
     {{"FILE", "a loadable FX3 boot image (see 'image info')", C::File},
      {"--vid ID", "the vendor id the card has once it runs the image (hex or VID_x)", C::VendorSymbol},
      {"--pid ID", "the product id the card has once it runs the image (hex or PID_xnn)", C::ProductSymbol},
      {"--replug-wait SECONDS", "how long to wait for a card that must be replugged (default 60)"}},
     RunRecover,
     NotOnEveryCard("a card without working firmware has no serial to tell it by; recover names it by its ids")},
    {"profile",
     "save the card's settings to a profile file, compare the card with one, or apply one",
     {"profile save FILE [--with-edid]", "profile diff FILE", "profile apply FILE [--check]",
      "profile apply --bound [--profiles DIR] [--check]"},
     {{"FILE", "a profile: JSON with schema 1, the model and the settings (README: Profiles)", C::File},
      {"--with-edid", "also save the EDID of each input port"},
      {"--check", "say what apply would change, and write nothing"},
      {"--bound", "apply the profile bound to the card: DIR/<serial>.json, else DIR/<model>.json; none is no error"},
      {"--profiles DIR", "where bound profiles are (default /etc/uvc-torvel/profiles)", C::Directory}},
     RunProfile,
     NotOnEveryCard("a profile is saved from one card; apply it per card with -d serial:TEXT, or bind it to a model")},
    {"history",
     "show the service actions done to cards on this machine (flash, EDID, recovery, …), newest last",
     {"history [-d SERIAL]"},
     {{"-d SERIAL",
       "only the actions on the card with this serial (also as serial:SERIAL, or a DeviceID ending in it)"}},
     RunHistory,
     NotOnEveryCard("it reads this machine's service log, which covers every card already")},
    {"metrics",
     "print every card's status in the Prometheus text format (for node_exporter's textfile collector)",
     {"metrics [--textfile DIR] [--audio]"},
     {{"--textfile DIR", "write DIR/uvc_torvel.prom (atomically) instead of printing", C::Directory},
      {"--audio", "also read the audio sample rate (opens the card's capture devices)"}},
     RunMetrics,
     NotOnEveryCard("it reports every card already")},
    {"image",
     "say what a firmware file is and whether flash takes it",
     {"image info FILE"},
     {{"FILE", "a device image or bitstream", C::File}},
     RunImage,
     NotOnEveryCard("it reads a file and talks to no card")},
    {"watch",
     "run the card's capture and show signal, frame rate, drops and audio levels",
     {"watch [--seconds N]"},
     {{"--seconds N", "stop after N seconds (1 to 86400)"}},
     RunWatch,
     NotOnEveryCard("it follows one card's capture until stopped; run one per card with -d")},
    {"snapshot",
     "save the next frame as a PNG or JPEG picture",
     {"snapshot FILE.png|FILE.jpg"},
     {{"FILE", "the picture (.png, .jpg or .jpeg)", C::File}},
     RunSnapshot,
     NotOnEveryCard("every card would write the same picture file; run it per card with -d")},
    {"sim",
     "create and change a simulated bus of cards",
     {"sim init DIR [--model VID_X:PID_Y]... [--cards N] [--hid-interfaces N] [--erase-polls N] [--force]",
      "sim init DIR --from-recording FILE [--force]", "sim fault DIR [--card N] FAULT",
      "sim signal DIR [--card N] WIDTHxHEIGHT[i]@FPS [--fractional] [--unlocked] [--hdcp]",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one usage line, in two pieces
      "sim media DIR [--card N] [--video-name TEXT | --no-video] [--audio-name TEXT | --no-audio] "
      "[--tone-amplitude A] [--own-names]",
      "sim brick DIR [--card N] [--programmer | --replug]", "sim replug DIR [--card N]"},
     {kSimDir,
      {"--model VID_X:PID_Y", "the next card's model (see 'torvelctl models'; default VID_F:PID_F01)", C::Model},
      {"--cards N", "1 to 16 cards (default one a model)"},
      {"--hid-interfaces N", "1 to 8 HID interfaces a card"},
      {"--erase-polls N", "status requests a sector erase answers busy for"},
      {"--force", "replace a bus the directory already holds"},
      {"--from-recording FILE", "cards that answer as the recording FILE (made with --record) did", C::File},
      kCard,
      {"FAULT",
       "unplug, unplug-after N, refuse-flash-mode, refuse-leave-flash-mode, refuse-size-record, "
       "refuse-reset, erase-never-finishes, bridge-silent, refuse-writes, refuse-page K, hold-page K, hold-flash-mode "
       "or clear",
       C::Words,
       {"unplug", "unplug-after", "refuse-flash-mode", "refuse-leave-flash-mode", "refuse-size-record", "refuse-reset",
        "erase-never-finishes", "bridge-silent", "refuse-writes", "refuse-page", "hold-page", "hold-flash-mode",
        "clear"}},
      {"WIDTHxHEIGHT[i]@FPS", "the input signal, e.g. 1920x1080@60 or 1920x1080i@30"},
      {"--fractional", "the rate is x1000/1001"},
      {"--unlocked", "the card has not locked to the signal"},
      {"--hdcp", "the signal is HDCP protected"},
      {"--video-name TEXT", "the video device shows up under TEXT"},
      {"--no-video", "the card has no video device"},
      {"--audio-name TEXT", "the audio device shows up under TEXT"},
      {"--no-audio", "the card has no audio device"},
      {"--tone-amplitude A", "the test tone's amplitude, 0 to 1 (default 0.25)"},
      {"--own-names", "the devices show up under the names the card's firmware gives them"},
      {"--programmer", "the card waits in the FX3 flash programmer"},
      {"--replug", "the card must be unplugged and plugged in again first"}},
     RunSim,
     NotOnEveryCard("it changes the simulated bus, not a card; its --card N picks one")},
};

const std::vector<Argument> kGlobalOptions = {
    {"--sim DIR", "use the simulated cards in DIR (overrides TORVEL_SIM)", C::Directory},
    {"--record FILE", "write every exchange with the cards to FILE, a recording 'sim init --from-recording' replays",
     C::File},
    {"--json", "print one JSON document per command, each on one line"},
    {"-d N|DEVICE-ID|serial:TEXT|port:PATH",
     "the card: its 1-based position in 'list' (default 1), its DeviceID, its USB serial or its USB port path",
     C::DevicePosition},
    {"--all", "run the command on every card, one card after another, one result per card (the commands below)"},
    {"-h, --help", "show this help; 'COMMAND --help' shows a command's"},
    {"--version", "show the version"},
};

// The placeholder a synopsis word stands for: up to its first '.', '|', '[' or "...".
std::string_view Stem(std::string_view word) {
  if (word.starts_with("-")) return word;
  std::size_t end = word.find_first_of(".|[");
  return end == std::string_view::npos || end == 0 ? word : word.substr(0, end);
}

}  // namespace

std::span<const CommandSpec> Commands() { return kCommands; }

const CommandSpec* FindCommand(std::string_view name) {
  for (const CommandSpec& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::span<const Argument> GlobalOptions() { return kGlobalOptions; }

const Argument* FindArgument(const CommandSpec& command, std::string_view word) {
  auto firstWord = [](std::string_view text) { return text.substr(0, text.find(' ')); };
  for (const std::vector<Argument>* table : {&command.arguments, &kGlobalOptions}) {
    for (const Argument& argument : *table) {
      if (argument.name == word || firstWord(argument.name) == word || Stem(argument.name) == Stem(word)) {
        return &argument;
      }
    }
  }
  return nullptr;
}

}  // namespace torvel::cli
