// Fuzzes the FX3 boot image parser. Whatever parses must write back to exactly the bytes it came from
// and parse again to the same image; whatever does not must say why.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "firmware/fx3_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using torvel::firmware::Fx3Image;
  const std::span<const std::uint8_t> bytes(data, size);

  std::string error;
  const std::optional<Fx3Image> image = Fx3Image::Parse(bytes, &error);
  if (!image) {
    if (error.empty()) std::abort();
    return 0;
  }
  const std::vector<std::uint8_t> written = image->Write();
  if (!std::equal(written.begin(), written.end(), bytes.begin(), bytes.end())) std::abort();
  const std::optional<Fx3Image> again = Fx3Image::Parse(written);
  if (!again || *again != *image) std::abort();
  return 0;
}
