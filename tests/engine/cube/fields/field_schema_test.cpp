// The field schema document: its exact bytes, what the reader tolerates, the
// positional check before an append, and legacy field records.

#include "engine/cube/fields/field_schema.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/formats.h"
#include "engine/cube/fields/cube_fields.h"
#include "platform/locale/date_format.h"
#include "platform/locale/format_settings.h"
#include "platform/rtl/datetime.h"

namespace {

// The hook is declared first, so it exists when the list takes its address and outlives the list.
// The way back from hook to list can only be set in the constructor body, once both are built.
struct Cube {
  TplxPlainCubeHook hook;
  TplxMasterFields fields{&hook};
  Cube() { hook.FFields = &fields; }
};

// Fills in a label and a null caption as well, so that a lost property shows up in the round
// trips.
TplxFieldProperties Props(const std::string& AName, TplxDataType AType) {
  TplxFieldProperties p;
  p.CubeFieldName = AName;
  p.CubeFieldDisplayLabel = AName;
  p.DataType = AType;
  p.NullStr = "(none)";
  return p;
}

// Returns the raw bytes with line ends and encoding untouched, which an exact comparison needs.
std::string DocumentText(TplxXMLDocument& ADoc) {
  plat::MemoryStream s;
  ADoc.SaveToStream(s);
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

// A document given as text, read back the way a cube file is.
void LoadText(TplxXMLDocument& ADoc, const std::string& AText) {
  plat::MemoryStream s(std::vector<std::uint8_t>(AText.begin(), AText.end()));
  ADoc.LoadFromStream(s);
}

// Wraps field elements in the frame of a version 2 document. The root has no timestamp, so these
// tests also show that the reader does without one.
std::string Schema(const std::string& AFieldElements) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<CubeFields "
         "version=\"2\">\r\n<Fields>\r\n" +
         AFieldElements + "</Fields>\r\n</CubeFields>\r\n";
}

}  // namespace

TEST(FieldSchema, OneColumnCubeByteForByte) {
  Cube cube;
  TplxFieldProperties p = Props("Amount", pldt_Double);
  // Quotes, ampersand and angle brackets have to be escaped in an attribute; the expected text has
  // them as decimal character references, such as &#34; for a quote.
  p.CubeFieldDisplayLabel = "Amount \"net\" & <more>";
  p.CaseSensitive = false;
  p.CalculateAfterAll = true;
  cube.fields.AddStreamField(p);

  // A fixed moment is passed in, so the result does not depend on the clock.
  const double stamp = plat::EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
  TplxXMLDocument doc;
  plxSaveFieldSchema(cube.fields, doc, stamp);
  const plat::FormatSettings& fs = plat::DefaultFormatSettings();
  // The writer formats the time with the default settings, so the expected text is built from the
  // same settings and not written out as a literal.
  const std::string timestamp =
      plat::FormatDateTime(fs.ShortDateFormat + " " + fs.LongTimeFormat, stamp);

  // True is written as -1 and false as 0. The attribute order, the two-space indents and the CRLF
  // line ends are part of the comparison, and source attributes without a value are still written.
  EXPECT_EQ(DocumentText(doc),
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n"
            "<CubeFields version=\"2\" timestamp=\"" +
                timestamp +
                "\">\r\n"
                "  <Fields>\r\n"
                "    <Field CubeFieldName=\"Amount\" CubeFieldDisplayLabel=\"Amount &#34;net&#34; "
                "&#38; &#60;more&#62;\" NullStr=\"(none)\" CaseSensitive=\"0\" "
                "DataType=\"pldt_Double\" Saved=\"-1\" CaptionSourceAttribute=\"\" "
                "OrderSourceAttribute=\"\" CalculateAfterAll=\"-1\"/>\r\n"
                "  </Fields>\r\n"
                "</CubeFields>\r\n");
}

