#pragma once
// TPellandrixServices: the implementation of IPellandrixServices that the
// SOAP invoker makes for each call. Every operation runs the same sequence
// (TServiceCall): build its own container, log in, write its log line,
// refill the cube list for the caller, do its work on the container, and
// free session and container on every path. A failed login raises
// "Invalid login" before anything is written.

#include <atomic>
#include <memory>
#include <string>

#include "platform/rtl/call_limits.h"
#include "platform/rtl/error.h"
#include "repository/global.h"
#include "repository/user_session.h"
#include "service/container/cube_container.h"
#include "service/intf/pellandrix_services_intf.h"

// One call's objects: its container and the caller's session, freed in that
// order's reverse (session first) when the call ends. The container's cube
// list is filled once, for the caller, by Start.
class TServiceCall {
 public:
  // Creates the container and logs in; raises plat::Error "Invalid login"
  // when no session comes back (nothing is logged then).
  // Stopping: set when the server stops (none: the call is never told to).
  TServiceCall(const TGlobal& Settings, const std::string& Username, const std::string& Password,
               const std::atomic<bool>* Stopping = nullptr);
  TServiceCall(const TServiceCall&) = delete;
  TServiceCall& operator=(const TServiceCall&) = delete;

  // The operation's information line (none when empty), then the cube list
  // refilled for the caller. A repository that cannot be read is written as
  // an error line naming the table and raised (TLoggedError): an empty list
  // would tell the caller there is no such cube.
  void Start(const std::string& LogLine);

  // The texts of a fault operation's answer, when XML 1.0 can carry every
  // one; otherwise an error line and the error (a name stored by an older
  // program can hold a character no client could read back).
  TStringArray Sendable(TStringArray Texts) const;

  TCubeContainer& Container() const { return *FContainer; }
  TUserInfo& User() const { return *FUser; }

 private:
  // First made, last gone: the call's limits hold for all of it.
  plat::CallScope FLimits;
  std::unique_ptr<TCubeContainer> FContainer;
  std::unique_ptr<TUserInfo> FUser;
};

// An error already written as an error line: the guard of an operation that
// catches its errors writes it no second time.
class TLoggedError : public plat::Error {
 public:
  using plat::Error::Error;
};

// The message of the login failure that every operation may answer.
inline constexpr char cInvalidLogin[] = "Invalid login";

// Raises, naming the character, when a text of the records is one XML 1.0
// cannot carry.
void RequireSendable(const TCubeDataSources& Sources);

// `%s` in the text replaced, in turn, by each value.
std::string FormatLogLine(std::string Text, std::initializer_list<std::string> Values);

class TPellandrixServices : public IPellandrixServices {
 public:
  // The settings of the process unless others are given; Stopping is set
  // when the server stops.
  explicit TPellandrixServices(const TGlobal& Settings = Global(),
                               const std::atomic<bool>* Stopping = nullptr)
      : FSettings(Settings), FStopping(Stopping) {}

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
  // For the operations whose errors are caught: runs the work; an error of
  // any kind, an allocation failure too, is written as an error line with
  // its message and `Fallback` is returned.
  template <class Result, class Work>
  Result Caught(TServiceCall& Call, Result Fallback, Work&& Body) {
    try {
      return Body();
    } catch (const TLoggedError&) {
      // Written already.
      return Fallback;
    } catch (const std::exception& e) {
      Call.Container().WriteLog(e.what(), kdError);
    } catch (...) {
      Call.Container().WriteLog("Unknown error", kdError);
    }
    return Fallback;
  }
  // The same for an operation without a result.
  template <class Work>
  void CaughtVoid(TServiceCall& Call, Work&& Body) {
    Caught(Call, 0, [&] {
      Body();
      return 0;
    });
  }

  const TGlobal& FSettings;
  const std::atomic<bool>* FStopping;
};
