// A real cube written to and read from cube files and streams.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "engine/cube/base/errors.h"
#include "engine/cube/cube.h"
#include "engine/cube/fields/split_manager.h"
#include "engine/cube/file/cube_file.h"
#include "engine/cube/filters/field_filters.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/cube/source/source_record.h"
#include "engine/cube/values/unique_values.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/paths.h"
#include "tests/engine/cube/cube_test_support.h"

using namespace plx_cube_test;

namespace {

// Takes the size first and rewinds before reading, because a stream that was just written stands
// at its end. The read leaves the position at the end again, and an empty stream gives an empty
// string without a read.
std::string Bytes(plat::MemoryStream& m) {
  std::string s(static_cast<std::size_t>(m.Size()), '\0');
  m.SetPosition(0);
  if (!s.empty()) m.ReadBuffer(s.data(), s.size());
  return s;
}

// Rewinds after filling, so a reader starts at the first byte. Tests pass whole saves, cut saves
// and hand-built headers through here.
plat::MemoryStream StreamOf(const std::string& ABytes) {
  plat::MemoryStream m;
  if (!ABytes.empty()) m.WriteBuffer(ABytes.data(), ABytes.size());
  m.SetPosition(0);
  return m;
}

// Returns the exact bytes a save produces, so that tests can compare, cut or reload them. Without
// a filter manager the cube gets a null filter.
std::string Save(TplxCube& ACube, TCompressionLevel ALevel, TplxFilterManager* AFilter = nullptr) {
  plat::MemoryStream m;
  ACube.SaveToStream(m, ALevel, AFilter);
  return Bytes(m);
}

// Lays the number out low byte first whatever the machine's own order: 258 becomes 02 01 00 00.
std::string I32(std::int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
// A string in the file is a two-byte length, low byte first, and then its characters: "Rome"
// becomes 04 00 and four letters, and an empty string is two zero bytes. The length has to fit in
// 16 bits.
std::string Str(const std::string& t) {
  return std::string{static_cast<char>(t.size() & 0xFF), static_cast<char>(t.size() >> 8)} + t;
}

// The values of every row of a field, in row order.
std::vector<std::string> Column(TplxCube& ACube, const TplxCommonField& AField) {
  std::vector<std::string> values;
  for (std::int32_t r = 0; r < ACube.SourceHolder()->RecordsCount(); ++r)
    values.push_back(ACube.SourceHolder()->GetUniqueValueCaption(r, AField));
  return values;
}

// Lists the captions in index order, so comparing two results checks the sorting as well as the
// content.
std::vector<std::string> Dictionary(const TplxCommonField& AField) {
  std::vector<std::string> values;
  for (std::int32_t i = 0; i < AField.UVCount(); ++i)
    values.push_back(AField.CaptionValueAtIndex(i));
  return values;
}

// Gives null for an unknown name, where FieldIndex answers with a negative number. Callers that
// dereference the result directly rely on the field being there.
TplxCommonField* FieldNamed(TplxCube& ACube, const std::string& AName) {
  const std::int32_t i = ACube.Fields()->FieldIndex(AName);
  return i < 0 ? nullptr : plxField(*ACube.Fields(), i);
}

// The sales cube with the year and month of the order date, a calculated
// field that is not saved (twice the amount) and a group on it.
struct TRichCube : TSalesCube {
  explicit TRichCube(int ARows = 10) : TSalesCube(ARows) {
    // The split paths have to be set before Open, which builds the date parts together with the
    // fields.
    source->SetDefaultDateSplitPaths({odt_Year, odt_Month});
    // AddCFields computes the new field for the existing rows, so the handler must be in place
    // before that call.
    cube->OnGetCalcValue = Double;
    cube->Open();
    TplxCFieldProperties calc;
    calc.FieldProperties.CubeFieldName = "Double";
    calc.FieldProperties.DataType = pldt_Double;
    // An unsaved field has no values in a file. A reader has to compute them again through its own
    // OnGetCalcValue.
    calc.FieldProperties.Saved = false;
    calc.CFieldType = plft_Event;
    cube->AddCFields({calc});
    // The three source fields take indexes 0 to 2, so the calculated field is number 3.
    TplxCommonUVField* twice = Field(3);
    twice->SetCanGroup(true);
    const std::int32_t g = twice->GroupManager()->CreateGroup("Small");
    // The first two dictionary entries join the group, so the cube needs at least two different
    // amounts. ImageOf then shows the group as "Double:Small/2".
    twice->GroupManager()->AddUVInGroup(0, g);
    twice->GroupManager()->AddUVInGroup(1, g);
  }
  // Static, so that TFileCube can attach the same calculation to the cube that reads the file.
  // Returning true tells the cube that the row has a value.
  static bool Double(TplxCube*, const std::string&, TplxSourceRecord& ARecord,
                     plat::Variant& AValue) {
    AValue = plat::Variant(ARecord.Value("Amount").AsDouble() * 2);
    return true;
  }
};

// What a reader must give back of a cube: fields, parts, dictionaries, rows, groups.
struct TCubeImage {
  // Lets a failed comparison print both images in readable form instead of raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const TCubeImage& AImage) {
    os << AImage.Caption << " / " << AImage.Description << "\n";
    // Uses one index for three vectors, which holds because ImageOf adds one entry to each of them
    // per field.
    for (std::size_t f = 0; f < AImage.Names.size(); ++f) {
      os << AImage.Names[f] << ": [";
      for (auto& v : AImage.Dictionaries[f]) os << v << ",";
      os << "] rows [";
      for (auto& v : AImage.Rows[f]) os << v << ",";
      os << "]\n";
    }
    for (auto& g : AImage.Groups) os << g << "\n";
    return os;
  }
  // Names, Dictionaries and Rows run in parallel: entry f of each belongs to the same field.
  std::vector<std::string> Names;
  std::vector<std::vector<std::string>> Dictionaries, Rows;
  // One flat list over all fields, each entry written as field name, group caption and number of
  // grouped values.
  std::vector<std::string> Groups;
  std::string Caption, Description;
  // Compares member by member, so the order of fields, values and groups counts too.
  bool operator==(const TCubeImage&) const = default;
};

// Walks the top fields in order and puts the sub-fields of each right behind it, one level deep.
// The year and month therefore follow OrderDate and come before Region.
TCubeImage ImageOf(TplxCube& ACube) {
  TCubeImage image;
  image.Caption = ACube.Caption();
  image.Description = ACube.Description();
  auto add = [&](const TplxCommonField& f) {
    image.Names.push_back(f.CubeFieldName());
    image.Dictionaries.push_back(Dictionary(f));
    image.Rows.push_back(Column(ACube, f));
    for (std::int32_t g = 0; g < f.GroupCount(); ++g)
      image.Groups.push_back(f.CubeFieldName() + ":" + f.GroupCaption(g) + "/" +
                             std::to_string(f.GroupUVCount(g)));
  };
  for (std::int32_t i = 0; i < ACube.Fields()->Count(); ++i) {
    const TplxCommonField& f = *plxField(*ACube.Fields(), i);
    add(f);
    // A field without a list of sub-fields gives null here and is skipped.
    if (const TplxFields* sub = f.SubFieldList())
      for (std::int32_t k = 0; k < sub->Count(); ++k) add(*plxField(*sub, k));
  }
  return image;
}

// A cube that reads from files and streams only.
struct TFileCube {
  TFileCube() {
    // Loading computes the unsaved field of a TRichCube again, and this handler supplies its
    // values.
    cube->OnGetCalcValue = TRichCube::Double;
    cube->ListnersManager()->AddListner(recorder.get());
  }
  // Declared before the cube so that it is destroyed after it: the cube's listener list was given
  // a plain pointer to this recorder.
  TplxOwned<TRecorder> recorder = plxCreate<TRecorder>(nullptr);
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
};

// Gives each test its own temporary folder and deletes it with its content afterwards. File names
// are appended directly to FDir, so the path has to end with a separator.
class CubeStorageOnDisk : public ::testing::Test {
 protected:
  void SetUp() override { FDir = plat::CreateUniqueTempFolder("", "cubestorage"); }
  void TearDown() override { plat::DeleteFolder(FDir); }
  std::string FDir;
};

}  // namespace

