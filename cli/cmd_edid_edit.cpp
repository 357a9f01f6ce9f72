// SPDX-License-Identifier: LGPL-2.1-or-later
// torvelctl edid edit IN OUT: changes what an EDID file advertises (name, serial text, physical
// address, TMDS clock, VICs, audio, preferred timing) and writes the result with valid checksums.
#include <charconv>
#include <fstream>
#include <functional>

#include "base/file_output.h"
#include "cli/commands.h"
#include "firmware/edid_edit.h"
#include "firmware/edid_text.h"

namespace torvel::cli {
namespace {

namespace fw = firmware;

constexpr std::size_t kMaxEdidFile = 32768;

std::optional<unsigned> ParseUnsigned(std::string_view text) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t pos = text.find(separator); pos != std::string_view::npos; pos = text.find(separator, start)) {
    parts.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::optional<std::vector<std::uint8_t>> ParseVics(std::string_view text) {
  std::vector<std::uint8_t> vics;
  for (std::string_view part : Split(text, ',')) {
    std::optional<unsigned> vic = ParseUnsigned(part);
    if (!vic || *vic < 1 || *vic > 255) return std::nullopt;
    vics.push_back(static_cast<std::uint8_t>(*vic));
  }
  return vics;
}

std::optional<std::array<std::uint8_t, 4>> ParseAddress(std::string_view text) {
  const std::vector<std::string_view> parts = Split(text, '.');
  if (parts.size() != 4) return std::nullopt;
  std::array<std::uint8_t, 4> address{};
  for (std::size_t i = 0; i < 4; ++i) {
    std::optional<unsigned> n = ParseUnsigned(parts[i]);
    if (!n || *n > 15) return std::nullopt;
    address[i] = static_cast<std::uint8_t>(*n);
  }
  return address;
}

// "1920x1080", "1920x1080@60" or "3840x2160@29.97"; nullopt, with the reason when there is more to
// say than the form, for anything else.
std::optional<fw::EdidModeSpec> ParseMode(std::string_view text, bool needRate, std::string& why) {
  const std::size_t at = text.find('@');
  const std::vector<std::string_view> size = Split(text.substr(0, at), 'x');
  if (size.size() != 2) return std::nullopt;
  std::optional<unsigned> width = ParseUnsigned(size[0]), height = ParseUnsigned(size[1]);
  if (!width || !height || *width > 65535 || *height > 65535) return std::nullopt;
  fw::EdidModeSpec mode{static_cast<std::uint16_t>(*width), static_cast<std::uint16_t>(*height), 0};
  if (at != std::string_view::npos) {
    const std::string rate(text.substr(at + 1));
    char* end = nullptr;
    mode.refreshHz = std::strtod(rate.c_str(), &end);
    if (rate.empty() || *end != '\0') return std::nullopt;
    if (!(mode.refreshHz > 0)) {  // also NaN, which compares false with every rate
      why = "a refresh rate is a number of hertz above 0";
      return std::nullopt;
    }
  } else if (needRate) {
    return std::nullopt;
  }
  why = fw::EdidModeProblem(mode);
  return why.empty() ? std::optional(mode) : std::nullopt;
}

struct Option {
  std::string_view name;
  bool takesValue;
  // Stores the value in the edit; false when the value is not of the option's kind, with the reason
  // in the last argument when there is more to say than that.
  std::function<bool(fw::EdidEdit&, std::string_view, std::string&)> apply;
};

const Option kOptions[] = {
    {"--name", true,
     [](fw::EdidEdit& e, std::string_view v, std::string&) {
       e.monitorName = std::string(v);
       return true;
     }},
    {"--serial", true,
     [](fw::EdidEdit& e, std::string_view v, std::string&) {
       e.serialText = std::string(v);
       return true;
     }},
    {"--address", true,
     [](fw::EdidEdit& e, std::string_view v, std::string&) {
       return (e.physicalAddress = ParseAddress(v)).has_value();
     }},
    {"--max-tmds", true,
     [](fw::EdidEdit& e, std::string_view v, std::string&) { return (e.maxTmdsMhz = ParseUnsigned(v)).has_value(); }},
    {"--drop-vic", true,
     [](fw::EdidEdit& e, std::string_view v, std::string&) {
       auto vics = ParseVics(v);
       if (vics) e.dropVics.insert(e.dropVics.end(), vics->begin(), vics->end());
       return vics.has_value();
     }},
    {"--keep-vic", true,
     [](fw::EdidEdit& e, std::string_view v, std::string&) {
       auto vics = ParseVics(v);
       if (vics) e.keepVics.insert(e.keepVics.end(), vics->begin(), vics->end());
       return vics.has_value();
     }},
    {"--max-mode", true,
     [](fw::EdidEdit& e, std::string_view v, std::string& why) {
       return (e.limit = ParseMode(v, false, why)).has_value();
     }},
    {"--stereo-pcm", false, [](fw::EdidEdit& e, std::string_view, std::string&) { return e.stereoPcmOnly = true; }},
    {"--preferred", true,
     [](fw::EdidEdit& e, std::string_view v, std::string& why) {
       return (e.preferredTiming = ParseMode(v, true, why)).has_value();
     }},
};

const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

std::optional<std::vector<std::uint8_t>> ReadEdidFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(kMaxEdidFile);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

int RunEdidEdit(Context& context, Args args) {
  fw::EdidEdit edit;
  std::vector<std::string> files;
  bool anyOption = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Option* option = FindOption(args[i]);
    if (!option) {
      if (args[i].starts_with("--")) return context.Usage("edid edit", "unknown option " + args[i]);
      files.push_back(args[i]);
      continue;
    }
    if (option->takesValue && i + 1 == args.size()) return context.Usage("edid edit", args[i] + " needs a value");
    const std::string_view value = option->takesValue ? std::string_view(args[++i]) : std::string_view();
    if (std::string why; !option->apply(edit, value, why)) {
      return context.Fail(kExitBadInput, "not a value for " + std::string(option->name) + ": " + std::string(value) +
                                             (why.empty() ? "" : " (" + why + ")"));
    }
    anyOption = true;
  }
  if (files.size() != 2 || !anyOption)
    return context.Usage("edid edit", files.size() != 2 ? "edid edit takes IN and OUT"
                                                        : "edid edit needs an option saying what to change");
  std::optional<std::vector<std::uint8_t>> in = ReadEdidFile(files[0]);
  if (!in) return context.Fail(kExitBadInput, "cannot read " + files[0]);
  std::string reason;
  std::optional<std::vector<std::uint8_t>> out = fw::EditEdid(*in, edit, &reason);
  if (!out) return context.Fail(kExitBadInput, files[0] + " was not edited: " + reason);
  if (!WriteWholeFile(files[1], *out, &reason))
    return context.Fail(kExitDeviceFailed, "the EDID was not saved: " + reason);
  std::vector<std::string> changes =
      fw::DiffEdid(std::span<const std::uint8_t>(*in).first(std::min(in->size(), out->size())), *out);
  std::erase_if(changes,
                [](const std::string& line) { return line.starts_with("offset ") || line.starts_with("length"); });
  std::string text;
  for (const std::string& line : changes) text += line + "\n";
  text += "written to " + files[1] + " (" + std::to_string(out->size()) + " bytes, checksums valid)\n";
  context.Print(text, {{"in", files[0]}, {"out", files[1]}, {"bytes", out->size()}, {"changes", changes}});
  return kExitOk;
}

}  // namespace torvel::cli
