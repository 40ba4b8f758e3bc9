#pragma once
// The header part of a copied range: a builder consumes the header walk of
// one axis from the first to the last requested position and lays the cells
// out as tab-separated lines. For the column axis a line is a header row and
// its cells run along it; for the row axis a line is a data row and the
// header levels run along it, parents to the left of their children.
// A builder lives for one GetAsPlainText call.

#include <cstdint>
#include <string>
#include <vector>

class TplxAxisContainer;
struct TplxSliceDrawHeader;

class TCustomAxisTextBuilder {
 public:
  // StartCell, StopCell: the first and last visible position of the range.
  // ACloneHeaders repeats a cell's text in every line it spans.
  TCustomAxisTextBuilder(TplxAxisContainer* AxisContainer, std::int32_t StartCell,
                         std::int32_t StopCell, bool ACloneHeaders);
  virtual ~TCustomAxisTextBuilder() = default;
  TCustomAxisTextBuilder(const TCustomAxisTextBuilder&) = delete;
  TCustomAxisTextBuilder& operator=(const TCustomAxisTextBuilder&) = delete;

  // The lines without their trailing tab, each followed by CR LF (the last
  // one too).
  std::string BuildText();

 protected:
  // The walk callback: writes one header cell; true stops the walk.
  virtual bool PlainTextProc(TplxAxisContainer* Sender, const TplxSliceDrawHeader& ARec) = 0;
  // Line i, with empty lines appended until it exists.
  std::string& Line(std::int32_t i);
  // The cell's text and a tab in its first line (every line with
  // FCloneHeaders), a lone tab in the others; then AExtraTabs tabs.
  std::string Piece(const TplxSliceDrawHeader& ARec, bool AFirst, std::int32_t AExtraTabs) const;

  TplxAxisContainer* FAxisContainer;
  std::int32_t FStartCell;
  std::int32_t FStopCell;
  std::vector<std::string> FPlainText;
  bool FCloneHeaders;
};

// Lines are header rows.
class TXAxisPlainTextBuilder : public TCustomAxisTextBuilder {
 public:
  using TCustomAxisTextBuilder::TCustomAxisTextBuilder;

 protected:
  bool PlainTextProc(TplxAxisContainer* Sender, const TplxSliceDrawHeader& ARec) override;
};

// Lines are data rows.
class TYAxisPlainTextBuilder : public TCustomAxisTextBuilder {
 public:
  using TCustomAxisTextBuilder::TCustomAxisTextBuilder;

 protected:
  bool PlainTextProc(TplxAxisContainer* Sender, const TplxSliceDrawHeader& ARec) override;
};
