// SPDX-License-Identifier: LGPL-2.1-or-later
#include "firmware/edid_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/hex.h"
#include "firmware/edid.h"
#include "firmware/edid_check.h"
#include "firmware/edid_cta.h"
#include "firmware/edid_decode.h"
#include "firmware/edid_vics.h"

namespace torvel::firmware {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Dtd = std::array<std::uint8_t, edid_detail::kDescriptorSize>;

constexpr std::size_t kSlots[4] = {54, 72, 90, 108};
constexpr std::size_t kTextLength = 13;
constexpr std::size_t kCollectionStart = 4;
constexpr std::size_t kMaxBlockPayload = 31;
constexpr std::uint8_t kNameTag = 0xFC;
constexpr std::uint8_t kSerialTag = 0xFF;
constexpr std::uint8_t kDummyTag = 0x10;
constexpr unsigned kHdmiMaxTmdsMhz = 340;
// HDMI VICs 1..4 are the same formats as these CTA VICs.
constexpr std::uint8_t kHdmiVicAsCta[5] = {0, 95, 94, 93, 98};

struct RawBlock {
  std::uint8_t tag = 0;
  Bytes payload;
  std::optional<std::uint8_t> ExtendedTag() const {
    return tag == 7 && !payload.empty() ? std::optional<std::uint8_t>(payload[0]) : std::nullopt;
  }
  bool IsVendor(std::uint32_t oui) const {
    return tag == 3 && payload.size() >= 3 &&
           static_cast<std::uint32_t>(payload[0] | payload[1] << 8 | payload[2] << 16) == oui;
  }
};

// A CTA-861 block taken apart: rewritten only when an edit changed it.
struct CtaParts {
  std::size_t offset = 0;  // of the block within the EDID
  std::uint8_t revision = 0;
  std::uint8_t flags = 0;
  std::vector<RawBlock> blocks;
  std::vector<Dtd> dtds;
  bool changed = false;
};

Dtd DtdAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  Dtd d{};
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), d.size(), d.begin());
  return d;
}

bool IsTiming(const Dtd& d) { return d[0] != 0 || d[1] != 0; }

EdidTiming TimingOf(const Dtd& d) { return edid_detail::DecodeTiming(edid_detail::Descriptor(d)); }

Dtd TextDescriptor(std::uint8_t tag, const std::string& text) {
  Dtd d{};
  d[3] = tag;
  std::fill(d.begin() + 5, d.end(), 0x20);
  std::copy(text.begin(), text.end(), d.begin() + 5);
  if (text.size() < kTextLength) d[5 + text.size()] = 0x0A;
  return d;
}

Dtd Dummy() {
  Dtd d{};
  d[3] = kDummyTag;
  return d;
}

bool Exceeds(const EdidModeSpec& limit, unsigned width, unsigned height, double refreshHz) {
  return (limit.width && width > limit.width) || (limit.height && height > limit.height) ||
         (limit.refreshHz > 0 && refreshHz > limit.refreshHz + 0.01);
}

bool Matches(const EdidModeSpec& mode, const EdidTiming& t) {
  return t.hActive == mode.width && t.FrameHeight() == mode.height &&
         (mode.refreshHz <= 0 || std::fabs(t.RefreshHz() - mode.refreshHz) < 0.5);
}

std::string ModeName(const EdidModeSpec& m) {
  char text[48];
  std::snprintf(text, sizeof text, "%ux%u@%g", m.width, m.height, m.refreshHz);
  return text;
}

}  // namespace

// A zero side would read as "no limit" and NaN compares false with every rate: both are refused,
// never taken for a mode.
std::string EdidModeProblem(const EdidModeSpec& mode) {
  if (mode.width == 0 || mode.height == 0) {
    return "a mode needs a width and a height of at least 1, not " + std::to_string(mode.width) + "x" +
           std::to_string(mode.height);
  }
  if (!std::isfinite(mode.refreshHz) || mode.refreshHz < 0) return "a refresh rate is a finite number of hertz above 0";
  return {};
}

namespace {

class Editor {
 public:
  Editor(Bytes bytes, const EdidEdit& edit) : bytes_(std::move(bytes)), edit_(edit) {}

  bool Run() {
    TakeApartCtaBlocks();
    return ApplyText(kNameTag, edit_.monitorName, "monitor name") &&
           ApplyText(kSerialTag, edit_.serialText, "serial text") && ApplyAudio() && ApplyVics() && ApplyBaseLimit() &&
           ApplyAddress() && ApplyTmds() && ApplyPreferred() && PutBackCtaBlocks();
  }