// Pins the uncompressed file layout byte by byte: signature and version, caption, description, a
// length-prefixed schema document, then dictionary, rows, groups and slices. A change that moves
// any of these bytes fails here, even if the cube could still read its own files.
TEST(CubeStorage, GoldenBytesOfATinyCubeSavedPlain) {
  plat::db::MemoryDataSet facts{{{"City", FieldType::ftString, 10}}};
  facts.AppendRow({plat::Variant("Rome")});
  // The rows come in the order Rome, Oslo, against the sort order, so that row indexes and
  // dictionary positions differ.
  facts.AppendRow({plat::Variant("Oslo")});
  TplxOwned<TplxDBDataSet> db = plxCreate<TplxDBDataSet>(nullptr);
  TplxOwned<TplxDataSource> source = plxCreate<TplxDataSource>(nullptr);
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
  db->SetDataSet(&facts);
  source->SetDataSet(db.get());
  cube->SetDataSource(source.get());
  cube->SetCubeSource(plcs_DataSource);
  cube->Open();
  cube->SetCaption("Tiny");
  ASSERT_TRUE(cube->Active());

  std::string bytes = Save(*cube, clNone);
  // The schema document carries the time of writing.
  const std::string head = "MDC2MDCUB2 01.02" + Str("Tiny") + Str("");
  // The head is 16 bytes of signature and version, 6 for "Tiny" and 2 for the empty description.
  // The schema length therefore sits at offsets 24 to 27 and the document starts at 28.
  ASSERT_GT(bytes.size(), head.size() + 4);
  ASSERT_EQ(bytes.substr(0, head.size()), head);
  // Puts the length together from the low byte up. The cast to an unsigned byte matters: a char of
  // 0x80 or more could otherwise be sign-extended and set all the higher bits.
  std::int32_t n = 0;
  for (int i = 0; i < 4; ++i)
    n |= std::int32_t(static_cast<std::uint8_t>(bytes[head.size() + static_cast<std::size_t>(i)]))
         << (8 * i);
  ASSERT_LE(head.size() + 4 + static_cast<std::size_t>(n), bytes.size());
  // Replaces the one part that differs from save to save, so the rest can be compared literally.
  const std::string schema =
      std::regex_replace(bytes.substr(head.size() + 4, static_cast<std::size_t>(n)),
                         std::regex("timestamp=\"[^\"]*\""), "timestamp=\"T\"");
  // The line ends, the indentation and the order of attributes are part of the expected text.
  EXPECT_EQ(
      schema,
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n"
      "<CubeFields version=\"2\" timestamp=\"T\">\r\n"
      "  <Fields>\r\n"
      "    <Field CubeFieldName=\"City\" CubeFieldDisplayLabel=\"City\" NullStr=\"Null\" "
      "CaseSensitive=\"-1\" DataType=\"pldt_String\" Saved=\"-1\" CaptionSourceAttribute=\"\" "
      "OrderSourceAttribute=\"\" CalculateAfterAll=\"0\"/>\r\n"
      "  </Fields>\r\n"
      "</CubeFields>\r\n");
  const std::string rest = bytes.substr(head.size() + 4 + static_cast<std::size_t>(n));
  // Oslo sorts to index 0 and Rome to index 1, so the rows Rome, Oslo are stored as 1, 0. The
  // comparison runs to the end of the stream, so extra trailing bytes fail as well.
  EXPECT_EQ(rest, I32(2) + std::string(1, '\0') + Str("Oslo") + Str("Rome") +  // dictionary
                      std::string(2, '\0') +      // no captions, no groups
                      I32(2) + I32(1) + I32(0) +  // rows: Rome, Oslo
                      std::string(1, '\0') +      // no groups of unsaved fields
                      I32(0));                    // no slices
}

