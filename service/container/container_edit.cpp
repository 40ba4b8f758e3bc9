// The editing operations of the container: cubes and data sources in the
// repository, dimensions and measures in a cube's saved layout, and the lists
// of a cube's dimensions, measures and fields.
//
// Every check runs before anything changes: a refused call leaves the
// repository and the layout as they were. A layout edit opens the cube on
// one fact row, then, in the cube's turn, changes the stored layout and saves
// it once (EditLayout, container_open.cpp).

#include <limits>
#include <new>

#include "engine/cube/cube.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measure_field.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"
#include "platform/db/connection.h"
#include "platform/db/field_buffer.h"
#include "platform/rtl/error.h"
#include "platform/rtl/text.h"
#include "repository/fact_query.h"
#include "repository/global.h"
#include "service/container/cube_container.h"
#include "workspace/cube_list.h"
#include "workspace/cube_rows.h"

namespace {

const char* const cInsufficientPrivileges = "Insufficient privileges to complete the operation";

std::string Bracketed(const std::string& AFormatStart, const std::string& AName,
                      const std::string& AFormatEnd) {
  return AFormatStart + "[" + AName + "]" + AFormatEnd;
}

// The repository's columns of names hold so many characters on every kind
// of server (SQLite would store any length, and every list would carry it).
constexpr std::size_t cCubeIDLength = 100;
constexpr std::size_t cCubeDescriptionLength = 255;
constexpr std::size_t cDataSourceNameLength = 100;

void CheckLength(const char* AWhat, const std::string& AText, std::size_t AMax) {
  if (plat::Utf8Length(AText) > AMax) {
    throw plat::Error(std::string(AWhat) + " is longer than the " + std::to_string(AMax) +
                      " characters the repository holds");
  }
}

TplxAgrFunc AggregateOf(TCubeMeasureType AType) {
  switch (AType) {
    case TCubeMeasureType::mtCount:
      return af_Count;
    case TCubeMeasureType::mtCountUnique:
      return af_CountOfUnique;
    case TCubeMeasureType::mtSum:
      return af_Sum;
    case TCubeMeasureType::mtMinimum:
      return af_Min;
    case TCubeMeasureType::mtMaximum:
      return af_Max;
    case TCubeMeasureType::mtAverage:
      return af_Avg;
  }
  throw plat::Error("Unknown measure type " + std::to_string(static_cast<std::int32_t>(AType)));
}

const char* TypeWordOf(TplxDataType AType) {
  switch (AType) {
    case pldt_Integer:
    case pldt_Word:
    case pldt_SmallInteger:
    case pldt_LargeInteger:
    case pldt_Double:
    case pldt_BCD:
    case pldt_Currency:
    case pldt_Single:
    case pldt_ShortInteger:
      return "Number";
    case pldt_DateTime:
    case pldt_Date:
    case pldt_Time:
    case pldt_TimeStamp:
      return "DateTime";
    case pldt_Boolean:
      return "Boolean";
    default:
      return "Text";  // a byte field too
  }
}

// Widths and indexes travel as 32-bit integers and are kept in 16 bits: a
// value beyond them is refused, never cut to another one.
std::int16_t Width16(std::int32_t AWidth) {
  if (AWidth < std::numeric_limits<std::int16_t>::min() ||
      AWidth > std::numeric_limits<std::int16_t>::max()) {
    throw plat::Error("Width " + std::to_string(AWidth) + " is out of range");
  }
  return static_cast<std::int16_t>(AWidth);
}

std::int16_t CheckedIndex(std::int32_t AIndex, std::int32_t ACount, const char* AWhat) {
  if (AIndex < 0 || AIndex >= ACount) {
    throw plat::Error(std::string(AWhat) + " index " + std::to_string(AIndex) + " is out of range");
  }
  return static_cast<std::int16_t>(AIndex);
}

}  // namespace

// ---------------------------------------------------------------- cubes

void TCubeContainer::AddCube(const std::string& CubeName, const std::string& CubeDescription,
                             std::int32_t DataSourceId) {
  if (!CanCreateCube()) throw plat::Error(cInsufficientPrivileges);
  if (CubeName.empty()) throw plat::Error("CubeName is empty or null");
  CheckLength("CubeName", CubeName, cCubeIDLength);
  CheckLength("CubeDescription", CubeDescription, cCubeDescriptionLength);
  // Refused before the data source is looked at; the add checks again in
  // the step that writes the row, which no other writer splits.
  if (FindCubeRow(ConfigDatabase(), CubeInfosTableName(), CubeName).Found)
    throw plat::Error(CubeNameTakenMessage(CubeName));
  {
    plat::db::Query source(&ConfigDatabase(), "SELECT " + Quoted("FactSourceID") + " FROM " +
                                                  Quoted(FactSourceTableName()) + " WHERE " +
                                                  Quoted("FactSourceID") + " = :ID");
    source.GetParams().Set("ID", plat::Variant(DataSourceId));
    source.Open();
    // A cube without its data source would be in no list: refused, not
    // answered as done.
    if (source.Eof()) {
      throw plat::Error(
          Bracketed("DataSource with ID ", std::to_string(DataSourceId), " doesn't exist"));
    }
  }
  // The creator's group holds the new cube, found by the session's group
  // key (another group may bear the same name in other letters); the links
  // an older program left on the row's AutoID go first.
  const TUserGroupInfo& group = UserInfo()->UserGroup();
  TNewCubeRow row;
  row.CubeID = CubeName;
  row.Description = CubeDescription;
  row.FactSourceID = DataSourceId;
  CloseTables();
  AddCubeRow(Repository(), row, group.IsAdmin ? 0 : group.ID);
}

