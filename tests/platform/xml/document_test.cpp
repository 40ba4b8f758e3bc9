// The settings and language documents: how deep a document may nest.

#include "platform/xml/document.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/file_stream.h"
#include "platform/rtl/paths.h"

namespace {

using plat::xml::Document;
using plat::xml::EXmlError;

std::string Nested(int ALevels) {
  std::string text;
  for (int i = 0; i < ALevels; ++i) text += "<a>";
  for (int i = 0; i < ALevels; ++i) text += "</a>";
  return text;
}

TEST(XmlDocument, SixtyFourLevelsLoadAndOneMoreIsRefusedNamingTheFile) {
  Document doc;
  doc.LoadFromString(Nested(64));
  // Text and attributes below the deepest element are no level of their own.
  doc.LoadFromString("<r>" + Nested(62).insert(62 * 3, "<b x=\"1\">text</b>") + "</r>");
  EXPECT_THROW(doc.LoadFromString(Nested(65)), EXmlError);
  EXPECT_FALSE(doc.Root());

  const plat::ScopedTempFolder folder("plx-xml-");
  const std::string file = folder.File("Pellandrix.xpn");
  {
    const std::string deep = "<Config>" + Nested(20000) + "</Config>";
    plat::FileStream out(file, plat::FileMode::Create);
    out.WriteBuffer(deep.data(), deep.size());
  }
  try {
    doc.LoadFromFile(file);
    ADD_FAILURE() << "a document 20,001 levels deep was read";
  } catch (const EXmlError& e) {
    EXPECT_EQ(e.Message(), "The document nests elements deeper than 64 levels in \"" + file + "\"");
  }
}

}  // namespace
