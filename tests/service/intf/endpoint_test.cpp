// The whole endpoint in one process: HTTP server, web module, dispatcher and
// invoker, with the recording implementation behind it, called over loopback
// with raw requests.

#include <gtest/gtest.h>

#include "platform/http/server.h"
#include "platform/soap/dispatcher.h"
#include "service/intf/services_invoker.h"
#include "tests/platform/http/raw_client.h"
#include "tests/service/intf/support/recording_services.h"

namespace {

using namespace std::chrono_literals;
using plat::http::testing::RawClient;
using plat::http::testing::Request;

// Serves as the namespace of the operation element and, followed by '#' and the operation, as the
// SOAPAction value.
constexpr char kNs[] = "urn:PellandrixServicesIntf-IPellandrixServices";

// Puts the parts into the envelope unescaped, which lets a test pass invalid bytes or unclosed
// tags. The XML declaration at the front is 38 characters long, a length the entity case below
// relies on.
std::string Call(const std::string& op, const std::string& parts, const std::string& ns = kNs) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<m:" +
         op + " xmlns:m=\"" + ns + "\">" + parts + "</m:" + op + "></soap:Body></soap:Envelope>";
}

// Each header line ends in CRLF, as HTTP requires, so the text can go straight into a request's
// header block.
std::string Action(const std::string& op) {
  return "SOAPAction: \"" + std::string(kNs) + "#" + op + "\"\r\nContent-Type: text/xml\r\n";
}

// A request passes from server_ through module_ and invoker_ to a TRecordingServices, which writes
// into recorder_. The members are declared in that dependency order, so on destruction the server
// goes first and the recorder last.
class Endpoint : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(server_.Start("127.0.0.1", 0), ""); }

  // Opens a new connection for each request, so one that the server has dropped cannot disturb the
  // next call.
  plat::http::testing::Answer Send(const std::string& raw, std::chrono::milliseconds timeout = 5s) {
    RawClient c(server_.Port());
    c.Send(raw);
    return c.Read(timeout);
  }
  plat::http::testing::Answer Soap(const std::string& op, const std::string& parts) {
    return Send(Request("POST", "/soap/IPellandrixServices", Call(op, parts), Action(op)));
  }

  TRecorder recorder_;
  TPellandrixInvoker invoker_{[this] { return std::make_unique<TRecordingServices>(recorder_); }};
  plat::soap::WebModule module_{PellandrixServicesContract(), invoker_};
  plat::http::Server server_{module_};
};

