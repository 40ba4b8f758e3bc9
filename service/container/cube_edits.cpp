/*
 * Turns a call's edit requests into changes of the repository, in two ways. Cubes and data sources
 * are table rows: rights, names and lengths are checked, the container's tables are closed so that
 * the next fill reads them again, and the row is written or deleted. Dimensions and measures live
 * inside a cube's stored layout: each such method hands EditLayout a change as a lambda, and
 * EditLayout opens the cube, runs the change on the slice, perhaps more than once, and saves the
 * result. The helpers at the top hold the checks, which raise before they let a slice be touched.
 */
#include "service/container/cube_edits.h"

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
#include "platform/rtl/stream.h"
#include "platform/rtl/text.h"
#include "repository/fact_query.h"
#include "repository/global.h"
#include "workspace/cube_list.h"
#include "workspace/cube_rows.h"

namespace {

const char* const cInsufficientPrivileges = "Insufficient privileges to complete the operation";

// Puts a name in the square brackets of the error texts: "Cube ", "Sales" and " doesn't exist"
// give "Cube [Sales] doesn't exist".
std::string Bracketed(const std::string& AFormatStart, const std::string& AName,
                      const std::string& AFormatEnd) {
  return AFormatStart + "[" + AName + "]" + AFormatEnd;
}

// The repository's columns of names hold so many characters on every kind
// of server (SQLite would store any length, and every list would carry it).
constexpr std::size_t cCubeIDLength = 100;
constexpr std::size_t cCubeDescriptionLength = 255;
constexpr std::size_t cDataSourceNameLength = 100;
// The captions a client gives dimensions and measures are held to the
// length of a description: a caption prints in every report and chart.
constexpr std::size_t cCaptionLength = 255;

// A text of exactly AMax characters passes. With the default holder, a CubeName of 101 raises
// "CubeName is longer than the 100 characters the repository holds"; the length is what Utf8Length
// counts, not the bytes of the string.
void CheckLength(const char* AWhat, const std::string& AText, std::size_t AMax,
                 const char* AHolder = "the repository holds") {
  if (plat::Utf8Length(AText) > AMax) {
    throw plat::Error(std::string(AWhat) + " is longer than the " + std::to_string(AMax) +
                      " characters " + AHolder);
  }
}

void CheckCaption(const std::string& ADisplayText) {
  CheckLength("DisplayText", ADisplayText, cCaptionLength, "a caption holds");
}

// The switch has no default, so a number outside the enumeration, which a cast can produce, falls
// through to the error below. EditMeasure calls this for that error alone.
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

// Gives the word after the bar in GetCubeFields. A data type without a case of its own is reported
// as "Text", so a new numeric or date type needs a case here.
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
  // Both ends are allowed: 32767 passes, while 32768 is refused, since the cast below would turn
  // it into -32768. Negative widths down to -32768 pass too.
  if (AWidth < std::numeric_limits<std::int16_t>::min() ||
      AWidth > std::numeric_limits<std::int16_t>::max()) {
    throw plat::Error("Width " + std::to_string(AWidth) + " is out of range");
  }
  return static_cast<std::int16_t>(AWidth);
}

// With ACount 3 the indexes 0 to 2 pass, and -1 and 3 raise; with ACount 0 every index raises. The
// cast keeps the value because the index is below ACount, which holds for counts up to 32768.
std::int16_t CheckedIndex(std::int32_t AIndex, std::int32_t ACount, const char* AWhat) {
  if (AIndex < 0 || AIndex >= ACount) {
    throw plat::Error(std::string(AWhat) + " index " + std::to_string(AIndex) + " is out of range");
  }
  return static_cast<std::int16_t>(AIndex);
}

// The reference points into ASlice. Layout edits ask for it inside their lambda, because
// EditLayout may run the lambda again after restoring another layout.
TplxAxisContainer& AxisOf(TplxSlice& ASlice, TCubeItemAxis AAxis) {
  switch (AAxis) {
    case TCubeItemAxis::mpColumn:
      return *ASlice.XAxisContainer();
    case TCubeItemAxis::mpRow:
      return *ASlice.YAxisContainer();
  }
  throw plat::Error("Unknown axis " + std::to_string(static_cast<std::int32_t>(AAxis)));
}

// Turns the null of an unknown field name into an error, so callers can use the reference at once.
// ACubeID serves the message only.
TplxSliceField& SliceFieldOf(TplxSlice& ASlice, const std::string& AFieldName,
                             const std::string& ACubeID) {
  TplxSliceField* field = ASlice.SliceFieldByName(AFieldName);
  if (field == nullptr) {
    throw plat::Error(Bracketed("Field ", AFieldName, " doesn't exist in cube ") +
                      Bracketed("", ACubeID, ""));
  }
  return *field;
}

