// The grid as an OpenDocument spreadsheet, packed with libzip in memory.

#include "views/grid/ods_export.h"

#include <zip.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <map>
#include <vector>

#include "engine/slice/cells/measure_cell.h"
#include "platform/rtl/call_limits.h"
#include "platform/xml/markup_text.h"
#include "views/grid/pivot_grid.h"

namespace views::grid {

using plat::xml::AppendEscaped;
using plat::xml::Escaped;
using plat::xml::KindOf;
using plat::xml::MachineText;
using plat::xml::ValueKind;

namespace {

// Used twice, as the content of the mimetype entry and as the manifest's media type for the
// package itself; one constant keeps the two equal.
constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// Goes inside the root tag of both content.xml and styles.xml, so it holds attributes only and
// leaves closing the tag to its users.
constexpr std::string_view kNamespaces =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
    "office:version=\"1.2\"";

// The number styles of data cells.
constexpr std::string_view kDataStyles =
    "<number:number-style style:name=\"N0\"><number:number number:decimal-places=\"0\" "
    "number:min-integer-digits=\"1\"/></number:number-style>"
    "<number:number-style style:name=\"N2\"><number:number number:decimal-places=\"2\" "
    "number:min-integer-digits=\"1\" number:grouping=\"true\"/></number:number-style>"
    "<number:percentage-style style:name=\"P2\"><number:number number:decimal-places=\"2\" "
    "number:min-integer-digits=\"1\"/><number:text>%</number:text></number:percentage-style>";

// Pixels (96 to the inch) as an ODF length.
std::string Inches(std::int32_t APixels) {
  // 120 pixels give "1.2500in". Zero and negative sizes count as one pixel, "0.0104in", so no
  // length comes out as zero. Even the largest 32-bit size needs only 15 characters, well inside
  // the buffer.
  char text[32];
  std::snprintf(text, sizeof(text), "%.4fin", std::max(APixels, 1) / 96.0);
  return text;
}

// A cell's look; each distinct look becomes one automatic cell style.
struct TLook {
  // The three views must point at text that lives as long as the program, such as string literals:
  // looks stay behind as map keys after the cell that made them is finished, and are read again
  // when the styles are written.
  std::string_view Align = "start";  // fo:text-align
  bool Bold = false;
  bool Italic = false;
  std::string_view Fill;         // fo:background-color, none when empty
  std::string_view NumberStyle;  // style:data-style-name, none when empty
  // Gives the order that std::map needs. Views compare by their characters, so equal colours
  // written in different places still count as one look.
  auto operator<=>(const TLook&) const = default;
};

// ODF's start and end follow the writing direction; whatever is neither right nor centred becomes
// start.
std::string_view Align(TAlignment AAlignment) {
  switch (AAlignment) {
    case taRightJustify:
      return "end";
    case taCenter:
      return "center";
    default:
      return "start";
  }
}

// Produces content.xml in two parts: the table, collected in FBody, and the automatic styles,
// collected in three maps while the table is written. Cells, rows and columns refer to styles by
// name, and the name is handed out on first use. An object serves one Build, since FBody and the
// maps are not cleared and a second call would append a second table.
class OdsContent {
 public:
  explicit OdsContent(const PivotGrid& AGrid) : FGrid(AGrid) {}

  std::string Build(const std::string& ASheetName) {
    // Must run first: the styles precede the table in the document, but the maps are filled only
    // by writing the table.
    Body(ASheetName);
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content ";
    doc += kNamespaces;
    doc += "><office:automatic-styles>";
    doc += kDataStyles;
    // The maps iterate by key, not by name, so co2 may be written before co1; references go by
    // name and are unaffected.
    for (const auto& [width, name] : FColumnStyles)
      doc += "<style:style style:name=\"" + name +
             "\" style:family=\"table-column\"><style:table-column-properties "
             "style:column-width=\"" +
             Inches(width) + "\"/></style:style>";
    for (const auto& [height, name] : FRowStyles)
      doc += "<style:style style:name=\"" + name +
             "\" style:family=\"table-row\"><style:table-row-properties style:row-height=\"" +
             Inches(height) + "\" style:use-optimal-row-height=\"false\"/></style:style>";
    for (const auto& [look, name] : FCellStyles) {
      doc += "<style:style style:name=\"" + name + "\" style:family=\"table-cell\"";
      if (!look.NumberStyle.empty())
        doc += " style:data-style-name=\"" + std::string(look.NumberStyle) + "\"";
      doc += ">";
      if (!look.Fill.empty())
        doc +=
            "<style:table-cell-properties fo:background-color=\"" + std::string(look.Fill) + "\"/>";
      doc += "<style:paragraph-properties fo:text-align=\"" + std::string(look.Align) + "\"/>";
      if (look.Bold || look.Italic) {
        doc += "<style:text-properties";
        if (look.Bold) doc += " fo:font-weight=\"bold\"";
        if (look.Italic) doc += " fo:font-style=\"italic\"";
        doc += "/>";
      }
      doc += "</style:style>";
    }
    doc += "</office:automatic-styles><office:body><office:spreadsheet>";
    doc += FBody;
    doc += "</office:spreadsheet></office:body></office:document-content>\n";
    return doc;
  }