TEST_F(Endpoint, HostileRequestsGetAFaultOr4xxAtOnceAndTheNextCallIsAnswered) {
  std::string deep;
  // The tags are left unclosed; the depth limit of 64 has to stop the parser long before the text
  // ends.
  for (int k = 0; k < 10000; ++k) deep += "<a>";
  std::string many = "<CubeFilter>";
  // One item more than the 10000 allowed.
  for (int k = 0; k < 10001; ++k) many += "<item/>";
  many += "</CubeFilter>";
  // Fully expanded, lol3 would be 10 times 10 times "lol", 300 characters, but the declaration
  // itself is refused. substr(38) cuts off the envelope's own XML declaration, since a document
  // may have only one, at its start.
  const std::string bomb =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
      "\"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\"><!ENTITY lol3 "
      "\"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>" +
      Call("GetCubeList", "<Username>&lol3;</Username>").substr(38);
  struct Case {
    const char* name;
    std::string raw;
    int status;
    const char* fault;  // a part of the fault string, when a fault
  };
  const std::string soap = "/soap/IPellandrixServices";
  // The 100 MB case announces 104857600 bytes but sends only a few, so the 413 has to come from
  // the header alone. 4294967296 is 2 to the 32nd and would become 0 if it were cut to 32 bits. A
  // null fault means that only the status is checked.
  const Case cases[] = {
      {"no body", Request("POST", soap, "", Action("GetCubeList")), 500, "no SOAP envelope"},
      {"not XML", Request("POST", soap, "{\"json\": true}"), 500, "not well-formed"},
      {"entity bomb", Request("POST", soap, bomb), 500, "Document type declarations"},
      {"10,000 deep", Request("POST", soap, Call("GetCubeList", deep)), 500, "deeper than 64"},
      {"100 MB announced",
       "POST " + soap + " HTTP/1.1\r\nHost: h\r\nContent-Length: 104857600\r\n\r\n<soap:Envelope",
       413, nullptr},
      {"unknown operation", Request("POST", soap, Call("DropEverything", "")), 500,
       "DropEverything is not part of IPellandrixServices"},
      {"wrong namespace", Request("POST", soap, Call("GetCubeList", "", "urn:Other")), 500,
       "not in the namespace"},
      {"bad UTF-8", Request("POST", soap, Call("GetCubeList", "<Username>\xFF</Username>")), 500,
       "not valid UTF-8"},
      {"10,001 filters",
       Request("POST", soap, Call("GetCubeReportWithFilter", many),
               Action("GetCubeReportWithFilter")),
       500, "more than 10000 items"},
      {"action of another operation",
       Request("POST", soap, Call("DropCube", "<CubeName>c</CubeName>"), Action("GetCubeList")),
       500, "does not name the operation DropCube"},
      {"integer out of range",
       Request("POST", soap, Call("DropMeasure", "<MeasureIndex>4294967296</MeasureIndex>")), 500,
       "not a valid 32-bit integer for MeasureIndex"},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const auto a = Send(c.raw, 1s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << c.name;
    EXPECT_EQ(a.Status, c.status) << c.name;
    if (c.fault) {
      EXPECT_NE(a.Body.find("<faultcode>SOAP-ENV:Client</faultcode>"), std::string::npos) << c.name;
      EXPECT_NE(a.Body.find(c.fault), std::string::npos) << c.name << ": " << a.Body;
    }
    // A valid call after each case shows that the server still answers.
    const auto next = Soap("CanCreateCube", "<Username>u</Username><Password>p</Password>");
    EXPECT_EQ(next.Status, 200) << c.name;
  }
  // None of them reached the implementation.
  EXPECT_EQ(recorder_.Calls().size(), std::size(cases));
  // Each of the 11 cases adds one line, that of its follow-up call, so 11 CanCreateCube lines mean
  // that no refused request was recorded.
  for (const auto& line : recorder_.Calls())
    EXPECT_EQ(line.rfind("{\"op\":\"CanCreateCube\"", 0), 0u);
}

TEST_F(Endpoint, ValuesOutsideTheEnumerationsAndMissingPartsReachTheImplementation) {
  // Unknown enumeration names arrive as -1, a bare number such as 9 arrives unchanged, and absent
  // parts arrive as empty strings or 0. None of this is a fault at this level.
  EXPECT_EQ(Soap("GetCubeReport", "<ReportType>rtBogus</ReportType><CubeName>c</CubeName>").Status,
            200);
  EXPECT_EQ(Soap("GetCubeChart", "<ChartType>9</ChartType>").Status, 200);
  EXPECT_EQ(Soap("AddMeasure", "<Measure><MeasureType>mtMedian</MeasureType></Measure>").Status,
            200);
  const auto calls = recorder_.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(
      calls[0],
      R"({"op":"GetCubeReport","args":{"ReportType":-1,"CubeName":"c","Username":"","Password":""}})");
  EXPECT_EQ(
      calls[1],
      R"({"op":"GetCubeChart","args":{"Cubename":"","ChartType":9,"Username":"","Password":""}})");
  EXPECT_EQ(
      calls[2],
      R"({"op":"AddMeasure","args":{"CubeName":"","Measure":{"FieldName":"","DisplayText":"","MeasureType":-1,"Width":0},"MeasurePosition":0,"Username":"","Password":""}})");
}

TEST_F(Endpoint, AnyFailureOfTheImplementationIsAFaultAndTheServerGoesOn) {
  // The hook runs before the call is recorded. An int is no std::exception, so a handler for that
  // type alone would let it through.
  recorder_.OnCall = [](const std::string& op) {
    if (op == "DropCube") throw 42;  // not even an exception object
  };
  const auto a = Soap("DropCube", "");
  EXPECT_EQ(a.Status, 500);
  EXPECT_NE(a.Body.find("<faultcode>SOAP-ENV:Server</faultcode><faultstring>Internal error"),
            std::string::npos);
  // The hook lets other operations pass, so this call succeeds on the same server.
  EXPECT_EQ(Soap("GetCubeList", "").Status, 200);
}

}  // namespace
