// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl sim …: administers a simulator state directory (the simulated cards and their faults).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/hex.h"
#include "base/product_ids.h"
#include "cli/commands.h"
#include "platform/recording/recording_format.h"
#include "platform/registry.h"
#include "sim/bus/state_store.h"
#include "sim/faces/sim_bench.h"
#include "sim/replay/recorded_bus.h"

namespace torvel::cli {
namespace {

// Splits "--name VALUE" options off the words; the rest stay positional.
struct Options {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> named;
  std::string error;
};

Options SplitOptions(Args args, std::initializer_list<std::string_view> known) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!args[i].starts_with("--")) {
      options.positional.push_back(args[i]);
      continue;
    }
    if (std::find(known.begin(), known.end(), args[i]) == known.end()) {
      options.error = "unknown option " + args[i];
    } else if (i + 1 >= args.size()) {
      options.error = args[i] + " needs a value";
    } else {
      options.named.emplace_back(args[i], args[i + 1]);
      ++i;
    }
  }
  return options;
}

std::optional<int> PositiveNumber(const std::string& text, int maximum) {
  std::optional<int> value = ParseDecimal(text);
  if (!value || *value < 1 || *value > maximum) return std::nullopt;
  return value;
}

// "2 x VID_F:PID_F01", or card by card when the models differ: "VID_F:PID_F01, VID_A:PID_A21".
std::string CardsText(const sim::InitOptions& init) {
  bool mixed = std::any_of(init.firstModels.begin(), init.firstModels.end(),
                           [&](const UsbIds& model) { return model != init.model; });
  if (!mixed) return std::to_string(init.cards) + " x " + ModelName(init.model);
  std::string text;
  for (int card = 0; card < init.cards; ++card) {
    std::size_t index = static_cast<std::size_t>(card);
    if (card > 0) text += ", ";
    text += ModelName(index < init.firstModels.size() ? init.firstModels[index] : init.model);
  }
  return text;
}

// Sets up the bus a recording was made on (its cards' models and serials, the Cypress mode of a card
// met first in one) and makes its cards answer as recorded. `init` keeps the options given.
Status InitFromRecording(const std::string& directory, const std::string& file, sim::InitOptions& init) {
  recording::Recording recorded;
  if (Status read = recording::ReadRecording(file, recorded); !read.ok()) return read;
  sim::RecordedBus bus = sim::BusOfRecording(recorded, init.model);
  bus.init.hidInterfaces = init.hidInterfaces;
  bus.init.eraseBusyPolls = init.eraseBusyPolls;
  init = bus.init;
  if (Status made = sim::SimBench::Init(directory, init); !made.ok()) return made;
  std::unique_ptr<Platform> platform = CreatePlatform(directory);
  Status opened;
  std::unique_ptr<sim::SimBench> bench = sim::SimBench::Open(directory, *platform->clock, &opened);
  if (!bench) return opened;
  for (const auto& [card, mode] : bus.bricked) {
    if (!bench->Brick(card, mode)) return Status::Failure("card " + std::to_string(card) + " could not start bricked");
  }
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(file, error);
  if (error || !bench->ReplayRecording(absolute.string())) return Status::Failure(file + ": cannot be replayed");
  return {};
}

