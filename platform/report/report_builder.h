#pragma once
// The preparation of a report: bands laid out and placed page by page
// (report_builder.cpp), cross views cut into pages (cross_layout.cpp).

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/report/prepared_report.h"
#include "platform/report/report.h"
#include "platform/report/report_script.h"
#include "platform/report/report_text.h"

namespace plat::report::detail {

struct CrossSizes;

class Builder {
 public:
  explicit Builder(const Report& report);
  // The pages; raises ReportError.
  PreparedReport Run();

 private:
  // A band laid out from y = 0 at the content's left edge.
  struct LaidOut {
    std::vector<PageObject> Objects;
    double Height = 0;
  };
  LaidOut Layout(const Band& band);
  PageObject LayoutMemo(const Memo& memo, double width);
  std::string Expand(const Memo& memo, const std::string& text) const;

  void PrintBand(const Band& band);
  // Places the cross view of a band that starts at bandTop on this page;
  // returns where it ends on the page it ends on.
  double PlaceCross(const CrossView& cross, double bandTop);
  // The height of a cross view's grid, uncut.
  double CrossHeight(const CrossView& cross);
  // The sizes a cross view is printed at, fitted to its texts once per
  // preparation.
  const CrossSizes& SizesOf(const CrossView& cross);
  // Places a band at y_, and what does not fit above the page's limit on
  // the pages after it (memos cut between their lines).
  void EmitSplit(LaidOut laid);
  void NewPage();
  // Refuses a report that would have more pages than its limit.
  void CheckPages(std::size_t pages) const;
  void FinishPage();
  // Adds objects laid out from 0, 0 at x = the content's left, y = top.
  void Emit(std::vector<PageObject> objects, double top);
  PreparedPage& Page() { return out_.Pages.back(); }

  const Report& report_;
  TextEngine text_;
  ReportScript script_;
  PreparedReport out_;
  // The page and its content area.
  double pageWidth_ = 0, pageHeight_ = 0;
  double left_ = 0, top_ = 0, width_ = 0, bottom_ = 0;
  std::vector<const Band*> footers_;
  std::vector<std::pair<const CrossView*, std::shared_ptr<const CrossSizes>>> crossSizes_;
  LaidOut footer_;
  // Where the page's bands end: the content bottom less the page footer.
  double limit_ = 0;
  double y_ = 0;
  std::int32_t pageNo_ = 0;
  // Nothing placed on the page yet.
  bool fresh_ = true;
  bool finished_ = true;
  // The document's bytes for the objects placed so far (PageLimit).
  std::uint64_t documentBytes_ = 0;
};

}  // namespace plat::report::detail
