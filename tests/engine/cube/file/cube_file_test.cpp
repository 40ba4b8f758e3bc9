/*
 * Checks the cube file format against hand-built bytes and through whole round trips. Save and
 * Load pass a TinyCube through an in-memory stream, and the tests change the bytes in between:
 * signatures, versions, cuts and counts. I32 and Str build expected bytes apart from the code that
 * writes them, and OldFile does the same for the older form. A load leaves the slices section
 * unread in FPending, so PendingText checks it beside the other items. The remaining tests cover
 * files on disk, name resolution, stream copies and inflating ahead.
 */
#include "engine/cube/file/cube_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/cube/base/errors.h"
#include "engine/cube/values/stream_primitives.h"
#include "engine/cube/values/stream_utils.h"
#include "platform/rtl/error.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/zlib_stream.h"
#include "tests/engine/cube/cube_file_test_support.h"

namespace {

using plat::CompressionLevel;

// The cells are positions in the dictionary, so the two rows are Rome and then Oslo.
TinyCube Sample() {
  TinyCube c;
  c.FCaption = "Sales";
  c.FDescription = "";
  c.FNames = {"City"};
  c.FDicts = {{"Oslo", "Rome"}};
  c.FRows = {{1}, {0}};
  c.FGroups = "";
  c.FSlices = {"L"};
  return c;
}

std::string Bytes(plat::MemoryStream& m) {
  std::string s(static_cast<std::size_t>(m.Size()), '\0');
  m.SetPosition(0);
  m.ReadBuffer(s.data(), s.size());
  return s;
}

std::string Save(TinyCube& c, CompressionLevel level) {
  plat::MemoryStream m;
  plxWriteCubeFile(m, level, c);
  return Bytes(m);
}

TplxCubeFileRead Load(const std::string& bytes, TinyCube& into) {
  plat::MemoryStream m;
  m.WriteBuffer(bytes.data(), bytes.size());
  m.SetPosition(0);
  return plxReadCubeFile(m, into);
}

// Low byte first on any machine: 10 gives 0A 00 00 00 and -1 gives four FF bytes.
std::string I32(std::int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
std::string Str(const std::string& t) {
  // A two-byte length, low byte first, then the text: "City" starts with 04 00. The braces matter,
  // since parentheses would take the two chars as a count and a fill character.
  return std::string{static_cast<char>(t.size() & 0xFF), static_cast<char>(t.size() >> 8)} + t;
}

std::string PendingText(const TinyCube& c) {
  plat::MemoryStream& m = *c.FPending.Stream;
  return Bytes(m);
}

}  // namespace

TEST(CubeFile, GoldenBytesOfAnUncompressedFile) {
  TinyCube c = Sample();
  // The 10 is the byte length of the schema: 4 for the field count, 2 for the length of the name
  // and 4 for City. An empty groups text still takes one zero byte. The slices section is a count,
  // then a length and the layout.
  const std::string expected = std::string("MDC2") + "MDCUB2 01.02" + Str("Sales") + Str("") +
                               I32(10) + I32(1) + Str("City") +      // schema document
                               I32(2) + Str("Oslo") + Str("Rome") +  // dictionary
                               I32(2) + I32(1) + I32(0) +            // rows
                               std::string(1, '\0') +                // no groups
                               I32(1) + I32(1) + "L";                // one slice layout
  EXPECT_EQ(Save(c, CompressionLevel::None), expected);
}

TEST(CubeFile, RoundTripsAtEveryLevel) {
  for (auto level : {CompressionLevel::None, CompressionLevel::Fastest, CompressionLevel::Default,
                     CompressionLevel::Max}) {
    TinyCube c = Sample();
    c.FDescription = "all rows";
    c.FGroups = "<groups/>";
    const std::string file = Save(c, level);
    if (level != CompressionLevel::None) {
      ASSERT_EQ(static_cast<unsigned char>(file[4]), 0x78u);  // a zlib header follows the signature
    }
    TinyCube r;
    ASSERT_EQ(Load(file, r), TplxCubeFileRead::Loaded);
    EXPECT_EQ(r.FCaption, "Sales");
    EXPECT_EQ(r.FDescription, "all rows");
    EXPECT_EQ(r.FNames, c.FNames);
    EXPECT_EQ(r.FDicts, c.FDicts);
    EXPECT_EQ(r.FRows, c.FRows);
    EXPECT_EQ(r.FGroups, "<groups/>");
    // The load does not apply the layouts; they wait as raw bytes, with the version needed to read
    // them later.
    EXPECT_EQ(PendingText(r), I32(1) + I32(1) + "L");
    EXPECT_EQ(r.FPending.Version.Major, 1);
    EXPECT_EQ(r.FPending.Version.Minor, 2);
    EXPECT_FALSE(r.FPending.Version.Old);
  }
}

TEST(CubeFile, SignaturesAndHeaders) {
  TinyCube c = Sample();
  std::string file = Save(c, CompressionLevel::Max);
  file.replace(0, 4, "MDC1");
  TinyCube r;
  EXPECT_EQ(Load(file, r), TplxCubeFileRead::Loaded);
  EXPECT_EQ(r.FRows, c.FRows);

  // An unknown signature must leave the cube as it was, and a file too short to hold one counts as
  // unknown. A signature with nothing after it gives Empty instead, and clears the cube.
  TinyCube untouched = Sample();
  EXPECT_EQ(Load("XYZ1" + file.substr(4), untouched), TplxCubeFileRead::UnknownSignature);
  EXPECT_EQ(untouched.FRows.size(), 2u);
  EXPECT_EQ(Load("MD", untouched), TplxCubeFileRead::UnknownSignature);
  EXPECT_EQ(Load("MDC2", untouched), TplxCubeFileRead::Empty);
  EXPECT_TRUE(untouched.FNames.empty());

  std::string plain = Save(c, CompressionLevel::None);
  plain.replace(4, 7, "MDCUB3 ");  // neither header: taken for zlib data, which it is not
  EXPECT_THROW(Load(plain, r), plat::Error);
  try {
    plat::MemoryStream body;
    body.WriteBuffer("MDCUB9 01.02", 12);
    body.SetPosition(0);
    plxReadCubeFileHeader(body);
    FAIL();
  } catch (const EplError& e) {
    EXPECT_EQ(e.ErrorCode(), explError);
    EXPECT_NE(std::string(e.what()).find("Unknown cube format!"), std::string::npos);
  }
}

TEST(CubeFile, GroupsAreReadFromMinorVersionTwo) {
  TinyCube c = Sample();
  std::string v12 = Save(c, CompressionLevel::None);
  // Minor version 1 has no groups item: the byte after the rows starts the
  // slices section, which must then be whole.
  std::string v11 = v12;
  v11.replace(std::strlen("MDC2MDCUB2 01."), 2, "01");
  TinyCube r;
  EXPECT_THROW(Load(v11, r), plat::EStreamError);
  // Takes out the groups byte: the slices section is 4 + 4 + 1 = 9 bytes, so that byte stands at
  // size - 10.
  v11.erase(v11.size() - std::string(I32(1) + I32(1) + "L").size() - 1, 1);
  ASSERT_EQ(Load(v11, r), TplxCubeFileRead::Loaded);
  EXPECT_EQ(PendingText(r), I32(1) + I32(1) + "L");
  ASSERT_EQ(Load(v12, r), TplxCubeFileRead::Loaded);
  EXPECT_EQ(PendingText(r), I32(1) + I32(1) + "L");
}

// Every cut of a file is a clean read error: no crash, no huge allocation.
TEST(CubeFile, TruncatedFilesFailCleanly) {
  TinyCube c = Sample();
  c.FGroups = "<g/>";
  for (auto level : {CompressionLevel::None, CompressionLevel::Max}) {
    const std::string file = Save(c, level);
    // Starts at 5 because the four signature bytes alone give Empty and not an error.
    for (std::size_t cut = 5; cut < file.size(); ++cut) {
      TinyCube r;
      TplxCubeFileRead result = TplxCubeFileRead::Loaded;
      bool raised = false;
      try {
        result = Load(file.substr(0, cut), r);
      } catch (const plat::Error&) {
        raised = true;
      }
      // A cut inside the slices section still loads: that section is read later.
      const bool inSlices = level == CompressionLevel::None && cut >= file.size() - 9;
      if (!inSlices) {
        EXPECT_TRUE(raised) << "cut at " << cut << " level " << int(level);
      }
      (void)result;
    }
  }
}

TEST(CubeFile, DamagedCountsAreReadErrors) {
  TinyCube c = Sample();
  std::string file = Save(c, CompressionLevel::None);
  // Finds the row count by the bytes that follow it. The dictionary starts with a 2 as well, but a
  // name length comes next there.
  const std::size_t rowCount = file.find(I32(2) + I32(1) + I32(0) + std::string(1, '\0'));
  ASSERT_NE(rowCount, std::string::npos);
  // With a count of 3 the extra cell would come from the groups byte and the start of the slices
  // section: 00 01 00 00, or 256, where the dictionary has just two values.
  for (std::int32_t bad : {-1, 0x7FFFFFFF, 3}) {
    std::string damaged = file;
    damaged.replace(rowCount, 4, I32(bad));
    TinyCube r;
    EXPECT_THROW(Load(damaged, r), plat::Error) << bad;
  }
  std::string schema = file;
  // The offset is 16 bytes of signature and header, 2 + 5 of caption and 2 of empty description:
  // 25, where the length of the schema stands.
  schema.replace(std::strlen("MDC2MDCUB2 01.02") + 2 + 5 + 2, 4, I32(0x7FFFFFF0));
  TinyCube r;
  EXPECT_THROW(Load(schema, r), plat::EStreamError);
}

TEST(CubeFile, AppendingOwnFileDoublesRowsAndKeepsDictionaries) {
  TinyCube c = Sample();
  const std::string file = Save(c, CompressionLevel::Fastest);
  plat::MemoryStream m;
  m.WriteBuffer(file.data(), file.size());
  m.SetPosition(0);
  ASSERT_EQ(plxAppendCubeFile(m, c), TplxCubeFileRead::Loaded);
  // The appended cells keep their numbers because both dictionaries are equal: position 1 is Rome
  // in each.
  EXPECT_EQ(c.FRows, (std::vector<std::vector<std::int32_t>>{{1}, {0}, {1}, {0}}));
  EXPECT_EQ(c.FDicts, Sample().FDicts);

  TinyCube other = Sample();
  other.FNames = {"Country"};
  m.SetPosition(0);
  EXPECT_EQ(plxAppendCubeFile(m, other), TplxCubeFileRead::Rejected);
  EXPECT_EQ(other.FRows.size(), 2u);

  plat::MemoryStream bad;
  bad.WriteBuffer("ABCD", 4);
  bad.SetPosition(0);
  EXPECT_EQ(plxAppendCubeFile(bad, c), TplxCubeFileRead::UnknownSignature);
}

namespace {

// The older form: "MDCube " and a one-digit version, then the items its
// version has, the legacy fields, the rows and what the slices read.
// One layout "slice" in the slices section of an old form of that version.
std::string OldSlices(int major) {
  // Version 3 stores a count and a length, version 2 a count without lengths, version 1 the bare
  // layout.
  if (major >= 3) return I32(1) + I32(5) + "slice";
  return major == 2 ? I32(1) + "slice" : "slice";
}

// Both version numbers must be single digits, as each becomes one character. A stop of 1 makes the
// load return Stopped; it is written from version 2.3 on, so below that the argument has no
// effect.
std::string OldFile(int major, int minor, std::int32_t stop = 0) {
  std::string b = std::string("MDC1") + "MDCube " + char('0' + major) + "." + char('0' + minor);
  const TplxCubeFileVersion v{major, minor, true};
  if (v.AtLeast(1, 4)) b += Str("Old \xE9t\xE9");  // single-byte text
  if (v.AtLeast(2, 3)) {
    if (v.AtLeast(2, 4)) b += Str("Desc");
    if (v.AtLeast(3, 5)) b += '\x01';
    if (v.AtLeast(3, 6)) b += '\x01';
    b += I32(stop);
  }
  b += I32(1) + Str("City") + I32(1) + Str("Oslo");  // legacy fields and dictionaries
  b += I32(1) + I32(0);                              // rows
  if (major == 1 && minor >= 3) b += I32(7) + I32(8) + I32(9);
  return b + OldSlices(major);
}

}  // namespace

TEST(CubeFile, OldFormVersionGates) {
  // The versions lie around the gates in OldFile: the caption comes with 1.4 and the description
  // with 2.4. Byte E9 is expected back as C3 A9, its UTF-8 form.
  struct Case {
    int major, minor;
    const char* caption;
    const char* description;
    bool selection;
  } cases[] = {
      {1, 2, "", "", false},
      {1, 3, "", "", true},
      {1, 4, "Old \xC3\xA9t\xC3\xA9", "", true},
      {2, 3, "Old \xC3\xA9t\xC3\xA9", "kept", false},
      {2, 4, "Old \xC3\xA9t\xC3\xA9", "Desc", false},
      {3, 6, "Old \xC3\xA9t\xC3\xA9", "Desc", false},
  };
  for (const Case& k : cases) {
    TinyCube r;
    // Set beforehand to tell a cleared description from one left alone: the 1.x loads empty it,
    // while 2.3 stores none and keeps the old text.
    r.FDescription = "kept";
    ASSERT_EQ(Load(OldFile(k.major, k.minor), r), TplxCubeFileRead::Loaded) << k.major << k.minor;
    EXPECT_EQ(r.FCaption, k.caption) << k.major << "." << k.minor;
    EXPECT_EQ(r.FDescription, k.description) << k.major << "." << k.minor;
    EXPECT_EQ(r.FDicts, (std::vector<std::vector<std::string>>{{"Oslo"}}));
    EXPECT_EQ(r.FRows.size(), 1u);
    EXPECT_TRUE(r.FPending.Version.Old);
    EXPECT_EQ(r.FPending.HasSelection, k.selection);
    if (k.selection) {
      EXPECT_EQ(r.FPending.SR, 9);
    }
    EXPECT_EQ(PendingText(r), OldSlices(k.major));
  }
  TinyCube r;
  EXPECT_EQ(Load(OldFile(0, 9), r), TplxCubeFileRead::Stopped);
  EXPECT_EQ(Load(OldFile(2, 5, 1), r), TplxCubeFileRead::Stopped);
  EXPECT_TRUE(r.FRows.empty());
  plat::MemoryStream m;
  const std::string old = OldFile(2, 5);
  m.WriteBuffer(old.data(), old.size());
  m.SetPosition(0);
  EXPECT_EQ(plxAppendCubeFile(m, r), TplxCubeFileRead::Rejected);
}

// Gives each test a folder of its own and deletes it afterwards. Names are joined straight onto
// FDir, so it must end with a separator for the files to land inside.
class CubeFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override { FDir = plat::CreateUniqueTempFolder("", "cubefile"); }
  void TearDown() override { plat::DeleteFolder(FDir); }
  std::string FDir;
};