  Bytes& bytes() { return bytes_; }
  const std::string& error() const { return error_; }

 private:
  bool Fail(std::string reason) {
    error_ = std::move(reason);
    return false;
  }

  Dtd Slot(std::size_t k) const { return DtdAt(bytes_, kSlots[k]); }
  void SetSlot(std::size_t k, const Dtd& d) {
    std::copy(d.begin(), d.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(kSlots[k]));
  }
  bool SlotHasTag(std::size_t k, std::uint8_t tag) const {
    const Dtd d = Slot(k);
    return !IsTiming(d) && d[3] == tag;
  }

  void TakeApartCtaBlocks() {
    for (std::size_t offset = kEdidBlockSize; offset + kEdidBlockSize <= bytes_.size(); offset += kEdidBlockSize) {
      const std::span<const std::uint8_t> block(bytes_.data() + offset, kEdidBlockSize);
      if (block[0] != 0x02) continue;
      CtaParts cta;
      cta.offset = offset;
      cta.revision = block[1];
      cta.flags = block[3];
      const std::size_t dtdStart = block[2];
      if (dtdStart != 0) {
        for (std::size_t pos = kCollectionStart; cta.revision >= 3 && pos < dtdStart;) {
          const std::size_t length = block[pos] & 0x1F;
          cta.blocks.push_back({static_cast<std::uint8_t>(block[pos] >> 5),
                                Bytes(block.begin() + static_cast<std::ptrdiff_t>(pos + 1),
                                      block.begin() + static_cast<std::ptrdiff_t>(pos + 1 + length))});
          pos += 1 + length;
        }
        for (std::size_t pos = dtdStart; pos + edid_detail::kDescriptorSize <= edid_detail::kChecksumOffset;
             pos += edid_detail::kDescriptorSize) {
          const Dtd d = DtdAt(block, pos);
          if (!IsTiming(d)) break;
          cta.dtds.push_back(d);
        }
      }
      ctas_.push_back(std::move(cta));
    }
  }

  bool PutBackCtaBlocks() {
    for (const CtaParts& cta : ctas_) {
      if (!cta.changed) continue;
      Bytes block(kEdidBlockSize, 0);
      block[0] = 0x02;
      block[1] = cta.revision;
      block[3] = cta.flags;
      std::size_t pos = kCollectionStart;
      for (const RawBlock& data : cta.blocks) {
        if (data.payload.size() > kMaxBlockPayload) return Fail("a data block would grow past 31 bytes");
        if (pos + 1 + data.payload.size() > edid_detail::kChecksumOffset) break;
        block[pos++] = static_cast<std::uint8_t>(data.tag << 5 | data.payload.size());
        std::copy(data.payload.begin(), data.payload.end(), block.begin() + static_cast<std::ptrdiff_t>(pos));
        pos += data.payload.size();
      }
      std::size_t used = kCollectionStart;
      for (const RawBlock& data : cta.blocks) used += 1 + data.payload.size();
      used += cta.dtds.size() * edid_detail::kDescriptorSize;
      if (used > edid_detail::kChecksumOffset) return Fail("the edited CTA-861 block does not fit in 128 bytes");
      block[2] = static_cast<std::uint8_t>(cta.blocks.empty() && cta.dtds.empty() ? 0 : pos);
      for (const Dtd& d : cta.dtds) {
        std::copy(d.begin(), d.end(), block.begin() + static_cast<std::ptrdiff_t>(pos));
        pos += d.size();
      }
      std::copy(block.begin(), block.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(cta.offset));
    }
    return true;
  }

  // The first descriptor with `tag` takes the text, further ones become dummies; with none, a dummy
  // descriptor takes it.
  bool ApplyText(std::uint8_t tag, const std::optional<std::string>& text, const char* what) {
    if (!text) return true;
    if (text->size() > kTextLength) return Fail(std::string("a ") + what + " holds at most 13 characters");
    if (std::any_of(text->begin(), text->end(), [](char c) { return c < 0x20 || c > 0x7E; })) {
      return Fail(std::string("a ") + what + " holds printable ASCII characters only");
    }
    std::optional<std::size_t> target;
    for (std::size_t k = 0; k < 4; ++k) {
      if (!SlotHasTag(k, tag)) continue;
      if (!target) {
        target = k;
      } else {
        SetSlot(k, Dummy());
      }
    }
    for (std::size_t k = 0; !target && k < 4; ++k) {
      if (SlotHasTag(k, kDummyTag)) target = k;
    }
    if (!target)
      return Fail(std::string("no descriptor can hold the ") + what + ": the base block has no " + what +
                  " or dummy descriptor");
    SetSlot(*target, TextDescriptor(tag, *text));
    return true;
  }

