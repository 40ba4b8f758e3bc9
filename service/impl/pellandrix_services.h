#pragma once
// TPellandrixServices: the implementation of IPellandrixServices that the
// SOAP invoker makes for each call. Every operation runs the same sequence
// (Serve): build its own container, log in, write its log line, fill the
// cube list for the caller, do its work on the container, check its answer,
// and free session and container on every path. A failed login raises
// "Invalid login" before anything is written (connection settings that
// cannot be used raise cSettingsUnusable instead, a repository that cannot be
// read cRepositoryUnreadable). An error after the login
// meets one boundary, where the operation's form decides its answer.

#include <atomic>
#include <memory>
#include <new>
#include <string>

#include "platform/rtl/call_limits.h"
#include "platform/rtl/error.h"
#include "repository/global.h"
#include "repository/user_session.h"
#include "service/container/cube_container.h"
#include "service/container/cube_edits.h"
#include "service/container/cube_opener.h"
#include "service/container/cube_outputs.h"
#include "service/intf/pellandrix_services_intf.h"

// One call's objects: its container and the caller's session, freed in that
// order's reverse (session first) when the call ends. The container's cube
// list is filled once, for the caller, by Start.
class TServiceCall {
 public:
  // Creates the container and logs in; raises plat::Error "Invalid login"
  // when no session comes back (nothing is logged then), cSettingsUnusable
  // when the connection settings cannot be used, cRepositoryUnreadable (with
  // an error line giving the cause) when the repository cannot be reached or
  // its user tables read.
  // Stopping: set when the server stops (none: the call is never told to).
  TServiceCall(const TGlobal& Settings, const std::string& Username, const std::string& Password,
               const std::atomic<bool>* Stopping = nullptr);
  TServiceCall(const TServiceCall&) = delete;
  TServiceCall& operator=(const TServiceCall&) = delete;

  // The operation's information line (none when empty), then the cube list
  // filled for the caller. A repository table that cannot be read raises an
  // error naming it: an empty list would tell the caller there is no such
  // cube.
  void Start(const std::string& LogLine);

  TCubeContainer& Container() const { return *FContainer; }
  // The edits and outputs of the container's cubes.
  TCubeEdits Edits() const { return TCubeEdits(*FContainer); }
  TCubeOutputs Outputs() const { return TCubeOutputs(*FContainer); }
  TUserInfo& User() const { return *FUser; }

  // In a handler of the call's error: when it is a refusal the client may
  // send the call again for (plat::EServerBusy, plat::ECancelled, or any
  // error once the call is told to stop), writes its error line and raises
  // it (ECancelled for the last); otherwise returns.
  void RaiseRefusal();

 private:
  // First made, last gone: the call's limits hold for all of it.
  plat::CallScope FLimits;
  std::unique_ptr<TCubeContainer> FContainer;
  std::unique_ptr<TUserInfo> FUser;
};

// The message of the login failure that every operation may answer.
inline constexpr char cInvalidLogin[] = "Invalid login";
// What every operation answers while the repository cannot be read (its
// server is gone, its file is missing or damaged): no login can be decided.
// The log has the cause; the answer names no path or server.
inline constexpr char cRepositoryUnreadable[] =
    "The service cannot read its repository: its log says why";
// What every operation answers while the connection settings file cannot be
// used (no path, login or connection text in it: the log has the cause).
inline constexpr char cSettingsUnusable[] =
    "The service cannot use its repository settings (Pellandrix.xpn): its log says why";

// How an operation answers an error after the login (which is always a
// fault): as a SOAP fault with the error's message; as a fault whose message
// is also written as an error line (LoggedFault); or caught: an error line
// with the message and the operation's empty answer. Either way an error of
// the repository or of the answer's texts is written as an error line.
enum class TErrorForm { Fault, LoggedFault, Caught };

// Raises, naming the character, when a text of the answer is one XML 1.0
// cannot carry (a name stored by an older program can hold a character no
// client could read back). Answers without texts pass.
void RequireSendable(const TStringArray& Texts);
void RequireSendable(const TCubeDataSources& Sources);
template <class Answer>
void RequireSendable(const Answer&) {}

// Raises "The answer would be larger than MaxResponseBytes (N bytes)" when
// the answer would be as it travels: its texts escaped with the markup
// around each item at most, its bytes as base64. Answers without texts or
// bytes pass.
void RequireFits(const TStringArray& Texts, const TGlobal& Settings);
void RequireFits(const TCubeDataSources& Sources, const TGlobal& Settings);
void RequireFits(const TByteDynArray& Bytes, const TGlobal& Settings);
template <class Answer>
void RequireFits(const Answer&, const TGlobal&) {}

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
  // One operation: the call's sequence around Body(call), which returns the
  // answer, and the operation's one error boundary. A call refused because
  // the server's memory is spent (plat::EServerBusy) or cut short by a stop
  // (plat::ECancelled, also when another error arrives while the call is
  // told to stop) is an error line and passes on as that refusal in every
  // form. A cube that did not open (ECubeOpenError) is an error line and
  // Empty in every form. Caught: any other error, an allocation failure
  // too, is written as an error line with its message and Empty is
  // returned. Fault: the error passes to
  // the client, written as an error line first when it came from the
  // repository (other than an allocation failure) or from the answer's
  // texts. LoggedFault: the error passes to the client, always written as an
  // error line first.
  template <class Result, class Work>
  Result Serve(TErrorForm Form, const std::string& Username, const std::string& Password,
               const std::string& LogLine, Result Empty, Work&& Body) {
    TServiceCall call(FSettings, Username, Password, FStopping);
    enum class TStep { Start, Body, Answer } step = TStep::Start;
    const auto written = [&](bool AAllocation) {
      return Form != TErrorForm::Fault || step == TStep::Answer ||
             (step == TStep::Start && !AAllocation);
    };
    try {
      call.Start(LogLine);
      step = TStep::Body;
      Result answer = Body(call);
      step = TStep::Answer;
      RequireSendable(answer);
      RequireFits(answer, FSettings);
      return answer;
    } catch (...) {
      // Busy and stopping are no answer of the operation in any form: the
      // client is told so (platform/soap/dispatcher.h) and may call again.
      call.RaiseRefusal();
      try {
        throw;
      } catch (const ECubeOpenError& e) {
        // A cube that does not open answers nothing, whatever the form.
        call.Container().WriteLog(e.what(), kdError);
      } catch (const std::bad_alloc& e) {
        if (written(true)) call.Container().WriteLog(e.what(), kdError);
        if (Form != TErrorForm::Caught) throw;
      } catch (const std::exception& e) {
        if (written(false)) call.Container().WriteLog(e.what(), kdError);
        if (Form != TErrorForm::Caught) throw;
      } catch (...) {
        if (Form != TErrorForm::Caught) throw;
        call.Container().WriteLog("Unknown error", kdError);
      }
    }
    return Empty;
  }
  // The same for an operation without an answer.
  template <class Work>
  void Serve(TErrorForm Form, const std::string& Username, const std::string& Password,
             const std::string& LogLine, Work&& Body) {
    Serve(Form, Username, Password, LogLine, 0, [&](TServiceCall& Call) {
      Body(Call);
      return 0;
    });
  }

  const TGlobal& FSettings;
  const std::atomic<bool>* FStopping;
};