int RunInit(Context& context, Args args) {
  std::vector<std::string> rest;
  bool force = false;
  for (const std::string& word : args) {
    if (word == "--force") {
      force = true;
    } else {
      rest.push_back(word);
    }
  }
  Options options = SplitOptions(rest, {"--model", "--cards", "--hid-interfaces", "--erase-polls", "--from-recording"});
  if (!options.error.empty()) return context.Fail(kExitBadInput, options.error);
  if (options.positional.size() != 1) return context.Usage("sim init", "sim init takes one directory");
  sim::InitOptions init;
  init.model = {ids::VID_F, ids::PID_F01};
  bool cardsGiven = false;
  std::string recordingFile;
  for (const auto& [name, value] : options.named) {
    if (name == "--from-recording") {
      recordingFile = value;
    } else if (name == "--model") {
      // Each --model names the next card's model; cards beyond them are of the last one named.
      std::optional<UsbIds> model = ParseModel(value);
      if (!model) return context.Fail(kExitBadInput, "not a model: " + value + " (VID_X:PID_Y or 0xVVVV:0xPPPP)");
      init.firstModels.push_back(*model);
      init.model = *model;
    } else if (name == "--erase-polls") {
      std::optional<int> polls = ParseDecimal(value);
      if (!polls || *polls < 0 || *polls > 1000) return context.Fail(kExitBadInput, "--erase-polls must be 0 to 1000");
      init.eraseBusyPolls = *polls;
    } else {
      int maximum = name == "--cards" ? 16 : sim::kMaxHidInterfaces;
      std::optional<int> number = PositiveNumber(value, maximum);
      if (!number) return context.Fail(kExitBadInput, name + " must be 1 to " + std::to_string(maximum));
      (name == "--cards" ? init.cards : init.hidInterfaces) = *number;
      cardsGiven = cardsGiven || name == "--cards";
    }
  }
  if (!cardsGiven) init.cards = std::max<int>(1, static_cast<int>(init.firstModels.size()));
  if (init.cards < static_cast<int>(init.firstModels.size())) {
    return context.Fail(kExitBadInput, std::to_string(init.firstModels.size()) + " models for " +
                                           std::to_string(init.cards) + " cards (--cards)");
  }
  const std::string& directory = options.positional[0];
  // The cards of a bus hold what was written to them; only a deliberate --force throws that away.
  if (!force && sim::BusPresent(directory).ok()) {
    return context.Fail(kExitBadInput, directory + " already holds a simulated bus (--force replaces it)");
  }
  Status made =
      recordingFile.empty() ? sim::SimBench::Init(directory, init) : InitFromRecording(directory, recordingFile, init);
  if (!made.ok()) return context.Fail(kExitDeviceFailed, made.reason());
  context.Print("simulated bus in " + directory + ": " + CardsText(init) + "\n",
                {{"directory", directory}, {"model", ModelName(init.model)}, {"cards", init.cards}});
  return kExitOk;
}

// The card named by --card (0: every card) on the bus of the directory that is the first positional
// word; a message when there is none.
struct CardOnBus {
  std::unique_ptr<Platform> platform;
  std::unique_ptr<sim::SimBench> bus;
  int card = 0;
};

// The card number --card names: 0 (every card) without the option, nullopt when it is no number.
std::optional<int> CardOption(const Options& options) {
  int card = 0;
  for (const auto& [name, value] : options.named) {
    if (name != "--card") continue;
    std::optional<int> number = PositiveNumber(value, 64);
    if (!number) return std::nullopt;
    card = *number;
  }
  return card;
}

std::optional<CardOnBus> OpenCard(Context& context, const Options& options, int* exitCode) {
  CardOnBus target;
  std::optional<int> card = CardOption(options);
  if (!card) {
    *exitCode = context.Fail(kExitBadInput, "--card must be a card number from 1");
    return std::nullopt;
  }
  target.card = *card;
  Status opened;
  target.platform = CreatePlatform(options.positional[0]);
  target.bus = sim::SimBench::Open(options.positional[0], *target.platform->clock, &opened);
  if (!target.bus) {
    *exitCode = context.Fail(kExitNoDevice, opened.reason());
    return std::nullopt;
  }
  if (target.card > static_cast<int>(target.bus->wire().Cards(true).size())) {
    *exitCode = context.Fail(kExitNoDevice, "no card " + std::to_string(target.card) + " on the simulated bus");
    return std::nullopt;
  }
  return target;
}

// A flash page index, decimal or 0x-hex; -1 when it is not one.
int ParsePageIndex(const std::string& text) {
  std::optional<std::uint32_t> value;
  if (text.starts_with("0x")) {
    value = ParseHexNumber(text);
  } else if (std::optional<int> decimal = ParseDecimal(text); decimal && *decimal >= 0) {
    value = static_cast<std::uint32_t>(*decimal);
  }
  return value && *value <= 0xFFFF ? static_cast<int>(*value) : -1;
}

// The faults that take no value, by name.
struct SwitchedFault {
  std::string_view name;
  bool (sim::SimBench::*apply)(int card);
};

