/*
 * Turns the text of a SOAP 1.1 request into a Call: the operation and one Value per parameter, in
 * the contract's order. ReadRequest first checks the raw text (encoding, characters, markup,
 * depth) and takes memory for the document, and only then lets pugixml parse it. It goes on to
 * check the envelope, the Body, the operation and the SOAPAction. A Reader then indexes the ids
 * under the Body and decodes each parameter recursively, led by the contract's types; without that
 * index no href would resolve. Input that fails a check ends in a thrown Fault.
 */
#include "platform/soap/envelope_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>

#include "platform/rtl/ascii.h"
#include "platform/rtl/base64.h"
#include "platform/rtl/memory_budget.h"
#include "platform/rtl/text.h"
#include "platform/soap/namespaces.h"
#include "platform/soap/xml_text.h"

namespace plat::soap {
namespace {

// Multiplied by the count ScanMarkup returns: a body of 1000 bytes with 10 start tags and
// attributes takes 1000 + 10 * 128 = 2280 bytes before it is parsed.
constexpr std::size_t kParsedNodeBytes = 128;

// Blames the sender through the Client code. It does not return, so the code after a failed check
// can rely on what was checked, and the Boolean case of Decode needs no return at its end.
[[noreturn]] void Refuse(const std::string& message) {
  throw Fault(FaultCode::Client, message);
}

// Refuses a character reference ("&#...;") in a part of the text (content
// or a start tag) that names a character XML 1.0 does not allow. The parser
// turns &#0; into the end of a text and a lone surrogate into ill-formed
// UTF-8, so references are checked before it.
void CheckReferences(std::string_view part) {
  for (std::size_t i = 0; (i = part.find("&#", i)) != std::string_view::npos; i += 2) {
    const std::string_view rest = part.substr(i);
    const bool hex = rest.size() > 2 && (rest[2] == 'x' || rest[2] == 'X');
    std::size_t k = hex ? 3 : 2;
    std::uint64_t cp = 0;
    bool digits = false;
    for (; k < rest.size() && rest[k] != ';'; ++k) {
      const char c = rest[k];
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0) break;  // not a reference: the parser says so
      digits = true;
      // Held at 0x110000, one past the last Unicode code point, so that a long run of digits
      // cannot wrap round to an allowed character.
      cp = std::min<std::uint64_t>(cp * (hex ? 16 : 10) + static_cast<std::uint64_t>(d), 0x110000);
    }
    // Only a complete reference is judged: "&#0;" is refused here, while "&#;" or "&#12" without
    // its semicolon is left to the parser.
    if (digits && k < rest.size() && rest[k] == ';' && !IsXmlChar(static_cast<char32_t>(cp))) {
      Refuse("The request holds the character reference " + std::string(rest.substr(0, k + 1)) +
             ", which names no character XML 1.0 allows");
    }
  }
}

// Checks the raw text before any parser sees it: no markup declarations
// (DOCTYPE, ENTITY), no nesting past the limit, and only characters XML 1.0
// allows, as they stand or as references (a name that held another would be
// stored, and every later answer holding it refused). References in
// comments, CDATA sections and processing instructions are plain text. The
// parser's own errors are left to it.
// Returns the start tags and attributes it passed, for what the parsed
// document will take.
std::size_t ScanMarkup(std::string_view text, int maxDepth) {
  std::size_t nodes = 0;
  const std::string raw = NonXmlCharacter(text);
  if (!raw.empty()) Refuse("The request holds " + raw + ", which XML 1.0 does not allow");
  int depth = 0;
  std::size_t i = 0;
  // Moves i past the next end mark, or to the end of the text when there is none, which also ends
  // the loop below.
  const auto skipPast = [&](std::string_view end) {
    const std::size_t e = text.find(end, i);
    i = e == std::string_view::npos ? text.size() : e + end.size();
  };
  std::size_t content = 0;  // where the text after the last markup starts
  for (; (i = text.find('<', i)) != std::string_view::npos; content = i) {
    CheckReferences(text.substr(content, i - content));
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("<!--")) {
      skipPast("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      skipPast("]]>");
    } else if (rest.starts_with("<!")) {
      // Comments and CDATA sections also begin with these two characters and were tested first, so
      // what is left is a declaration. Without one a request cannot define entities of its own.
      Refuse("Document type declarations are not accepted");
    } else if (rest.starts_with("<?")) {
      skipPast("?>");
    } else if (rest.starts_with("</")) {
      --depth;
      skipPast(">");
    } else {
      // A start tag; '>' inside quoted attribute values does not end it.
      char quote = 0;
      std::size_t j = i + 1;
      ++nodes;
      for (; j < text.size(); ++j) {
        const char c = text[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '=') {
          // An equals sign outside quotes stands for one attribute. A start tag with x="1" and
          // y="b=c" counts 3: the tag, x and y, but not the sign inside the quotes.
          ++nodes;
        } else if (c == '>') {
          break;
        }
      }
      if (j >= text.size()) return nodes;  // unterminated: the parser reports it
      CheckReferences(text.substr(i, j - i));
      // A tag that closes itself adds no depth. With maxDepth 2, an element inside the root
      // reaches 2 and passes, and another one opened inside that is refused unless it closes
      // itself.
      if (text[j - 1] != '/' && ++depth > maxDepth) {
        Refuse("The request nests elements deeper than " + std::to_string(maxDepth) + " levels");
      }
      i = j + 1;
    }
  }
  // The loop checks text only when further markup follows it, so the rest after the last markup is
  // checked here.
  CheckReferences(text.substr(content));
  return nodes;
}