 private:
  // Finds the style for a size or adds one numbered by the entries so far: widths 100, 60, 100
  // give co1, co2, co1. Entries are never removed, so a number is not handed out twice. The
  // reference stays valid as the map grows, since std::map does not move its elements.
  const std::string& StyleOf(std::map<std::int32_t, std::string>& AStyles, std::int32_t ASize,
                             const char* APrefix) {
    auto it = AStyles.find(ASize);
    if (it == AStyles.end())
      it = AStyles.emplace(ASize, APrefix + std::to_string(AStyles.size() + 1)).first;
    return it->second;
  }

  // Numbers the looks as StyleOf numbers the sizes, so a large grid with few distinct looks has
  // few styles.
  const std::string& CellStyle(const TLook& ALook) {
    auto it = FCellStyles.find(ALook);
    if (it == FCellStyles.end())
      it = FCellStyles.emplace(ALook, "ce" + std::to_string(FCellStyles.size() + 1)).first;
    return it->second;
  }

  // Writes the column declarations first, as ODF wants them before the rows, then the header rows,
  // then the body rows. In both kinds of row the row-header columns come first, in the same order
  // as the declarations, so each cell falls under its own column.
  void Body(const std::string& ASheetName) {
    const HeaderBlock& x = FGrid.ColumnHeader();
    const HeaderBlock& y = FGrid.RowHeader();
    FBody += "<table:table table:name=\"" + Escaped(ASheetName) + "\">";
    for (std::int32_t k = 0; k < FGrid.HeaderCols(); ++k) Column(FGrid.HeaderColWidth(k));
    for (std::int32_t c = 0; c < FGrid.ColCount(); ++c) Column(FGrid.ColWidth(c));
    // A sheet has at least one column and one row, also for a slice without
    // positions.
    const bool empty = FGrid.HeaderRows() + FGrid.RowCount() == 0;
    if (FGrid.HeaderCols() + FGrid.ColCount() == 0) FBody += "<table:table-column/>";
    for (std::int32_t l = 0; l < FGrid.HeaderRows(); ++l) {
      Row(FGrid.HeaderRowHeight(l));
      // One look serves the corner cells of this row. With two header rows, the captions of row 0
      // align to the end and those of row 1 to the start.
      TLook look;
      look.Italic = true;
      look.Fill = "#dde3ea";
      // Level captions above the last row stand next to their headers.
      if (l < FGrid.HeaderRows() - 1) look.Align = "end";
      for (std::int32_t k = 0; k < FGrid.HeaderCols(); ++k)
        TextCell(look, FGrid.CornerCaption(l, k));
      for (std::int32_t p = 0; p < FGrid.ColCount(); ++p) Header(x, l, p, true);
      FBody += "</table:table-row>";
    }
    for (std::int32_t r = 0; r < FGrid.RowCount(); ++r) {
      // Tests for a stop at rows 0, 256, 512 and so on, which keeps the check cheap while a long
      // table can still be ended early.
      if (r % 256 == 0) plat::CheckCancelled();
      Row(FGrid.RowHeight(r));
      for (std::int32_t l = 0; l < FGrid.HeaderCols(); ++l) Header(y, l, r, false);
      for (std::int32_t c = 0; c < FGrid.ColCount(); ++c) Data(c, r);
      FBody += "</table:table-row>";
    }
    if (empty) FBody += "<table:table-row><table:table-cell/></table:table-row>";
    FBody += "</table:table>";
  }