TEST(CubeStorage, AnEmptyCubeReadsBackActiveAndEmpty) {
  TFileCube empty;
  empty.cube->SetCubeSource(plcs_DataSource);  // no data source: an empty cube
  empty.cube->Open();
  // This cube was never opened and is saved as it is, with no fields and no rows.
  TplxOwned<TplxCube> source = plxCreate<TplxCube>(nullptr);
  std::string bytes = Save(*source, clNone);
  EXPECT_NE(bytes.find("CubeFields"), std::string::npos);
  // The opening bracket in the search text keeps it from matching inside the root element's name,
  // CubeFields.
  EXPECT_EQ(bytes.find("<Fields"), std::string::npos);
  // The tail is a row count of zero, one byte for no groups of unsaved fields and a slice count of
  // zero: 4 + 1 + 4 = 9 bytes.
  EXPECT_EQ(bytes.substr(bytes.size() - 9), I32(0) + std::string(1, '\0') + I32(0));
  plat::MemoryStream m = StreamOf(bytes);
  TFileCube r;
  ASSERT_TRUE(r.cube->LoadFromStream(m)) << r.cube->CubeFileError();
  EXPECT_EQ(r.cube->Fields()->Count(), 0);
  EXPECT_EQ(r.cube->SourceHolder()->RecordsCount(), 0);
}

