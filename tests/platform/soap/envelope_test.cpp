/*
 * Drives the SOAP code from the outside. Envelopes built by the helpers go through ReadRequest,
 * which yields a call with its arguments in the order of the contract's parts, or throws a Fault.
 * Values go the other way through WriteResponse, and the fault and WSDL texts are likewise parsed
 * again with pugixml, so that the checks see what a client would read. The last tests send whole
 * HTTP requests through a WebModule with small Invokable targets behind it. Most of this rests on
 * the one contract that T() builds on first use and that no test changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/call_limits.h"
#include "platform/rtl/memory_budget.h"
#include "platform/soap/dispatcher.h"
#include "platform/soap/envelope_reader.h"
#include "platform/soap/envelope_writer.h"
#include "platform/soap/wsdl.h"
#include "platform/soap/xml_text.h"

namespace plat::soap {
namespace {

// A small interface with every kind of type.
struct TestContract {
  // Has to stay the first member: the references below are initialised in the order of declaration
  // and all of them come from calls on c. A copy of the struct would still refer to the types and
  // operations of the contract it was copied from.
  Contract c{"TestUnit", "ITest"};
  // A value holds the position in this list, so clRed is 0 and clGreen is 1.
  const Type& color = c.AddEnumeration("TColor", {"clRed", "clGreen"});
  // The order of the properties is the order of Items in a point's value: X is at 0, Label at 1,
  // Weight at 2 and Color at 3. Point() and the index checks in the tests depend on it.
  const Type& point = c.AddClass("TPoint", {{"X", &Contract::Integer()},
                                            {"Label", &Contract::String()},
                                            {"Weight", &Contract::Double()},
                                            {"Color", &color}});
  const Type& points = c.AddArray("TPoints", point);
  const Type& texts = c.AddArray("TTexts", Contract::String());
  // The tests find arguments by their position here: Name 0, Count 1, Flag 2, Data 3, Color 4,
  // Where 5, Points 6. A part put in the middle would shift every index after it.
  const Operation& send = c.AddOperation("Send", {{"Name", &Contract::String()},
                                                  {"Count", &Contract::Integer()},
                                                  {"Flag", &Contract::Boolean()},
                                                  {"Data", &Contract::Bytes()},
                                                  {"Color", &color},
                                                  {"Where", &point},
                                                  {"Points", &points}});
  const Operation& get = c.AddOperation("Get", {}, &points);
  const Operation& names = c.AddOperation("Names", {}, &texts);
};

// The static is built on the first call and stays at one address, so a test can compare the
// operation found in a request with &T().send by pointer.
const TestContract& T() {
  static const TestContract t;
  return t;
}

// The changeable pieces around a call. The defaults make a valid request for Send, and each
// factory below replaces one of them, so that a refused request differs from a good one in a
// single point.
struct Env {
  std::string Op = "Send";
  std::string OpNamespace = "urn:TestUnit-ITest";
  std::string EnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
  std::string AfterCall;  // more elements under the Body

  // The trailing underscore is needed because a member function cannot share the name of the data
  // member Op.
  static Env Op_(std::string op) {
    Env e;
    e.Op = std::move(op);
    return e;
  }
  static Env OpNs(std::string ns) {
    Env e;
    e.OpNamespace = std::move(ns);
    return e;
  }
  static Env EnvNs(std::string ns) {
    Env e;
    e.EnvelopeNamespace = std::move(ns);
    return e;
  }
  static Env After(std::string more) {
    Env e;
    e.AfterCall = std::move(more);
    return e;
  }
};

// Everything is pasted in unescaped, so callers can pass markup, references or broken bytes. The
// XML declaration at the front is exactly 38 characters long; tests that supply their own cut it
// off with substr(38), so a change to it must be carried over to them.
std::string Envelope(const std::string& content, const Env& e = {}) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><e:Envelope xmlns:e=\"" + e.EnvelopeNamespace +
         "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><e:Header/><e:Body>"
         "<op:" +
         e.Op + " xmlns:op=\"" + e.OpNamespace + "\">" + content + "</op:" + e.Op + ">" +
         e.AfterCall + "</e:Body></e:Envelope>";
}

TEST(EnvelopeReader, PartsByNameWithReferencesArraysAndDefaults) {
  // The parts stand in another order than in the contract, Count is missing and Unknown belongs to
  // no part. Both references point forward, to elements that follow the call under the Body, and
  // #p is used by Where and again by the first item of the array.
  const std::string body =
      "<?xml version=\"1.0\"?><soap:Envelope "
      "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\""
      " xmlns:enc=\"http://schemas.xmlsoap.org/soap/encoding/\"><soap:Body>"
      "<m:Send xmlns:m=\"urn:TestUnit-ITest\">"
      "<Points href=\"#a\"/><Flag> 1 </Flag><Where href=\"#p\"/>"
      "<Name>x<![CDATA[<&]]><!-- note -->y &amp;&#13;z</Name>"
      "<Data>AAH/</Data><Color>7</Color><Unknown>ignored</Unknown></m:Send>"
      "<enc:Array id=\"a\" enc:arrayType=\"t:TPoint[2]\" xmlns:t=\"urn:TestUnit\">"
      "<item href=\"#p\"/><item><Label>two</Label><Color>clGreen</Color></item></enc:Array>"
      "<t:TPoint id=\"p\" xmlns:t=\"urn:TestUnit\"><Weight>-0</Weight><X>-2147483648</X>"
      "<Label> </Label></t:TPoint></soap:Body></soap:Envelope>";
  // The action comes with its quotes here, as the SOAPAction header carries it; a later test
  // passes the same text without them.
  const Call call = ReadRequest(T().c, body, "\"urn:TestUnit-ITest#Send\"");
  ASSERT_EQ(call.Op, &T().send);
  const auto& a = call.Arguments;
  ASSERT_EQ(a.size(), 7u);
  // The text is joined from pieces: x, then <& from the CDATA section, nothing for the comment,
  // then y, a space, & and the carriage return. Written as &#13; the return survives, whereas a
  // raw one would be read as a line feed.
  EXPECT_EQ(a[0].Text, "x<&y &\rz");
  EXPECT_EQ(a[1].Integer, 0);  // missing: the default
  // The text was " 1 ": white space around a boolean does not count.
  EXPECT_EQ(a[2].Integer, 1);
  // AAH/ stands for the six-bit values 0, 0, 7 and 63, which join to the bytes 0, 1 and 255.
  EXPECT_EQ(a[3].Bytes, (std::vector<std::uint8_t>{0, 1, 255}));
  EXPECT_EQ(a[4].Integer, 7);  // a number outside the enumeration stays as it is
  ASSERT_EQ(a[5].Items.size(), 4u);
  // The lowest 32-bit integer, so the range check must not refuse it. X follows Weight in the
  // request but still lands at index 0, since properties are matched by name as well.
  EXPECT_EQ(a[5].Items[0].Integer, -2147483648LL);
  EXPECT_EQ(a[5].Items[1].Text, " ");  // white space alone is a value too
  // Needs signbit because -0.0 == 0.0 is true and a plain comparison would not notice a lost sign.
  EXPECT_TRUE(std::signbit(a[5].Items[2].Real));
  ASSERT_EQ(a[6].Items.size(), 2u);
  EXPECT_EQ(a[6].Items[0].Items[0].Integer, -2147483648LL);  // the same multi-ref twice
  EXPECT_EQ(a[6].Items[1].Items[1].Text, "two");
  EXPECT_EQ(a[6].Items[1].Items[3].Integer, 1);
  EXPECT_EQ(a[6].Items[1].Items[0].Integer, 0);  // missing property

  // Without any part, every one takes its default, a class one per property.
  const Call empty = ReadRequest(T().c, Envelope(""), "");
  // A missing class part is not an empty value: it has one item for each of the four properties,
  // so code may index them without a check. A missing array has no items.
  EXPECT_EQ(empty.Arguments[5].Items.size(), 4u);
  EXPECT_TRUE(empty.Arguments[6].Items.empty());
}

TEST(EnvelopeReader, EnumerationTextsAndSimpleValues) {
  struct Case {
    std::string xml;
    std::int64_t color;
  };
  // Names match whatever their case and the white space around them, and a number is taken as it
  // is, even a negative one. A text that is neither, an empty one and a number too large for the
  // type all give -1 rather than a fault, unlike a bad text for an integer part.
  const Case cases[] = {{"clGreen", 1}, {" clRed ", 0}, {"CLGREEN", 1},     {"-3", -3},
                        {"clBlue", -1}, {"", -1},       {"99999999999", -1}};
  for (const auto& c : cases) {
    const Call call = ReadRequest(T().c, Envelope("<Color>" + c.xml + "</Color>"), "");
    EXPECT_EQ(call.Arguments[4].Integer, c.color) << c.xml;
  }
  // A nil element gives the default even though it has content, here the x. A leading plus sign is
  // accepted in an integer.
  const Call nil =
      ReadRequest(T().c, Envelope("<Name xsi:nil=\"true\">x</Name><Count>+12</Count>"), "");
  EXPECT_EQ(nil.Arguments[0].Text, "");
  EXPECT_EQ(nil.Arguments[1].Integer, 12);
}

// Elements below the part "Name", which is at level 4 (Envelope, Body, call).
std::string Nested(int depth) {
  std::string open, close;
  // Nested(60) puts the innermost element at level 4 + 60 = 64, the deepest one allowed;
  // Nested(61) puts it at 65.
  for (int k = 0; k < depth; ++k) {
    open += "<n>";
    close += "</n>";
  }
  return "<Name>" + open + close + "</Name>";
}

// The items are empty, so each becomes a point of defaults and nothing but their number can reach
// a limit.
std::string Items(std::size_t n) {
  std::string s = "<Points>";
  for (std::size_t k = 0; k < n; ++k) s += "<item/>";
  return s + "</Points>";
}

// The part "Where" reached through a chain of `hops` references.
std::string Chain(int hops) {
  // The href in Where is the first step and each r but the last adds one. For 64 hops that is
  // Where to c1 and then c1 to c64 through 63 links, 64 steps in all. With one hop the loop adds
  // nothing and c1 holds the value itself.
  std::string refs;
  for (int k = 1; k < hops; ++k)
    refs += "<r id=\"c" + std::to_string(k) + "\" href=\"#c" + std::to_string(k + 1) + "\"/>";
  // The end of the chain carries X = 7, which lets a test see that the value really came through
  // all the steps.
  refs += "<r id=\"c" + std::to_string(hops) + "\"><X>7</X></r>";
  return Envelope("<Where href=\"#c1\"/>", Env::After(refs));
}

// `n` points whose labels are all the one text of `bytes` bytes.
std::string SharedLabel(std::size_t n, std::size_t bytes) {
  // The request holds the text once and stays small, while the values read from it hold it n
  // times. This tells a limit on the expanded size from one on the size of the request.
  std::string s = "<Points>";
  for (std::size_t k = 0; k < n; ++k) s += "<item><Label href=\"#big\"/></item>";
  s += "</Points>";
  return Envelope(s, Env::After("<t id=\"big\">" + std::string(bytes, 'x') + "</t>"));
}

TEST(EnvelopeReader, RefusesHostileAndBrokenRequests) {
  // The message is only searched for as a part of the fault string, so the rest of the wording may
  // change. The code defaults to Client, and the case with the wrong envelope namespace is the one
  // that sets another.
  struct Case {
    std::string name;
    std::string body;
    std::string action;
    std::string message;  // a part of the fault string
    FaultCode code = FaultCode::Client;
  };
  // The document type has to stand between the XML declaration and the root element, so the
  // envelope's own declaration is cut off and replaced. b would expand to 4 x 10 = 40 characters;
  // the expected fault is about the declaration itself, not about the size.
  const std::string bomb =
      "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
      "\"&a;&a;&a;&a;\">]>" +
      Envelope("<Name>&b;</Name>").substr(38);
  // Each entry breaks one rule, and those for limits go just past them: 61 nested elements, 10001
  // items, 65 steps, 2147483648 for a 32-bit integer, and 20 labels of 1048576 bytes, which come
  // to 20971520 against the allowed 16777216. The unclosed envelope is cut at 120 characters,
  // inside its first start tag. In the bad UTF-8, C3 announces a second byte that 28 cannot be.
  const Case cases[] = {
      {"empty", "", "", "no SOAP envelope"},
      {"not XML", "hello", "", "not well-formed"},
      {"unclosed", Envelope("<Name>x").substr(0, 120), "", "not well-formed"},
      {"entity bomb", bomb, "", "Document type declarations"},
      {"doctype only", "<!DOCTYPE x SYSTEM \"file:///etc/passwd\">" + Envelope(""), "",
       "Document type"},
      {"too deep", Envelope(Nested(61)), "", "deeper than 64"},
      {"too many items", Envelope(Items(10001)), "", "more than 10000 items"},
      {"bad UTF-8", Envelope("<Name>\xC3\x28</Name>"), "", "not valid UTF-8"},
      {"other encoding",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + Envelope("").substr(38), "",
       "must be encoded in UTF-8"},
      {"bad base64", Envelope("<Data>AA=A</Data>"), "", "base64 text of Data"},
      {"bad integer", Envelope("<Count>12x</Count>"), "",
       "'12x' is not a valid 32-bit integer for Count"},
      {"integer too big", Envelope("<Count>2147483648</Count>"), "", "32-bit integer"},
      {"bad double", Envelope("<Where><Weight>1,5</Weight></Where>"), "", "for Where.Weight"},
      {"bad boolean", Envelope("<Flag>yes</Flag>"), "", "not a valid boolean"},
      {"missing reference", Envelope("<Where href=\"#nowhere\"/>"), "", "#nowhere of Where"},
      {"reference loop", Envelope("<Where href=\"#l\"/>", Env::After("<x id=\"l\" href=\"#l\"/>")),
       "", "form a loop"},
      {"reference chain too deep", Chain(65), "", "Where form a chain of more than 64 steps"},
      {"references multiply a text", SharedLabel(20, 1 << 20), "",
       "come to more than 16777216 bytes, each reference counted where it is used"},
      {"unknown operation", Envelope("", Env::Op_("Sned")), "",
       "The operation Sned is not part of ITest"},
      {"operation namespace", Envelope("", Env::OpNs("urn:Other")), "",
       "not in the namespace urn:TestUnit-ITest"},
      {"envelope namespace", Envelope("", Env::EnvNs("http://www.w3.org/2003/05/soap-envelope")),
       "", "SOAP 1.1 namespace", FaultCode::VersionMismatch},
      {"action of another operation", Envelope(""), "\"urn:TestUnit-ITest#Get\"",
       "does not name the operation Send"},
      {"no body", "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"/>", "",
       "no Body"},
  };
  for (const auto& c : cases) {
    // A request that is accepted records a failure without ending the loop, so the remaining cases
    // still run. An exception that is not a Fault is not caught here and fails the whole test.
    try {
      ReadRequest(T().c, c.body, c.action);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const Fault& f) {
      EXPECT_NE(f.Message().find(c.message), std::string::npos) << c.name << ": " << f.Message();
      EXPECT_EQ(f.Code(), c.code) << c.name;
    }
  }
  // At the limits themselves the request is taken.
  EXPECT_NO_THROW(ReadRequest(T().c, Envelope(Nested(60)), ""));  // 64 levels in all
  EXPECT_EQ(ReadRequest(T().c, Chain(64), "").Arguments[5].Items[0].Integer, 7);
  // 15 x 1048576 = 15728640 bytes stay below the limit of 16777216, and the last label must arrive
  // whole.
  EXPECT_EQ(ReadRequest(T().c, SharedLabel(15, 1 << 20), "").Arguments[6].Items[14].Items[1].Text,
            std::string(1 << 20, 'x'));
  EXPECT_EQ(ReadRequest(T().c, Envelope(Items(10000)), "").Arguments[6].Items.size(), 10000u);
  // The action is also accepted without quotes around it.
  EXPECT_NO_THROW(ReadRequest(T().c, Envelope(""), "urn:TestUnit-ITest#Send"));
}

// Compares only the end of the name, so a test need not know the namespace prefix: Body finds
// SOAP-ENV:Body. The first match wins. Without one the result is an empty node, on which pugixml
// allows further calls, so a chain of lookups ends in a failed check and not in a crash.
pugi::xml_node ChildNamed(const pugi::xml_node& n, const char* name) {
  for (auto c : n.children()) {
    if (std::string_view(c.name()).ends_with(name)) return c;
  }
  return {};
}

// A name with a character XML 1.0 does not allow would be stored, and no
// answer holding it could be read again: such a request is refused, whether
// the character stands in it or is a reference.
TEST(EnvelopeReader, RefusesEveryCharacterThatXml10DoesNotAllow) {
  // Covers the edges of the forbidden ranges: control characters, both ends of the surrogates,
  // FFFE and FFFF, and the first number past 10FFFF in hexadecimal and in decimal. The long
  // decimal does not fit in 64 bits and must not wrap round to an allowed character, and many
  // leading zeros must not hide the 1. The last entries are raw bytes instead of references.
  const std::string refused[] = {"BC&#xFFFE;X",
                                 "&#0;",
                                 "&#1;",
                                 "&#x1F;",
                                 "&#xD800;",
                                 "&#xdfff;",
                                 "&#xFFFF;",
                                 "&#x110000;",
                                 "&#1114112;",
                                 "&#99999999999999999999999;",
                                 "&#x0000000000000000000000000000001;",
                                 "a\x01b",
                                 "\x7F\x08",
                                 "\xEF\xBF\xBE",
                                 "\xEF\xBF\xBF"};
  for (const std::string& name : refused) {
    // Each text is tried as element content and as an attribute value, even of an attribute that
    // no part uses, so the check has to cover the whole request and not only the values read from
    // it.
    for (const std::string& body :
         {Envelope("<Name>" + name + "</Name>"), Envelope("<Name a=\"" + name + "\">x</Name>")}) {
      try {
        ReadRequest(T().c, body, "");
        ADD_FAILURE() << name << ": accepted";
      } catch (const Fault& f) {
        EXPECT_NE(f.Message().find("XML 1.0"), std::string::npos) << name << ": " << f.Message();
        EXPECT_EQ(f.Code(), FaultCode::Client);
      }
    }
  }
  // Every character it allows, at the edges of its ranges; references in
  // CDATA, comments and instructions are text.
  const Call call =
      ReadRequest(T().c,
                  Envelope("<Name>&#9;&#xA;&#32;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;\x7F"
                           "<![CDATA[&#0;]]><!-- &#xFFFE; --><?pi &#1;?></Name>"),
                  "");
  // The references become the UTF-8 bytes of D7FF, E000, FFFD, 10000 and 10FFFF, and the raw 7F
  // stays. From the CDATA section come the four characters &#0; as plain text; the comment and the
  // instruction add nothing.
  EXPECT_EQ(call.Arguments[0].Text,
            "\t\n \xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\x7F&#0;");
}

// The writers never put out such a character: an answer holding one is
// refused, a fault's text gets U+FFFD in its place.
TEST(EnvelopeWriter, AnAnswerWithACharacterXml10DoesNotAllowIsRefused) {
  // The last text is broken UTF-8, which is refused in the same way as a well-formed but forbidden
  // character.
  for (const std::string text : {"a\x01", "BC\xEF\xBF\xBEX", "\xEF\xBF\xBF", "\xC3\x28"}) {
    Value names;
    names.Items = {Value::OfText("fine"), Value::OfText(text)};
    try {
      WriteResponse(T().c, T().names, names);
      ADD_FAILURE() << text << ": written";
    } catch (const Fault& f) {
      // The fault is the server's, since the request was in order and only the answer cannot be
      // written.
      EXPECT_EQ(f.Code(), FaultCode::Server);
      EXPECT_NE(f.Message().find("which XML 1.0 does not allow"), std::string::npos);
    }
    pugi::xml_document doc;
    // The same text in a fault must not be refused, because then the client would get no reason at
    // all. The document has to parse, and the replaced character shows up as EF BF BD, the bytes
    // of U+FFFD.
    ASSERT_TRUE(doc.load_string(WriteFault(FaultCode::Server, "Cube [" + text + "]").c_str()));
    const std::string fault = ChildNamed(ChildNamed(doc.document_element(), "Body"), "Fault")
                                  .child("faultstring")
                                  .text()
                                  .get();
    EXPECT_EQ(NonXmlCharacter(fault), "") << text;
    EXPECT_NE(fault.find("\xEF\xBF\xBD"), std::string::npos);
  }
}

// A value carries no property names, so the items must stand in the order in which TPoint declares
// them.
Value Point(std::int64_t x, std::string label, double weight, std::int64_t color) {
  Value v;
  v.Items = {Value::OfInteger(x), Value::OfText(std::move(label)), Value::OfReal(weight),
             Value::OfInteger(color)};
  return v;
}

TEST(EnvelopeWriter, MultiRefsUnderTheBodyWithTypedValues) {
  Value result;
  // Picked for what is easily lost in writing: markup characters, a carriage return, which a
  // parser turns into a line feed unless it is written as a reference, the sign of zero, a very
  // large double, and color 5, which has no name.
  result.Items = {Point(1, "a<b>&\r", -0.0, 1), Point(-2, "", 1e308, 5)};
  const std::string xml = WriteResponse(T().c, T().get, result);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str()));
  const auto body = ChildNamed(doc.document_element(), "Body");
  const auto answer = body.first_child();
  EXPECT_STREQ(answer.name(), "NS1:GetResponse");
  EXPECT_STREQ(answer.attribute("xmlns:NS1").value(), "urn:TestUnit-ITest");
  // The return element only refers to the array. The ids count up in the order of writing: the
  // array is 1 and its first point 2, and both follow the answer as siblings under the Body.
  EXPECT_STREQ(answer.child("return").attribute("href").value(), "#1");
  const auto array = answer.next_sibling();
  EXPECT_STREQ(array.attribute("id").value(), "1");
  EXPECT_STREQ(array.attribute("xsi:type").value(), "NS2:TPoints");
  EXPECT_STREQ(array.attribute("SOAP-ENC:arrayType").value(), "NS2:TPoint[2]");
  const auto p1 = array.next_sibling();
  const auto p2 = p1.next_sibling();
  EXPECT_STREQ(array.first_child().attribute("href").value(), "#2");
  EXPECT_STREQ(p1.attribute("id").value(), "2");
  EXPECT_STREQ(p1.child("X").attribute("xsi:type").value(), "xsd:int");
  EXPECT_EQ(std::string(p1.child("Label").text().get()), "a<b>&\r");
  EXPECT_STREQ(p1.child("Weight").text().get(), "-0");
  EXPECT_STREQ(p1.child("Color").text().get(), "clGreen");
  EXPECT_STREQ(p2.child("Weight").text().get(), "1e+308");
  EXPECT_STREQ(p2.child("Color").text().get(), "5");  // outside the enumeration: the number

  // With multi-refs off, values nest where they stand.
  WriterOptions inline_;
  // Both have to be off for a fully nested answer, since the result is an array and its items are
  // class values.
  inline_.MultiRefObjects = inline_.MultiRefArrays = false;
  pugi::xml_document flat;
  ASSERT_TRUE(flat.load_string(WriteResponse(T().c, T().get, result, inline_).c_str()));
  const auto ret = ChildNamed(flat.document_element(), "Body").first_child().child("return");
  EXPECT_STREQ(ret.attribute("SOAP-ENC:arrayType").value(), "NS2:TPoint[2]");
  EXPECT_STREQ(ret.first_child().child("X").text().get(), "1");
  // Nothing follows the answer under the Body when no value is written as a multi-ref.
  EXPECT_FALSE(ChildNamed(flat.document_element(), "Body").first_child().next_sibling());

  // Multi-refs inside the answer element instead of under the Body.
  WriterOptions inside;
  inside.RefNodesInBody = false;
  pugi::xml_document nested;
  // An empty value gives an array of length 0, which is still written as a multi-ref, now next to
  // the return element.
  ASSERT_TRUE(nested.load_string(WriteResponse(T().c, T().names, Value{}, inside).c_str()));
  const auto a = ChildNamed(nested.document_element(), "Body").first_child();
  EXPECT_STREQ(a.child("return").next_sibling().attribute("SOAP-ENC:arrayType").value(),
               "xsd:string[0]");
}

TEST(EnvelopeWriter, FaultCarriesTheMessageAsItStands) {
  pugi::xml_document doc;
  // Parsing undoes the escaping, so an equal text shows that each special character was escaped
  // exactly once.
  ASSERT_TRUE(
      doc.load_string(WriteFault(FaultCode::Server, "Cube [<x>] doesn't exist & more").c_str()));
  const auto fault = ChildNamed(ChildNamed(doc.document_element(), "Body"), "Fault");
  EXPECT_STREQ(fault.child("faultcode").text().get(), "SOAP-ENV:Server");
  EXPECT_STREQ(fault.child("faultstring").text().get(), "Cube [<x>] doesn't exist & more");
}

TEST(Publishing, WsdlAndPageComeFromTheContractWithEveryTextEscaped) {
  // Every name holds characters that mean something in XML or HTML, so a single place that forgets
  // to escape gives a page with a raw tag or a WSDL that does not parse.
  Contract odd("U<n>", "I&\"x");
  odd.AddOperation("Op<b>", {{"P'\"", &Contract::String()}}, &Contract::Boolean());
  const std::string page = WriteServicePage(odd, "/wsdl/I&\"x");
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("Op&lt;b&gt;"), std::string::npos);
  EXPECT_NE(page.find("href=\"/wsdl/I&amp;&quot;x\""), std::string::npos);

  pugi::xml_document wsdl;
  ASSERT_TRUE(wsdl.load_string(WriteWsdl(odd, "http://h:1/soap").c_str()));
  const auto op = wsdl.document_element().child("binding").child("operation");
  EXPECT_STREQ(op.attribute("name").value(), "Op<b>");
  // The action is built as urn:, unit, -, interface, # and operation, the same form that
  // ReadRequest accepts as the action of a call.
  EXPECT_STREQ(op.child("soap:operation").attribute("soapAction").value(), "urn:U<n>-I&\"x#Op<b>");

  pugi::xml_document real;
  ASSERT_TRUE(real.load_string(WriteWsdl(T().c, "http://h:1/soap").c_str()));
  std::vector<std::string> names;
  for (auto o : real.document_element().child("portType").children("operation")) {
    names.emplace_back(o.attribute("name").value());
  }
  // The operations appear in the order in which they were added to the contract.
  EXPECT_EQ(names, (std::vector<std::string>{"Send", "Get", "Names"}));
}

TEST(Publishing, HostHeaderIsUsedOnlyWhenItIsAHostName) {
  struct Case {
    const char* host;
    const char* valid;
  };
  // A host that is accepted comes back unchanged, any other gives an empty string. The refused
  // ones have a space, markup, a port of six digits, no name before the colon, no port after it,
  // or a bracket that is not closed.
  const Case cases[] = {{"127.0.0.1:8888", "127.0.0.1:8888"},
                        {"cubes.example", "cubes.example"},
                        {"[::1]:80", "[::1]:80"},
                        {"", ""},
                        {"a b", ""},
                        {"x\"><script>", ""},
                        {"h:123456", ""},
                        {":80", ""},
                        {"h:", ""},
                        {"[::1", ""}};
  for (const auto& c : cases) EXPECT_EQ(ValidHost(c.host), c.valid) << c.host;
}

// Answers Get with one point and refuses the rest.
class TestTarget : public Invokable {
 public:
  Value Invoke(const Operation& op, std::vector<Value>&) override {
    // The markup in the message lets the routing test see that an error of the target is escaped
    // on its way into the fault.
    if (op.Name != "Get") throw Error("Only Get <works>");
    Value v;
    v.Items = {Point(3, "p", 0.5, 0)};
    return v;
  }
};

TEST(WebModule, RoutesSoapWsdlAndPage) {
  TestTarget target;
  DispatcherOptions options;
  // The two lists act differently on the address in the WSDL: a server name is combined with the
  // port of the connection, while a public address replaces host and port by the configured text.
  options.ServerNames = {"svc.example"};
  options.PublicAddresses = {"reports.example.org:443"};
  WebModule module(T().c, target, options);
  http::Request r;
  r.Method = "POST";
  r.Path = "/soap/ITest";
  r.Body = Envelope("", Env::Op_("Get"));
  EXPECT_TRUE(module.NeedsServingThread(r));
  http::Response a = module.Serve(r);
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.ContentType, "text/xml; charset=utf-8");
  EXPECT_NE(a.Body.find("<NS1:GetResponse"), std::string::npos);

  // This is a call of Send, which the target refuses. The error comes back as a SOAP fault with
  // status 500 and does not leave Serve as an exception.
  r.Body = Envelope("");
  a = module.Serve(r);
  EXPECT_EQ(a.Status, 500);
  EXPECT_NE(a.Body.find("<faultstring>Only Get &lt;works&gt;</faultstring>"), std::string::npos);

  r.Method = "GET";  // a page, not a call
  EXPECT_FALSE(module.NeedsServingThread(r));
  EXPECT_EQ(module.Serve(r).ContentType, "text/html; charset=utf-8");

  // The WSDL requests below keep this path and method, so it is served for a path that merely
  // begins with /wsdl and for a method other than GET.
  r.Path = "/wsdlx";
  r.Method = "PUT";
  // An IPv6 address has to be put in brackets in a URL, which is why the addresses expected below
  // read [::1]:9.
  r.LocalAddress = "::1";
  r.LocalPort = 9;
  // A name of this server with the port the connection reached, whatever
  // port the header names; the public address as it is configured.
  for (const auto& [host, endpoint] : std::vector<std::pair<std::string, std::string>>{
           {"svc.example:81", "svc.example:9"},
           {"SVC.example", "SVC.example:9"},
           {"localhost:1", "localhost:9"},
           {"[::1]:1", "[::1]:9"},
           {"Reports.Example.org:8443", "reports.example.org:443"},
           {"reports.example.org", "reports.example.org:443"}}) {
    // The header name is in lower case here and capitalised further down; both must be found.
    r.Headers = {{"host", host}};
    a = module.Serve(r);
    EXPECT_EQ(a.ContentType, "text/xml; charset=utf-8");
    EXPECT_NE(a.Body.find("location=\"http://" + endpoint + "/soap/ITest\""), std::string::npos)
        << host;
  }
  // A Host that is not well-formed, or names another server: the address
  // the connection reached.
  for (const char* host : {"evil\"/><x", "other.example:81", "svc.example.evil"}) {
    // The last of these hosts begins with a known server name, so only a match of the whole name
    // may count.
    r.Headers = {{"Host", host}};
    EXPECT_NE(module.Serve(r).Body.find("location=\"http://[::1]:9/soap/ITest\""),
              std::string::npos)
        << host;
  }
  r.Headers = {{"Host", "[::1]:9"}};
  EXPECT_NE(module.Serve(r).Body.find("location=\"http://[::1]:9/soap/ITest\""), std::string::npos);
}

// A call refused for the server's memory or its stop is told apart from an
// answer and from a fault of the operation: 503, Retry-After and the reason.
TEST(WebModule, BusyAndStoppingAre503WithRetryAfterAndAFault) {
  // The operation name selects the kind of exception, so one target covers all three outcomes.
  class Refusing : public Invokable {
   public:
    Value Invoke(const Operation& op, std::vector<Value>&) override {
      if (op.Name == "Get") throw EServerBusy("The service is busy: <spent>");
      if (op.Name == "Names") throw ECancelled("The call was cancelled");
      throw std::runtime_error("broken");
    }
  } target;
  WebModule module(T().c, target, {});
  const struct {
    const char* op;
    int status;
    const char* fault;
  } cases[] = {{"Get", 503, "The service is busy: &lt;spent&gt;"},
               {"Names", 503, "The call was cancelled"},
               {"Send", 500, "broken"}};
  for (const auto& c : cases) {
    http::Request r;
    r.Method = "POST";
    r.Path = "/soap/ITest";
    r.Body = Envelope("", Env::Op_(c.op));
    const http::Response a = module.Serve(r);
    EXPECT_EQ(a.Status, c.status) << c.op;
    EXPECT_EQ(a.ContentType, "text/xml; charset=utf-8") << c.op;
    EXPECT_NE(a.Body.find(std::string("<faultstring>") + c.fault + "</faultstring>"),
              std::string::npos)
        << a.Body;
    const bool retry = std::any_of(a.Headers.begin(), a.Headers.end(),
                                   [](const auto& h) { return h.first == "Retry-After"; });
    // Checks both directions: the header must be there with 503 and must be absent with 500, where
    // trying again later is not suggested.
    EXPECT_EQ(retry, c.status == 503) << c.op;
  }
}

}  // namespace
}  // namespace plat::soap