  void Column(std::int32_t AWidth) {
    FBody +=
        "<table:table-column table:style-name=\"" + StyleOf(FColumnStyles, AWidth, "co") + "\"/>";
  }

  // A row of the slice's height; 0: the application's own.
  void Row(std::int32_t AHeight) {
    if (AHeight <= 0)
      FBody += "<table:table-row>";
    else
      FBody += "<table:table-row table:style-name=\"" + StyleOf(FRowStyles, AHeight, "ro") + "\">";
  }

  // Span attributes are written only above 1. An empty text gives a cell with its style but no
  // value type, so it keeps its fill and stays blank.
  void TextCell(const TLook& ALook, std::string_view AText, std::int32_t ARows = 1,
                std::int32_t ACols = 1) {
    FBody += "<table:table-cell table:style-name=\"" + CellStyle(ALook) + "\"";
    if (ACols > 1) FBody += " table:number-columns-spanned=\"" + std::to_string(ACols) + "\"";
    if (ARows > 1) FBody += " table:number-rows-spanned=\"" + std::to_string(ARows) + "\"";
    if (AText.empty()) {
      FBody += "/>";
      return;
    }
    FBody += " office:value-type=\"string\"><text:p>";
    AppendEscaped(FBody, AText);
    FBody += "</text:p></table:table-cell>";
  }

  // Called once for every slot of a header block. Levels run down the rows for column headers and
  // across the columns for row headers, which is why the spans swap below.
  void Header(const HeaderBlock& ABlock, std::int32_t ALevel, std::int32_t APosition,
              bool AColumns) {
    const HeaderCell* cell = ABlock.CellAt(ALevel, APosition);
    if (cell == nullptr) {
      FBody += "<table:table-cell/>";
      return;
    }
    if (cell->Level != ALevel || cell->Position != APosition) {
      // Slots inside a span still need an element, or the cells after them would move left. A
      // column header over three positions writes one cell spanning three columns, then two
      // covered cells.
      FBody += "<table:covered-table-cell/>";
      return;
    }
    TLook look;
    look.Align = Align(cell->Alignment);
    look.Bold = cell->IsTotal() || cell->IsMeasureCaption();
    // Grand totals are tested first, so a cell that is both kinds takes the grand total's fill.
    look.Fill = cell->IsGrandTotal() ? "#e2e2e2" : (cell->IsTotal() ? "#f4f4f4" : "#eef1f5");
    TextCell(look, cell->Text, AColumns ? cell->LevelSpan : cell->PositionSpan,
             AColumns ? cell->PositionSpan : cell->LevelSpan);
  }

  // Writes both the shown text and, where there is one, a typed value, so that a spreadsheet can
  // calculate with the cell. The display mode is looked at before the kind of value, because
  // percentages and ranks show something other than the plain number.
  void Data(std::int32_t ACol, std::int32_t ARow) {
    const TplxMeasureCell cell = FGrid.DataCell(ACol, ARow);
    TLook look;
    look.Align = Align(cell.Alignment);
    look.Bold = cell.IsTotal;
    if (cell.IsGrandTotal)
      look.Fill = "#e2e2e2";
    else if (cell.IsTotal)
      look.Fill = "#f4f4f4";
    const TplxDisplayAs mode = FGrid.DisplayAsOf(cell);
    const ValueKind kind = KindOf(cell.Value);
    std::string value;  // the attributes that carry the value
    const bool number = kind == ValueKind::Integer || kind == ValueKind::Float;
    if (da_Percents.Contains(mode) && number) {
      // ODF stores percentages as fractions: 0.25 under P2 shows as 25.00%.
      look.NumberStyle = "P2";
      value = " office:value-type=\"percentage\" office:value=\"" + MachineText(cell.Value) + "\"";
    } else if (da_Ranks.Contains(mode)) {
      // The text is the rank, not the value.
      long long rank = 0;
      const char* end = cell.StrValue.data() + cell.StrValue.size();
      // The whole text must parse as digits. "3" becomes the number 3, while "1-2" stops at the
      // dash and is written as text below.
      if (!cell.StrValue.empty() && std::from_chars(cell.StrValue.data(), end, rank).ptr == end) {
        look.NumberStyle = "N0";
        value = " office:value-type=\"float\" office:value=\"" + std::to_string(rank) + "\"";
      }
    } else if (number) {
      // Integers show without decimals, other numbers with two decimals and grouping; the
      // attribute itself carries the value's machine text, not the rounded display.
      look.NumberStyle = kind == ValueKind::Integer ? "N0" : "N2";
      value = " office:value-type=\"float\" office:value=\"" + MachineText(cell.Value) + "\"";
    } else if (kind == ValueKind::Date && !MachineText(cell.Value).empty()) {
      // A date whose machine text is empty does not get here and ends up as plain text.
      value = " office:value-type=\"date\" office:date-value=\"" + MachineText(cell.Value) + "\"";
    } else if (kind == ValueKind::Boolean) {
      value =
          " office:value-type=\"boolean\" office:boolean-value=\"" + MachineText(cell.Value) + "\"";
    }
    // Whatever found no typed form above is written as a string, provided it has text to show.
    if (value.empty() && !cell.StrValue.empty()) value = " office:value-type=\"string\"";
    FBody += "<table:table-cell table:style-name=\"" + CellStyle(look) + "\"" + value;
    // Without text the element closes at once, but any value attributes already written stay on
    // it.
    if (cell.StrValue.empty()) {
      FBody += "/>";
      return;
    }
    FBody += "><text:p>";
    AppendEscaped(FBody, cell.StrValue);
    FBody += "</text:p></table:table-cell>";
  }

