/*
 * Records service calls as JSON lines and answers them with results set beforehand. A
 * TRecordingServices method builds a Line, adds its parameters in order and hands it to Done,
 * which stores the finished text in the shared TRecorder and then returns the current results or
 * throws the configured fault. One mutex guards the recorder's lines, results and recording flag,
 * so a test can set and read them while calls arrive on other threads. The OnCall hook runs first,
 * outside that mutex, and a hook that throws leaves no line behind.
 */
#include "tests/service/intf/support/recording_services.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

// The results hold for every later call, whatever the operation, until they are replaced.
void TRecorder::SetResults(Results results) {
  std::lock_guard lock(mutex_);
  results_ = std::move(results);
}

// Returns a copy made under the lock, so a call can go on using it while a test sets new results.
TRecorder::Results TRecorder::CurrentResults() const {
  std::lock_guard lock(mutex_);
  return results_;
}

// The flag is read under the same lock as the list is changed. A line that arrives while recording
// is off is dropped, not kept for later, but its call still gets its result or fault.
void TRecorder::Record(std::string line) {
  std::lock_guard lock(mutex_);
  if (recording_) calls_.push_back(std::move(line));
}

// A snapshot: calls that come in later do not show up in a vector already returned.
std::vector<std::string> TRecorder::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Forgets the lines only; the results and the recording flag stay as they are.
void TRecorder::Clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

// Lines recorded earlier are kept when recording is turned off.
void TRecorder::SetRecording(bool on) {
  std::lock_guard lock(mutex_);
  recording_ = on;
}

// One call as a JSON object: {"op": name, "args": {parameter: value, ...}}.
// Enumerations are written as their ordinals, doubles so that -0, infinities
// and NaN come back as such (Python's reader takes Infinity and NaN).
class TRecordingServices::Line {
 public:
  Line(TRecorder& recorder, const char* op) {
    // Called without the mutex held, so the hook may wait or use the recorder's own methods
    // without a deadlock. If it throws, the exception leaves the service method before anything is
    // recorded and before the results are looked at.
    if (recorder.OnCall) recorder.OnCall(op);
    // Leaves both the outer object and "args" open; Finish closes them.
    text_ = "{\"op\":\"" + std::string(op) + "\",\"args\":{";
  }

  // Like the other adders it returns the line itself, so that calls can be chained; the keys stand
  // in the text in the order of the calls.
  Line& S(const char* name, const std::string& v) {
    Key(name);
    Str(v);
    return *this;
  }
  // Takes 64 bits, so 32-bit parameters and enumeration ordinals fit without loss.
  Line& I(const char* name, std::int64_t v) {
    Key(name);
    text_ += std::to_string(v);
    return *this;
  }
  template <typename E>
  Line& E_(const char* name, E v) {
    // The cast does not check the range, so a value outside the enumeration is still written as
    // its number, such as -1 for an unknown name.
    return I(name, static_cast<std::int32_t>(v));
  }
  // Writes a nested object, for example "Dimension":{"FieldName":"a","DisplayText":"b","Width":5}.
  Line& Dim(const char* name, const TCubeDimension& d) {
    Key(name);
    text_ += "{";
    // The inner object starts its own comma count. Its fields leave the flag false again, so the
    // next outer parameter gets its comma; without the reset the object would begin with a stray
    // one.
    first_ = true;
    S("FieldName", d.FieldName).S("DisplayText", d.DisplayText).I("Width", d.Width);
    text_ += "}";
    return *this;
  }
  // Nests like Dim, with the measure's type written as a number between the texts and the width.
  Line& Meas(const char* name, const TCubeMeasure& m) {
    Key(name);
    text_ += "{";
    first_ = true;
    S("FieldName", m.FieldName).S("DisplayText", m.DisplayText).E_("MeasureType", m.MeasureType);
    I("Width", m.Width);
    text_ += "}";
    return *this;
  }
  // An empty array becomes []. Otherwise the loop sets the commas between the objects, while
  // first_ looks after those inside each object.
  Line& Filters(const char* name, const TCubeFilterArray& a) {
    Key(name);
    text_ += "[";
    for (std::size_t k = 0; k < a.size(); ++k) {
      if (k) text_ += ",";
      text_ += "{";
      // Set anew for each element, because the fields of the one before have left it false.
      first_ = true;
      const auto& f = a[k];
      S("FieldName", f.FieldName).E_("FilterCondition", f.FilterCondition);
      E_("FilterType", f.FilterType).S("TextValue", f.TextValue);
      D("LowValue", f.LowValue).D("HighValue", f.HighValue);
      text_ += "}";
    }
    text_ += "]";
    return *this;
  }
  // Finite values are written in the shortest form that reads back as the same double, so a test
  // can compare them exactly.
  Line& D(const char* name, double v) {
    Key(name);
    // NaN is dealt with before the comparison with 0 below, and its sign is not recorded.
    if (std::isnan(v)) {
      text_ += "NaN";
    } else if (std::isinf(v)) {
      text_ += v < 0 ? "-Infinity" : "Infinity";
    } else {
      // The longest shortest form of a double has 24 characters, so 32 are enough. to_chars writes
      // no terminating zero, which is why the string is built from the end pointer.
      char buf[32];
      const auto r = std::to_chars(buf, buf + sizeof buf, v);
      std::string s(buf, r.ptr);
      // A whole number gets ".0" so that a reader takes it as floating point: 3 becomes 3.0 and -0
      // becomes -0.0, whose sign an integer would lose. Text such as 1e+22 already has an exponent
      // and stays as it is.
      if (s.find_first_of(".e") == std::string::npos) s += ".0";
      text_ += s;
    }
    return *this;
  }