// Saves one cube at four compression levels and loads each result into a fresh cube. The full
// image has to match, including the calculated field and its group, of which the first is computed
// on loading.
TEST(CubeStorage, RoundTripsAtEveryLevel) {
  TRichCube t;
  t.cube->SetCaption("Sales");
  t.cube->SetDescription("Orders by region");
  const TCubeImage expected = ImageOf(*t.cube);
  ASSERT_EQ(expected.Names,
            (std::vector<std::string>{"OrderDate", "#Year_OrderDate", "#Month_OrderDate", "Region",
                                      "Amount", "Double"}))
      << "fixture: the date parts are sub-fields of OrderDate";
  // Makes sure the group exists before saving; otherwise two images without groups would compare
  // equal and prove nothing.
  ASSERT_EQ(expected.Groups, (std::vector<std::string>{"Double:Small/2"}));
  for (TCompressionLevel level : {clNone, clFastest, clDefault, clMax}) {
    SCOPED_TRACE(static_cast<int>(level));
    plat::MemoryStream m = StreamOf(Save(*t.cube, level));
    TFileCube r;
    ASSERT_TRUE(r.cube->LoadFromStream(m)) << r.cube->CubeFileError();
    EXPECT_EQ(ImageOf(*r.cube), expected);
    // The lock must not outlive the load.
    EXPECT_FALSE(r.cube->CubeLock());
    // The calculated field is computed again, not read.
    auto* twice = dynamic_cast<TplxCalcField*>(FieldNamed(*r.cube, "Double"));
    // The cast shows that the field comes back as a calculated field and not as plain stored data.
    ASSERT_NE(twice, nullptr);
    EXPECT_FALSE(twice->Saved());
  }
}

TEST(CubeStorage, WritingLocksTheCubeAndClearsTheFilterAfterwardsAlsoOnError) {
  TSalesCube t(2);
  t.cube->Open();
  TplxOwned<TplxFilterManager> filters = plxCreate<TplxFilterManager>(nullptr);
  filters->SetCube(t.cube.get());
  filters->Open();
  // Looks at the cube from inside the save, the only moment when the lock and the filter are set,
  // and then breaks the save off.
  struct TFailing : plat::MemoryStream {
    bool seen = false;
    TplxCube* cube = nullptr;
    TplxFilterManager* filter = nullptr;
    std::size_t Write(const void* p, std::size_t n) override {
      // Overwritten at each write, so the value checked later describes the last call, the one
      // that throws.
      seen = cube->CubeLock() && cube->SaveFilter() == filter;
      // Tested before writing, so the first writes pass and the error strikes once more than 20
      // bytes are stored, in the middle of the save.
      if (Size() > 20) throw plat::EStreamError("disk full");
      return plat::MemoryStream::Write(p, n);
    }
  } out;
  out.cube = t.cube.get();
  out.filter = filters.get();
  EXPECT_THROW(t.cube->SaveToStream(out, clNone, filters.get()), plat::EStreamError);
  EXPECT_TRUE(out.seen);
  // Both the lock and the filter must be reset when the exception leaves SaveToStream, or the cube
  // would stay locked.
  EXPECT_FALSE(t.cube->CubeLock());
  EXPECT_EQ(t.cube->SaveFilter(), nullptr);
  filters->SetCube(nullptr);
}