// The parser is told to read UTF-8 whatever the declaration says, so text that declares another
// encoding would be misread. US-ASCII passes because it is a subset of UTF-8. A text without a
// declaration, or whose declaration names no encoding, is taken as UTF-8.
void CheckDeclaredEncoding(std::string_view text) {
  if (!text.starts_with("<?xml")) return;
  const std::string_view decl = text.substr(0, text.find("?>"));
  const std::size_t e = decl.find("encoding");
  if (e == std::string_view::npos) return;
  const std::size_t q = decl.find_first_of("\"'", e);
  if (q == std::string_view::npos) return;
  const std::size_t qe = decl.find(decl[q], q + 1);
  // A name without its closing quote becomes empty and is refused below.
  const std::string_view name = decl.substr(q + 1, qe == std::string_view::npos ? 0 : qe - q - 1);
  if (!SameTextAscii(name, "utf-8") && !SameTextAscii(name, "utf8") &&
      !SameTextAscii(name, "us-ascii")) {
    Refuse("The request must be encoded in UTF-8, not " + std::string(name));
  }
}

// pugixml keeps names as written, with the prefix: "soap:Body" gives "Body". The view points into
// the document.
std::string_view LocalName(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace a prefix stands for at a node ("" for none).
std::string_view ResolvePrefix(pugi::xml_node node, std::string_view prefix) {
  const std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
  // Walks from the node towards the root, so the nearest declaration wins over an outer one. A
  // prefix that is declared nowhere gives the same empty result as no namespace.
  for (; node; node = node.parent()) {
    if (const auto a = node.attribute(attr.c_str())) return a.value();
  }
  return {};
}

// An element without a prefix belongs to the default namespace in scope.
std::string_view NamespaceOf(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  return ResolvePrefix(node, colon == std::string_view::npos ? "" : name.substr(0, colon));
}

// An attribute by namespace and local name.
pugi::xml_attribute AttributeNs(const pugi::xml_node& node, std::string_view ns,
                                std::string_view local) {
  for (const auto a : node.attributes()) {
    const std::string_view name = a.name();
    const std::size_t colon = name.find(':');
    // In XML the default namespace does not apply to attributes, so one without a prefix cannot
    // match.
    if (colon == std::string_view::npos || name.substr(colon + 1) != local) continue;
    // The prefix is resolved, not compared, so "xsi:nil" and "i:nil" are the same attribute when
    // both prefixes stand for the same namespace.
    if (ResolvePrefix(node, name.substr(0, colon)) == ns) return a;
  }
  return {};
}

// Passes over text between the tags; the empty node returned when there is no element tests as
// false.
pugi::xml_node FirstElement(const pugi::xml_node& node) {
  for (auto c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) return c;
  }
  return {};
}

// Joins the direct text pieces, since CDATA sections split a text into several nodes: "ab"
// followed by a CDATA "c" gives "abc". Text inside child elements is left out.
std::string CollectText(const pugi::xml_node& node) {
  std::string text;
  for (auto c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
  }
  return text;
}

// The length of the text CollectText would return, without making it.
std::size_t TextSize(const pugi::xml_node& node) {
  std::size_t size = 0;
  for (auto c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
      size += std::char_traits<char>::length(c.value());
  }
  return size;
}