TEST(FieldSchema, EmptyListsAreNotWritten) {
  Cube cube;
  TplxXMLDocument doc;
  plxSaveFieldSchema(cube.fields, doc, 0);
  // Without fields the root stays childless; not even an empty "Fields" element is written.
  EXPECT_EQ(doc.Root()->Count(), 0);

  cube.fields.AddStreamField(Props("Name", pldt_String));
  plxSaveFieldSchema(cube.fields, doc, 0);
  // The first step goes from the root to its "Fields" element, the second to the first "Field" in
  // it.
  const TplxXMLItem* field = doc.Root()->Items(0)->Items(0);
  EXPECT_EQ(field->Count(), 0);  // no sub-fields, no nested list
}

TEST(FieldSchema, SubFieldsRoundTrip) {
  Cube cube;
  auto* master = static_cast<TplxCommonUVField*>(
      plxField(cube.fields, cube.fields.AddStreamField(Props("Day", pldt_Date))));
  TplxAttributeFields& sub = *master->Fields();
  TplxFieldProperties custom = Props("Label", pldt_String);
  // Differs from the default, so the round trip proves that the flag was really stored.
  custom.Saved = false;
  // The four additions below cover both attribute types, a date part and a time part, each of
  // which the reader has to rebuild as the right class.
  sub.AddAttributeStreamField(custom, plxsft_Custom);
  sub.AddAttributeStreamField(Props("Ref", pldt_Integer), plxsft_Reference);
  sub.AddDatePathField(Props("#Year_Day", pldt_Date), odt_Year);
  sub.AddTimePathField(Props("#Hour_Day", pldt_Date), ott_Hour);
  auto* ref = static_cast<TplxCommonUVField*>(plxField(sub, 1));
  // Nested under the reference attribute, so that the reader has to restore a second level and its
  // chain of masters.
  ref->Fields()->AddAttributeStreamField(Props("Deep", pldt_String), plxsft_Custom);

  plat::MemoryStream stream;
  cube.fields.SaveFieldsToStream(stream);
  // Reading starts at the current position, which is at the end after the save.
  stream.SetPosition(0);
  Cube read;
  read.fields.LoadFieldsFromStream(stream);
  // The reader has to stop exactly at the end of the schema, because in a longer stream other data
  // would follow.
  EXPECT_EQ(stream.Position(), stream.Size());

  ASSERT_EQ(read.fields.Count(), 1);
  // The dynamic casts here and below test the class the reader chose, which a static cast would
  // hide.
  auto* m = dynamic_cast<TplxUVField*>(plxField(read.fields, 0));
  ASSERT_NE(m, nullptr);
  // Fields built from a schema are set to take their values from the stream.
  EXPECT_EQ(m->DataLoaderType(), dlt_Stream);
  ASSERT_EQ(m->Fields()->Count(), 4);
  auto* a0 = dynamic_cast<TplxAttributeField*>(plxField(*m->Fields(), 0));
  auto* a1 = dynamic_cast<TplxAttributeField*>(plxField(*m->Fields(), 1));
  auto* d = dynamic_cast<TplxCommonDatePathField*>(plxField(*m->Fields(), 2));
  auto* t = dynamic_cast<TplxCommonTimePathField*>(plxField(*m->Fields(), 3));
  // Stops the test before a failed cast is dereferenced below.
  ASSERT_TRUE(a0 && a1 && d && t);
  EXPECT_EQ(a0->AttributeType(), plxsft_Custom);
  EXPECT_FALSE(a0->Saved());
  EXPECT_EQ(a1->AttributeType(), plxsft_Reference);
  EXPECT_EQ(a1->DataType(), pldt_Integer);
  EXPECT_EQ(d->DateType(), odt_Year);
  EXPECT_EQ(t->TimeType(), ott_Hour);
  EXPECT_EQ(d->Level(), 1);
  EXPECT_EQ(d->MasterField(), m);
  ASSERT_EQ(a1->Fields()->Count(), 1);
  TplxCommonField* deep = plxField(*a1->Fields(), 0);
  EXPECT_EQ(deep->CubeFieldName(), "Deep");
  EXPECT_EQ(deep->Level(), 2);
  // The map lists the masters from the outermost inwards: for "Deep" first the master field, then
  // the attribute directly above it.
  ASSERT_EQ(deep->MasterFieldsMap().size(), 2u);
  EXPECT_EQ(deep->MasterFieldsMap()[0], m);
  EXPECT_EQ(deep->MasterFieldsMap()[1], a1);

  // The document read back passes the check against the fields it came from.
  stream.SetPosition(0);
  // The check runs on the original fields, not on the ones just read, and needs the stream rewound
  // once more.
  EXPECT_TRUE(cube.fields.CheckFieldsFromStream(stream));
}