constexpr SwitchedFault kSwitchedFaults[] = {
    {"unplug", &sim::SimBench::Unplug},
    {"clear", &sim::SimBench::ClearFaults},
    {"refuse-flash-mode", &sim::SimBench::RefuseFlashMode},
    {"refuse-leave-flash-mode", &sim::SimBench::RefuseLeaveFlashMode},
    {"refuse-size-record", &sim::SimBench::RefuseSizeRecord},
    {"refuse-reset", &sim::SimBench::RefuseReset},
    {"erase-never-finishes", &sim::SimBench::EraseNeverFinishes},
    {"bridge-silent", &sim::SimBench::SilenceBridge},
    {"hold-flash-mode", &sim::SimBench::HoldFlashMode},
    {"refuse-writes", &sim::SimBench::RefuseBridgeWrites},
};

constexpr const char* kFaultNames =
    "unplug | unplug-after N | refuse-flash-mode | refuse-leave-flash-mode | refuse-size-record | refuse-reset | "
    "erase-never-finishes | bridge-silent | refuse-writes | refuse-page K | hold-page K | hold-flash-mode | clear";

int RunFault(Context& context, Args args) {
  Options options = SplitOptions(args, {"--card"});
  if (!options.error.empty()) return context.Fail(kExitBadInput, options.error);
  const auto& words = options.positional;
  if (words.size() < 2)
    return context.Fail(kExitBadInput, "sim fault needs a directory and a fault: " + std::string(kFaultNames));
  int exitCode = kExitOk;
  std::optional<CardOnBus> target = OpenCard(context, options, &exitCode);  // every card unless one is named
  if (!target) return exitCode;
  sim::SimBench* bus = target->bus.get();
  int card = target->card;

  const std::string& fault = words[1];
  const SwitchedFault* switched = std::find_if(std::begin(kSwitchedFaults), std::end(kSwitchedFaults),
                                               [&](const SwitchedFault& known) { return known.name == fault; });
  bool done = false;
  if (words.size() == 2 && switched != std::end(kSwitchedFaults)) {
    done = ((*bus).*(switched->apply))(card);
  } else if (words.size() == 3 && fault == "unplug-after") {
    std::optional<int> transfers = ParseDecimal(words[2]);
    if (!transfers || *transfers < 0) return context.Fail(kExitBadInput, "unplug-after needs a count >= 0");
    done = bus->UnplugAfterTransfers(card, *transfers);
  } else if (words.size() == 3 && fault == "refuse-page") {
    int page = ParsePageIndex(words[2]);
    if (page < 0) return context.Fail(kExitBadInput, "refuse-page needs a page index 0-65535 (or 0x0000-0xffff)");
    done = bus->RefusePage(card, page);
  } else if (words.size() == 3 && fault == "hold-page") {
    int page = ParsePageIndex(words[2]);
    if (page < 0) return context.Fail(kExitBadInput, "hold-page needs a page index 0-65535 (or 0x0000-0xffff)");
    done = bus->HoldPage(card, page);
  } else {
    return context.Fail(kExitBadInput, "unknown fault: " + fault + " (" + kFaultNames + ")");
  }
  if (!done) return context.Fail(kExitDeviceFailed, "the simulator could not apply " + fault);
  context.Print(fault + " applied\n", {{"fault", fault}, {"card", card}});
  return kExitOk;
}

// "1920x1080i@60": width, frame lines, interlace mark, nominal frame rate.
std::optional<sim::Signal> ParseSignal(const std::string& text) {
  int width = 0, height = 0, rate = 0, consumed = 0;
  char mark = 0;
  sim::Signal signal;
  if (std::sscanf(text.c_str(), "%dx%d@%d%n", &width, &height, &rate, &consumed) == 3 &&
      consumed == static_cast<int>(text.size())) {
  } else if (std::sscanf(text.c_str(), "%dx%d%c@%d%n", &width, &height, &mark, &rate, &consumed) == 4 && mark == 'i' &&
             consumed == static_cast<int>(text.size())) {
    signal.interlaced = true;
  } else {
    return std::nullopt;
  }
  if (width < 1 || width > 0xFFFF || height < 1 || height > 0xFFFF || rate < 1 || rate > 255) return std::nullopt;
  signal.width = width;
  // An interlaced input is reported in field lines, as the cards do.
  signal.height = signal.interlaced ? height / 2 : height;
  signal.frameRate = rate;
  return signal;
}