  // The first brace closes "args", the second the whole object. text_ itself is not changed.
  std::string Finish() { return text_ + "}}"; }

 private:
  // Puts a comma before every key but the first of the current object, so adders call it before
  // they write a value.
  void Key(const char* name) {
    if (!first_) text_ += ",";
    first_ = false;
    Str(name);
    text_ += ":";
  }
  // Escapes what JSON does not allow inside a string: quotes, backslashes and control characters.
  // Bytes from 0x80 up are copied as they are, so UTF-8 text stays UTF-8.
  void Str(const std::string& s) {
    text_ += '"';
    for (const char ch : s) {
      // Where char is signed, a byte such as 0xC3 would be negative and pass the test for values
      // below 0x20; the cast prevents that.
      const auto c = static_cast<unsigned char>(ch);
      if (c == '"' || c == '\\') {
        text_ += '\\';
        text_ += ch;
      } else if (c < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        text_ += buf;
      } else {
        text_ += ch;
      }
    }
    text_ += '"';
  }

  std::string text_;
  // True while the current object has no key yet. Nested objects share this one flag with the
  // outer one.
  bool first_ = true;
};

// The common end of every service method. Methods with a result pick their member from the
// returned copy; the others call it for the record and the possible fault alone.
TRecorder::Results TRecordingServices::Done(Line& line) {
  // Recorded before the fault is thrown, so a call that is made to fail still appears among the
  // calls.
  recorder_.Record(line.Finish());
  TRecorder::Results r = recorder_.CurrentResults();
  // An empty message means success; any other text becomes the what() of the exception.
  if (!r.FaultMessage.empty()) throw std::runtime_error(r.FaultMessage);
  return r;
}

// The methods share one pattern: the operation's name, the parameters in the order of the
// signature, then Done. Tests compare whole lines as text, so a changed key or order breaks them.
void TRecordingServices::AddCubeDataSource(const std::string& DataSourceName,
                                           const std::string& SqlQuery, const std::string& Username,
                                           const std::string& Password) {
  Line l(recorder_, "AddCubeDataSource");
  l.S("DataSourceName", DataSourceName).S("SqlQuery", SqlQuery).S("Username", Username);
  l.S("Password", Password);
  Done(l);
}

void TRecordingServices::AddCube(const std::string& CubeName, const std::string& CubeDescription,
                                 std::int32_t DataSourceId, const std::string& Username,
                                 const std::string& Password) {
  Line l(recorder_, "AddCube");
  l.S("CubeName", CubeName).S("CubeDescription", CubeDescription).I("DataSourceId", DataSourceId);
  l.S("Username", Username).S("Password", Password);
  Done(l);
}

void TRecordingServices::AddDimension(const std::string& CubeName, const TCubeDimension& Dimension,
                                      TCubeItemAxis DimensionPosition, const std::string& Username,
                                      const std::string& Password) {
  Line l(recorder_, "AddDimension");
  // The dimension is written as a nested object and the axis as its ordinal.
  l.S("CubeName", CubeName).Dim("Dimension", Dimension).E_("DimensionPosition", DimensionPosition);
  l.S("Username", Username).S("Password", Password);
  Done(l);
}

