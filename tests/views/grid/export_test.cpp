// The exports when the stream fails or the report has no pages, and reports
// prepared and exported on many threads at once, as the service makes them.

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "platform/rtl/atomic_file.h"
#include "tests/views/grid/report_test_support.h"

namespace {

using namespace plx_report_test;

// A stream that takes a number of bytes and then fails, like a full disk.
class FullStream : public plat::Stream {
 public:
  explicit FullStream(std::size_t ARoom) : FRoom(ARoom) {}
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t Write(const void*, std::size_t ACount) override {
    if (ACount > FRoom) throw plat::EStreamError("The disk is full");
    FRoom -= ACount;
    return ACount;
  }
  std::int64_t Seek(std::int64_t, plat::SeekOrigin) override { return 0; }

 private:
  std::size_t FRoom;
};

TEST(ReportExport, AFailingStreamFailsTheExportAndAFileKeepsItsContent) {
  TLongPivot p(300, 3);
  TGrid g(*p.t.slice);
  auto report = views::grid::MakeCubeReport(g.provider, "Customers", "");
  ASSERT_TRUE(report->Prepare()) << report->ErrorMessage();
  plat::MemoryStream whole;
  plat::report::ExportPdf(report->Prepared(), {}, whole);
  for (const std::size_t room :
       {std::size_t{0}, std::size_t{1000}, static_cast<std::size_t>(whole.Size() / 2)}) {
    SCOPED_TRACE(room);
    FullStream pdf(room);
    EXPECT_THROW(plat::report::ExportPdf(report->Prepared(), {}, pdf), plat::EStreamError);
    FullStream html(room);
    EXPECT_THROW(plat::report::ExportHtml(report->Prepared(), "", html), plat::EStreamError);
  }
  // Written over a file, a failing export leaves the old file.
  const std::string file = p.t.dir + "kept.pdf";
  plx_pivot_test::WriteFile(file, "old");
  EXPECT_THROW(plat::ReplaceFile(file,
                                 [&](plat::Stream&) {
                                   FullStream full(1000);
                                   plat::report::ExportPdf(report->Prepared(), {}, full);
                                 }),
               plat::EStreamError);
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");

  // A report that is not prepared has nothing to export.
  plat::report::Report empty;
  plat::MemoryStream out;
  EXPECT_THROW(plat::report::ExportPdf(empty.Prepared(), {}, out), plat::Error);
}

// The PDF without its creation date, which cairo writes at the time.
std::string Timeless(const std::string& APdf) {
  return std::regex_replace(APdf, std::regex(R"(/CreationDate \(D:[0-9]+Z\))"), "");
}

TEST(ReportExport, ReportsOnEightThreadsAtOnceAreTheSameDocuments) {
  // Each thread: its own table, cube, slice, grid and report, as each
  // service call has; every document equals the one made alone.
  const auto make = [](std::string& APdf, std::string& AHtml) {
    TLongPivot p(120, 3);
    TGrid g(*p.t.slice);
    auto report = views::grid::MakeCubeReport(g.provider, "Customers", "Concurrent");
    if (!report->Prepare()) return;
    APdf = Timeless(Pdf(*report, {"KaldrosBuilder", "Customers", "Concurrent"}));
    AHtml = Html(*report, "Customers");
  };
  std::string pdf, html;
  make(pdf, html);
  ASSERT_FALSE(pdf.empty());
  std::vector<std::string> pdfs(8), htmls(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < pdfs.size(); ++i)
    threads.emplace_back([&, i] { make(pdfs[i], htmls[i]); });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < pdfs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(pdfs[i] == pdf);
    EXPECT_TRUE(htmls[i] == html);
  }
}

}  // namespace