// Field, width and caption are checked before AddDimension, so an error in them leaves the axis as
// it was. The width is set on the slice field, not on the dimension.
void AddCheckedDimension(TplxSlice& ASlice, TplxAxisContainer& AAxis,
                         const TCubeDimension& ADimension, const std::string& ACubeID) {
  TplxSliceField& field = SliceFieldOf(ASlice, ADimension.FieldName, ACubeID);
  const std::int16_t width = Width16(ADimension.Width);
  CheckCaption(ADimension.DisplayText);
  AAxis.AddDimension(&field, ADimension.FieldName + "Dim", ADimension.DisplayText);
  field.SetWidth(width);
}

// The first five steps can each raise and come before AddMeasure, so a refused measure is not left
// half added. EditMeasure repeats these checks ahead of its delete: a check added here belongs
// there too.
void AddCheckedMeasure(TplxSlice& ASlice, TCubeItemAxis AAxis, const TCubeMeasure& AMeasure,
                       const std::string& ACubeID) {
  TplxAxisContainer& axis = AxisOf(ASlice, AAxis);
  const TplxAgrFunc aggregate = AggregateOf(AMeasure.MeasureType);
  TplxSliceField& field = SliceFieldOf(ASlice, AMeasure.FieldName, ACubeID);
  const std::int16_t width = Width16(AMeasure.Width);
  CheckCaption(AMeasure.DisplayText);
  TplxMeasuresContainer& measures = *ASlice.MeasuresContainer();
  // AddMeasure returns the new measure's position, which is needed to set the width: a measure
  // keeps its own, unlike a dimension, whose width sits on the field.
  const std::int16_t index =
      measures.AddMeasure(&field, AMeasure.FieldName + "Measure", AMeasure.DisplayText, aggregate);
  measures.GetMeasure(index)->SetWidth(width);
  // The measure itself is in the slice's measures container; the chosen axis receives only the
  // measures field.
  axis.AddMeasuresField();
}

}  // namespace

// ---------------------------------------------------------------- cubes