int RunSignal(Context& context, Args args) {
  sim::Signal flags;
  std::vector<std::string> rest;
  for (const std::string& word : args) {
    if (word == "--fractional") {
      flags.fractional = true;
    } else if (word == "--unlocked") {
      flags.locked = false;
    } else if (word == "--hdcp") {
      flags.hdcp = true;
    } else {
      rest.push_back(word);
    }
  }
  Options options = SplitOptions(rest, {"--card"});
  if (!options.error.empty()) return context.Fail(kExitBadInput, options.error);
  if (options.positional.size() != 2) {
    return context.Usage("sim signal");
  }
  std::optional<sim::Signal> signal = ParseSignal(options.positional[1]);
  if (!signal) return context.Fail(kExitBadInput, "not a signal: " + options.positional[1] + " (e.g. 1920x1080i@60)");
  signal->fractional = flags.fractional;
  signal->locked = flags.locked;
  signal->hdcp = flags.hdcp;
  int exitCode = kExitOk;
  std::optional<CardOnBus> target = OpenCard(context, options, &exitCode);
  if (!target) return exitCode;
  if (!target->bus->SetSignal(target->card, *signal)) {
    return context.Fail(kExitNoDevice, "no such card on the simulated bus");
  }
  context.Print("signal " + options.positional[1] + " applied\n",
                {{"signal", options.positional[1]}, {"card", target->card}});
  return kExitOk;
}

// sim brick DIR [--card N] [--programmer | --replug]: the card's firmware is broken; it shows up as
// the FX3 boot loader, Cypress's flash programmer, or a Cypress device that must be replugged first.
int RunBrick(Context& context, Args args) {
  sim::BrickMode mode = sim::BrickMode::BootLoader;
  std::string modeName = "bootloader";
  int modeFlags = 0;
  std::vector<std::string> rest;
  for (const std::string& word : args) {
    if (word == "--programmer" || word == "--replug") {
      ++modeFlags;
      mode = word == "--programmer" ? sim::BrickMode::FlashProgrammer : sim::BrickMode::NeedsReplug;
      modeName = word.substr(2);
    } else {
      rest.push_back(word);
    }
  }
  Options options = SplitOptions(rest, {"--card"});
  if (!options.error.empty()) return context.Fail(kExitBadInput, options.error);
  if (options.positional.size() != 1 || modeFlags > 1) {
    return context.Usage("sim brick");
  }
  int exitCode = kExitOk;
  std::optional<CardOnBus> target = OpenCard(context, options, &exitCode);
  if (!target) return exitCode;
  if (!target->bus->Brick(target->card, mode)) {
    return context.Fail(kExitDeviceFailed, "the simulator could not brick the card");
  }
  context.Print("card in " + modeName + " mode\n", {{"mode", modeName}, {"card", target->card}});
  return kExitOk;
}

// sim replug DIR [--card N]: unplugs the card and plugs it in again.
int RunReplug(Context& context, Args args) {
  Options options = SplitOptions(args, {"--card"});
  if (!options.error.empty()) return context.Fail(kExitBadInput, options.error);
  if (options.positional.size() != 1) return context.Usage("sim replug");
  int exitCode = kExitOk;
  std::optional<CardOnBus> target = OpenCard(context, options, &exitCode);
  if (!target) return exitCode;
  if (!target->bus->Replug(target->card)) return context.Fail(kExitDeviceFailed, "the simulator could not replug");
  std::string mode = target->card == 0 ? std::string() : target->bus->CardMode(target->card);
  context.Print(mode.empty() ? "replugged\n" : "replugged: card in " + mode + " mode\n",
                {{"card", target->card}, {"mode", mode}});
  return kExitOk;
}

// What `sim media` changes of one capture function; unset fields stay as they are.
struct FunctionChange {
  std::optional<bool> announced;
  std::optional<std::string> name;
  std::optional<double> toneAmplitude;
  bool restore = false;  // back to the card's own name, announced

  bool Any() const { return announced || name || toneAmplitude || restore; }
  sim::CaptureFunction Apply(sim::CaptureFunction function) const {
    if (restore) function = {true, std::nullopt, function.toneAmplitude};
    if (name) function = {true, *name, function.toneAmplitude};
    if (announced) function.announced = *announced;
    if (toneAmplitude) function.toneAmplitude = *toneAmplitude;
    return function;
  }
};

