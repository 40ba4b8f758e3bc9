// Writes the seeds of the fuzz targets of the slice layout document, the
// settings file, the language file, the connection-settings file, the string
// tables, PNG bitmaps and SQL texts: one folder per target under FOLDER, from
// what the writers make. The tests' fixtures of the same formats are inputs
// of their own (tests/fuzz/CMakeLists.txt names them).
//   make_fuzz_seeds corpus/ && fuzz_slice_layout corpus/slice_layout

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/cube/base/resources.h"
#include "engine/slice/rules/continuous_rule.h"
#include "engine/slice/rules/highlights.h"
#include "engine/slice/rules/range_highlight.h"
#include "platform/gfx/bitmap.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/stream.h"
#include "repository/database_info.h"
#include "repository/multilanguage.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

namespace fs = std::filesystem;

// Builds the corpus from a table of folder names and functions: main creates each folder and
// passes its path to the function, which writes one or more files there. Output of the program's
// own writers goes through WriteSeed, which runs a callback on the new file's stream and flushes,
// while hand-made text goes through WriteText. The connection settings are the exception, as
// TDatabaseInfo saves one file itself. Each function builds its own objects and receives nothing
// but the folder.
void WriteSeed(const std::string& APath, const std::function<void(plat::Stream&)>& AWrite) {
  plat::FileStream out(APath, plat::FileMode::Create);
  AWrite(out);
  out.Flush();
}

// Binary mode keeps the bytes as given, so the mix of \r\n and bare \n in the texts reaches the
// file unchanged on any platform. The temporary stream closes the file at the end of the
// statement.
void WriteText(const std::string& APath, const std::string& AText) {
  std::ofstream(APath, std::ios::binary) << AText;
}

// A layout with every element the document holds: fields on both axes and
// the page, measures with highlights (and their styles), a formula and its
// script, totals, sorting, a selection, groups, filters and options.
void SliceLayouts(const std::string& AFolder) {
  plx_slice_test::TSliceOnDemo t;
  TplxSlice& slice = *t.slice;
  // Both saves stand after the matching EndUpdate, so they write the layout once the whole batch
  // of changes is in place.
  slice.BeginUpdate();
  t.X()->InsertField(t.Field("Region"), 0, "", "Area", true);
  t.X()->InsertField(t.Field("Product"), 1, "", "", true);
  t.Y()->InsertField(t.Field("#Year_OrderDate"), 0, "", "", true);
  t.Page()->AddFilterField(t.Field("Customer"), "", "");
  TplxMeasuresContainer& m = *t.Measures();
  // The result of AddMeasure serves as the index into Measures, so the rules go to the measure
  // just added.
  TplxCustomHighlights& rules =
      *m.Measures(m.AddMeasure(t.Field("Amount"), "Sum of Amount", "Sales", af_Sum))->Highlights();
  rules.Add(&TplxRangeHighlight::ClassInfo);
  // The cast relies on the class info passed to Add being that of the same class; change both
  // together.
  auto* bar = static_cast<TplxContinuousHighlight*>(rules.Add(&TplxContinuousHighlight::ClassInfo));
  bar->SetKind(chkBarChart);
  bar->SetMaxValueType(chvNumber);
  bar->SetMaxValue(200);
  m.AddCalcMeasure("Margin", "Margin", af_Formula, "MarginCalc", "Result := 1;");
  m.SetContainer(t.X());
  m.SetPosition(1);
  TplxAxisField* region = t.X()->Fields()->Items(0);
  region->SetTotalPosition(pltp_After);
  region->SetAdditionalTotalFunctions({af_Sum, af_Count});
  t.X()->Fields()->Items(1)->SetSortDirection(plsd_Desc);
  t.Field("Region")->SetUVFilterOf(0, false);
  slice.InternalSetSelected(1, 0, 0, -1, -1);
  t.Y()->SetDefaultTypeSort(md_tsa_ByTotalValue);
  slice.SetHideColZeros(true);
  slice.EndUpdate();
  // One slice gives two seeds: this one with groups, filters and charts asked for, the next with
  // an empty option set.
  WriteSeed(AFolder + "/full.xml", [&](plat::Stream& s) {
    slice.SaveToStream(s, {plxiss_Groups, plxiss_Filters, plxiss_Charts});
  });
  WriteSeed(AFolder + "/plain.xml", [&](plat::Stream& s) { slice.SaveToStream(s, {}); });
}

// Besides the keys of its first section, the text has a comment line and a second section, so a
// reader also meets lines it has to tell apart from settings.
void SettingsFiles(const std::string& AFolder) {
  WriteText(
      AFolder + "/Pellandrix.ini",
      "[Params]\r\nCachePath=cache\r\nLocalDataPath=/var/data/\r\nUseCaching=0\r\n"
      "ListenerPort=8080\r\nMode=1\r\nEncKey=4711\r\n; a comment\r\n[Other]\r\nKey=Value\r\n");
}

