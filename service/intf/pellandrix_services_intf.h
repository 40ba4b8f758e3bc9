#pragma once
// The SOAP interface of the cube service, IPellandrixServices, with the types
// that cross the wire. Clients built against the published description
// depend on every name here letter for letter (Cubename, UserName included).
//
// The enumerations carry any 32-bit value: a client may send an identifier
// or number outside the enumeration, and it reaches the implementation as
// such (an unknown identifier as -1), which must answer it as it answers any
// other bad value.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/soap/contract.h"
#include "platform/soap/value.h"

enum class TCubeReportType : std::int32_t { rtHTML, rtExcel, rtWord, rtXML, rtPDF };
enum class TCubeChartType : std::int32_t { ccArea, ccBar, ccHorBar, ccLine, ccPie, ccPoint };
enum class TCubeFilterCondition : std::int32_t {
  fcContains,
  fcNotContains,
  fcStartsWith,
  fcEndsWith,
  fcGreater,
  fcGreaterOrEqual,
  fcLower,
  fcLowerOrEqual,
  fcBetween,
  fcEqual,
  fcNotEqual
};
enum class TCubeMeasureType : std::int32_t {
  mtCount,
  mtCountUnique,
  mtSum,
  mtMinimum,
  mtMaximum,
  mtAverage
};
enum class TCubeItemAxis : std::int32_t { mpColumn, mpRow };
enum class TCubeFilterType : std::int32_t { ftText, ftValue };

struct TCubeDimension {
  std::string FieldName;
  std::string DisplayText;
  std::int32_t Width = 0;
};

struct TCubeMeasure {
  std::string FieldName;
  std::string DisplayText;
  TCubeMeasureType MeasureType = TCubeMeasureType::mtCount;
  std::int32_t Width = 0;
};

struct TCubeFilter {
  std::string FieldName;
  TCubeFilterCondition FilterCondition = TCubeFilterCondition::fcContains;
  TCubeFilterType FilterType = TCubeFilterType::ftText;
  std::string TextValue;
  double LowValue = 0.0;
  double HighValue = 0.0;
};

struct TCubeDataSource {
  std::int32_t ID = 0;
  std::string Name;
  std::string SqlQuery;
};

using TStringArray = std::vector<std::string>;
using TCubeDataSources = std::vector<TCubeDataSource>;
using TCubeFilterArray = std::vector<TCubeFilter>;
using TByteDynArray = std::vector<std::uint8_t>;

// The 25 operations in their published order. Every call brings the caller's
// user name and password last. Any exception reaches the client as a SOAP
// fault whose string is its message. Calls arrive on many threads at once.
class IPellandrixServices {
 public:
  virtual ~IPellandrixServices() = default;

  virtual void AddCubeDataSource(const std::string& DataSourceName, const std::string& SqlQuery,
                                 const std::string& Username, const std::string& Password) = 0;
  virtual void AddCube(const std::string& CubeName, const std::string& CubeDescription,
                       std::int32_t DataSourceId, const std::string& Username,
                       const std::string& Password) = 0;
  virtual void AddDimension(const std::string& CubeName, const TCubeDimension& Dimension,
                            TCubeItemAxis DimensionPosition, const std::string& Username,
                            const std::string& Password) = 0;
  virtual void AddMeasure(const std::string& CubeName, const TCubeMeasure& Measure,
                          TCubeItemAxis MeasurePosition, const std::string& Username,
                          const std::string& Password) = 0;
  virtual bool CanCreateCube(const std::string& Username, const std::string& Password) = 0;
  virtual bool CanEditCube(const std::string& CubeName, const std::string& Username,
                           const std::string& Password) = 0;
  virtual bool CanDropCube(const std::string& CubeName, const std::string& Username,
                           const std::string& Password) = 0;
  virtual void CommitChanges(const std::string& Username, const std::string& Password) = 0;
  virtual void GetLatestChanges(const std::string& Username, const std::string& Password) = 0;
  virtual void DropDimension(const std::string& CubeName, std::int32_t DimensionIndex,
                             TCubeItemAxis DimensionPosition, const std::string& Username,
                             const std::string& Password) = 0;
  virtual void DropMeasure(const std::string& CubeName, std::int32_t MeasureIndex,
                           const std::string& Username, const std::string& Password) = 0;
  virtual void DropCube(const std::string& CubeName, const std::string& Username,
                        const std::string& Password) = 0;
  virtual void EditDimension(const std::string& CubeName, std::int32_t DimIndex,
                             const TCubeDimension& NewDimension, TCubeItemAxis DimensionPosition,
                             const std::string& Username, const std::string& Password) = 0;
  virtual void EditMeasure(const std::string& CubeName, std::int32_t MeasureIndex,
                           const TCubeMeasure& NewMeasure, TCubeItemAxis MeasurePosition,
                           const std::string& Username, const std::string& Password) = 0;
  virtual TStringArray GetCubeDimensions(const std::string& CubeName,
                                         TCubeItemAxis DimensionPosition,
                                         const std::string& Username,
                                         const std::string& Password) = 0;
  virtual TStringArray GetCubeMeasures(const std::string& CubeName, const std::string& Username,
                                       const std::string& Password) = 0;
  virtual TStringArray GetCubeFields(const std::string& Cubename, const std::string& Username,
                                     const std::string& Password) = 0;
  virtual TByteDynArray GetCubeIcon(const std::string& Cubename, const std::string& Username,
                                    const std::string& Password) = 0;
  virtual TByteDynArray GetCubeChart(const std::string& Cubename, TCubeChartType ChartType,
                                     const std::string& Username, const std::string& Password) = 0;
  virtual TStringArray GetCubeList(const std::string& Username, const std::string& Password) = 0;
  virtual TByteDynArray GetCubePreviewAsHtml(const std::string& CubeName,
                                             const std::string& Username,
                                             const std::string& Password) = 0;
  virtual TByteDynArray GetCubeReport(TCubeReportType ReportType, const std::string& CubeName,
                                      const std::string& Username, const std::string& Password) = 0;
  virtual TByteDynArray GetCubeReportWithFilter(TCubeReportType ReportType,
                                                const TCubeFilterArray& CubeFilter,
                                                const std::string& CubeName,
                                                const std::string& UserName,
                                                const std::string& Password) = 0;
  virtual TByteDynArray GetCubeChartWithFilter(TCubeChartType ChartType,
                                               const TCubeFilterArray& CubeFilter,
                                               const std::string& CubeName,
                                               const std::string& UserName,
                                               const std::string& Password) = 0;
  virtual TCubeDataSources GetDataSources(const std::string& Username,
                                          const std::string& Password) = 0;
};

// The contract of IPellandrixServices as it travels: namespaces
// urn:PellandrixServicesIntf-IPellandrixServices (operations) and
// urn:PellandrixServicesIntf (types), SOAP action namespace + "#" + name.
const plat::soap::Contract& PellandrixServicesContract();

// What carries one decoded call of an operation to an implementation: the
// wire values of the arguments become its typed arguments, its result the
// wire value of "return".
using TServicesCall = plat::soap::Value (*)(IPellandrixServices&, std::vector<plat::soap::Value>&);
// The call of `Operation`, one of the contract's; another is an error.
TServicesCall PellandrixServicesCall(const plat::soap::Operation& Operation);