void TCubeContainer::DropCube(const std::string& CubeName) {
  if (!CanDropCube(CubeName)) throw plat::Error(cInsufficientPrivileges);
  // Only the row of this very spelling.
  const TNamedRow row = FindCubeRow(ConfigDatabase(), CubeInfosTableName(), CubeName);
  if (row.Found && row.Name == CubeName) {
    // What belonged to the cube goes with it: a new cube of the same name
    // starts with no group's links and none of the old files.
    CloseTables();
    DeleteCubeRow(ConfigDatabase(), Settings(), row.Key, CubeName);
  }
  if (UserInfo() != nullptr) RefreshDbData(*UserInfo());
}

// ---------------------------------------------------------------- data sources

void TCubeContainer::AddCubeDataSource(const std::string& DataSourceName,
                                       const std::string& SqlQuery) {
  if (UserInfo() == nullptr || !UserInfo()->UserGroup().CanAddDataSource())
    throw plat::Error(cInsufficientPrivileges);
  ValidateDataSource(DataSourceName, SqlQuery);
  // The name is checked again in the step that writes the row: another
  // caller may have taken it while the SQL was tested.
  CloseTables();
  AddFactSourceRow(Repository(), DataSourceName, SqlQuery);
}

void TCubeContainer::ValidateDataSource(const std::string& DataSourceName,
                                        const std::string& SqlQuery) {
  if (DataSourceName.empty()) throw plat::Error("DataSourceName is empty or null");
  CheckLength("DataSourceName", DataSourceName, cDataSourceNameLength);
  if (FindNamedRow(ConfigDatabase(), FactSourceTableName(), "FactSourceID", "Name", DataSourceName)
          .Found) {
    throw plat::Error(DataSourceNameTakenMessage(DataSourceName));
  }
  // SQL that limits its rows itself is taken as it is.
  if (HasRowLimit(SqlQuery)) return;
  try {
    std::unique_ptr<plat::db::DriverConnection> connection = FactServer().GetFDConnection();
    connection->Open();
    plat::db::Query test(connection.get(), OneRowQuery(SqlQuery, FactServer().GetDbType()));
    test.Open();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // The database's own text tells of the server's names and structure:
    // it stays in the log.
    WriteLog(Bracketed("DataSource ", DataSourceName, " failed its test query: ") + e.what(),
             kdError);
    throw plat::Error("Invalid SQL Query");
  }
}

TCubeDataSources TCubeContainer::GetDataSources() {
  TCubeDataSources sources;
  plat::db::Query q(&ConfigDatabase(), "SELECT " + Quoted("FactSourceID") + ", " + Quoted("Name") +
                                           ", " + Quoted("SqlQuery") + " FROM " +
                                           Quoted(FactSourceTableName()) + " ORDER BY " +
                                           Quoted("FactSourceID"));
  for (q.Open(); !q.Eof(); q.Next()) {
    TCubeDataSource s;
    s.ID = static_cast<std::int32_t>(q.FieldAt(0).Value().AsInt64());
    s.Name = q.FieldAt(1).AsString();
    s.SqlQuery = q.FieldAt(2).AsString();
    sources.push_back(std::move(s));
  }
  TrimWorkingSet(Settings());
  return sources;
}

// ---------------------------------------------------------------- layout edits

void TCubeContainer::CheckLayoutEdit(const std::string& CubeName) const {
  if (!CubeExists(CubeName)) throw plat::Error(Bracketed("Cube ", CubeName, " doesn't exist"));
  if (!CanEditCube(CubeName)) throw plat::Error(cInsufficientPrivileges);
}

TplxAxisContainer& TCubeContainer::AxisOf(TCubeItemAxis Axis) const {
  switch (Axis) {
    case TCubeItemAxis::mpColumn:
      return *plSlice->XAxisContainer();
    case TCubeItemAxis::mpRow:
      return *plSlice->YAxisContainer();
  }
  throw plat::Error("Unknown axis " + std::to_string(static_cast<std::int32_t>(Axis)));
}

TplxSliceField& TCubeContainer::SliceFieldOf(const std::string& FieldName) const {
  TplxSliceField* field = plSlice->SliceFieldByName(FieldName);
  if (field == nullptr) {
    throw plat::Error(Bracketed("Field ", FieldName, " doesn't exist in cube ") +
                      Bracketed("", FCubeInfo ? FCubeInfo->CubeID : std::string(), ""));
  }
  return *field;
}