  bool ApplyAudio() {
    if (!edit_.stereoPcmOnly) return true;
    for (CtaParts& cta : ctas_) {
      std::uint8_t rates = 0, sizes = 0;
      bool audio = false;
      for (const RawBlock& data : cta.blocks) {
        if (data.tag != 1) continue;
        audio = true;
        for (const CtaAudioFormat& f : AudioFormats(data.payload)) {
          if (f.code != 1) continue;
          rates |= f.rates;
          sizes |= f.third & 0x07;
        }
      }
      if (!audio) continue;
      if (!rates) rates = 0x07;  // 32, 44.1 and 48 kHz
      if (!sizes) sizes = 0x07;  // 16, 20 and 24 bits
      std::vector<RawBlock> kept;
      bool placed = false;
      for (RawBlock& data : cta.blocks) {
        const std::optional<std::uint8_t> ext = data.ExtendedTag();
        if (ext && *ext >= 17 && *ext <= 20) continue;  // vendor audio, HDMI audio, room and speaker layout
        if (data.tag == 1) {
          if (placed) continue;
          data.payload = {0x09, rates, sizes};  // LPCM, 2 channels
          placed = true;
        }
        if (data.tag == 4 && !data.payload.empty()) {
          std::fill(data.payload.begin(), data.payload.end(), 0);
          data.payload[0] = 0x01;  // FL/FR
        }
        kept.push_back(std::move(data));
      }
      cta.blocks = std::move(kept);
      cta.changed = true;
    }
    return true;
  }

  bool DropsVic(std::uint8_t vic) const {
    if (std::find(edit_.dropVics.begin(), edit_.dropVics.end(), vic) != edit_.dropVics.end()) return true;
    if (!edit_.keepVics.empty() &&
        std::find(edit_.keepVics.begin(), edit_.keepVics.end(), vic) == edit_.keepVics.end()) {
      return true;
    }
    if (edit_.limit) {
      if (std::optional<VideoFormat> f = CtaVideoFormat(vic))
        return Exceeds(*edit_.limit, f->width, f->height, f->RefreshHz());
    }
    return false;
  }

  bool FiltersVics() const { return !edit_.dropVics.empty() || !edit_.keepVics.empty() || edit_.limit; }

  bool ApplyVics() {
    if (!FiltersVics()) return true;
    for (CtaParts& cta : ctas_) FilterCta(cta);
    return true;
  }

  // The 4:2:0 capability map indexes the VICs of all video blocks in order: each bit follows its VIC.
  static void RemapCapabilityMap(RawBlock& map, const std::vector<bool>& kept, bool& empty) {
    empty = false;
    if (map.payload.size() <= 1) return;  // an empty map covers every VIC left
    Bytes bits;
    std::size_t next = 0;
    bool any = false;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (!kept[i]) continue;
      const bool set = 1 + i / 8 < map.payload.size() && (map.payload[1 + i / 8] & (1u << (i % 8)));
      if (bits.size() <= next / 8) bits.push_back(0);
      if (set) {
        bits[next / 8] = static_cast<std::uint8_t>(bits[next / 8] | 1u << (next % 8));
        any = true;
      }
      ++next;
    }
    empty = !any;  // an empty map would now mean "all": the block goes instead
    map.payload.resize(1);
    map.payload.insert(map.payload.end(), bits.begin(), bits.end());
  }