void TRecordingServices::AddMeasure(const std::string& CubeName, const TCubeMeasure& Measure,
                                    TCubeItemAxis MeasurePosition, const std::string& Username,
                                    const std::string& Password) {
  Line l(recorder_, "AddMeasure");
  l.S("CubeName", CubeName).Meas("Measure", Measure).E_("MeasurePosition", MeasurePosition);
  l.S("Username", Username).S("Password", Password);
  Done(l);
}

bool TRecordingServices::CanCreateCube(const std::string& Username, const std::string& Password) {
  Line l(recorder_, "CanCreateCube");
  l.S("Username", Username).S("Password", Password);
  // The three Can methods return the same Boolean, so a test cannot give them different answers at
  // the same time.
  return Done(l).Boolean;
}

bool TRecordingServices::CanEditCube(const std::string& CubeName, const std::string& Username,
                                     const std::string& Password) {
  Line l(recorder_, "CanEditCube");
  l.S("CubeName", CubeName).S("Username", Username).S("Password", Password);
  return Done(l).Boolean;
}

bool TRecordingServices::CanDropCube(const std::string& CubeName, const std::string& Username,
                                     const std::string& Password) {
  Line l(recorder_, "CanDropCube");
  l.S("CubeName", CubeName).S("Username", Username).S("Password", Password);
  return Done(l).Boolean;
}

void TRecordingServices::CommitChanges(const std::string& Username, const std::string& Password) {
  Line l(recorder_, "CommitChanges");
  l.S("Username", Username).S("Password", Password);
  Done(l);
}

void TRecordingServices::GetLatestChanges(const std::string& Username,
                                          const std::string& Password) {
  Line l(recorder_, "GetLatestChanges");
  l.S("Username", Username).S("Password", Password);
  Done(l);
}

void TRecordingServices::DropDimension(const std::string& CubeName, std::int32_t DimensionIndex,
                                       TCubeItemAxis DimensionPosition, const std::string& Username,
                                       const std::string& Password) {
  Line l(recorder_, "DropDimension");
  // The index is recorded as received; negative or too large values are not checked here.
  l.S("CubeName", CubeName).I("DimensionIndex", DimensionIndex);
  l.E_("DimensionPosition", DimensionPosition).S("Username", Username).S("Password", Password);
  Done(l);
}

void TRecordingServices::DropMeasure(const std::string& CubeName, std::int32_t MeasureIndex,
                                     const std::string& Username, const std::string& Password) {
  Line l(recorder_, "DropMeasure");
  l.S("CubeName", CubeName).I("MeasureIndex", MeasureIndex).S("Username", Username);
  l.S("Password", Password);
  Done(l);
}

void TRecordingServices::DropCube(const std::string& CubeName, const std::string& Username,
                                  const std::string& Password) {
  Line l(recorder_, "DropCube");
  l.S("CubeName", CubeName).S("Username", Username).S("Password", Password);
  Done(l);
}

void TRecordingServices::EditDimension(const std::string& CubeName, std::int32_t DimIndex,
                                       const TCubeDimension& NewDimension,
                                       TCubeItemAxis DimensionPosition, const std::string& Username,
                                       const std::string& Password) {
  Line l(recorder_, "EditDimension");
  // The index of the item to change comes before its new contents, as in the signature.
  l.S("CubeName", CubeName).I("DimIndex", DimIndex).Dim("NewDimension", NewDimension);
  l.E_("DimensionPosition", DimensionPosition).S("Username", Username).S("Password", Password);
  Done(l);
}

void TRecordingServices::EditMeasure(const std::string& CubeName, std::int32_t MeasureIndex,
                                     const TCubeMeasure& NewMeasure, TCubeItemAxis MeasurePosition,
                                     const std::string& Username, const std::string& Password) {
  Line l(recorder_, "EditMeasure");
  l.S("CubeName", CubeName).I("MeasureIndex", MeasureIndex).Meas("NewMeasure", NewMeasure);
  l.E_("MeasurePosition", MeasurePosition).S("Username", Username).S("Password", Password);
  Done(l);
}

TStringArray TRecordingServices::GetCubeDimensions(const std::string& CubeName,
                                                   TCubeItemAxis DimensionPosition,
                                                   const std::string& Username,
                                                   const std::string& Password) {
  Line l(recorder_, "GetCubeDimensions");
  l.S("CubeName", CubeName).E_("DimensionPosition", DimensionPosition).S("Username", Username);
  l.S("Password", Password);
  // Strings is the one list behind the dimension, measure, field and cube list calls.
  return Done(l).Strings;
}