  const PivotGrid& FGrid;
  std::string FBody;
  // Style names by pixel width, pixel height and look, filled while the body is written and turned
  // into style elements by Build.
  std::map<std::int32_t, std::string> FColumnStyles;
  std::map<std::int32_t, std::string> FRowStyles;
  std::map<TLook, std::string> FCellStyles;
};

// Leaves out the elements whose text is empty. The creator is written twice, as the first author
// and as the last one.
std::string Meta(const std::string& ACreator, const std::string& ALanguage) {
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.2\"><office:meta>";
  if (!ACreator.empty()) {
    doc += "<meta:initial-creator>" + Escaped(ACreator) + "</meta:initial-creator>";
    doc += "<dc:creator>" + Escaped(ACreator) + "</dc:creator>";
  }
  if (!ALanguage.empty()) doc += "<dc:language>" + Escaped(ALanguage) + "</dc:language>";
  doc += "</office:meta></office:document-meta>\n";
  return doc;
}

// Holds no styles of its own; the looks of the table are automatic styles in content.xml.
std::string Styles() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles " +
         std::string(kNamespaces) + "><office:styles/></office:document-styles>\n";
}

// Lists the package and its three XML parts. A part added in Export needs an entry here as well;
// the mimetype entry and the manifest itself are not listed.
std::string Manifest() {
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
      "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
      "manifest:version=\"1.2\">"
      "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
      "manifest:media-type=\"";
  doc += kMimeType;
  doc += "\"/>";
  for (const char* part : {"content.xml", "styles.xml", "meta.xml"})
    doc += std::string("<manifest:file-entry manifest:full-path=\"") + part +
           "\" manifest:media-type=\"text/xml\"/>";
  doc += "</manifest:manifest>\n";
  return doc;
}

// The sheet name without the characters spreadsheets refuse in one.
std::string SheetNameOf(const std::string& AName) {
  // An empty name becomes "Pivot". Each refused character is replaced by one underscore: "Q1/Q2:
  // [EU]" gives "Q1_Q2_ _EU_". XML escaping is left to Body.
  std::string name = AName.empty() ? std::string("Pivot") : AName;
  for (char& c : name)
    if (std::string_view("[]*?:/\\").find(c) != std::string_view::npos) c = '_';
  return name;
}

// A zip archive built in memory; the entries' bytes stay with the caller
// until Close.
class ZipInMemory {
 public:
  ZipInMemory() {
    zip_error_init(&FError);
    FSource = zip_source_buffer_create(nullptr, 0, 0, &FError);
    if (FSource == nullptr) Fail("cannot create the archive buffer");
    FArchive = zip_open_from_source(FSource, ZIP_TRUNCATE, &FError);
    if (FArchive == nullptr) Fail("cannot start the archive");
    // The archive took the buffer over; it must outlive the archive, whose
    // bytes it receives.
    zip_source_keep(FSource);
    // Compressing the entries at Close is a run of the call's steps (one
    // per block of bytes): a call told to stop ends it.
    if (zip_register_cancel_callback_with_state(FArchive, &ZipInMemory::Step, nullptr, this) < 0)
      Fail(zip_strerror(FArchive));
  }
  ~ZipInMemory() {
    // Still set only when Close was not reached or failed; the archive is then dropped without
    // being written.
    if (FArchive != nullptr) zip_discard(FArchive);
    if (FSource != nullptr) zip_source_free(FSource);
    zip_error_fini(&FError);
  }
  ZipInMemory(const ZipInMemory&) = delete;
  ZipInMemory& operator=(const ZipInMemory&) = delete;