TEST(FieldSchema, ReaderTolerances) {
  struct Case {
    const char* name;
    std::string element;  // one master field element
    // Expected results, in the order used by the rows of the table.
    bool caseSensitive, saved, calculateAfterAll;
    TplxDataType dataType;
  };
  // The old spelling counts only where the correct one is absent: with CaseSensitive 0 and
  // SaseSensitive -1 the result is false. Missing flags have different defaults: saved reads as
  // true, the other two as false. Type names ignore case, and a missing or unknown type becomes
  // pldt_Error instead of an error.
  const Case cases[] = {
      {"old spelling",
       "<Field CubeFieldName=\"A\" SaseSensitive=\"-1\" DataType=\"pldt_Integer\"/>", true, true,
       false, pldt_Integer},
      {"both spellings", "<Field CubeFieldName=\"A\" CaseSensitive=\"0\" SaseSensitive=\"-1\"/>",
       false, true, false, pldt_Error},
      {"neither spelling", "<Field CubeFieldName=\"A\" DataType=\"pldt_String\"/>", false, true,
       false, pldt_String},
      {"not saved, after all",
       "<Field CubeFieldName=\"A\" Saved=\"0\" CalculateAfterAll=\"-1\" DataType=\"PLDT_DATE\"/>",
       false, false, true, pldt_Date},
      {"unknown type", "<Field CubeFieldName=\"A\" DataType=\"pldt_Money\"/>", false, true, false,
       pldt_Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TplxXMLDocument doc;
    LoadText(doc, Schema(c.element));
    // A new cube for each case, so that the count of one field below holds every time.
    Cube cube;
    cube.fields.LoadFromXMLDoc(doc);
    ASSERT_EQ(cube.fields.Count(), 1);
    const TplxCommonField* f = plxField(cube.fields, 0);
    EXPECT_EQ(f->CubeFieldName(), "A");
    EXPECT_EQ(f->CubeFieldDisplayLabel(), "");  // missing properties read as empty
    EXPECT_EQ(f->NullStr(), "");
    EXPECT_EQ(f->CaseSensitive(), c.caseSensitive);
    EXPECT_EQ(f->Saved(), c.saved);
    EXPECT_EQ(f->DataType(), c.dataType);
    EXPECT_EQ(static_cast<const TplxCommonUVField*>(f)->CalculateAfterAll(), c.calculateAfterAll);
  }
}

TEST(FieldSchema, ReaderClassesAndSources) {
  TplxXMLDocument doc;
  // Optional attributes decide what is built: "CalcType" turns the first element into a calculated
  // field, and the nested elements without a date or time part become attributes.
  LoadText(doc,
           Schema("<Field CubeFieldName=\"C\" DataType=\"pldt_Integer\" CalcType=\"plft_Event\" "
                  "SystemText=\"x + 1\"/>\r\n"
                  "<Field CubeFieldName=\"M\" DataType=\"pldt_String\" "
                  "CaptionSourceAttribute=\"Nope\">\r\n"
                  "<Fields>\r\n"
                  "<Field CubeFieldName=\"R\" DataType=\"pldt_String\"/>\r\n"
                  "<Field CubeFieldName=\"U\" DataType=\"pldt_String\" "
                  "AttributeType=\"plxsft_Custom\"/>\r\n"
                  "</Fields>\r\n"
                  "</Field>\r\n"));
  Cube cube;
  cube.fields.LoadFromXMLDoc(doc);
  ASSERT_EQ(cube.fields.Count(), 2);
  auto* calc = dynamic_cast<TplxCalcField*>(plxField(cube.fields, 0));
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(calc->CFieldType(), plft_Event);
  EXPECT_EQ(calc->SystemText(), "x + 1");
  // A calculated field keeps its calculation loader even though it was read from a schema; the
  // stream loader is for the plain fields.
  EXPECT_EQ(calc->DataLoaderType(), dlt_Calculation);

  auto* m = dynamic_cast<TplxUVField*>(plxField(cube.fields, 1));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->Fields()->Count(), 2);
  // Without "AttributeType" an attribute is a reference attribute.
  EXPECT_EQ(static_cast<TplxAttributeField*>(plxField(*m->Fields(), 0))->AttributeType(),
            plxsft_Reference);
  EXPECT_EQ(static_cast<TplxAttributeField*>(plxField(*m->Fields(), 1))->AttributeType(),
            plxsft_Custom);
  // A caption source naming no attribute leaves the setting empty.
  EXPECT_EQ(m->UniqueValues()->CaptionSourceAttribute(), "");
}