TEST_F(CubeFileOnDisk, FailedSaveKeepsThePreviousFile) {
  TinyCube c = Sample();
  const std::string name = FDir + "a.cube";
  plxSaveCubeFile(name, CompressionLevel::Max, c);
  TinyCube broken = Sample();
  broken.FCaption = "New";
  // Makes the save throw; the caption read back must then be Sales, not New.
  broken.FFailRows = true;
  EXPECT_THROW(plxSaveCubeFile(name, CompressionLevel::Max, broken), std::runtime_error);
  TinyCube r;
  std::string error;
  ASSERT_EQ(plxReadCubeFileFromFile(name, r, false, &error), TplxCubeFileRead::Loaded) << error;
  EXPECT_EQ(r.FCaption, "Sales");

  EXPECT_EQ(plxReadCubeFileFromFile(FDir + "missing.cube", r, false, &error),
            TplxCubeFileRead::Failed);
  EXPECT_FALSE(error.empty());
  {
    plat::FileStream f(FDir + "junk.cube", plat::FileMode::Create);
    f.WriteBuffer("JUNKJUNK", 8);
  }
  EXPECT_EQ(plxReadCubeFileFromFile(FDir + "junk.cube", r, true, &error),
            TplxCubeFileRead::UnknownSignature);
  EXPECT_FALSE(error.empty());
}

