// Feeds arbitrary bytes to the string-table readers: a string table document
// into a store, "name=text" lines, and text lists in UTF-16 or the
// single-byte code page; any outcome but a crash, a leak or a huge
// allocation is fine.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "engine/cube/base/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TplxResources store;
  try {
    plat::MemoryStream m;
    if (size > 0) m.WriteBuffer(data, size);
    m.SetPosition(0);
    store.LoadFromStream(m);
    store.Get("SSaveChanges");
  } catch (const std::exception&) {
  }
  store.AddStrings(text);
  TplxWideStrings list;
  for (bool wide : {false, true}) {
    try {
      plat::MemoryStream m;
      if (size > 0) m.WriteBuffer(data, size);
      m.SetPosition(0);
      if (wide)
        list.LoadFromWStream(m);
      else
        list.LoadFromStream(m);
      plat::MemoryStream out;
      list.SaveToStream(out);
      list.SetText(list.Text());
    } catch (const std::exception&) {
    }
  }
  return 0;
}
