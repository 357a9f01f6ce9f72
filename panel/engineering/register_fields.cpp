// SPDX-License-Identifier: LGPL-2.1-or-later
#include "panel/engineering/register_fields.h"

#include <QStringList>

namespace torvel::panel {
namespace {

constexpr int kHexFieldLength = 15;

int HexDigit(QChar c) {
  if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
  if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
  return -1;
}

// Leading hex digits after an optional "0x"; the value wraps to its low 32 bits.
std::uint32_t ParseHex(QStringView text) {
  if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) text = text.mid(2);
  std::uint32_t value = 0;
  for (QChar c : text) {
    int digit = HexDigit(c);
    if (digit < 0) break;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// True when the text starts with a hex digit, after an optional "0x".
bool HasLeadingHexDigit(QStringView text) {
  if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) text = text.mid(2);
  return !text.isEmpty() && HexDigit(text[0]) >= 0;
}

}  // namespace

std::optional<std::uint32_t> ReadHexField(const QString& text) {
  QStringView field = QStringView(text).left(kHexFieldLength);
  if (!field.trimmed().isEmpty() && !HasLeadingHexDigit(field)) return std::nullopt;
  return ParseHex(field);
}

std::optional<int> ReadByteCountField(const QString& text) {
  QStringView rest = QStringView(text).trimmed();
  if (!rest.isEmpty() && (rest[0] == u'-' || rest[0] == u'+')) rest = rest.mid(1);
  if (rest.isEmpty() || rest[0] < u'0' || rest[0] > u'9') return std::nullopt;
  return ParseByteCount(text);
}

WriteBytes ReadWriteBytes(const QString& text) {
  WriteBytes read;
  for (const QString& piece : text.split(u' ', Qt::SkipEmptyParts)) {
    if (read.notHex.isEmpty() && !HasLeadingHexDigit(piece)) read.notHex = piece;
  }
  read.bytes = ParseWriteBytes(text);
  return read;
}

std::uint32_t ParseHexField(const QString& text) { return ParseHex(QStringView(text).left(kHexFieldLength)); }

std::optional<int> ParseByteCount(const QString& text) {
  QStringView rest = QStringView(text).trimmed();
  bool negative = false;
  if (!rest.isEmpty() && (rest[0] == u'-' || rest[0] == u'+')) {
    negative = rest[0] == u'-';
    rest = rest.mid(1);
  }
  long long value = 0;
  for (QChar c : rest) {
    if (c < u'0' || c > u'9') break;
    value = value * 10 + (c.unicode() - u'0');
    if (value > kMaxRegisterBytes) return std::nullopt;
  }
  if (negative && value != 0) return std::nullopt;
  return static_cast<int>(value);
}

std::vector<std::uint8_t> ParseWriteBytes(const QString& text) {
  std::vector<std::uint8_t> bytes;
  for (const QString& piece : text.split(u' ', Qt::SkipEmptyParts)) {
    bytes.push_back(static_cast<std::uint8_t>(ParseHex(piece) & 0xFF));
  }
  return bytes;
}

QString HexFieldText(std::uint32_t value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper(); }

QString BytesText(const std::vector<std::uint8_t>& bytes) {
  QString text;
  for (std::uint8_t byte : bytes) text += HexFieldText(byte) + u' ';
  return text;
}

}  // namespace torvel::panel