// The form has the same class name, controls and nesting as the one language_file_fuzz applies its
// input to, so the names in this seed match controls there. Keep the two in step.
void LanguageFiles(const std::string& AFolder) {
  TLangForm form("TLoginForm", "Login");
  TLangControl* panel = form.AddControl("pnlMain", TControlKind::ckPanel, "");
  panel->AddControl("lblUser", TControlKind::ckLabel, "User");
  form.AddControl("txtPassword", TControlKind::ckLabeledEdit, "Password");
  form.AddControl("tbMain", TControlKind::ckToolBar)
      ->AddControl("btnHelp", TControlKind::ckToolButton, "Help");
  TMultilanguage ml;
  ml.CreateNew(form, "DE");
  ml.CreateLanguageMessages("DE");
  WriteSeed(AFolder + "/Language.xml", [&](plat::Stream& s) { ml.SaveToStream(s); });
}

void ConnectionSettings(const std::string& AFolder) {
  TDatabaseInfo info(8147);
  // On a rerun into the same folder the file exists and loads; the assignments below then replace
  // the six values they name.
  try {
    info.LoadFromFile(AFolder + "/Pellandrix.xpn");
  } catch (const plat::Error&) {
    // None there yet: the name is kept for the save.
  }
  info.DbType = "mysql";
  info.Host = "db.local";
  info.Database = "sales";
  info.UserID = "report";
  // The literal is split because a hex escape takes in all hex digits that follow: joined up, \xA9
  // would run on into the c of "cret". C3 A9 is é in UTF-8, which gives the password a non-ASCII
  // character.
  info.Password =
      "s\xC3\xA9"
      "cret";
  info.Port = 3306;
  info.SaveChanges();
  // A hand-made variant: an unrelated element stands beside the connection's own, and values come
  // both as element text and as Text attributes.
  WriteText(AFolder + "/other.xpn",
            "<?xml version=\"1.0\"?><Settings><Other keep=\"1\">x</Other><Storvelin>"
            "<Server>srv</Server><Database>db</Database><Username Text=\"sa\"/>"
            "<Password Text=\"7E2EF14399\"/><Port>1433</Port><DbType>mssql</DbType>"
            "</Storvelin></Settings>");
}

void StringTables(const std::string& AFolder) {
  // SSaveChanges is the name string_tables_fuzz asks the store for after loading.
  WriteText(AFolder + "/English.xml",
            "<?xml version=\"1.0\"?><Resources CodePage=\"1252\">"
            "<StrRes Name=\"SSaveChanges\" Text=\"Save changes?\"/>"
            "<StrRes Name=\"!Bang\" Text=\"!Loud\"/></Resources>");
  // Covers both line ends, a line with an empty name (=empty) and one with an empty text
  // (SThree=).
  WriteText(AFolder + "/lines.txt", "SOne=One\r\nSTwo=Two\n=empty\nSThree=\r\n");
  TplxWideStrings list;
  // E2 80 A8 is U+2028, the Unicode line separator, placed right after an ordinary line end.
  list.SetText("first\r\nzweite \xC3\xBC\r\n\xE2\x80\xA8third");
  WriteSeed(AFolder + "/wide.txt", [&](plat::Stream& s) {
    // FF FE is the byte order mark of little-endian UTF-16; it must come before the list's own
    // bytes.
    const unsigned char mark[2] = {0xFF, 0xFE};
    s.WriteBuffer(mark, 2);
    list.SaveToStream(s);
  });
}

void Pictures(const std::string& AFolder) {
  plat::gfx::Bitmap small(3, 2, plat::gfx::clRed);
  const std::vector<std::uint8_t> png = small.ToPNG();
  WriteSeed(AFolder + "/small.png",
            [&](plat::Stream& s) { s.WriteBuffer(png.data(), png.size()); });
}

void SqlTexts(const std::string& AFolder) {
  // Colon names appear as parameters and also inside a string, a line comment and a block comment,
  // where they are none. The quoting depends on the dialect: in MySQL, \" stays inside the string
  // and # comments out the rest of its line, so :d on the next line is a parameter there.
  WriteText(AFolder + "/params.sql",
            "SELECT * FROM t WHERE a = :a AND b = ':no' -- :comment\n"
            "AND c = :c; /* :x */ INSERT INTO `q` VALUES (:a, \"x\\\"\", [n], #c\n :d)");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::pair<const char*, void (*)(const std::string&)> targets[] = {
      {"slice_layout", SliceLayouts},
      {"settings_file", SettingsFiles},
      {"language_file", LanguageFiles},
      {"connection_settings", ConnectionSettings},
      {"string_tables", StringTables},
      {"png", Pictures},
      {"sql_text", SqlTexts}};
  for (const auto& [name, write] : targets) {
    const std::string dir = folder + "/" + name;
    // Has to come before the write, since the functions open files in the folder without creating
    // it. An existing folder is no error, so an old corpus can be written over.
    fs::create_directories(dir);
    write(dir);
  }
  return 0;
}