// Rows are filtered, dictionaries are not: stored indexes keep their meaning, and the reader sees
// values that none of its rows use.
TEST(CubeStorage, SavingThroughAFilterWritesOnlyTheRowsItKeepsWithWholeDictionaries) {
  TSalesCube t(10);
  t.cube->Open();
  TplxOwned<TplxFilterManager> filters = plxCreate<TplxFilterManager>(nullptr);
  filters->SetCube(t.cube.get());
  filters->Open();
  // Amounts 10 .. 100, one per row: keep 20, 50 and 90.
  TplxCubeFieldFilter* amount = filters->GetUVFilter()->CubeFieldFilter(t.cube->CubeField(2));
  // The loop runs over dictionary indexes, not rows. Switching off all but 1, 4 and 8 leaves the
  // amounts 20, 50 and 90, and since each amount occurs in one row, three rows pass.
  for (std::int32_t i = 0; i < 10; ++i)
    if (i != 1 && i != 4 && i != 8) amount->SetFilter(i, false);
  ASSERT_EQ(filters->GoodRecCount(), 3);

  plat::MemoryStream m = StreamOf(Save(*t.cube, clMax, filters.get()));
  TFileCube r;
  ASSERT_TRUE(r.cube->LoadFromStream(m)) << r.cube->CubeFileError();
  EXPECT_EQ(
      Column(*r.cube, *FieldNamed(*r.cube, "Amount")),
      (std::vector<std::string>{Column(*t.cube, *t.Field(2))[1], Column(*t.cube, *t.Field(2))[4],
                                Column(*t.cube, *t.Field(2))[8]}));
  // Regions repeat as North, South, East, so rows 1 and 4 give South and row 8 gives East.
  EXPECT_EQ(Column(*r.cube, *FieldNamed(*r.cube, "Region")),
            (std::vector<std::string>{"South", "South", "East"}));
  // All ten amounts are still in the dictionary, though only three are used.
  EXPECT_EQ(Dictionary(*FieldNamed(*r.cube, "Amount")), Dictionary(*t.Field(2)));
  EXPECT_EQ(Dictionary(*FieldNamed(*r.cube, "Region")), Dictionary(*t.Field(1)));
  filters->SetCube(nullptr);
}

// Cuts the saved bytes at every length from zero to one short of complete. Each cut must end
// either in a loaded, active cube or in an inactive one without rows.
TEST(CubeStorage, ATruncatedFileFailsCleanlyAtEveryLength) {
  TRichCube t(4);
  for (TCompressionLevel level : {clNone, clMax}) {
    const std::string bytes = Save(*t.cube, level);
    // Plain bodies end with the slices section, which is kept as it is and
    // read only when slices take their layouts.
    const std::size_t slicesAt = level == clNone ? bytes.size() - 4 : bytes.size();
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      SCOPED_TRACE(std::to_string(static_cast<int>(level)) + " cut at " + std::to_string(n));
      plat::MemoryStream m = StreamOf(bytes.substr(0, n));
      TFileCube r;
      bool loaded = false;
      // A cut may be reported by a false result or by an exception, depending on where it falls.
      // When it throws, the cube must have recorded the error text as well.
      try {
        loaded = r.cube->LoadFromStream(m);
      } catch (const std::exception&) {
        EXPECT_FALSE(r.cube->CubeFileError().empty());
      }
      // With plain bytes, only cuts inside the last four bytes still load. With clMax the limit
      // equals the full size, so no cut may load.
      EXPECT_EQ(loaded, n >= slicesAt);
      if (!loaded) {
        EXPECT_EQ(r.cube->SourceHolder()->RecordsCount(), 0);
      }
      EXPECT_EQ(r.cube->CubeState(), loaded ? plst_Active : plst_NotActive);
    }
  }
}

TEST(CubeStorage, AppendingItsOwnFileDoublesTheRowsAndKeepsTheDictionaries) {
  TRichCube t(6);
  const std::string bytes = Save(*t.cube, clDefault);
  const TCubeImage before = ImageOf(*t.cube);
  // Building the cube has already sent alerts; clearing them leaves only what the append sends.
  t.recorder->alerts.clear();
  plat::MemoryStream m = StreamOf(bytes);
  ASSERT_TRUE(t.cube->AppendFromStream(m)) << t.cube->CubeFileError();
  // Reading from a stream must not change the cube's own source setting.
  EXPECT_EQ(t.cube->CubeSource(), plcs_DataSource);
  const TCubeImage after = ImageOf(*t.cube);
  EXPECT_EQ(after.Names, before.Names);
  // The file holds no value the cube lacks, so nothing may be added or moved.
  EXPECT_EQ(after.Dictionaries, before.Dictionaries);
  for (std::size_t f = 0; f < before.Rows.size(); ++f) {
    // With six rows, row r has to come back unchanged at r and again at r + 6.
    std::vector<std::string> twice = before.Rows[f];
    twice.insert(twice.end(), before.Rows[f].begin(), before.Rows[f].end());
    EXPECT_EQ(after.Rows[f], twice) << before.Names[f];
  }
  ASSERT_EQ(t.recorder->alerts.size(), 1u);
  EXPECT_EQ(t.recorder->alerts[0].Set, TplxChangesInCube({chc_AppendedData}));
}

