/*
 * Writes a prepared report as a single HTML stream: a fixed head, then one block per page holding
 * its objects in their stored order. AppendObject builds the element of an object as a string,
 * with its position, colours, font and picture all in an inline style. ExportHtml sends that
 * string to the writer, while HtmlObjectBytes only measures it, so both rest on the same markup.
 */
#include "platform/report/html_export.h"

#include <cmath>
#include <cstdio>

#include "platform/rtl/base64.h"
#include "platform/xml/markup_text.h"

namespace plat::report {

namespace {

using plat::xml::MarkupWriter;

// An object's left and top count from its page because .page is positioned. With border-box, the
// padding that places the text stays inside the object's width and height.
constexpr std::string_view kStyle =
    "body{margin:0}\n"
    ".page{position:relative;overflow:hidden;margin:0 0 8px 0;outline:1px solid #c0c0c0;"
    "break-after:page}\n"
    ".o{position:absolute;box-sizing:border-box;overflow:hidden;white-space:pre;margin:0}\n";

// Inline styles must stay allowed, since the style element and every object's position depend on
// them; data: lets the embedded pictures show.
constexpr std::string_view kPolicy =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "style-src 'unsafe-inline'; img-src data:\">\n";

// A length in CSS pixels: at most two decimals, no trailing zeros.
std::string Px(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", std::round(v * 100) / 100);
  std::string s = buffer;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  // A tiny negative such as -0.001 rounds to negative zero and prints as "-0.00".
  if (s == "-0") s = "0";
  return s + "px";
}

std::string Hex(gfx::Color c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", gfx::GetRValue(c), gfx::GetGValue(c),
                gfx::GetBValue(c));
  return buffer;
}

std::string_view KindClass(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Corner:
      return "corner";
    case ObjectKind::ColumnHeader:
      return "colhead";
    case ObjectKind::RowHeader:
      return "rowhead";
    case ObjectKind::Data:
      return "data";
    default:
      return "memo";
  }
}

// A family name as CSS may quote it: letters, digits, blanks, '-' and '_'.
std::string CssFamily(std::string_view name) {
  // Dropping quotes, semicolons and the like keeps the name from ending the quoted family or the
  // style attribute around it.
  std::string out;
  for (const char c : name)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
        c == '-' || c == '_')
      out += c;
  return out;
}

std::string_view AlignName(HAlign a) {
  switch (a) {
    case HAlign::Center:
      return "center";
    case HAlign::Right:
      return "right";
    default:
      return "left";
  }
}

// One object's element; a picture only with `picture`, since it is encoded
// for the element.
void AppendObject(std::string& out, const PageObject& o, bool picture) {
  const Box& b = o.Bounds;
  out += "<div class=\"o ";
  out += KindClass(o.Kind);
  if (o.Total) out += " total";
  out += "\"";
  if (!o.Name.empty()) {
    out += " data-name=\"";
    plat::xml::AppendEscaped(out, o.Name);
    out += "\"";
  }
  out += " style=\"left:" + Px(b.X) + ";top:" + Px(b.Y) + ";width:" + Px(b.Width) +
         ";height:" + Px(b.Height);
  if (o.Fill != gfx::clNone) out += ";background:" + Hex(o.Fill);
  // Must follow the fill, because the background shorthand resets any background image set before
  // it.
  if (o.Picture != nullptr && picture) {
    const std::vector<std::uint8_t> png = o.Picture->ToPNG();
    out += ";background-image:url(data:image/png;base64,";
    out += EncodeBase64(png.data(), png.size());
    out += ");background-repeat:no-repeat;background-position:1px 1px";
  }
  // An outline takes no room, so the text does not shift; the half-pixel offset centres it on the
  // edge, as DrawFrame does.
  if (o.Frame != gfx::clNone)
    out += ";outline:1px solid " + Hex(o.Frame) + ";outline-offset:-0.5px";
  if (!o.Lines.empty()) {
    out += ";font:";
    if (o.Font.Italic) out += "italic ";
    if (o.Font.Bold) out += "bold ";
    out += Px(o.Font.Size) + "/" + Px(o.LineHeight) + " '" + CssFamily(o.Font.Family) +
           "',sans-serif;color:" + Hex(o.TextColor) + ";text-align:";
    out += AlignName(o.Align);
    // Top, right, bottom, left: Padding 2 with Indent 16 gives 2px right and 18px left.
    out += ";padding:" + Px(o.TextTop) + " " + Px(o.Padding) + " 0 " + Px(o.Padding + o.Indent);
  }
  out += "\">";
  for (std::size_t i = 0; i < o.Lines.size(); ++i) {
    if (i > 0) out += "<br>";
    plat::xml::AppendEscaped(out, o.Lines[i]);
  }
  out += "</div>\n";
}

}  // namespace

void ExportHtml(const PreparedReport& report, const std::string& title, Stream& stream) {
  MarkupWriter out(stream);
  out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n" << kPolicy << "<title>";
  out.Text(title);
  out << "</title>\n<style>\n" << kStyle << "</style>\n</head>\n<body>\n";
  for (std::size_t p = 0; p < report.Pages.size(); ++p) {
    const PreparedPage& page = report.Pages[p];
    out << "<div class=\"page\" id=\"page" << std::to_string(p + 1)
        << "\" style=\"width:" << Px(page.Width) << ";height:" << Px(page.Height) << "\">\n";
    std::string element;
    for (const PageObject& o : page.Objects) {
      element.clear();
      AppendObject(element, o, true);
      out << element;
    }
    out << "</div>\n";
  }
  out << "</body>\n</html>\n";
  out.Flush();
}

std::uint64_t HtmlObjectBytes(const PageObject& object) {
  std::string element;
  // Leaves out the picture's whole style declaration, not just its encoded bytes, and so avoids
  // encoding the PNG.
  AppendObject(element, object, false);
  return element.size();
}

}  // namespace plat::report