TEST(FieldSchema, DamagedDocumentsAreRefused) {
  Cube cube;
  // The first four bytes, read as a little-endian length, announce 255 bytes, but only two follow.
  const std::vector<std::uint8_t> tooLong = {0xFF, 0x00, 0x00, 0x00, '<', '?'};
  plat::MemoryStream s1(tooLong);
  EXPECT_THROW(cube.fields.LoadFieldsFromStream(s1), EplError);
  // A second stream over the same bytes, because the failed load may have moved the position of
  // the first.
  plat::MemoryStream s2(tooLong);
  // The same damage has two outcomes: loading throws, while the check reports false, so a caller
  // of the check needs no handler for this case.
  EXPECT_FALSE(cube.fields.CheckFieldsFromStream(s2));

  TplxXMLDocument doc;
  LoadText(
      doc,
      Schema("<Field CubeFieldName=\"M\" DataType=\"pldt_Date\">\r\n<Fields>\r\n"
             "<Field CubeFieldName=\"P\" DataType=\"pldt_Date\" DateType=\"odt_Fortnight\"/>\r\n"
             "</Fields>\r\n</Field>\r\n"));
  // An unknown date part is refused, unlike an unknown data type, which is read as pldt_Error.
  EXPECT_THROW(cube.fields.LoadFromXMLDoc(doc), EplError);
}

TEST(FieldSchema, CalculatedFieldKeepsItsKindAndText) {
  Cube cube;
  TplxCFieldProperties cp;
  cp.FieldProperties = Props("Calc", pldt_Integer);
  // Differs from the plft_Event used in the other tests, so a kind that was lost and replaced by a
  // fixed one would be noticed.
  cp.CFieldType = plft_Expression;
  cp.CalcString = "1";
  cube.fields.AddCField(cp);

  TplxXMLDocument doc;
  plxSaveFieldSchema(cube.fields, doc, 0);
  const TplxXMLItem* element = doc.Root()->Items(0)->Items(0);
  // The kind is stored as the name of its enumerator, not as a number.
  EXPECT_EQ(element->Prop("CalcType"), "plft_Expression");
  EXPECT_EQ(element->Prop("SystemText"), "1");

  Cube read;
  // The document goes straight from writer to reader without being turned into text.
  read.fields.LoadFromXMLDoc(doc);
  auto* calc = dynamic_cast<TplxCalcField*>(plxField(read.fields, 0));
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(calc->DataLoaderType(), dlt_Calculation);
  EXPECT_EQ(calc->CFieldType(), plft_Expression);
  EXPECT_EQ(calc->SystemText(), "1");
  // The same fields check against their own document.
  EXPECT_TRUE(cube.fields.CheckFromXMLDoc(doc));
  // Checking in both directions shows that the fields read back are equal to the originals in the
  // eyes of the check.
  EXPECT_TRUE(read.fields.CheckFromXMLDoc(doc));
}