nlohmann::json Describe(const sim::CaptureFunction& function) {
  return {{"announced", function.announced},
          {"name", function.friendlyName ? nlohmann::json(*function.friendlyName) : nlohmann::json(nullptr)}};
}

std::string DescribeText(const char* kind, const sim::CaptureFunction& function) {
  if (!function.announced) return std::string(kind) + " hidden";
  return std::string(kind) + (function.friendlyName ? " \"" + *function.friendlyName + "\"" : " under its own name");
}

// sim media DIR [--card N] [--video-name TEXT | --no-video] [--audio-name TEXT | --no-audio]
//                [--tone-amplitude A] [--own-names]: how the cards' capture devices show up to the host.
int RunMedia(Context& context, Args args) {
  FunctionChange video, audio;
  std::vector<std::string> rest;
  for (const std::string& word : args) {
    if (word == "--no-video") {
      video.announced = false;
    } else if (word == "--no-audio") {
      audio.announced = false;
    } else if (word == "--own-names") {
      video.restore = audio.restore = true;
    } else {
      rest.push_back(word);
    }
  }
  Options options = SplitOptions(rest, {"--card", "--video-name", "--audio-name", "--tone-amplitude"});
  if (!options.error.empty()) return context.Fail(kExitBadInput, options.error);
  if (options.positional.size() != 1) return context.Usage("sim media", "sim media takes one directory");
  for (const auto& [name, value] : options.named) {
    if (name == "--card") continue;  // OpenCard reads it
    if (name == "--video-name" || name == "--audio-name") {
      if (value.empty()) return context.Fail(kExitBadInput, name + " needs a name");
      (name == "--video-name" ? video : audio).name = value;
    } else {
      char* end = nullptr;
      double amplitude = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end != '\0' || !(amplitude >= 0.0 && amplitude <= 1.0)) {
        return context.Fail(kExitBadInput, "--tone-amplitude must be a number from 0 to 1");
      }
      audio.toneAmplitude = amplitude;
    }
  }
  if ((video.name && video.announced) || (audio.name && audio.announced)) {
    return context.Fail(kExitBadInput, "a name and --no-video/--no-audio exclude each other");
  }
  int exitCode = kExitOk;
  std::optional<CardOnBus> target = OpenCard(context, options, &exitCode);
  if (!target) return exitCode;
  nlohmann::json cards = nlohmann::json::array();
  std::string text;
  for (const sim::CardView& card : target->bus->wire().Cards(true)) {
    if (target->card != 0 && card.number != target->card) continue;
    sim::CaptureFunction newVideo = video.Apply(card.video), newAudio = audio.Apply(card.audio);
    if ((video.Any() && !target->bus->SetCaptureFunction(card.number, sim::CaptureKind::Video, newVideo)) ||
        (audio.Any() && !target->bus->SetCaptureFunction(card.number, sim::CaptureKind::Audio, newAudio))) {
      return context.Fail(kExitDeviceFailed, "the simulator could not change card " + std::to_string(card.number));
    }
    text += "card " + std::to_string(card.number) + ": " + DescribeText("video", newVideo) + ", " +
            DescribeText("audio", newAudio) + "\n";
    cards.push_back({{"card", card.number},
                     {"video", Describe(newVideo)},
                     {"audio", Describe(newAudio)},
                     {"tone_amplitude", newAudio.toneAmplitude}});
  }
  context.Print(text, {{"cards", cards}});
  return kExitOk;
}

}  // namespace

int RunSim(Context& context, Args args) {
  if (args.empty()) return context.Usage("sim", "sim needs init, fault, signal, media, brick or replug");
  if (args[0] == "init") return RunInit(context, args.subspan(1));
  if (args[0] == "fault") return RunFault(context, args.subspan(1));
  if (args[0] == "signal") return RunSignal(context, args.subspan(1));
  if (args[0] == "media") return RunMedia(context, args.subspan(1));
  if (args[0] == "brick") return RunBrick(context, args.subspan(1));
  if (args[0] == "replug") return RunReplug(context, args.subspan(1));
  return context.Usage("sim", "unknown sim command: " + args[0]);
}

}  // namespace torvel::cli