TEST(CubeStorage, AppendedValuesTakeTheirSortedPlace) {
  TSalesCube small(1);  // North only
  small.cube->Open();
  TSalesCube big(3);  // North, South, East
  big.cube->Open();
  plat::MemoryStream m = StreamOf(Save(*big.cube, clFastest));
  ASSERT_TRUE(small.cube->AppendFromStream(m));
  // East sorts before the existing North and moves it from index 0 to 1. Old rows have to follow
  // that move, and the file's indexes must be translated to the merged dictionary.
  EXPECT_EQ(Dictionary(*small.Field(1)), (std::vector<std::string>{"East", "North", "South"}));
  EXPECT_EQ(Column(*small.cube, *small.Field(1)),
            (std::vector<std::string>{"North", "North", "South", "East"}));
}

TEST(CubeStorage, AppendRefusesWhatDoesNotFit) {
  TSalesCube t(2);
  t.cube->Open();
  // An unknown signature changes nothing.
  plat::MemoryStream junk = StreamOf("JUNK and more");
  // The result is true although nothing was read, so callers have to look at CubeFileError as
  // well.
  EXPECT_TRUE(t.cube->AppendFromStream(junk));
  EXPECT_EQ(t.cube->SourceHolder()->RecordsCount(), 2);
  EXPECT_FALSE(t.cube->CubeFileError().empty());

  // Another schema: nothing is appended and the cube ends inactive.
  TRichCube other(2);
  // The other cube has date parts and a calculated field, which this one lacks.
  plat::MemoryStream m = StreamOf(Save(*other.cube, clMax));
  EXPECT_FALSE(t.cube->AppendFromStream(m));
  EXPECT_EQ(t.cube->SourceHolder()->RecordsCount(), 2);
  EXPECT_FALSE(t.cube->CubeFileError().empty());

  // A file cut in its rows: the rows read so far go again.
  TSalesCube u(3);
  u.cube->Open();
  const std::string bytes = Save(*u.cube, clNone);
  // The last 12 bytes are the slice count (4), the byte for groups of unsaved fields (1) and 7
  // bytes of row indexes, so the cut falls within the rows.
  plat::MemoryStream cut = StreamOf(bytes.substr(0, bytes.size() - 12));
  EXPECT_THROW(u.cube->AppendFromStream(cut), plat::EStreamError);
  EXPECT_EQ(u.cube->CubeState(), plst_NotActive);
  // The cube is inactive now but still holds its three original rows.
  EXPECT_EQ(u.cube->SourceHolder()->RecordsCount(), 3);
}

// Separates two outcomes: a known signature followed by an unreadable rest throws, while a wrong
// signature or a stream ending right after it just returns false. One cube takes all four streams,
// so a failed load must not hinder the next.
TEST(CubeStorage, AStreamWithAnUnknownHeaderRaisesAndAShortOneStaysInactive) {
  TFileCube r;
  plat::MemoryStream bad = StreamOf(std::string("MDC2") + "MDCUB3 01.02");
  // Not a zlib stream either: the body cannot be read.
  EXPECT_ANY_THROW(r.cube->LoadFromStream(bad));
  EXPECT_FALSE(r.cube->Active());

  plat::MemoryStream header = StreamOf(std::string("MDC1") + "MDCUBX 01.02");
  EXPECT_ANY_THROW(r.cube->LoadFromStream(header));

  plat::MemoryStream junk = StreamOf("JUNK");
  EXPECT_FALSE(r.cube->LoadFromStream(junk));
  plat::MemoryStream signature = StreamOf("MDC2");
  EXPECT_FALSE(r.cube->LoadFromStream(signature));
  EXPECT_EQ(r.cube->Fields()->Count(), 0);
  // None of the failed loads may announce anything to listeners.
  EXPECT_TRUE(r.recorder->alerts.empty());
}