TStringArray TRecordingServices::GetCubeMeasures(const std::string& CubeName,
                                                 const std::string& Username,
                                                 const std::string& Password) {
  Line l(recorder_, "GetCubeMeasures");
  l.S("CubeName", CubeName).S("Username", Username).S("Password", Password);
  return Done(l).Strings;
}

TStringArray TRecordingServices::GetCubeFields(const std::string& Cubename,
                                               const std::string& Username,
                                               const std::string& Password) {
  Line l(recorder_, "GetCubeFields");
  // The key follows the parameter's own spelling, here Cubename with a small n, where most
  // operations have CubeName.
  l.S("Cubename", Cubename).S("Username", Username).S("Password", Password);
  return Done(l).Strings;
}

TByteDynArray TRecordingServices::GetCubeIcon(const std::string& Cubename,
                                              const std::string& Username,
                                              const std::string& Password) {
  Line l(recorder_, "GetCubeIcon");
  l.S("Cubename", Cubename).S("Username", Username).S("Password", Password);
  // Bytes serves the icon, the charts, the reports and the HTML preview alike; the content is not
  // looked at.
  return Done(l).Bytes;
}

TByteDynArray TRecordingServices::GetCubeChart(const std::string& Cubename,
                                               TCubeChartType ChartType,
                                               const std::string& Username,
                                               const std::string& Password) {
  Line l(recorder_, "GetCubeChart");
  // A chart type of 9 is written as 9, which lets a test see that the number came through
  // unchanged.
  l.S("Cubename", Cubename).E_("ChartType", ChartType).S("Username", Username);
  l.S("Password", Password);
  return Done(l).Bytes;
}

TStringArray TRecordingServices::GetCubeList(const std::string& Username,
                                             const std::string& Password) {
  Line l(recorder_, "GetCubeList");
  l.S("Username", Username).S("Password", Password);
  return Done(l).Strings;
}

TByteDynArray TRecordingServices::GetCubePreviewAsHtml(const std::string& CubeName,
                                                       const std::string& Username,
                                                       const std::string& Password) {
  Line l(recorder_, "GetCubePreviewAsHtml");
  l.S("CubeName", CubeName).S("Username", Username).S("Password", Password);
  return Done(l).Bytes;
}

TByteDynArray TRecordingServices::GetCubeReport(TCubeReportType ReportType,
                                                const std::string& CubeName,
                                                const std::string& Username,
                                                const std::string& Password) {
  Line l(recorder_, "GetCubeReport");
  l.E_("ReportType", ReportType).S("CubeName", CubeName).S("Username", Username);
  l.S("Password", Password);
  return Done(l).Bytes;
}

TByteDynArray TRecordingServices::GetCubeReportWithFilter(TCubeReportType ReportType,
                                                          const TCubeFilterArray& CubeFilter,
                                                          const std::string& CubeName,
                                                          const std::string& UserName,
                                                          const std::string& Password) {
  Line l(recorder_, "GetCubeReportWithFilter");
  // The filters are written in the order received, between the report type and the cube name. The
  // next key is UserName with a capital N, again as the parameter is spelled.
  l.E_("ReportType", ReportType).Filters("CubeFilter", CubeFilter).S("CubeName", CubeName);
  l.S("UserName", UserName).S("Password", Password);
  return Done(l).Bytes;
}

TByteDynArray TRecordingServices::GetCubeChartWithFilter(TCubeChartType ChartType,
                                                         const TCubeFilterArray& CubeFilter,
                                                         const std::string& CubeName,
                                                         const std::string& UserName,
                                                         const std::string& Password) {
  Line l(recorder_, "GetCubeChartWithFilter");
  l.E_("ChartType", ChartType).Filters("CubeFilter", CubeFilter).S("CubeName", CubeName);
  l.S("UserName", UserName).S("Password", Password);
  return Done(l).Bytes;
}

TCubeDataSources TRecordingServices::GetDataSources(const std::string& Username,
                                                    const std::string& Password) {
  Line l(recorder_, "GetDataSources");
  l.S("Username", Username).S("Password", Password);
  // The data sources have a result member of their own and are returned as the test set them.
  return Done(l).Sources;
}