  void Add(const char* AName, const std::string& ABytes, bool AStored) {
    // The final 0 tells libzip not to free the bytes. It does not copy them either, so ABytes must
    // stay unchanged until Close has read it.
    zip_source_t* data = zip_source_buffer(FArchive, ABytes.data(), ABytes.size(), 0);
    if (data == nullptr) Fail(zip_strerror(FArchive));
    const zip_int64_t index = zip_file_add(FArchive, AName, data, 0);
    if (index < 0) {
      // The archive owns the source only once zip_file_add succeeds; after a failure it is still
      // ours to free.
      zip_source_free(data);
      Fail(zip_strerror(FArchive));
    }
    const auto i = static_cast<zip_uint64_t>(index);
    // 1980-01-01 00:00, the first time a zip archive can hold.
    if (zip_set_file_compression(FArchive, i, AStored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) < 0 ||
        zip_file_set_dostime(FArchive, i, 0, (1 << 5) | 1, 0) < 0)
      Fail(zip_strerror(FArchive));
  }

  // Compresses the entries, writes the archive into FSource and reads it back. It ends the
  // archive, so it may be called once and no Add may follow.
  std::vector<std::uint8_t> Close() {
    if (zip_close(FArchive) < 0) {
      // A stop passes on as the exception it began with, not as an archive error.
      if (FStopped) std::rethrow_exception(FStopped);
      Fail(zip_strerror(FArchive));
    }
    // A successful zip_close has freed the archive, so the destructor must not discard it again.
    FArchive = nullptr;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(FSource, &stat) < 0 || zip_source_open(FSource) < 0)
      Fail(zip_error_strerror(zip_source_error(FSource)));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stat.size));
    const zip_int64_t n = zip_source_read(FSource, bytes.data(), bytes.size());
    zip_source_close(FSource);
    // One read must deliver the whole archive; fewer bytes than its stated size count as a
    // failure.
    if (n < 0 || static_cast<zip_uint64_t>(n) != stat.size) Fail("cannot read the archive back");
    return bytes;
  }

 private:
  [[noreturn]] void Fail(const std::string& AWhat) {
    throw plat::EStreamError("Spreadsheet export failed: " + AWhat);
  }
  // Called by libzip, which is C code an exception must not pass through. The exception is kept
  // for Close to rethrow, and returning 1 makes zip_close fail.
  static int Step(zip_t*, void* AThis) {
    auto* self = static_cast<ZipInMemory*>(AThis);
    try {
      plat::CheckCancelled();
      return 0;
    } catch (...) {
      self->FStopped = std::current_exception();
      return 1;
    }
  }

  // What ended a Close that a step stopped.
  std::exception_ptr FStopped;
  zip_error_t FError;
  zip_source_t* FSource = nullptr;
  zip_t* FArchive = nullptr;
};

}  // namespace

void OdsExporter::Export(const PivotGrid& AGrid, plat::Stream& AStream) const {
  // The parts are named variables declared before the archive because it reads their bytes only at
  // Close; locals are destroyed in reverse order, so they outlive it on an error too.
  const std::string mimetype(kMimeType);
  const std::string manifest = Manifest();
  const std::string meta = Meta(FCreator, FLanguage);
  const std::string styles = Styles();
  const std::string content = OdsContent(AGrid).Build(SheetNameOf(FSheetName));
  ZipInMemory zip;
  // ODF wants this entry first and uncompressed, so that the file type can be read from the start
  // of the file without unpacking.
  zip.Add("mimetype", mimetype, true);
  zip.Add("META-INF/manifest.xml", manifest, false);
  zip.Add("meta.xml", meta, false);
  zip.Add("styles.xml", styles, false);
  zip.Add("content.xml", content, false);
  const std::vector<std::uint8_t> bytes = zip.Close();
  // The stream is touched only now, so a failure or stop while the document is built leaves
  // nothing in it.
  AStream.WriteBuffer(bytes.data(), bytes.size());
}

}  // namespace views::grid