void TCubeEdits::AddCube(const std::string& CubeName, const std::string& CubeDescription,
                         std::int32_t DataSourceId) {
  // CanCreateCube is false without a session, so past this line UserInfo() is not null and the
  // group can be read from it further down.
  if (!FContainer.CanCreateCube()) throw plat::Error(cInsufficientPrivileges);
  if (CubeName.empty()) throw plat::Error("CubeName is empty or null");
  CheckLength("CubeName", CubeName, cCubeIDLength);
  CheckLength("CubeDescription", CubeDescription, cCubeDescriptionLength);
  // Refused before the data source is looked at; the add checks again in
  // the step that writes the row, which no other writer splits.
  if (FindCubeRow(Db(), FContainer.CubeInfosTableName(), CubeName).Found)
    throw plat::Error(CubeNameTakenMessage(CubeName));
  {
    // Only the key is selected, as the one question is whether a row comes back. The ID travels as
    // a parameter; the table and column names cannot, so they are quoted into the text.
    plat::db::Query source(&Db(), "SELECT " + Quoted("FactSourceID") + " FROM " +
                                      Quoted(FContainer.FactSourceTableName()) + " WHERE " +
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
  const TUserGroupInfo& group = FContainer.UserInfo()->UserGroup();
  TNewCubeRow row;
  row.CubeID = CubeName;
  row.Description = CubeDescription;
  row.FactSourceID = DataSourceId;
  // Closed before the write, so that the rows are read anew even if the write raises. CubeList is
  // not refilled here, unlike in DropCube.
  FContainer.CloseTables();
  AddCubeRow(FContainer.Repository(), row, group.IsAdmin ? 0 : group.ID);
}

// A name with no row of this exact spelling is no error: nothing is deleted and the list is still
// refilled.
void TCubeEdits::DropCube(const std::string& CubeName) {
  if (!FContainer.CanDropCube(CubeName)) throw plat::Error(cInsufficientPrivileges);
  // Only the row of this very spelling.
  const TNamedRow row = FindCubeRow(Db(), FContainer.CubeInfosTableName(), CubeName);
  // The row found may differ from the request in letter case. If the table holds "Sales" and the
  // call names "sales", the comparison fails and "Sales" stays.
  if (row.Found && row.Name == CubeName) {
    // What belonged to the cube goes with it: a new cube of the same name
    // starts with no group's links and none of the old files.
    FContainer.CloseTables();
    DeleteCubeRow(FContainer.Repository(), ListedCube(row));
  }
  // The refill replaces every record of CubeList, so a TCubeInfo pointer taken before this call
  // must not be used after it.
  if (FContainer.UserInfo() != nullptr) FContainer.RefreshDbData(*FContainer.UserInfo());
}

// ---------------------------------------------------------------- data sources

void TCubeEdits::AddCubeDataSource(const std::string& DataSourceName, const std::string& SqlQuery) {
  const TUserInfo* user = FContainer.UserInfo();
  if (user == nullptr || !user->UserGroup().CanAddDataSource())
    throw plat::Error(cInsufficientPrivileges);
  // Runs before the tables are closed: a refused name or query leaves the container as it was.
  ValidateDataSource(DataSourceName, SqlQuery);
  // The name is checked again in the step that writes the row: another
  // caller may have taken it while the SQL was tested.
  FContainer.CloseTables();
  AddFactSourceRow(FContainer.Repository(), DataSourceName, SqlQuery);
}

// The cheap checks of the name come first; the fact server is reached only for a name that is free
// and a query without a row limit of its own.
void TCubeEdits::ValidateDataSource(const std::string& DataSourceName,
                                    const std::string& SqlQuery) {
  if (DataSourceName.empty()) throw plat::Error("DataSourceName is empty or null");
  CheckLength("DataSourceName", DataSourceName, cDataSourceNameLength);
  if (FindNamedRow(Db(), FContainer.FactSourceTableName(), "FactSourceID", "Name", DataSourceName)
          .Found) {
    throw plat::Error(DataSourceNameTakenMessage(DataSourceName));
  }
  // SQL that limits its rows itself is taken as it is.
  if (HasRowLimit(SqlQuery)) return;
  // Reading the server settings and connecting are inside the guard too, so their failures also
  // reach the caller as "Invalid SQL Query"; only the log line tells them apart.
  try {
    const TDatabaseInfo& server = FContainer.FactServer();
    std::unique_ptr<plat::db::DriverConnection> connection = server.GetFDConnection();
    connection->Open();
    // Declared after the connection it uses, so it is destroyed first.
    plat::db::Query test(connection.get(), OneRowQuery(SqlQuery, server.GetDbType()));
    test.Open();
  } catch (const std::bad_alloc&) {
    // Passed on as it is, so that a lack of memory is not reported as bad SQL. It has to stand
    // before the std::exception handler, which would catch it as well.
    throw;
  } catch (const std::exception& e) {
    // The database's own text tells of the server's names and structure:
    // it stays in the log.
    FContainer.WriteLog(
        Bracketed("DataSource ", DataSourceName, " failed its test query: ") + e.what(), kdError);
    throw plat::Error("Invalid SQL Query");
  }
}

TCubeDataSources TCubeEdits::GetDataSources() {
  TCubeDataSources sources;
  plat::db::Query q(&Db(), "SELECT " + Quoted("FactSourceID") + ", " + Quoted("Name") + ", " +
                               Quoted("SqlQuery") + " FROM " +
                               Quoted(FContainer.FactSourceTableName()) + " ORDER BY " +
                               Quoted("FactSourceID"));
  // The field positions 0 to 2 follow the order of the columns in the SELECT: a column added in
  // between shifts them.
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

void TCubeEdits::CheckLayoutEdit(const std::string& CubeName) const {
  // After RefreshDbData(User) the list holds just the cubes the user may view, so a cube hidden
  // from the caller is answered as one that doesn't exist, not as a missing right.
  if (!FContainer.CubeExists(CubeName))
    throw plat::Error(Bracketed("Cube ", CubeName, " doesn't exist"));
  if (!FContainer.CanEditCube(CubeName)) throw plat::Error(cInsufficientPrivileges);
}

void TCubeEdits::SaveChanges(const TOpenedCube& Cube) {
  const TCubeInfo* info = FContainer.FindCube(Cube.CubeID());
  if (info == nullptr) return;
  // A copy, because the record lasts only until the next refill, while the error text and
  // LayoutSaved need the ID.
  const std::string cubeID = info->CubeID;
  try {
    const TLayoutTable table = FContainer.LayoutTable();
    // Asked before the layout is taken from the slice, so a row that is gone ends the call
    // quietly, whatever state the slice is in.
    if (!ReadCubeLayout(table, ListedCube(*info)).Found) return;
    std::vector<std::uint8_t> bytes = StoredSliceLayout(Cube.Slice());
    // The bytes the record was read with are the expected old value. If the record holds layout A
    // and the row now holds B, the answer is Changed and B stays.
    switch (SaveCubeLayout(table, ListedCube(*info), info->CubeObject().Bytes(), bytes)) {
      case TLayoutSaveResult::Saved:
        FContainer.LayoutSaved(cubeID, std::move(bytes));
        break;
      case TLayoutSaveResult::Changed:
        throw plat::Error(
            "another program changed the layout since it was read; the change was not saved");
      case TLayoutSaveResult::NoSuchRow:
        break;
    }
  } catch (const std::exception& e) {
    // The Changed error above is thrown inside the guard and gets this prefix too: "Error saving
    // cube Sales : another program changed the layout since it was read; the change was not
    // saved".
    throw plat::Error("Error saving cube " + cubeID + " : " + e.what());
  }
}

void TCubeEdits::EditLayout(const std::string& CubeName,
                            const std::function<void(TplxSlice&)>& Change) {
  CheckLayoutEdit(CubeName);
  TOpenedCube cube = TCubeOpener(FContainer).OpenCubeMinimal(CubeName);
  // Looked up after the opening, not before, so that the pointer comes from the list as it stands
  // now.
  const TCubeInfo* info = FContainer.FindCube(cube.CubeID());
  if (info == nullptr) return;
  const std::string cubeID = info->CubeID;
  if (!cube.Cube().Active())
    throw plat::Error("Error saving cube " + cubeID + " : The cube is not open");
  // The slice holds the layout read with the cube list; the edit is made on
  // the one stored when its turn comes, and again on a newer one when
  // another program saved one meanwhile.
  const std::vector<std::uint8_t> opened = info->CubeObject().Bytes();
  // True until the first run of the change. That run can use the slice as opened if the stored
  // layout equals it. A later run must restore even when the bytes are equal, because the slice
  // already carries the first edit: a dimension to be added would otherwise be added twice.
  bool untouched = true;
  // Kept outside the lambda and overwritten by each run, so that after the save it holds the
  // layout of the last one.
  std::vector<std::uint8_t> saved;
  TLayoutSaveResult result;
  try {
    result = EditCubeLayout(FContainer.LayoutTable(), ListedCube(*info),
                            [&](const std::vector<std::uint8_t>& Stored) {
                              if (!untouched || Stored != opened)
                                RestoreCubeLayout(cube.NewSlice(), Stored);
                              untouched = false;
                              Change(cube.Slice());
                              // Guards only the writing of the layout. Its errors become
                              // ELayoutSaveError and get the "Error saving cube" prefix below;
                              // Change runs outside this guard, so its own errors, such as an
                              // index out of range, keep their text.
                              try {
                                saved = StoredSliceLayout(cube.Slice());
                              } catch (const std::exception& e) {
                                throw ELayoutSaveError(e.what());
                              }
                              return saved;
                            });
  } catch (const ELayoutSaveError& e) {
    throw plat::Error("Error saving cube " + cubeID + " : " + e.what());
  }
  // Dropped or renamed by another program since this call listed it.
  if (result == TLayoutSaveResult::NoSuchRow)
    throw plat::Error("Error saving cube " + cubeID + " : " + CubeGoneMessage(cubeID));
  // Reached only after the save, so the record takes the new bytes once the row has been dealt
  // with.
  FContainer.LayoutSaved(cubeID, std::move(saved));
}

void TCubeEdits::AddDimensionsToCube(const std::string& CubeName, const TCubeDimension& Dimension,
                                     TCubeItemAxis Axis) {
  // Capturing by reference is sound because EditLayout runs the lambda only before it returns.
  EditLayout(CubeName, [&](TplxSlice& Slice) {
    AddCheckedDimension(Slice, AxisOf(Slice, Axis), Dimension, CubeName);
  });
}

void TCubeEdits::AddMeasuresToCube(const std::string& CubeName, const TCubeMeasure& Measure,
                                   TCubeItemAxis Axis) {
  EditLayout(CubeName,
             [&](TplxSlice& Slice) { AddCheckedMeasure(Slice, Axis, Measure, CubeName); });
}

void TCubeEdits::DropDimension(const std::string& CubeName, std::int32_t DimensionIndex,
                               TCubeItemAxis Axis) {
  EditLayout(CubeName, [&](TplxSlice& Slice) {
    TplxAxisContainer& axis = AxisOf(Slice, Axis);
    // The index counts positions on this axis of the layout being edited, and is checked again on
    // every run, since a newer stored layout may have fewer dimensions.
    axis.DeleteDimension(CheckedIndex(DimensionIndex, axis.Fields()->Count(), "Dimension"));
  });
}

// Takes no axis: the index counts through the slice's measures container, whichever axis shows the
// measures.
void TCubeEdits::DropMeasure(const std::string& CubeName, std::int32_t MeasureIndex) {
  EditLayout(CubeName, [&](TplxSlice& Slice) {
    TplxMeasuresContainer& measures = *Slice.MeasuresContainer();
    measures.DeleteMeasure(CheckedIndex(MeasureIndex, measures.Count(), "Measure"));
  });
}

void TCubeEdits::EditDimension(const std::string& CubeName, std::int32_t DimIndex,
                               const TCubeDimension& NewDimension, TCubeItemAxis Axis) {
  EditLayout(CubeName, [&](TplxSlice& Slice) {
    TplxAxisContainer& axis = AxisOf(Slice, Axis);
    const std::int16_t index = CheckedIndex(DimIndex, axis.Fields()->Count(), "Dimension");
    // The new dimension is checked before the old one goes, and the layout
    // is saved once: a refused edit changes nothing.
    SliceFieldOf(Slice, NewDimension.FieldName, CubeName);
    // Called for its error alone; the value is worked out again in AddCheckedDimension.
    Width16(NewDimension.Width);
    CheckCaption(NewDimension.DisplayText);
    // The dimensions behind the deleted one move up and the new one goes to the end: replacing
    // index 0 of A, B, C with D gives B, C, D, so indexes a client kept from before no longer fit.
    axis.DeleteDimension(index);
    AddCheckedDimension(Slice, axis, NewDimension, CubeName);
  });
}

void TCubeEdits::EditMeasure(const std::string& CubeName, std::int32_t MeasureIndex,
                             const TCubeMeasure& NewMeasure, TCubeItemAxis Axis) {
  EditLayout(CubeName, [&](TplxSlice& Slice) {
    TplxMeasuresContainer& measures = *Slice.MeasuresContainer();
    const std::int16_t index = CheckedIndex(MeasureIndex, measures.Count(), "Measure");
    // This and the next four lines are run only for the errors they raise, and their results are
    // dropped. They must all stand before DeleteMeasure, after which a refusal would come too late
    // for the old measure in this slice.
    AxisOf(Slice, Axis);
    AggregateOf(NewMeasure.MeasureType);
    SliceFieldOf(Slice, NewMeasure.FieldName, CubeName);
    Width16(NewMeasure.Width);
    CheckCaption(NewMeasure.DisplayText);
    measures.DeleteMeasure(index);
    AddCheckedMeasure(Slice, Axis, NewMeasure, CubeName);
  });
}

// ---------------------------------------------------------------- lists

TStringArray TCubeEdits::GetCubeDimensions(const std::string& CubeName, TCubeItemAxis Axis) {
  const TOpenedCube cube = TCubeOpener(FContainer).OpenCubeMinimal(CubeName);
  const TplxAxisContainer& axis = AxisOf(cube.Slice(), Axis);
  TStringArray names;
  // Names come in axis order, so a name's position in the answer is the index DropDimension and
  // EditDimension take for the same axis.
  for (std::int32_t i = 0; i < axis.Fields()->Count(); ++i)
    names.push_back(axis.Fields()->Items(i)->Name());
  return names;
}

TStringArray TCubeEdits::GetCubeMeasures(const std::string& CubeName) {
  const TOpenedCube cube = TCubeOpener(FContainer).OpenCubeMinimal(CubeName);
  const TplxMeasuresContainer& measures = *cube.Slice().MeasuresContainer();
  TStringArray names;
  // The position in the answer is the index that DropMeasure and EditMeasure take.
  for (std::int16_t i = 0; i < measures.Count(); ++i)
    names.push_back(measures.GetMeasure(i)->Name());
  return names;
}

TStringArray TCubeEdits::GetCubeFields(const std::string& CubeName, bool LeaveOut) {
  // The inner block ends the opened cube's life before TrimWorkingSet runs.
  TStringArray entries;
  {
    const TOpenedCube cube = TCubeOpener(FContainer).OpenCubeMinimal(CubeName);
    const TplxSlice& slice = cube.Slice();
    for (std::int32_t i = 0; i < slice.SliceFieldCount(); ++i) {
      const TplxSliceField& field = *slice.SliceField(i);
      const std::string name = field.FieldName();
      // The test for an empty name must come first, as front() on an empty string is undefined. A
      // field without a name is therefore listed even with LeaveOut.
      if (LeaveOut && !name.empty() && name.front() == '#') continue;
      // A field "Amount" of type double gives "Amount|Number".
      entries.push_back(name + "|" + TypeWordOf(field.DataType()));
    }
  }
  TrimWorkingSet(Settings());
  return entries;
}
