#pragma once
// A report template and its preparation into pages.
//
// A template is a page format, bands of objects, variables and a script.
// Preparing it lays the bands out page by page: the report title and the
// header once at the start, each master-data record (with the child band
// that follows it), the report summary at the end, and the page footer at
// the bottom of every page. Bands grow to hold what they contain and move
// to a new page where they do not fit; one taller than a page goes on over
// the next pages, its memos cut between their lines. A band kept together
// moves whole when that lets it fit on one page.
//
// Objects are memos (a text in a font, a fill, alignment, growing to their
// text or fitted to its width) and cross views of a pivot grid. A memo's
// text may name variables in brackets ("[CubeCaption]") and the page number
// ("[Page#]"). Variables are expressions in the script's language (a text
// is given in the quoted-string form, see QuotedString), evaluated once per
// preparation by the script engine. A memo may name a procedure of the
// report's script to run before it prints; the procedure sees the memo (by
// its name, and as its one parameter) with the text about to print in its
// Text property and may set it. Texts are expanded before that procedure
// runs and never after, so what a variable or the script puts into a memo
// is printed as it is, brackets and all.
//
// Sizes are report pixels (96 per inch) except the page format's
// millimetres. The template is read, never changed, by Prepare; the pivot
// grids its cross views read must stay alive and unchanged while it runs.
// One thread at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gfx/font.h"
#include "platform/report/prepared_report.h"

namespace plat::report {

class GridProvider;

// Report pixels per millimetre.
inline constexpr double kPixelsPerMm = 96.0 / 25.4;

struct PageSettings {
  // US Letter, portrait, 10 mm margins on every side.
  double WidthMm = 215.9;
  double HeightMm = 279.4;
  double LeftMm = 10;
  double TopMm = 10;
  double RightMm = 10;
  double BottomMm = 10;
};

// Where an object sits in its band: at its own position (None), along the
// top or bottom edge at the band's width, along the left or right edge at
// its own width, or filling what the edge objects leave (Client).
enum class ObjectAlign : std::uint8_t { None, Top, Bottom, Left, Right, Client };

struct ReportObject {
  virtual ~ReportObject() = default;
  // A script sees a memo by its name (an identifier, unique in the report).
  std::string Name;
  double Left = 0;
  double Top = 0;
  double Width = 0;
  double Height = 0;
  ObjectAlign Align = ObjectAlign::None;
};

struct Memo : ReportObject {
  std::string Text;
  gfx::Font Font;  // name, height (< 0: pixels), bold and italic, colour
  gfx::Color Fill = gfx::clNone;
  HAlign HorzAlign = HAlign::Left;
  VAlign VertAlign = VAlign::Top;
  bool WordWrap = true;
  // Taller than its height where its lines need it.
  bool Grow = false;
  // As wide as its widest line (no breaking), from Left.
  bool FitWidth = false;
  // A procedure of the report's script run before the memo prints.
  std::string BeforePrint;
};

// A pivot grid read through its provider: the corner, the column headers
// above the data, the row headers left of it, at the grid's pixel sizes.
// Where the grid is wider than the page it goes on in strips of columns,
// and where it is longer, on further pages: all pages of the first strip
// down, then those of the next strip. Headers are not repeated: the column
// headers print above the first rows only, the row headers beside the
// first strip only; a header cell cut by a page edge prints its part on
// every page it reaches into, with its text.
struct CrossView : ReportObject {
  const GridProvider* Provider = nullptr;
  gfx::Font Font;  // of every cell; totals are bold
  gfx::Color HeaderFill = gfx::clBtnFace;
  gfx::Color DataFill = gfx::clWhite;
  gfx::Color Frame = gfx::clGray;
};

enum class BandKind : std::uint8_t {
  ReportTitle,
  Header,
  MasterData,
  Child,
  PageFooter,
  ReportSummary,
};

struct Band {
  BandKind Kind = BandKind::MasterData;
  std::string Name;
  double Height = 0;
  // Moves to a new page whole where that lets it fit on one page.
  bool KeepTogether = false;
  // Master data: the number of records printed.
  std::int32_t RecordCount = 1;
  // Printed right after this band, each time it prints (a band of kind Child).
  Band* ChildBand = nullptr;
  std::vector<std::unique_ptr<ReportObject>> Objects;

  template <class T>
  T& Add(std::string name) {
    auto object = std::make_unique<T>();
    object->Name = std::move(name);
    T& added = *object;
    Objects.push_back(std::move(object));
    return added;
  }
};

struct Variable {
  std::string Name;  // an identifier
  std::string Category;
  std::string Expression;  // empty: the empty text
};

class Report {
 public:
  Report();
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  PageSettings& Page() { return page_; }
  const PageSettings& Page() const { return page_; }

  // Bands print by kind in the order of the kinds; bands of one kind in
  // the order they were added. Child bands print only after their parent.
  Band& AddBand(BandKind kind, std::string name, double height);
  const std::vector<std::unique_ptr<Band>>& Bands() const { return bands_; }

  const std::vector<Variable>& Variables() const { return variables_; }
  // Declares a variable with an empty expression, or keeps the one declared.
  void AddVariable(const std::string& name, const std::string& category);
  // Sets a variable's expression, declaring it when it is not declared.
  void SetVariable(const std::string& name, const std::string& expression);
  // The expression of a variable ("" for none).
  std::string VariableExpression(std::string_view name) const;

  // The most pages Prepare makes (0: no bound); a report that needs more is
  // refused before it is laid out past them, with a message naming the
  // limit by Setting. With DocumentBytes, the bytes each placed object will
  // take in the document it is made for are summed as the pages are laid
  // out, and a report whose document would pass MaxDocumentBytes is
  // refused then, naming DocumentSetting, rather than after the document.
  struct PageLimit {
    std::size_t MaxPages = 0;
    std::string Setting;
    std::uint64_t MaxDocumentBytes = 0;
    std::function<std::uint64_t(const PageObject&)> DocumentBytes;
    std::string DocumentSetting;
  };
  const PageLimit& Limit() const { return limit_; }
  void SetLimit(PageLimit limit) { limit_ = std::move(limit); }

  // The script ("PascalScript"): procedures that memos run before printing.
  const std::string& Script() const { return script_; }
  void SetScript(std::string text) { script_ = std::move(text); }

  // Lays the template out into pages, replacing an earlier preparation.
  // False when it cannot be done (a script or an expression that does not
  // compile or fails, an unknown variable, a cross view without a grid,
  // more pages than the limit, the call stopped or out of memory, see
  // platform/rtl/call_limits.h): then there are no pages and ErrorMessage
  // says why.
  bool Prepare();
  const std::string& ErrorMessage() const { return error_; }
  const PreparedReport& Prepared() const { return prepared_; }
  bool IsPrepared() const { return !prepared_.Pages.empty(); }
  // The pages, moved out: the report has none afterwards.
  PreparedReport TakePrepared() { return std::exchange(prepared_, {}); }

 private:
  PageSettings page_;
  std::vector<std::unique_ptr<Band>> bands_;
  std::vector<Variable> variables_;
  std::string script_;
  PageLimit limit_;
  PreparedReport prepared_;
  std::string error_;
};

// A text as an expression that evaluates to the text itself: between single
// quotes with inner quotes doubled, and line breaks and other control
// characters as character codes (#13#10), which a quoted literal cannot hold.
std::string QuotedString(std::string_view text);

}  // namespace plat::report