TEST_F(CubeStorageOnDisk, OpenFromAFileSendsTheAlertAndAppliesTheSlices) {
  TRichCube t(3);
  TplxOwned<TplxFilterManager> filters = plxCreate<TplxFilterManager>(nullptr);
  filters->SetCube(t.cube.get());
  TplxOwned<TLayoutSlice> slice = plxCreate<TLayoutSlice>(nullptr);
  slice->layout = 42;
  // The slice has to be attached while the file is written, because that is how its layout 42 gets
  // into the file.
  filters->ListnersManager()->AddListner(slice.get());
  const std::string name = FDir + "sales.cube";
  t.cube->SaveToFile(name);
  filters->ListnersManager()->RemoveListner(slice.get());
  filters->SetCube(nullptr);

  // Both the file name and the stream are set below, so only the cube source decides which one is
  // read.
  for (TplxCubeSource source : {plcs_CubeFile, plcs_CubeStream}) {
    SCOPED_TRACE(static_cast<int>(source));
    TFileCube r;
    TplxOwned<TplxFilterManager> rf = plxCreate<TplxFilterManager>(nullptr);
    // The manager and its slice are attached before Open, so that there is a slice to receive the
    // stored layout.
    rf->SetCube(r.cube.get());
    TplxOwned<TLayoutSlice> rs = plxCreate<TLayoutSlice>(nullptr);
    rf->ListnersManager()->AddListner(rs.get());
    plat::FileStream file(name, plat::FileMode::OpenRead);
    r.cube->SetCubeSource(source);
    r.cube->SetCubeFile(name);
    r.cube->SetCubeStream(&file);
    r.cube->Open();
    ASSERT_TRUE(r.cube->Active()) << r.cube->CubeFileError();
    EXPECT_EQ(r.cube->SourceHolder()->RecordsCount(), 3);
    EXPECT_EQ(rs->loaded, (std::vector<std::int32_t>{42}));
    // The group document of the unsaved field is applied while loading,
    // then the cube announces that it is open.
    ASSERT_FALSE(r.recorder->alerts.empty());
    EXPECT_EQ(r.recorder->alerts.back().Set, TplxChangesInCube({chc_AfterOpen}));
    EXPECT_EQ(r.recorder->alerts.size(), 2u);
    rf->ListnersManager()->RemoveListner(rs.get());
    rf->SetCube(nullptr);
  }
}

TEST_F(CubeStorageOnDisk, LoadFromFileKeepsTheSourceSettingsAndAFailedLoadSaysWhy) {
  TRichCube t(3);
  const std::string name = FDir + "sales.cube";
  t.cube->SaveToFile(name);
  TFileCube r;
  // These settings differ on purpose from what LoadFromFile uses, to show that they are put back
  // after loading.
  r.cube->SetCubeSource(plcs_DataSource);
  r.cube->SetCubeFile("other.cube");
  EXPECT_TRUE(r.cube->LoadFromFile(name)) << r.cube->CubeFileError();
  EXPECT_EQ(r.cube->CubeSource(), plcs_DataSource);
  EXPECT_EQ(r.cube->CubeFile(), "other.cube");
  EXPECT_EQ(ImageOf(*r.cube), ImageOf(*t.cube));

  // The file version reports a failure by returning false and keeping the text, where a stream may
  // throw.
  EXPECT_FALSE(r.cube->LoadFromFile(FDir + "missing.cube"));
  EXPECT_FALSE(r.cube->CubeFileError().empty());
  {
    plat::FileStream f(FDir + "cut.cube", plat::FileMode::Create);
    // 17 bytes are the 16 of signature and version plus the first byte of the caption's length;
    // its second byte is missing. The enclosing block closes the file before it is loaded.
    f.WriteBuffer("MDC2MDCUB2 01.02\x05", 17);
  }
  EXPECT_FALSE(r.cube->LoadFromFile(FDir + "cut.cube"));
  EXPECT_FALSE(r.cube->CubeFileError().empty());

  // A file appended to itself.
  EXPECT_TRUE(r.cube->LoadFromFile(name));
  // The three rows loaded from this file are joined by the same three again, which makes six.
  EXPECT_TRUE(r.cube->AppendFromFile(name)) << r.cube->CubeFileError();
  EXPECT_EQ(r.cube->SourceHolder()->RecordsCount(), 6);
  EXPECT_FALSE(r.cube->AppendFromFile(FDir + "missing.cube"));
}

