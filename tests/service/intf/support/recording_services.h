/*
 * Stands in for the service behind the wire, so that a test can see what arrived and choose what
 * goes back. The two classes split state from interface: one recorder holds the prepared answers
 * and the call log, while the services objects hold just a reference to it. A test sets the
 * results first, lets calls come in through the endpoint, then reads the log. Calls run on serving
 * threads while the test's own thread changes or reads the recorder, hence the mutex.
 */
#pragma once
// An implementation of IPellandrixServices for tests of the wire: it records
// every call (operation and arguments, as a JSON line) and answers with the
// results a test sets beforehand. A hook may hold calls, to fill the
// serving threads.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "service/intf/pellandrix_services_intf.h"

// Holds a mutex and so cannot be copied; share it by reference.
class TRecorder {
 public:
  // What every call answers until changed.
  struct Results {
    // In the test server "strings 41 - 42" makes this "A", "", "B".
    TStringArray Strings;
    // The test server's pattern adds k / 251 so that it does not repeat every 256 bytes: with seed
    // 5, byte 0 is 5 but byte 256 is 6.
    TByteDynArray Bytes;
    TCubeDataSources Sources;
    bool Boolean = false;
    // Empty means no fault, so a fault with an empty message cannot be set: "fault" and "fault -"
    // both stop the raising.
    std::string FaultMessage;  // when set, every call raises it
  };

  // Replaces the whole set. To change one field, start from CurrentResults, as the test server
  // does; two threads doing so at once could lose one of the changes.
  void SetResults(Results results);
  Results CurrentResults() const;

  void Record(std::string line);
  // Returns a copy, so the caller can print it while further calls arrive.
  std::vector<std::string> Calls() const;  // JSON lines, in arrival order
  void Clear();
  // The test server's reset does not call this; recording is switched there by "record" alone.
  void SetRecording(bool on);

  // Runs at the start of every call, on the call's thread.
  std::function<void(const std::string& operation)> OnCall;

 private:
  // Mutable because the const readers need to lock it too.
  mutable std::mutex mutex_;
  Results results_;
  std::vector<std::string> calls_;
  bool recording_ = true;
};

class TRecordingServices : public IPellandrixServices {
 public:
  // The recorder is not owned and must outlive this object. The test server declares it before the
  // invoker and the server, so it is destroyed after both.
  explicit TRecordingServices(TRecorder& recorder) : recorder_(recorder) {}

  void AddCubeDataSource(const std::string& DataSourceName, const std::string& SqlQuery,
                         const std::string& Username, const std::string& Password) override;
  void AddCube(const std::string& CubeName, const std::string& CubeDescription,
               std::int32_t DataSourceId, const std::string& Username,
               const std::string& Password) override;
  void AddDimension(const std::string& CubeName, const TCubeDimension& Dimension,
                    TCubeItemAxis DimensionPosition, const std::string& Username,
                    const std::string& Password) override;
  void AddMeasure(const std::string& CubeName, const TCubeMeasure& Measure,
                  TCubeItemAxis MeasurePosition, const std::string& Username,
                  const std::string& Password) override;
  // The three Can... questions share the one Boolean, so a single set of results cannot allow
  // editing and refuse dropping.
  bool CanCreateCube(const std::string& Username, const std::string& Password) override;
  bool CanEditCube(const std::string& CubeName, const std::string& Username,
                   const std::string& Password) override;
  bool CanDropCube(const std::string& CubeName, const std::string& Username,
                   const std::string& Password) override;
  void CommitChanges(const std::string& Username, const std::string& Password) override;
  void GetLatestChanges(const std::string& Username, const std::string& Password) override;
  void DropDimension(const std::string& CubeName, std::int32_t DimensionIndex,
                     TCubeItemAxis DimensionPosition, const std::string& Username,
                     const std::string& Password) override;
  void DropMeasure(const std::string& CubeName, std::int32_t MeasureIndex,
                   const std::string& Username, const std::string& Password) override;
  void DropCube(const std::string& CubeName, const std::string& Username,
                const std::string& Password) override;
  void EditDimension(const std::string& CubeName, std::int32_t DimIndex,
                     const TCubeDimension& NewDimension, TCubeItemAxis DimensionPosition,
                     const std::string& Username, const std::string& Password) override;
  void EditMeasure(const std::string& CubeName, std::int32_t MeasureIndex,
                   const TCubeMeasure& NewMeasure, TCubeItemAxis MeasurePosition,
                   const std::string& Username, const std::string& Password) override;
  TStringArray GetCubeDimensions(const std::string& CubeName, TCubeItemAxis DimensionPosition,
                                 const std::string& Username, const std::string& Password) override;
  TStringArray GetCubeMeasures(const std::string& CubeName, const std::string& Username,
                               const std::string& Password) override;
  TStringArray GetCubeFields(const std::string& Cubename, const std::string& Username,
                             const std::string& Password) override;
  TByteDynArray GetCubeIcon(const std::string& Cubename, const std::string& Username,
                            const std::string& Password) override;
  TByteDynArray GetCubeChart(const std::string& Cubename, TCubeChartType ChartType,
                             const std::string& Username, const std::string& Password) override;
  TStringArray GetCubeList(const std::string& Username, const std::string& Password) override;
  TByteDynArray GetCubePreviewAsHtml(const std::string& CubeName, const std::string& Username,
                                     const std::string& Password) override;
  TByteDynArray GetCubeReport(TCubeReportType ReportType, const std::string& CubeName,
                              const std::string& Username, const std::string& Password) override;
  TByteDynArray GetCubeReportWithFilter(TCubeReportType ReportType,
                                        const TCubeFilterArray& CubeFilter,
                                        const std::string& CubeName, const std::string& UserName,
                                        const std::string& Password) override;
  TByteDynArray GetCubeChartWithFilter(TCubeChartType ChartType, const TCubeFilterArray& CubeFilter,
                                       const std::string& CubeName, const std::string& UserName,
                                       const std::string& Password) override;
  TCubeDataSources GetDataSources(const std::string& Username,
                                  const std::string& Password) override;

 private:
  // Declared without a body: Done takes it by reference, which needs no more here.
  class Line;
  // Records the call and returns the results to answer with (or raises the fault).
  TRecorder::Results Done(Line& line);

  TRecorder& recorder_;
};
