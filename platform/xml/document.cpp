/*
 * Wraps a pugixml tree: Document owns it, and Element is a bare node pointer turned back into a
 * pugixml node on each call. Reads through a null handle reach pugixml's null node and come back
 * empty. Loads from a file or stream end in LoadFromString, which parses and then checks the
 * depth; the saves all start from SaveToString. Each load and CreateRoot discard the old tree, so
 * Elements taken earlier must not be used afterwards.
 */
#include "platform/xml/document.h"

#include <pugixml.hpp>
#include <sstream>

#include "platform/rtl/atomic_file.h"
#include "platform/rtl/file_stream.h"

namespace plat::xml {

namespace {

pugi::xml_node Node(pugi::xml_node_struct* n) {
  return pugi::xml_node(n);
}

// pugixml is called with zero-terminated strings, which a string_view need not be, hence the copy.
std::string Str(std::string_view s) {
  return std::string(s);
}

// Settings and language files nest a few levels; a file nested deeper is
// refused, so that no save writes it back with a tab per level on each line.
constexpr int kMaxDepth = 64;

// The deepest element of the tree, walked without recursion; stops at the
// first one past the limit.
bool TooDeep(const pugi::xml_document& doc) {
  // The level of n, with the root element at 1: 64 nested elements pass and a 65th is refused,
  // while a text inside the 64th still passes.
  int depth = 1;
  pugi::xml_node n = doc.first_child();
  while (n) {
    if (n.type() == pugi::node_element && depth > kMaxDepth) return true;
    if (n.first_child()) {
      n = n.first_child();
      ++depth;
      continue;
    }
    // Climbs to the nearest ancestor with a next sibling. After the last node this passes the
    // document node, whose parent is null, and so ends the outer loop.
    while (n && !n.next_sibling()) {
      n = n.parent();
      --depth;
    }
    if (n) n = n.next_sibling();
  }
  return false;
}

}  // namespace

std::string Element::Name() const {
  return Node(node_).name();
}

std::string Element::Text() const {
  return Node(node_).text().get();
}

void Element::SetText(std::string_view text) {
  if (node_) Node(node_).text().set(Str(text).c_str());
}

bool Element::HasAttribute(std::string_view name) const {
  return static_cast<bool>(Node(node_).attribute(Str(name).c_str()));
}

std::string Element::Attribute(std::string_view name) const {
  return Node(node_).attribute(Str(name).c_str()).value();
}

void Element::SetAttribute(std::string_view name, std::string_view value) {
  if (!node_) return;
  pugi::xml_node n = Node(node_);
  const std::string key = Str(name);
  pugi::xml_attribute a = n.attribute(key.c_str());
  // An existing attribute is changed in place and keeps its position; a new one goes last.
  if (!a) a = n.append_attribute(key.c_str());
  a.set_value(Str(value).c_str());
}

Element Element::Child(std::string_view name) const {
  return Element(Node(node_).child(Str(name).c_str()).internal_object());
}

Element Element::ChildOrAppend(std::string_view name) {
  Element e = Child(name);
  // On a null handle both steps give null, so chained calls end in a null handle and not a crash.
  return e ? e : AppendChild(name);
}

Element Element::AppendChild(std::string_view name) {
  if (!node_) return {};
  return Element(Node(node_).append_child(Str(name).c_str()).internal_object());
}

std::vector<Element> Element::Children() const {
  std::vector<Element> out;
  for (pugi::xml_node c : Node(node_).children()) {
    if (c.type() == pugi::node_element) out.push_back(Element(c.internal_object()));
  }
  return out;
}

Document::Document() : doc_(std::make_unique<pugi::xml_document>()) {}
Document::~Document() = default;

void Document::LoadFromString(std::string_view text) {
  // parse_default alone would drop the declaration; with the extra flag it stays in the tree.
  // Comments are dropped on loading, so a later save does not write them.
  const pugi::xml_parse_result r = doc_->load_buffer(
      text.data(), text.size(), pugi::parse_default | pugi::parse_declaration, pugi::encoding_auto);
  if (!r) {
    doc_->reset();
    throw EXmlError(std::string(r.description()) + " at offset " + std::to_string(r.offset));
  }
  if (TooDeep(*doc_)) {
    doc_->reset();
    throw EXmlError("The document nests elements deeper than " + std::to_string(kMaxDepth) +
                    " levels");
  }
}

void Document::LoadFromFile(const std::string& path) {
  // Emptied before the read, so that a file that cannot be read does not leave the former content
  // behind.
  doc_->reset();
  const std::string text = ReadFileContent(path);
  try {
    LoadFromString(text);
  } catch (const EXmlError& e) {
    throw EXmlError(e.Message() + " in \"" + path + "\"");
  }
}

void Document::LoadFromStream(Stream& stream) {
  doc_->reset();
  // A negative remainder counts as 0, since the cast would turn it into a huge size.
  std::string text(static_cast<std::size_t>(std::max<std::int64_t>(stream.Remaining(), 0)), '\0');
  stream.ReadBuffer(text.data(), text.size());
  LoadFromString(text);
}

std::string Document::SaveToString() const {
  std::ostringstream out;
  doc_->save(out, "\t", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

void Document::SaveToStream(Stream& stream) const {
  const std::string text = SaveToString();
  stream.WriteBuffer(text.data(), text.size());
}

void Document::SaveToFile(const std::string& path, int mode) const {
  // The whole text is built before the file is touched; the callback only writes finished bytes.
  const std::string text = SaveToString();
  ReplaceFile(
      path, [&](Stream& s) { s.WriteBuffer(text.data(), text.size()); }, mode);
}

Element Document::Root() const {
  return Element(doc_->document_element().internal_object());
}

Element Document::CreateRoot(std::string_view name) {
  doc_->reset();
  return Element(doc_->append_child(Str(name).c_str()).internal_object());
}

}  // namespace plat::xml