TEST(FieldSchema, CheckResults) {
  // The two elements match the fields that each case builds below; the cases combine or alter
  // them.
  const std::string plainA = "<Field CubeFieldName=\"A\" DataType=\"pldt_Integer\"/>\r\n";
  const std::string plainB = "<Field CubeFieldName=\"B\" DataType=\"pldt_String\"/>\r\n";
  struct Case {
    const char* name;
    std::string elements;
    bool expected;
  };
  // The check compares by position: count, exact name, data type, saved flag, calculated or plain,
  // and sub-fields. Names must agree in case here, unlike in LinkDataSourceField, so "a" does not
  // match "A". Properties that affect only presentation or comparison of values may differ.
  const Case cases[] = {
      {"same fields", plainA + plainB, true},
      {"label, null caption and case are not compared",
       "<Field CubeFieldName=\"A\" DataType=\"pldt_Integer\" CubeFieldDisplayLabel=\"x\" "
       "NullStr=\"y\" CaseSensitive=\"0\"/>\r\n" +
           plainB,
       true},
      // The cube reads a field's block by its own flag.
      {"saved differs",
       "<Field CubeFieldName=\"A\" DataType=\"pldt_Integer\" Saved=\"0\"/>\r\n" + plainB, false},
      {"one field less", plainA, false},
      {"one field more", plainA + plainB + plainB, false},
      {"other order", plainB + plainA, false},
      {"name differs in case",
       "<Field CubeFieldName=\"a\" DataType=\"pldt_Integer\"/>\r\n" + plainB, false},
      {"other data type",
       "<Field CubeFieldName=\"A\" DataType=\"pldt_LargeInteger\"/>\r\n" + plainB, false},
      {"calculated where a plain field is",
       "<Field CubeFieldName=\"A\" DataType=\"pldt_Integer\" CalcType=\"plft_Event\"/>\r\n" +
           plainB,
       false},
      {"sub-fields where the field has none",
       "<Field CubeFieldName=\"A\" DataType=\"pldt_Integer\">\r\n<Fields>\r\n"
       "<Field CubeFieldName=\"X\" DataType=\"pldt_String\"/>\r\n</Fields>\r\n</Field>\r\n" +
           plainB,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, because a check may switch the loaders of the fields it passes.
    Cube cube;
    cube.fields.AddStreamField(Props("A", pldt_Integer));
    cube.fields.AddStreamField(Props("B", pldt_String));
    TplxXMLDocument doc;
    LoadText(doc, Schema(c.elements));
    EXPECT_EQ(cube.fields.CheckFromXMLDoc(doc), c.expected);
  }
}

TEST(FieldSchema, CheckOfSubFields) {
  Cube cube;
  auto* m = static_cast<TplxCommonUVField*>(
      plxField(cube.fields, cube.fields.AddStreamField(Props("D", pldt_Date))));
  // The order of these two matters, since sub-fields are compared by position just like master
  // fields.
  m->Fields()->AddDatePathField(Props("Y", pldt_Date), odt_Year);
  m->Fields()->AddAttributeStreamField(Props("R", pldt_String), plxsft_Reference);
  const std::string head = "<Field CubeFieldName=\"D\" DataType=\"pldt_Date\">\r\n<Fields>\r\n";
  const std::string tail = "</Fields>\r\n</Field>\r\n";
  const std::string year =
      "<Field CubeFieldName=\"Y\" DataType=\"pldt_Date\" DateType=\"odt_Year\"/>\r\n";
  // Has no "AttributeType", so it is read as a reference attribute and matches the field added
  // above.
  const std::string ref = "<Field CubeFieldName=\"R\" DataType=\"pldt_String\"/>\r\n";
  struct Case {
    const char* name;
    std::string sub;
    bool expected;
  };
  // Each failing case departs from the first one in a single point, so the failure can be traced
  // to that point.
  const Case cases[] = {
      {"same", year + ref, true},
      {"other part",
       "<Field CubeFieldName=\"Y\" DataType=\"pldt_Date\" DateType=\"odt_Month\"/>\r\n" + ref,
       false},
      {"time part where a date part is",
       "<Field CubeFieldName=\"Y\" DataType=\"pldt_Date\" TimeType=\"ott_Hour\"/>\r\n" + ref,
       false},
      {"other attribute type",
       year + "<Field CubeFieldName=\"R\" DataType=\"pldt_String\" "
              "AttributeType=\"plxsft_Custom\"/>\r\n",
       false},
      {"sub-field missing", year, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TplxXMLDocument doc;
    // The master element is the same in each case; only the list nested in it changes.
    LoadText(doc, Schema(head + c.sub + tail));
    EXPECT_EQ(cube.fields.CheckFromXMLDoc(doc), c.expected);
  }
}

TEST(FieldSchema, PassingChecksSwitchLoaders) {
  Cube cube;
  TplxCFieldProperties cp;
  cp.FieldProperties = Props("C", pldt_Integer);
  cp.CFieldType = plft_Event;
  cube.fields.AddCField(cp);
  cube.fields.AddStreamField(Props("A", pldt_Integer));
  cube.fields.AddStreamField(Props("B", pldt_String));
  // The stream loaders are removed first, as otherwise a switch to dlt_Stream could not be seen.
  plxField(cube.fields, 1)->SetDataLoaderType(dlt_None);
  plxField(cube.fields, 2)->SetDataLoaderType(dlt_None);
  TplxXMLDocument doc;
  // The first two elements match the cube; the third says pldt_Double where the field is
  // pldt_String, so the check fails at the last position.
  LoadText(
      doc,
      Schema("<Field CubeFieldName=\"C\" DataType=\"pldt_Integer\" CalcType=\"plft_Event\"/>\r\n"
             "<Field CubeFieldName=\"A\" DataType=\"pldt_Integer\"/>\r\n"
             "<Field CubeFieldName=\"B\" DataType=\"pldt_Double\"/>\r\n"));
  EXPECT_FALSE(cube.fields.CheckFromXMLDoc(doc));
  // The fields checked before the failure keep their new loaders.
  EXPECT_EQ(plxField(cube.fields, 0)->DataLoaderType(), dlt_Calculation);
  // Switched from none to stream before the mismatch was met. A false result therefore does not
  // mean that the fields are unchanged.
  EXPECT_EQ(plxField(cube.fields, 1)->DataLoaderType(), dlt_Stream);
  // The field that failed the comparison keeps the loader setting it had.
  EXPECT_EQ(plxField(cube.fields, 2)->DataLoaderType(), dlt_None);
}

// ---------------------------------------------------------------------------
// Legacy field records

namespace {

// Builds a record byte by byte. Each method returns the object itself, so that a record can be
// written as one chain in the order of its fields.
struct Bytes {
  std::vector<std::uint8_t> b;
  Bytes& U8(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& I32(std::int32_t v) {
    // Lowest byte first: 1000, which is 0x3E8, becomes E8 03 00 00. The conversion to unsigned
    // makes the shift of a negative number well defined, so -1 gives four FF bytes.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(std::uint32_t(v) >> (8 * i)));
    return *this;
  }
  // An old string: uint16 count and single-byte characters.
  Bytes& Str(const std::string& s) {
    // The count is also stored low byte first, so "Price" starts with 05 00. Two bytes limit a
    // string to 65535 characters.
    b.push_back(static_cast<std::uint8_t>(s.size()));
    b.push_back(static_cast<std::uint8_t>(s.size() >> 8));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
};

// Type codes as stored in the records; the tests below expect them to arrive as pldt_Integer,
// pldt_DateTime and pldt_WideString.
constexpr std::uint8_t ftInteger = 3, ftDateTime = 11, ftWideString = 24;

}  // namespace

TEST(FieldSchema, LegacyRecordsOfVersion1_1) {
  // 1.1: precision as a skipped string, a skipped byte, no time part, no
  // format, no extra strings.
  Bytes f;
  // The number of records comes first, and the records follow without separators.
  f.I32(2);
  // In order: name, caption, precision, type, the skipped byte and the date part.
  f.Str("Caf\xE9").Str("Caption").Str("2").U8(ftInteger).U8(0).U8(odt_None);
  // The skipped byte is 7 here and 0 above, and the precision is blank here; neither may influence
  // the result.
  f.Str("When").Str("When?").Str("").U8(ftDateTime).U8(7).U8(odt_Month);
  plat::MemoryStream s(f.b);
  Cube cube;
  // A record without a format of its own leaves the field's display format null.
  const TplxFormat* defaultFormat = nullptr;
  // The two numbers are the major and minor version. They select the layout, since the records
  // themselves do not say which one they use.
  cube.fields.LoadFromOldStream(s, 1, 1);
  // Records carry no length, so a field read with the wrong width shifts all that follows; ending
  // exactly at the end shows that the layout fits.
  EXPECT_EQ(s.Position(), s.Size());
  ASSERT_EQ(cube.fields.Count(), 2);

  const TplxCommonField* a = plxField(cube.fields, 0);
  EXPECT_EQ(a->CubeFieldName(), "Caf\u00e9");  // single-byte code page text
  EXPECT_EQ(a->CubeFieldDisplayLabel(), "Caption");
  EXPECT_EQ(a->DataType(), pldt_Integer);
  // The record holds neither a null caption nor a case setting, so these are the values the legacy
  // reader supplies.
  EXPECT_EQ(a->NullStr(), "Null");
  EXPECT_FALSE(a->CaseSensitive());
  EXPECT_TRUE(a->Saved());
  // The old settings that have no place in the new field, such as the variant type and the date
  // and time parts, are kept in this separate object.
  ASSERT_NE(a->OldSavedCubeField(), nullptr);
  EXPECT_EQ(a->OldSavedCubeField()->VarType, plat::VarType::Integer);
  EXPECT_EQ(a->GetDisplayFormat(), defaultFormat);  // the default display format

  const TplxCommonField* b = plxField(cube.fields, 1);
  EXPECT_EQ(b->DataType(), pldt_DateTime);
  EXPECT_EQ(b->OldSavedCubeField()->VarType, plat::VarType::Date);
  EXPECT_EQ(b->OldSavedCubeField()->DateType, odt_Month);
  // This version stores no time part, so the reader has to fill in ott_None.
  EXPECT_EQ(b->OldSavedCubeField()->TimeType, ott_None);
}

TEST(FieldSchema, LegacyRecordOfVersion3_4WithItsOwnFormat) {
  // 3.4: int32 precision, time part, data size, column index, format string,
  // format kind and decimal separator.
  Bytes f;
  f.I32(1);
  // The precision is a four-byte number in this version, not a string, and a time part follows the
  // date part.
  f.Str("Price").Str("Price").I32(4).U8(ftWideString).U8(odt_None).U8(ott_Minute);
  // Data size 40 and column index 7 have to be read past to reach the format, which consists of
  // the string, the kind and the separator.
  f.I32(40).I32(7).Str("#,##0.00").U8(fkNumeric).Str(",");
  plat::MemoryStream s(f.b);
  Cube cube;
  cube.fields.LoadFromOldStream(s, 3, 4);
  EXPECT_EQ(s.Position(), s.Size());
  ASSERT_EQ(cube.fields.Count(), 1);
  const TplxCommonField* p = plxField(cube.fields, 0);
  EXPECT_EQ(p->DataType(), pldt_WideString);
  EXPECT_EQ(p->OldSavedCubeField()->VarType, plat::VarType::OleStr);
  EXPECT_EQ(p->OldSavedCubeField()->TimeType, ott_Minute);
  // A stored format gives the field a display format object, in contrast to the null in the
  // version 1.1 test; the assertion protects the calls below.
  ASSERT_NE(p->GetDisplayFormat(), nullptr);
  EXPECT_EQ(p->GetDisplayFormat()->TypeFormat().Kind(), fkNumeric);
  EXPECT_EQ(p->GetDisplayFormat()->TypeFormat().FormatStr(), "#,##0.00");
  EXPECT_EQ(p->GetDisplayFormat()->TypeFormat().DecSeparator(), ",");
}

TEST(FieldSchema, DamagedLegacyRecords) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes tooMany;
  // Announces 1000 records, but the stream ends after one short name, so the count cannot be taken
  // at its word.
  tooMany.I32(1000).Str("A");
  Bytes negative;
  negative.I32(-1);
  Bytes badPart;
  // The three single bytes are type, date part and time part; 9 is not a valid date part, while
  // the rest of the record is well formed.
  badPart.I32(1).Str("A").Str("A").I32(0).U8(ftInteger).U8(9).U8(0);
  Bytes cut;
  // Stops after the precision, where the type byte should follow.
  cut.I32(1).Str("A").Str("A").I32(0);
  const Case cases[] = {{"count beyond the end", tooMany},
                        {"negative count", negative},
                        {"date part out of range", badPart},
                        {"record cut short", cut}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::MemoryStream s(c.bytes.b);
    Cube cube;
    // Accepts whichever exception type is thrown, because the cases may fail at different layers;
    // what counts is that loading does not succeed.
    EXPECT_ANY_THROW(cube.fields.LoadFromOldStream(s, 3, 3));
  }
}

TEST(FieldSchema, LegacyCellValues) {
  Bytes f;
  // Low byte first, so 34 12 is the number 0x1234.
  f.U8(0x34).U8(0x12);                        // SmallInt
  // The escape ends after C4 because "p" is not a hexadecimal digit; followed by a letter from a
  // to f it would have swallowed that letter.
  f.Str("\xC4pfel");                          // single-byte string
  // The count is in characters, not bytes: 2 is followed by four bytes, two for each character.
  f.U8(2).U8(0).U8('h').U8(0).U8('i').U8(0);  // wide string: "hi"
  f.U8(1);                                    // boolean
  plat::MemoryStream s(f.b);
  // The values are read one after another from the same stream, so each call must consume exactly
  // its own bytes: 2, 7, 6 and 1, 16 in all. The order of the calls must follow the order in which
  // the bytes were built.
  EXPECT_EQ(plxReadOldVariant(s, plat::VarType::SmallInt), plat::Variant(std::int16_t(0x1234)));
  EXPECT_EQ(plat::VarToStr(plxReadOldVariant(s, plat::VarType::String)), "\u00c4pfel");
  EXPECT_EQ(plat::VarToStr(plxReadOldVariant(s, plat::VarType::OleStr)), "hi");
  EXPECT_EQ(plxReadOldVariant(s, plat::VarType::Boolean), plat::Variant(true));
  // Kinds that store nothing read nothing.
  EXPECT_TRUE(plxReadOldVariant(s, plat::VarType::Empty).IsNull());
  // The stream was already at its end before the Empty read, so this also shows that nothing
  // further was consumed.
  EXPECT_EQ(s.Position(), s.Size());
  // A blob column maps to Empty, the kind that takes no bytes from the stream, as the read above
  // shows.
  EXPECT_EQ(plxOldFieldTypeToVarType(plat::db::FieldType::ftBlob), plat::VarType::Empty);
  EXPECT_EQ(plxOldFieldTypeToVarType(plat::db::FieldType::ftFMTBcd), plat::VarType::FMTBcd);
}