  void FilterCta(CtaParts& cta) {
    std::vector<bool> kept;
    for (RawBlock& data : cta.blocks) {
      if (data.tag != 2) continue;
      Bytes svds;
      for (std::uint8_t svd : data.payload) {
        const bool keep = !DropsVic(DecodeSvd(svd).vic);
        kept.push_back(keep);
        if (keep) svds.push_back(svd);
      }
      if (svds.size() != data.payload.size()) cta.changed = true;
      data.payload = std::move(svds);
    }
    const bool firstSixteenKept =
        std::all_of(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(16, kept.size())),
                    [](bool k) { return k; });
    std::vector<RawBlock> out;
    for (RawBlock& data : cta.blocks) {
      const std::optional<std::uint8_t> ext = data.ExtendedTag();
      if (data.tag == 2 && data.payload.empty()) continue;
      if (ext == 15) {
        bool empty = false;
        const Bytes before = data.payload;
        RemapCapabilityMap(data, kept, empty);
        if (data.payload != before) cta.changed = true;
        if (empty) continue;
      }
      if (ext == 14) {
        Bytes vics = {data.payload[0]};
        for (std::size_t i = 1; i < data.payload.size(); ++i) {
          if (!DropsVic(DecodeSvd(data.payload[i]).vic)) vics.push_back(data.payload[i]);
        }
        if (vics.size() != data.payload.size()) cta.changed = true;
        data.payload = std::move(vics);
        if (data.payload.size() == 1) continue;
      }
      if (data.IsVendor(kHdmiOui)) FilterHdmiVics(data, firstSixteenKept, cta.changed);
      out.push_back(std::move(data));
    }
    cta.blocks = std::move(out);
    if (edit_.limit) {
      const std::size_t before = cta.dtds.size();
      std::erase_if(cta.dtds, [&](const Dtd& d) {
        const EdidTiming t = TimingOf(d);
        return Exceeds(*edit_.limit, t.hActive, t.FrameHeight(), t.RefreshHz());
      });
      if (cta.dtds.size() != before) cta.changed = true;
    }
  }

  // HDMI VICs follow the same rules as the CTA VICs they equal. The 3D fields name VICs by their
  // place among the first 16: when one of those went, they are dropped rather than left pointing
  // at other VICs.
  void FilterHdmiVics(RawBlock& data, bool firstSixteenKept, bool& changed) {
    Bytes& p = data.payload;
    if (p.size() < 8 || !(p[7] & 0x20)) return;
    std::size_t pos = 8 + ((p[7] & 0x80) ? 2 : 0) + ((p[7] & 0x40) ? 2 : 0);
    if (pos + 2 > p.size()) return;
    const std::size_t vicCount = std::min<std::size_t>(p[pos + 1] >> 5, p.size() - pos - 2);
    const std::size_t length3d = std::min<std::size_t>(p[pos + 1] & 0x1F, p.size() - pos - 2 - vicCount);
    const auto vicsBegin = p.begin() + static_cast<std::ptrdiff_t>(pos + 2);
    Bytes vics;
    for (std::size_t i = 0; i < vicCount; ++i) {
      const std::uint8_t hdmiVic = vicsBegin[static_cast<std::ptrdiff_t>(i)];
      const bool drop = hdmiVic >= 1 && hdmiVic <= 4 && DropsVic(kHdmiVicAsCta[hdmiVic]);
      if (!drop) vics.push_back(hdmiVic);
    }
    const bool clear3d = !firstSixteenKept && length3d > 0;
    if (vics.size() == vicCount && !clear3d) return;
    Bytes rebuilt(p.begin(), vicsBegin);
    rebuilt.insert(rebuilt.end(), vics.begin(), vics.end());
    const auto fields3d = vicsBegin + static_cast<std::ptrdiff_t>(vicCount);
    if (!clear3d) rebuilt.insert(rebuilt.end(), fields3d, fields3d + static_cast<std::ptrdiff_t>(length3d));
    rebuilt.insert(rebuilt.end(), fields3d + static_cast<std::ptrdiff_t>(length3d), p.end());
    if (clear3d) rebuilt[pos] &= 0x9F;  // no 3D_Multi fields
    rebuilt[pos + 1] = static_cast<std::uint8_t>(vics.size() << 5 | (clear3d ? 0 : length3d));
    p = std::move(rebuilt);
    changed = true;
  }

  // Base block timings above the limit become dummies; the first slot must stay a timing.
  bool ApplyBaseLimit() {
    if (!edit_.limit) return true;
    for (std::size_t k = 0; k < 4; ++k) {
      const Dtd d = Slot(k);
      if (!IsTiming(d)) continue;
      const EdidTiming t = TimingOf(d);
      if (Exceeds(*edit_.limit, t.hActive, t.FrameHeight(), t.RefreshHz())) SetSlot(k, Dummy());
    }
    if (IsTiming(Slot(0))) return true;
    for (std::size_t k = 1; k < 4; ++k) {
      if (!IsTiming(Slot(k))) continue;
      const Dtd first = Slot(0);
      SetSlot(0, Slot(k));
      SetSlot(k, first);
      return true;
    }
    for (CtaParts& cta : ctas_) {
      if (cta.dtds.empty()) continue;
      SetSlot(0, cta.dtds.front());
      cta.dtds.erase(cta.dtds.begin());
      cta.changed = true;
      return true;
    }
    return Fail("no detailed timing within " + ModeName(*edit_.limit) + " is left for the preferred timing");
  }

  RawBlock* FindVendor(std::uint32_t oui, CtaParts** owner) {
    for (CtaParts& cta : ctas_) {
      for (RawBlock& data : cta.blocks) {
        if (data.IsVendor(oui)) {
          *owner = &cta;
          return &data;
        }
      }
    }
    return nullptr;
  }

  bool ApplyAddress() {
    if (!edit_.physicalAddress) return true;
    const auto& a = *edit_.physicalAddress;
    if (std::any_of(a.begin(), a.end(), [](std::uint8_t n) { return n > 15; })) {
      return Fail("each part of a physical address is 0 to 15");
    }
    CtaParts* owner = nullptr;
    RawBlock* hdmi = FindVendor(kHdmiOui, &owner);
    if (!hdmi || hdmi->payload.size() < 5) return Fail("the EDID has no HDMI vendor block to hold a physical address");
    hdmi->payload[3] = static_cast<std::uint8_t>(a[0] << 4 | a[1]);
    hdmi->payload[4] = static_cast<std::uint8_t>(a[2] << 4 | a[3]);
    owner->changed = true;
    return true;
  }

  bool ApplyTmds() {
    if (!edit_.maxTmdsMhz) return true;
    const unsigned mhz = *edit_.maxTmdsMhz;
    if (mhz < 5 || mhz > 1275) return Fail("a TMDS clock is 5 to 1275 MHz");
    CtaParts* owner = nullptr;
    RawBlock* hdmi = FindVendor(kHdmiOui, &owner);
    if (!hdmi || hdmi->payload.size() < 5) return Fail("the EDID has no HDMI vendor block to hold a TMDS clock");
    Bytes& p = hdmi->payload;
    if (p.size() < 6) p.push_back(0x00);  // the flags byte before the clock
    if (p.size() < 7) p.push_back(0x00);
    p[6] = static_cast<std::uint8_t>(std::min(mhz, kHdmiMaxTmdsMhz) / 5);
    owner->changed = true;
    if (RawBlock* forum = FindVendor(kHdmiForumOui, &owner); forum && forum->payload.size() >= 5) {
      forum->payload[4] = static_cast<std::uint8_t>(mhz > kHdmiMaxTmdsMhz ? mhz / 5 : 0);
      owner->changed = true;
    }
    return true;
  }

  bool ApplyPreferred() {
    if (!edit_.preferredTiming) return true;
    const EdidModeSpec& mode = *edit_.preferredTiming;
    for (std::size_t k = 0; k < 4; ++k) {
      const Dtd d = Slot(k);
      if (!IsTiming(d) || !Matches(mode, TimingOf(d))) continue;
      if (k == 0) return true;
      SetSlot(k, Slot(0));
      SetSlot(0, d);
      return true;
    }
    for (CtaParts& cta : ctas_) {
      for (Dtd& d : cta.dtds) {
        if (!Matches(mode, TimingOf(d))) continue;
        const Dtd first = Slot(0);
        SetSlot(0, d);
        d = first;
        cta.changed = true;
        return true;
      }
    }
    return Fail("the EDID has no detailed timing of " + ModeName(mode) + " to make the preferred one");
  }

  Bytes bytes_;
  const EdidEdit& edit_;
  std::vector<CtaParts> ctas_;
  std::string error_;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> EditEdid(std::span<const std::uint8_t> bytes, const EdidEdit& edit,
                                                  std::string* error) {
  const auto fail = [&](std::string reason) -> std::optional<std::vector<std::uint8_t>> {
    if (error) *error = std::move(reason);
    return std::nullopt;
  };
  for (const std::optional<EdidModeSpec>& mode : {edit.limit, edit.preferredTiming}) {
    if (std::string problem = mode ? EdidModeProblem(*mode) : ""; !problem.empty()) return fail(problem);
  }
  std::string reason;
  const std::optional<Edid> edid = Edid::Parse(bytes, &reason);
  if (!edid) return fail(reason);
  if (!edid->notes.empty()) return fail("the EDID does not hold together: " + edid->notes.front());
  const std::size_t size = (edid->blocks.size()) * kEdidBlockSize;
  Editor editor(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)), edit);
  if (!editor.Run()) return fail(editor.error());
  Edid::FixChecksums(editor.bytes());
  const std::optional<Edid> result = Edid::Parse(editor.bytes(), &reason);
  if (!result) return fail("the edited EDID does not parse: " + reason);
  if (std::vector<std::string> problems = EdidProblems(*result); !problems.empty()) {
    return fail("the edited EDID would not pass the checks: " + problems.front());
  }
  return std::move(editor.bytes());
}

}  // namespace torvel::firmware
