/*
 * Keeps the template's bands and variables and prepares them: Prepare hands the report to a
 * Builder and stores either its pages or an error message. The prepared pages answer where a line
 * starts and which texts they hold. QuotedString writes a plain text in the form a variable's
 * expression needs.
 */
#include "platform/report/report.h"

#include "platform/report/report_builder.h"
#include "platform/rtl/ascii.h"

namespace plat::report {

double PageObject::LineX(std::size_t line) const {
  const double width = line < LineWidths.size() ? LineWidths[line] : 0;
  switch (Align) {
    case HAlign::Center:
      return Bounds.X + (Bounds.Width - width) / 2;
    case HAlign::Right:
      return Bounds.Right() - Padding - width;
    default:
      return Bounds.X + Padding + Indent;
  }
}

// One entry per object, empty for an object without lines; a page past the end gives an empty
// list.
std::vector<std::string> PreparedReport::Texts(std::size_t page) const {
  std::vector<std::string> texts;
  if (page >= Pages.size()) return texts;
  for (const PageObject& o : Pages[page].Objects) {
    std::string text;
    for (std::size_t i = 0; i < o.Lines.size(); ++i) text += (i ? "\n" : "") + o.Lines[i];
    texts.push_back(std::move(text));
  }
  return texts;
}

Report::Report() = default;
Report::~Report() = default;

Band& Report::AddBand(BandKind kind, std::string name, double height) {
  auto band = std::make_unique<Band>();
  band->Kind = kind;
  band->Name = std::move(name);
  band->Height = height;
  // The bands are held by pointer, so the returned reference stays good as more are added.
  bands_.push_back(std::move(band));
  return *bands_.back();
}

void Report::AddVariable(const std::string& name, const std::string& category) {
  for (const Variable& v : variables_)
    if (plat::SameTextAscii(v.Name, name)) return;
  variables_.push_back({name, category, {}});
}

void Report::SetVariable(const std::string& name, const std::string& expression) {
  for (Variable& v : variables_)
    if (plat::SameTextAscii(v.Name, name)) {
      v.Expression = expression;
      return;
    }
  variables_.push_back({name, {}, expression});
}

std::string Report::VariableExpression(std::string_view name) const {
  for (const Variable& v : variables_)
    if (plat::SameTextAscii(v.Name, name)) return v.Expression;
  return {};
}

bool Report::Prepare() {
  // An earlier preparation is dropped first, also when this one fails.
  prepared_ = {};
  error_.clear();
  try {
    prepared_ = detail::Builder(*this).Run();
    return true;
  } catch (const plat::Error& e) {
    prepared_ = {};
    error_ = e.Message();
  } catch (const std::exception& e) {
    // A cross view's slice or the text layer failing (out of memory).
    prepared_ = {};
    error_ = e.what();
  }
  return false;
}

// Quotes open and close around runs of printable bytes: a'b and a line feed give 'a''b'#10. Bytes
// from 0x80 up stay inside the quotes as they are.
std::string QuotedString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  bool open = false;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      if (open) out += '\'';
      open = false;
      out += '#' + std::to_string(b);
      continue;
    }
    if (!open) out += '\'';
    open = true;
    out += c;
    if (c == '\'') out += '\'';
  }
  if (open) out += '\'';
  if (out.empty()) out = "''";
  return out;
}

}  // namespace plat::report
