#include "firmware/fx3_image.h"

#include <filesystem>
#include <fstream>

#include "firmware/flash_layout.h"

namespace torvel::firmware {
namespace {

constexpr std::uint8_t kSignature[2] = {0x43, 0x59};  // "CY"
constexpr std::size_t kHeaderSize = 4;                // signature, control byte, image type
// Every device image ends up in the card's flash, in the area before the bitstream's (a recovery
// loads it into the controller's RAM first, then writes it there too): a larger file is none.
constexpr std::uintmax_t kMaxFileSize = kBitstreamAreaStart - kImageAreaStart;

void SetError(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
}

void SetFailure(Fx3ParseFailure* failure, Fx3ParseFailure kind) {
  if (failure) *failure = kind;
}

// Reads the image's little-endian words from the front, never past the end.
class WordReader {
 public:
  explicit WordReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t offset() const { return offset_; }
  std::size_t remaining() const { return bytes_.size() - offset_; }
  void Skip(std::size_t count) { offset_ += count; }

  std::optional<std::uint32_t> Next() {
    if (remaining() < 4) return std::nullopt;
    const std::uint8_t* p = bytes_.data() + offset_;
    offset_ += 4;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }

  std::span<const std::uint8_t> Rest() const { return bytes_.subspan(offset_); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

void AppendWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Reads the section whose length word has just been read; nullopt when its data runs past the end.
std::optional<Fx3Section> ReadSection(WordReader& reader, std::uint32_t lengthInWords, std::size_t imageSize,
                                      std::string* error, Fx3ParseFailure* failure) {
  const std::size_t lengthOffset = reader.offset() - 4;
  const std::optional<std::uint32_t> loadAddress = reader.Next();
  const std::uint64_t byteCount = std::uint64_t{lengthInWords} * 4;
  if (!loadAddress || byteCount > reader.remaining()) {
    SetFailure(failure, byteCount > imageSize ? Fx3ParseFailure::SectionLargerThanImage : Fx3ParseFailure::PastEnd);
    SetError(error, "the section at offset " + std::to_string(lengthOffset) + " (" +
                        std::to_string(lengthInWords) + " words) runs past the end of the image");
    return std::nullopt;
  }
  Fx3Section section;
  section.loadAddress = *loadAddress;
  section.words.reserve(lengthInWords);
  for (std::uint32_t i = 0; i < lengthInWords; ++i) section.words.push_back(*reader.Next());
  return section;
}

}  // namespace

std::optional<Fx3Image> Fx3Image::Parse(std::span<const std::uint8_t> bytes, std::string* error,
                                        Fx3ParseFailure* failure) {
  SetFailure(failure, Fx3ParseFailure::PastEnd);  // every other way to fail runs out of bytes
  if (bytes.size() < kHeaderSize || bytes[0] != kSignature[0] || bytes[1] != kSignature[1]) {
    SetFailure(failure, Fx3ParseFailure::BadSignature);
    SetError(error, "not an FX3 boot image: no \"CY\" signature");
    return std::nullopt;
  }
  Fx3Image image;
  image.controlByte = bytes[2];
  image.imageType = bytes[3];

  WordReader reader(bytes);
  reader.Skip(kHeaderSize);
  for (;;) {
    const std::optional<std::uint32_t> length = reader.Next();
    if (!length) {
      SetError(error, "the section list has no terminating zero length");
      return std::nullopt;
    }
    if (*length == 0) break;
    std::optional<Fx3Section> section = ReadSection(reader, *length, bytes.size(), error, failure);
    if (!section) return std::nullopt;
    image.sections.push_back(std::move(*section));
  }

  const std::optional<std::uint32_t> entry = reader.Next();
  if (!entry) {
    SetError(error, "the image ends before the program entry address");
    return std::nullopt;
  }
  const std::optional<std::uint32_t> checksum = reader.Next();
  if (!checksum) {
    SetError(error, "the image ends before the checksum");
    return std::nullopt;
  }
  image.entryAddress = *entry;
  image.storedChecksum = *checksum;
  const std::span<const std::uint8_t> rest = reader.Rest();
  image.trailing.assign(rest.begin(), rest.end());
  SetFailure(failure, Fx3ParseFailure::None);
  return image;
}

std::optional<Fx3Image> Fx3Image::Load(const std::string& path, std::string* error) {
  std::error_code status;
  if (!std::filesystem::is_regular_file(path, status)) {
    SetError(error, path + ": not a readable file");
    return std::nullopt;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, status);
  if (status) {
    SetError(error, path + ": " + status.message());
    return std::nullopt;
  }
  if (size > kMaxFileSize) {
    SetError(error, path + ": " + std::to_string(size) + " bytes is too large for an FX3 boot image (its flash area holds " +
                        std::to_string(kMaxFileSize) + ")");
    return std::nullopt;
  }
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file || file.gcount() != static_cast<std::streamsize>(bytes.size())) {
    SetError(error, path + ": cannot be read");
    return std::nullopt;
  }
  std::string reason;
  std::optional<Fx3Image> image = Parse(bytes, &reason);
  if (!image) SetError(error, path + ": " + reason);
  return image;
}

std::vector<std::uint8_t> Fx3Image::Write() const {
  std::vector<std::uint8_t> out(kSignature, kSignature + 2);
  out.push_back(controlByte);
  out.push_back(imageType);
  for (const Fx3Section& section : sections) {
    // A section without words has no form in the image: its zero length would end the list.
    if (section.words.empty()) continue;
    AppendWord(out, static_cast<std::uint32_t>(section.words.size()));
    AppendWord(out, section.loadAddress);
    for (std::uint32_t word : section.words) AppendWord(out, word);
  }
  AppendWord(out, 0);
  AppendWord(out, entryAddress);
  AppendWord(out, storedChecksum);
  out.insert(out.end(), trailing.begin(), trailing.end());
  return out;
}

std::uint32_t Fx3Image::ComputedChecksum() const {
  std::uint32_t sum = 0;
  for (const Fx3Section& section : sections) {
    for (std::uint32_t word : section.words) sum += word;
  }
  return sum;
}

}  // namespace torvel::firmware
