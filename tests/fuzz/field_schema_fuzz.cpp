// Feeds arbitrary bytes to the field schema reader, as a cube file's schema
// and as the schema an append checks against an open cube; any outcome but
// a crash, a leak or a huge allocation is fine.

#include <exception>

#include "engine/cube/base/xml.h"
#include "engine/cube/fields/cube_fields.h"
#include "tests/fuzz/document_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plat::MemoryStream m = plxFuzzStream(data, size);
  TplxXMLDocument doc;
  try {
    doc.LoadFromStream(m);
  } catch (const std::exception&) {
    return 0;
  }
  try {
    TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
    TplxMasterFields fields(cube.get());
    fields.LoadFromXMLDoc(doc);
  } catch (const std::exception&) {
  }
  try {
    plxFuzzCube().cube->Fields()->CheckFromXMLDoc(doc);
  } catch (const std::exception&) {
  }
  return 0;
}
