#pragma once
// XML documents (over pugixml) for the settings and language files: parse,
// walk and change elements, and write back with tab indentation. Texts are
// UTF-8.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/error.h"
#include "platform/rtl/stream.h"

namespace pugi {
struct xml_node_struct;
class xml_document;
}  // namespace pugi

namespace plat::xml {

// A document could not be parsed; the text is the parser's, with the offset.
class EXmlError : public Error {
 public:
  using Error::Error;
};

// A handle to an element; valid while its document lives. A null handle (no
// such element) reads as empty and is false.
class Element {
 public:
  Element() = default;

  explicit operator bool() const { return node_ != nullptr; }
  std::string Name() const;
  // The element's first text child ("" when none).
  std::string Text() const;
  void SetText(std::string_view text);
  bool HasAttribute(std::string_view name) const;
  std::string Attribute(std::string_view name) const;  // "" when missing
  void SetAttribute(std::string_view name, std::string_view value);

  // The first child element of that name (exact), a null handle when none.
  Element Child(std::string_view name) const;
  // The child of that name, appended at the end when there is none.
  Element ChildOrAppend(std::string_view name);
  Element AppendChild(std::string_view name);
  std::vector<Element> Children() const;  // child elements, in order

 private:
  friend class Document;
  explicit Element(pugi::xml_node_struct* node) : node_(node) {}
  pugi::xml_node_struct* node_ = nullptr;
};

class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Each load replaces the content; EXmlError when the text is not
  // well-formed or nests elements deeper than 64 levels (the document is
  // then empty; from a file, the message names it), EFileError when the file
  // cannot be read.
  void LoadFromFile(const std::string& path);
  void LoadFromString(std::string_view text);
  void LoadFromStream(Stream& stream);  // from the position to the end

  // The declaration (version 1.0, UTF-8) and the elements, one tab per level.
  std::string SaveToString() const;
  void SaveToStream(Stream& stream) const;
  // Replaces the file through a temporary file; `mode` as AtomicFile.
  void SaveToFile(const std::string& path, int mode = -1) const;

  // The root element (a null handle for an empty document).
  Element Root() const;
  // Empties the document and gives it a root of that name.
  Element CreateRoot(std::string_view name);

 private:
  std::unique_ptr<pugi::xml_document> doc_;
};

}  // namespace plat::xml