TEST(CubeFileNames, ResolveWithoutTheCurrentDirectory) {
  // A name that starts with a slash or has no folder part is kept. The other relative names go
  // under the given base, where a leading ./ is dropped but ../ stays.
  struct Case {
    const char* name;
    const char* resolved;
  } cases[] = {
      {"/data/a.cube", "/data/a.cube"},          {"a.cube", "a.cube"},
      {"cache/a.cube", "/opt/plx/cache/a.cube"}, {"./cache/a.cube", "/opt/plx/cache/a.cube"},
      {"../a.cube", "/opt/plx/../a.cube"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(plxResolveCubeFileName(k.name, "/opt/plx/"), k.resolved) << k.name;
  }
  EXPECT_EQ(plxResolveCubeFileName("c/a.cube", "/opt/plx"), "/opt/plx/c/a.cube");
}

TEST(CubeFileStreams, LegacyValuesAndCopies) {
  // The values carry no type marks, so the caller names each type. Strings start with a 16-bit
  // count, of 16-bit units for OleStr and of single bytes for String. The position check at the
  // end shows that the reads take exactly these bytes and that Array takes none.
  plat::MemoryStream m;
  m.WriteValue<std::int16_t>(-2);
  m.WriteValue<std::int64_t>(123456);
  m.WriteValue<std::uint16_t>(2);
  m.WriteValue<std::uint16_t>(0x48);
  m.WriteValue<std::uint16_t>(0xE9);
  m.WriteValue<std::uint16_t>(1);
  m.WriteValue<std::uint8_t>(0xE9);
  m.SetPosition(0);
  EXPECT_EQ(ReadOldVariant(m, plat::VarType::SmallInt).AsInteger(), -2);
  EXPECT_EQ(ReadOldVariant(m, plat::VarType::Currency).AsCurrency().Units, 123456);
  EXPECT_EQ(ReadOldVariant(m, plat::VarType::OleStr).AsString(), "H\xC3\xA9");
  EXPECT_EQ(ReadOldVariant(m, plat::VarType::String).AsString(), "\xC3\xA9");
  EXPECT_TRUE(ReadOldVariant(m, plat::VarType::Array).IsNull());
  EXPECT_EQ(m.Position(), m.Size());

  // Copies of the rest of a stream and of a counted block.
  std::string big(20000, 'x');
  plat::MemoryStream src;
  src.WriteBuffer(big.data(), big.size());
  src.SetPosition(3);
  plat::MemoryStream rest;
  ReadStreamFromPosition(src, rest);
  EXPECT_EQ(rest.Size(), 19997);
  EXPECT_EQ(rest.Position(), 0);

  plat::MemoryStream counted;
  counted.WriteValue<std::int32_t>(1000);
  counted.WriteBuffer("abc", 3);
  counted.SetPosition(0);
  plat::MemoryStream target;
  EXPECT_THROW(ReadStream(counted, target), plat::EStreamError);
}

// A second thread inflating ahead pays for itself only on a large body; a
// small one (as most sections and every cube the service reads per call) is
// inflated as it is read.
TEST(CubeFile, OnlyALargeCompressedBodyIsInflatedAhead) {
  std::uint32_t seed = 12345;
  // Noise hardly compresses, so the compressed size follows the plain size and the largest case
  // passes the threshold; equal bytes would shrink far below it. The seed is fixed, which makes
  // the data the same on every run.
  const auto body = [&](std::size_t plainBytes) {
    auto m = std::make_unique<plat::MemoryStream>();
    {
      plat::ZCompressionStream z(*m, CompressionLevel::Fastest);
      std::vector<std::uint8_t> noise(plainBytes);
      for (std::uint8_t& b : noise)
        b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
      z.WriteBuffer(noise.data(), noise.size());
      z.Flush();
    }
    m->SetPosition(0);
    return m;
  };
  for (const std::size_t bytes : {std::size_t{100}, std::size_t{64 * 1024},
                                  static_cast<std::size_t>(2 * cplCubeFileReadAheadBytes)}) {
    SCOPED_TRACE(bytes);
    std::unique_ptr<plat::MemoryStream> compressed = body(bytes);
    const bool large = compressed->Size() >= cplCubeFileReadAheadBytes;
    std::unique_ptr<plat::Stream> holder;
    plat::Stream& opened = plxOpenCubeFileBody(*compressed, holder);
    auto* inflating = dynamic_cast<plat::ZDecompressionStream*>(&opened);
    ASSERT_NE(inflating, nullptr);
    // hardware_concurrency may return 0 when the number is unknown, which counts here as having no
    // second thread.
    EXPECT_EQ(inflating->InflatesAhead(), large && std::thread::hardware_concurrency() > 1);
    // One byte more than expected, so a result equal to bytes also shows that the data ends there.
    std::vector<std::uint8_t> back(bytes + 1);
    EXPECT_EQ(inflating->Read(back.data(), back.size()), bytes);
  }
}
