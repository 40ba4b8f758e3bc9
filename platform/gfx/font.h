#pragma once
// A font description: face name, size, style set, pitch, character set and
// colour. Sizes follow the usual desktop convention at 96 pixels per inch:
// Height < 0 is the character height in pixels, Height > 0 the cell height
// (ascent plus descent), and Size is points; setting one sets the other.
// The face is found through fontconfig when text is drawn, so any name
// works: an unknown one falls back to the system's sans-serif face.

#include <cstdint>
#include <string>

#include "platform/gfx/color.h"

namespace plat::gfx {

// Bit mask of a font's styles, as layouts store it.
using FontStyles = std::uint8_t;
inline constexpr FontStyles fsBold = 1;
inline constexpr FontStyles fsItalic = 2;
inline constexpr FontStyles fsUnderline = 4;
inline constexpr FontStyles fsStrikeOut = 8;
inline constexpr FontStyles kAllFontStyles = 15;

enum class FontPitch : std::uint8_t { Default, Variable, Fixed };

class Font {
 public:
  static constexpr int kPixelsPerInch = 96;
  // Shipped by Debian's fonts-dejavu-core.
  static constexpr const char* kDefaultName = "DejaVu Sans";
  static constexpr int kDefaultSize = 8;
  static constexpr std::uint8_t kDefaultCharset = 1;

  // The default name and size, no styles, default pitch and character set,
  // the window-text colour.
  Font();

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  int Height() const { return height_; }
  void SetHeight(int height) { height_ = height; }
  int Size() const;
  void SetSize(int size);
  FontStyles Style() const { return style_; }
  void SetStyle(FontStyles style) { style_ = style & kAllFontStyles; }
  FontPitch Pitch() const { return pitch_; }
  void SetPitch(FontPitch pitch) { pitch_ = pitch; }
  std::uint8_t Charset() const { return charset_; }
  void SetCharset(std::uint8_t charset) { charset_ = charset; }
  Color GetColor() const { return color_; }
  void SetColor(Color color) { color_ = color; }

  // Takes every attribute of other, the colour included.
  void Assign(const Font& other) { *this = other; }
  bool operator==(const Font&) const = default;

 private:
  std::string name_;
  int height_;
  FontStyles style_ = 0;
  FontPitch pitch_ = FontPitch::Default;
  std::uint8_t charset_ = kDefaultCharset;
  Color color_ = clWindowText;
};

}  // namespace plat::gfx