TEST_F(CubeStorageOnDisk, SavingReplacesTheFileAndRefreshReadsItAgain) {
  TRichCube t(3);
  const std::string name = FDir + "sales.cube";
  t.cube->SaveToFile(name);
  TFileCube r;
  TplxOwned<TplxFilterManager> rf = plxCreate<TplxFilterManager>(nullptr);
  rf->SetCube(r.cube.get());
  TplxOwned<TLayoutSlice> rs = plxCreate<TLayoutSlice>(nullptr);
  rs->layout = 5;
  rf->ListnersManager()->AddListner(rs.get());
  r.cube->SetCubeSource(plcs_CubeFile);
  r.cube->SetCubeFile(name);
  r.cube->Open();
  ASSERT_TRUE(r.cube->Active());

  // A larger cube is written over the file; the refresh reads it and the
  // slice keeps its own layout.
  TRichCube bigger(5);
  // Written without any slice attached, so the layout checked below cannot come from this file.
  bigger.cube->SaveToFile(name);
  // Forgets what the first Open delivered, so only the refresh is measured.
  rs->loaded.clear();
  r.cube->Refresh(false);
  EXPECT_TRUE(r.cube->Active());
  EXPECT_EQ(r.cube->SourceHolder()->RecordsCount(), 5);
  EXPECT_EQ(rs->loaded, (std::vector<std::int32_t>{5}));
  std::vector<std::string> left;
  // Lists the whole folder, so a leftover from either save would show up as an extra entry.
  for (const auto& e : std::filesystem::directory_iterator(FDir))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, (std::vector<std::string>{"sales.cube"})) << "no temporary file stays";
  rf->ListnersManager()->RemoveListner(rs.get());
  rf->SetCube(nullptr);
}

namespace {

std::string U8(std::uint8_t v) {
  return std::string(1, static_cast<char>(v));
}
// Copies the bytes as the machine holds them, unlike I32, which fixes the order itself.
std::string F64(double v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}

// A legacy field record of a version 1.3 file.
std::string OldRecord(const std::string& AName, plat::db::FieldType AType, TplxDateType APart) {
  // The name is written twice, then an empty string, the type byte, a zero byte, the date part
  // byte and another empty string. For "Date" that makes 6 + 6 + 2 + 1 + 1 + 1 + 2 = 19 bytes.
  return Str(AName) + Str(AName) + Str("") + U8(static_cast<std::uint8_t>(AType)) + U8(0) +
         U8(static_cast<std::uint8_t>(APart)) + Str("");
}

}  // namespace

TEST(CubeStorage, ALegacyPartFieldBecomesAPartOfItsMaster) {
  using plat::db::FieldType;
  // Every dictionary value is followed by an empty caption. The three rows hold a date index and a
  // year index each: (0,0), (1,1), (1,1).
  const std::string body = std::string("MDC1") + "MDCube 1.3" + I32(2) +
                           OldRecord("Date", FieldType::ftDate, odt_None) +
                           OldRecord("#Year_Date", FieldType::ftInteger, odt_Year) +
                           // Dictionaries: two dates, two years; no Null, no captions.
                           I32(2) + U8(0) + F64(45000) + Str("") + F64(45400) + Str("") + I32(2) +
                           U8(0) + I32(2023) + Str("") + I32(2024) + Str("") +
                           // Rows, then the selection of the one slice and its layout.
                           I32(3) + I32(0) + I32(0) + I32(1) + I32(1) + I32(1) + I32(1) + I32(4) +
                           I32(5) + I32(6) + "old layout";
  plat::MemoryStream m = StreamOf(body);
  TFileCube r;
  ASSERT_TRUE(r.cube->LoadFromStream(m)) << r.cube->CubeFileError();
  // Two records went in, but only the master remains at the top; the year moves into its list of
  // sub-fields.
  ASSERT_EQ(r.cube->Fields()->Count(), 1);
  auto* date = dynamic_cast<TplxCommonUVField*>(plxField(*r.cube->Fields(), 0));
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->CubeFieldName(), "Date");
  ASSERT_EQ(date->Fields()->Count(), 1);
  auto* year = dynamic_cast<TplxCommonDatePathField*>(plxField(*date->Fields(), 0));
  ASSERT_NE(year, nullptr);
  EXPECT_EQ(year->DateType(), odt_Year);
  EXPECT_EQ(year->CubeFieldName(), "#Year_Date");
  EXPECT_EQ(Column(*r.cube, *year), (std::vector<std::string>{"2023", "2024", "2024"}));
  // Keeps the flat order of the file, master and part side by side, although the part is no longer
  // a top field.
  EXPECT_EQ(r.cube->OldLoadedFields(),
            (std::vector<TplxCommonField*>{date, static_cast<TplxCommonField*>(year)}));
  // Closing removes the fields, so the list of pointers to them has to be emptied too.
  r.cube->Close();
  EXPECT_TRUE(r.cube->OldLoadedFields().empty());
}