// Strips the four characters XML counts as white space. The result is a view, so callers keep the
// string they trim in a local variable.
std::string_view Trim(std::string_view s) {
  const auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

// from_chars takes no leading plus, so it is removed first. The whole text has to be used: "12x"
// stops at the x and fails, and a number beyond 64 bits fails through the error code. Callers
// check any narrower range themselves.
bool ParseInteger(std::string_view s, std::int64_t& out) {
  if (s.starts_with('+')) s.remove_prefix(1);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The XML Schema words for infinity and not-a-number are matched before from_chars sees the text.
// A number must use up the whole text, and one too large for a double, such as "1e999", fails.
bool ParseDouble(std::string_view s, double& out) {
  if (s == "INF" || s == "+INF") {
    out = std::numeric_limits<double>::infinity();
    return true;
  }
  if (s == "-INF") {
    out = -std::numeric_limits<double>::infinity();
    return true;
  }
  if (s == "NaN") {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || !(IsDigitAscii(s.front()) || s.front() == '-' || s.front() == '.')) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Decodes the values of one request. The same Reader serves all its parameters, so that the bound
// on expanded bytes covers them together. It keeps a reference to the limits and handles into the
// parsed document, and both must outlive it.
class Reader {
 public:
  Reader(const ReaderLimits& limits) : limits_(limits) {}

  void IndexIds(const pugi::xml_node& root) {
    // Iterative: the depth is bounded already, but a walk need not recurse.
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
      const pugi::xml_node n = stack.back();
      stack.pop_back();
      // emplace keeps an entry that is already there, so of two elements with the same id the
      // first in the document counts.
      if (const auto id = n.attribute("id")) ids_.emplace(id.value(), n);
      // Pushed from last to first, so that they come off the stack in document order.
      for (auto c = n.last_child(); c; c = c.previous_sibling()) {
        if (c.type() == pugi::node_element) stack.push_back(c);
      }
    }
  }

  // Follows references to the element that holds the content, charges for it, and then reads it by
  // the kind of the type. The name in "what" grows with the path, as in "order.Lines[2].Price",
  // for the messages. The depth needs its own check although ScanMarkup bounds the markup: a child
  // may refer back to an element that contains it, and the values would then nest without end.
  Value Decode(pugi::xml_node node, const Type& type, const std::string& what, int depth) {
    if (depth > limits_.MaxDepth) Refuse("The request's values nest too deeply");
    // The elements this chain of references has passed, to tell a loop from
    // a chain that is merely too long.
    std::vector<pugi::xml_node> passed;
    for (;;) {
      const auto href = node.attribute("href");
      if (!href) break;
      const std::string_view target = href.value();
      // Only references within the request, "#id", can be found; any other target is refused like
      // an unknown id.
      const auto it =
          target.starts_with('#') ? ids_.find(std::string(target.substr(1))) : ids_.end();
      if (it == ids_.end())
        Refuse("The reference " + std::string(target) + " of " + what + " is not in the request");
      passed.push_back(node);
      // The current node was added just before, so an element that refers to itself is caught at
      // once. With A to B to A, the second step finds A in the list.
      if (std::find(passed.begin(), passed.end(), it->second) != passed.end())
        Refuse("The references of " + what + " form a loop");
      // With MaxDepth 3, three references in a row are followed and the fourth is refused.
      if (passed.size() > static_cast<std::size_t>(limits_.MaxDepth)) {
        Refuse("The references of " + what + " form a chain of more than " +
               std::to_string(limits_.MaxDepth) + " steps");
      }
      node = it->second;
    }
    // Every value counts itself; an array's items are bounded in number
    // before their room is made.
    Spend(sizeof(Value));
    // Looked up on the element the references led to, not on the one that held the href. Any value
    // but "true" or "1" goes on to normal decoding.
    if (const auto nil = AttributeNs(node, kSchemaInstanceNamespace, "nil")) {
      const std::string_view v = nil.value();
      if (v == "true" || v == "1") return DefaultValue(type);
    }
    // Charged before CollectText makes its copy. Classes and arrays charge through their items
    // instead. A text of 1000 bytes that ten places refer to counts 10 * 1000.
    if (type.Kind != TypeKind::Class && type.Kind != TypeKind::Array) Spend(TextSize(node));
    switch (type.Kind) {
      case TypeKind::String:
        return Value::OfText(CollectText(node));
      case TypeKind::Integer: {
        const std::string text = CollectText(node);
        std::int64_t i = 0;
        // Read as 64 bits and then compared, so 2147483648 is refused for its range and cannot
        // wrap to a negative number.
        if (!ParseInteger(Trim(text), i) || i < std::numeric_limits<std::int32_t>::min() ||
            i > std::numeric_limits<std::int32_t>::max()) {
          Refuse("'" + text + "' is not a valid 32-bit integer for " + what);
        }
        return Value::OfInteger(i);
      }
      case TypeKind::Double: {
        const std::string text = CollectText(node);
        double d = 0;
        if (!ParseDouble(Trim(text), d)) Refuse("'" + text + "' is not a valid double for " + what);
        return Value::OfReal(d);
      }
      case TypeKind::Boolean: {
        const std::string text = CollectText(node);
        const std::string_view t = Trim(text);
        if (t == "true" || t == "1") return Value::OfInteger(1);
        if (t == "false" || t == "0") return Value::OfInteger(0);
        Refuse("'" + text + "' is not a valid boolean for " + what);
      }
      case TypeKind::Bytes: {
        Value v;
        if (!DecodeBase64(CollectText(node), v.Bytes))
          Refuse("The base64 text of " + what + " is not valid");
        return v;
      }
      case TypeKind::Enumeration: {
        const std::string text = CollectText(node);
        const std::string_view t = Trim(text);
        // Exact spelling goes first, so identifiers that differ only in case stay apart: with
        // "Red" and "RED", the text "RED" gives 1, while "red" falls to the second loop and gives
        // 0.
        for (std::size_t k = 0; k < type.Identifiers.size(); ++k) {
          if (type.Identifiers[k] == t) return Value::OfInteger(static_cast<std::int64_t>(k));
        }
        for (std::size_t k = 0; k < type.Identifiers.size(); ++k) {
          if (SameTextAscii(type.Identifiers[k], t))
            return Value::OfInteger(static_cast<std::int64_t>(k));
        }
        // A text that is no identifier may be an ordinal, which is not compared with the number of
        // identifiers: "7" gives 7 even for three of them. Anything else gives -1 and no fault, so
        // an operation has to expect ordinals outside the list.
        std::int64_t ordinal = 0;
        if (ParseInteger(t, ordinal) && ordinal >= std::numeric_limits<std::int32_t>::min() &&
            ordinal <= std::numeric_limits<std::int32_t>::max()) {
          return Value::OfInteger(ordinal);
        }
        return Value::OfInteger(-1);
      }
      case TypeKind::Class: {
        Value v;
        // Items follow the order of the type's properties, whatever order the request has.
        // Elements match by local name alone; the first of several counts, a missing one gets its
        // default, and unknown ones are ignored.
        v.Items.reserve(type.Properties.size());
        for (const auto& p : type.Properties) {
          pugi::xml_node child;
          for (auto c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element && LocalName(c) == p.Name) {
              child = c;
              break;
            }
          }
          v.Items.push_back(child ? Decode(child, *p.PropertyType, what + "." + p.Name, depth + 1)
                                  : DefaultValue(*p.PropertyType));
        }
        return v;
      }
      case TypeKind::Array: {
        // Counted before any item is read, so that an oversized array costs nothing.
        std::size_t count = 0;
        for (auto c = node.first_child(); c; c = c.next_sibling()) {
          if (c.type() == pugi::node_element && ++count > limits_.MaxArrayItems) {
            Refuse("The array " + what + " has more than " + std::to_string(limits_.MaxArrayItems) +
                   " items");
          }
        }
        Value v;
        // The count is within MaxArrayItems by now, so the request cannot make this reserve larger
        // than that.
        v.Items.reserve(count);
        for (auto c = node.first_child(); c; c = c.next_sibling()) {
          if (c.type() != pugi::node_element) continue;
          // The names of the item elements are not looked at. The size before the push is the
          // index of the item being read.
          v.Items.push_back(Decode(c, *type.Element,
                                   what + "[" + std::to_string(v.Items.size()) + "]", depth + 1));
        }
        return v;
      }
    }
    // Reached only when Kind holds none of the enumerated values.
    return DefaultValue(type);
  }

 private:
  // Counts bytes of decoded values against their bound before they are made.
  void Spend(std::size_t bytes) {
    const std::size_t limit = limits_.MaxExpandedBytes;
    // A limit of 0 sets no bound here, but the bytes still come out of the request's memory share.
    if (limit == 0) {
      TakeRequestMemory(bytes);
      return;
    }
    // Compares with what is left instead of adding, since a sum could overflow. With a limit of
    // 100 and 90 spent, 10 more bytes pass and 11 are refused.
    if (bytes > limit - std::min(spent_, limit)) {
      Refuse("The request's values come to more than " + std::to_string(limit) +
             " bytes, each reference counted where it is used");
    }
    TakeRequestMemory(bytes);
    spent_ += bytes;
  }

  const ReaderLimits& limits_;
  // The first element with each id under the Body, without the "#" that references put before it.
  std::unordered_map<std::string, pugi::xml_node> ids_;
  std::size_t spent_ = 0;
};

// A SOAPAction header usually carries its value in double quotes. A header of just two quotes
// becomes empty, which ReadRequest takes as no action given.
std::string_view Unquote(std::string_view s) {
  s = Trim(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

// Stands in for nil and missing values. A class gets one item per property, so code that reads
// items by position finds them all there; arrays start empty and their element type is not
// entered.
Value DefaultValue(const Type& type) {
  Value v;
  if (type.Kind == TypeKind::Class) {
    for (const auto& p : type.Properties) v.Items.push_back(DefaultValue(*p.PropertyType));
  }
  return v;
}

// The order of the checks matters: each one relies on those before it, and the costly parse comes
// after the scan and the memory charge. The returned Call points to the contract's operation, so
// the contract must outlive it.
Call ReadRequest(const Contract& contract, std::string_view body, std::string_view soapAction,
                 const ReaderLimits& limits) {
  // A byte order mark would hide the XML declaration from CheckDeclaredEncoding, which looks at
  // the very start.
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  if (Trim(body).empty()) Refuse("The request has no SOAP envelope");
  if (!IsValidUtf8(body)) Refuse("The request is not valid UTF-8");
  CheckDeclaredEncoding(body);
  const std::size_t nodes = ScanMarkup(body, limits.MaxDepth);
  // The parsed document: a copy of the text, and an element or attribute
  // with its text at most this much each.
  TakeRequestMemory(body.size() + nodes * kParsedNodeBytes);

  pugi::xml_document doc;
  // load_buffer works on its own copy, so node names and values point into doc, which must live
  // until decoding is done. The extra flag keeps white space that is the only content of an
  // element, so a string of blanks does not arrive empty.
  const auto parsed =
      doc.load_buffer(body.data(), body.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                      pugi::encoding_utf8);
  if (!parsed) {
    Refuse(std::string("The request is not well-formed XML: ") + parsed.description() +
           " at offset " + std::to_string(parsed.offset));
  }
  const pugi::xml_node envelope = doc.document_element();
  if (LocalName(envelope) != "Envelope") Refuse("The request is not a SOAP envelope");
  if (NamespaceOf(envelope) != kEnvelopeNamespace) {
    throw Fault(FaultCode::VersionMismatch,
                "The envelope is not in the SOAP 1.1 namespace " + std::string(kEnvelopeNamespace));
  }
  pugi::xml_node bodyNode;
  for (auto c = envelope.first_child(); c; c = c.next_sibling()) {
    // Other children, such as a Header, are passed over without being read.
    if (c.type() == pugi::node_element && LocalName(c) == "Body" &&
        NamespaceOf(c) == kEnvelopeNamespace) {
      bodyNode = c;
      break;
    }
  }
  if (!bodyNode) Refuse("The envelope has no Body");
  // The first element is the call. Further elements in the Body may hold values that its
  // parameters refer to by id.
  const pugi::xml_node opNode = FirstElement(bodyNode);
  if (!opNode) Refuse("The Body names no operation");

  const std::string opName(LocalName(opNode));
  const Operation* op = contract.FindOperation(opName);
  if (!op) Refuse("The operation " + opName + " is not part of " + contract.InterfaceName());
  if (NamespaceOf(opNode) != contract.Namespace()) {
    Refuse("The operation " + opName + " is not in the namespace " + contract.Namespace());
  }
  const std::string_view action = Unquote(soapAction);
  // An empty action is accepted, as the Body already names the operation. Any other must match in
  // full, such as "urn:Shop-IOrders#Add" for Add.
  if (!action.empty() && action != contract.SoapAction(*op)) {
    Refuse("The SOAPAction " + std::string(action) + " does not name the operation " + opName);
  }

  Reader reader(limits);
  // Starts at the Body and not at the operation, because referenced elements may stand beside the
  // operation.
  reader.IndexIds(bodyNode);
  Call call;
  call.Op = op;
  call.Arguments.reserve(op->Parameters.size());
  // Goes by the contract's parameters, so there is one argument for each, in declared order. A
  // parameter the request leaves out gets its default, and elements that match none are ignored.
  for (const auto& p : op->Parameters) {
    pugi::xml_node part;
    for (auto c = opNode.first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_element && LocalName(c) == p.Name) {
        part = c;
        break;
      }
    }
    call.Arguments.push_back(part ? reader.Decode(part, *p.ParameterType, p.Name, 1)
                                  : DefaultValue(*p.ParameterType));
  }
  return call;
}

}  // namespace plat::soap