void TCubeContainer::AddCheckedDimension(TplxAxisContainer& Axis, const TCubeDimension& Dimension) {
  TplxSliceField& field = SliceFieldOf(Dimension.FieldName);
  const std::int16_t width = Width16(Dimension.Width);
  Axis.AddDimension(&field, Dimension.FieldName + "Dim", Dimension.DisplayText);
  field.SetWidth(width);
}

void TCubeContainer::AddCheckedMeasure(TCubeItemAxis Axis, const TCubeMeasure& Measure) {
  TplxAxisContainer& axis = AxisOf(Axis);
  const TplxAgrFunc aggregate = AggregateOf(Measure.MeasureType);
  TplxSliceField& field = SliceFieldOf(Measure.FieldName);
  const std::int16_t width = Width16(Measure.Width);
  TplxMeasuresContainer& measures = *plSlice->MeasuresContainer();
  const std::int16_t index =
      measures.AddMeasure(&field, Measure.FieldName + "Measure", Measure.DisplayText, aggregate);
  measures.GetMeasure(index)->SetWidth(width);
  axis.AddMeasuresField();
}

void TCubeContainer::AddDimensionsToCube(const std::string& CubeName,
                                         const TCubeDimension& Dimension, TCubeItemAxis Axis) {
  EditLayout(CubeName, [&] { AddCheckedDimension(AxisOf(Axis), Dimension); });
}

void TCubeContainer::AddMeasuresToCube(const std::string& CubeName, const TCubeMeasure& Measure,
                                       TCubeItemAxis Axis) {
  EditLayout(CubeName, [&] { AddCheckedMeasure(Axis, Measure); });
}

void TCubeContainer::DropDimension(const std::string& CubeName, std::int32_t DimensionIndex,
                                   TCubeItemAxis Axis) {
  EditLayout(CubeName, [&] {
    TplxAxisContainer& axis = AxisOf(Axis);
    axis.DeleteDimension(CheckedIndex(DimensionIndex, axis.Fields()->Count(), "Dimension"));
  });
}

void TCubeContainer::DropMeasure(const std::string& CubeName, std::int32_t MeasureIndex) {
  EditLayout(CubeName, [&] {
    TplxMeasuresContainer& measures = *plSlice->MeasuresContainer();
    measures.DeleteMeasure(CheckedIndex(MeasureIndex, measures.Count(), "Measure"));
  });
}

void TCubeContainer::EditDimension(const std::string& CubeName, std::int32_t DimIndex,
                                   const TCubeDimension& NewDimension, TCubeItemAxis Axis) {
  EditLayout(CubeName, [&] {
    TplxAxisContainer& axis = AxisOf(Axis);
    const std::int16_t index = CheckedIndex(DimIndex, axis.Fields()->Count(), "Dimension");
    // The new dimension is checked before the old one goes, and the layout
    // is saved once: a refused edit changes nothing.
    SliceFieldOf(NewDimension.FieldName);
    Width16(NewDimension.Width);
    axis.DeleteDimension(index);
    AddCheckedDimension(axis, NewDimension);
  });
}

void TCubeContainer::EditMeasure(const std::string& CubeName, std::int32_t MeasureIndex,
                                 const TCubeMeasure& NewMeasure, TCubeItemAxis Axis) {
  EditLayout(CubeName, [&] {
    TplxMeasuresContainer& measures = *plSlice->MeasuresContainer();
    const std::int16_t index = CheckedIndex(MeasureIndex, measures.Count(), "Measure");
    AxisOf(Axis);
    AggregateOf(NewMeasure.MeasureType);
    SliceFieldOf(NewMeasure.FieldName);
    Width16(NewMeasure.Width);
    measures.DeleteMeasure(index);
    AddCheckedMeasure(Axis, NewMeasure);
  });
}

// ---------------------------------------------------------------- lists

TStringArray TCubeContainer::GetCubeDimensions(const std::string& CubeName, TCubeItemAxis Axis) {
  OpenCubeMinimal(CubeName);
  const TplxAxisContainer& axis = AxisOf(Axis);
  TStringArray names;
  for (std::int32_t i = 0; i < axis.Fields()->Count(); ++i)
    names.push_back(axis.Fields()->Items(i)->Name());
  return names;
}

TStringArray TCubeContainer::GetCubeMeasures(const std::string& CubeName) {
  OpenCubeMinimal(CubeName);
  const TplxMeasuresContainer& measures = *plSlice->MeasuresContainer();
  TStringArray names;
  for (std::int16_t i = 0; i < measures.Count(); ++i)
    names.push_back(measures.GetMeasure(i)->Name());
  return names;
}

TStringArray TCubeContainer::GetCubeFields(const std::string& CubeName, bool LeaveOut) {
  OpenCubeMinimal(CubeName);
  TStringArray entries;
  for (std::int32_t i = 0; i < plSlice->SliceFieldCount(); ++i) {
    const TplxSliceField& field = *plSlice->SliceField(i);
    const std::string name = field.FieldName();
    if (LeaveOut && !name.empty() && name.front() == '#') continue;
    entries.push_back(name + "|" + TypeWordOf(field.DataType()));
  }
  TrimWorkingSet(Settings());
  return entries;
}
