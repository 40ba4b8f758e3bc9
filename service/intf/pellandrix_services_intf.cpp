/*
 * Describes the service interface as a SOAP contract and carries each incoming operation to the
 * matching interface method. A single Binding, built on first use, registers the types and then
 * the operations, storing for each operation a lambda under the same index. A caller takes the
 * contract, finds an operation in it and asks PellandrixServicesCall for its lambda. The lambda
 * reads the wire values by position, converts them, calls the interface and wraps the result.
 * Parameter order, field order and lambda indexes therefore have to be changed together.
 */
#include "service/intf/pellandrix_services_intf.h"

#include "platform/rtl/error.h"

using plat::soap::Contract;
using plat::soap::Operation;
using plat::soap::Type;
using plat::soap::Value;

namespace {

using Args = std::vector<Value>;
using CallFn = TServicesCall;

// Wire values to the interface's types.
std::int32_t Int(const Value& v) {
  // The cast makes no range check, so the number has to fit in 32 bits before it gets here.
  return static_cast<std::int32_t>(v.Integer);
}
template <typename E>
E Enum(const Value& v) {
  // The number is cast straight to the enumerator with no table between, so the numbers the
  // contract gives its names have to agree with the C++ enumeration.
  return static_cast<E>(static_cast<std::int32_t>(v.Integer));
}
// Items are read in the field order registered for TCubeDimension: field name, display text,
// width. The texts are moved out, so a value can be converted only once, and all three items must
// be present.
TCubeDimension Dimension(Value& v) {
  return {std::move(v.Items[0].Text), std::move(v.Items[1].Text), Int(v.Items[2])};
}
// The measure type sits at index 2, which puts the width at index 3 and not at 2 as in a
// dimension.
TCubeMeasure Measure(Value& v) {
  return {std::move(v.Items[0].Text), std::move(v.Items[1].Text),
          Enum<TCubeMeasureType>(v.Items[2]), Int(v.Items[3])};
}
// Each entry needs its six items in the order registered for TCubeFilter; items 4 and 5 are the
// low and high values and are read as reals. An empty wire array gives an empty filter list.
TCubeFilterArray Filters(Value& v) {
  TCubeFilterArray out;
  out.reserve(v.Items.size());
  for (auto& f : v.Items) {
    out.push_back({std::move(f.Items[0].Text), Enum<TCubeFilterCondition>(f.Items[1]),
                   Enum<TCubeFilterType>(f.Items[2]), std::move(f.Items[3].Text), f.Items[4].Real,
                   f.Items[5].Real});
  }
  return out;
}

// The interface's results to wire values.
Value None() {
  // The default value stands for no result and goes with operations registered with a null result
  // type.
  return {};
}
Value Bool(bool b) {
  return Value::OfInteger(b ? 1 : 0);
}
Value Strings(TStringArray&& a) {
  Value v;
  v.Items.reserve(a.size());
  // Inside the loop s is an lvalue even though the array came in as an rvalue, so the explicit
  // move is what avoids copying each text.
  for (auto& s : a) v.Items.push_back(Value::OfText(std::move(s)));
  return v;
}
Value Bytes(TByteDynArray&& b) {
  Value v;
  v.Bytes = std::move(b);
  return v;
}
Value Sources(TCubeDataSources&& a) {
  Value v;
  v.Items.reserve(a.size());
  for (auto& s : a) {
    Value item;
    // The order has to match the fields registered for TCubeDataSource: ID, Name, SqlQuery.
    item.Items = {Value::OfInteger(s.ID), Value::OfText(std::move(s.Name)),
                  Value::OfText(std::move(s.SqlQuery))};
    v.Items.push_back(std::move(item));
  }
  return v;
}

// The contract and, by operation index, the call that carries each
// operation to the interface.
struct Binding {
  // The parameters registered later hold pointers to types that belong to this contract, so it has
  // to live as long as they are used; the static Binding sees to that.
  Contract contract{"PellandrixServicesIntf", "IPellandrixServices"};
  // Runs parallel to the contract's operations: entry i is the lambda for the operation whose
  // Index is i.
  std::vector<CallFn> calls;

  Binding();

  // Appends the login parameters: "Username" and "Password", or "UserName"
  // and "Password" for the two filter operations.
  void Add(const char* name, std::vector<plat::soap::Parameter> parameters, const Type* result,
           CallFn call, const char* userParameter = "Username") {
    // The login pair lands behind the operation's own parameters, which fixes its position in the
    // lambdas: a[0] and a[1] for CanCreateCube, which has none of its own, but a[4] and a[5] for
    // EditDimension, which has four.
    parameters.push_back({userParameter, &Contract::String()});
    parameters.push_back({"Password", &Contract::String()});
    // The operation and its lambda are added in one step, which keeps the indexes equal. Adding to
    // the contract by another way would shift every later lambda.
    contract.AddOperation(name, std::move(parameters), result);
    calls.push_back(call);
  }
};

Binding::Binding() {
  const Type& str = Contract::String();
  const Type& i32 = Contract::Integer();
  const Type& dbl = Contract::Double();
  const Type& boolean = Contract::Boolean();
  const Type& bytes = Contract::Bytes();  // TByteDynArray

  // Enumerations come first because the classes and operations below point to them. Reordering the
  // names could break the direct cast in Enum.
  const Type& reportType =
      contract.AddEnumeration("TCubeReportType", {"rtHTML", "rtExcel", "rtWord", "rtXML", "rtPDF"});
  const Type& chartType = contract.AddEnumeration(
      "TCubeChartType", {"ccArea", "ccBar", "ccHorBar", "ccLine", "ccPie", "ccPoint"});
  const Type& filterCondition = contract.AddEnumeration(
      "TCubeFilterCondition",
      {"fcContains", "fcNotContains", "fcStartsWith", "fcEndsWith", "fcGreater", "fcGreaterOrEqual",
       "fcLower", "fcLowerOrEqual", "fcBetween", "fcEqual", "fcNotEqual"});
  const Type& measureType = contract.AddEnumeration(
      "TCubeMeasureType",
      {"mtCount", "mtCountUnique", "mtSum", "mtMinimum", "mtMaximum", "mtAverage"});
  const Type& itemAxis = contract.AddEnumeration("TCubeItemAxis", {"mpColumn", "mpRow"});
  const Type& filterType = contract.AddEnumeration("TCubeFilterType", {"ftText", "ftValue"});

  // The field order here is the one Dimension() relies on; a field inserted in the middle would
  // shift its indexes.
  const Type& dimension = contract.AddClass(
      "TCubeDimension", {{"FieldName", &str}, {"DisplayText", &str}, {"Width", &i32}});
  const Type& measure = contract.AddClass(
      "TCubeMeasure",
      {{"FieldName", &str}, {"DisplayText", &str}, {"MeasureType", &measureType}, {"Width", &i32}});
  const Type& filter = contract.AddClass("TCubeFilter", {{"FieldName", &str},
                                                         {"FilterCondition", &filterCondition},
                                                         {"FilterType", &filterType},
                                                         {"TextValue", &str},
                                                         {"LowValue", &dbl},
                                                         {"HighValue", &dbl}});
  const Type& dataSource =
      contract.AddClass("TCubeDataSource", {{"ID", &i32}, {"Name", &str}, {"SqlQuery", &str}});

  // The arrays need their element types, so they follow the classes. The references are used until
  // the end of this constructor, so the contract must not move a type when it adds another.
  const Type& stringArray = contract.AddArray("TStringArray", str);
  const Type& dataSources = contract.AddArray("TCubeDataSources", dataSource);
  const Type& filterArray = contract.AddArray("TCubeFilterArray", filter);

  // The null result type marks an operation without an answer. It has two parameters of its own,
  // so the login pair is a[2] and a[3].
  Add("AddCubeDataSource", {{"DataSourceName", &str}, {"SqlQuery", &str}}, nullptr,
      [](IPellandrixServices& s, Args& a) {
        s.AddCubeDataSource(a[0].Text, a[1].Text, a[2].Text, a[3].Text);
        return None();
      });
  Add("AddCube", {{"CubeName", &str}, {"CubeDescription", &str}, {"DataSourceId", &i32}}, nullptr,
      [](IPellandrixServices& s, Args& a) {
        s.AddCube(a[0].Text, a[1].Text, Int(a[2]), a[3].Text, a[4].Text);
        return None();
      });
  Add("AddDimension",
      {{"CubeName", &str}, {"Dimension", &dimension}, {"DimensionPosition", &itemAxis}}, nullptr,
      [](IPellandrixServices& s, Args& a) {
        s.AddDimension(a[0].Text, Dimension(a[1]), Enum<TCubeItemAxis>(a[2]), a[3].Text, a[4].Text);
        return None();
      });
  Add("AddMeasure", {{"CubeName", &str}, {"Measure", &measure}, {"MeasurePosition", &itemAxis}},
      nullptr, [](IPellandrixServices& s, Args& a) {
        s.AddMeasure(a[0].Text, Measure(a[1]), Enum<TCubeItemAxis>(a[2]), a[3].Text, a[4].Text);
        return None();
      });
  Add("CanCreateCube", {}, &boolean,
      [](IPellandrixServices& s, Args& a) { return Bool(s.CanCreateCube(a[0].Text, a[1].Text)); });
  Add("CanEditCube", {{"CubeName", &str}}, &boolean, [](IPellandrixServices& s, Args& a) {
    return Bool(s.CanEditCube(a[0].Text, a[1].Text, a[2].Text));
  });
  Add("CanDropCube", {{"CubeName", &str}}, &boolean, [](IPellandrixServices& s, Args& a) {
    return Bool(s.CanDropCube(a[0].Text, a[1].Text, a[2].Text));
  });
  Add("CommitChanges", {}, nullptr, [](IPellandrixServices& s, Args& a) {
    s.CommitChanges(a[0].Text, a[1].Text);
    return None();
  });
  Add("GetLatestChanges", {}, nullptr, [](IPellandrixServices& s, Args& a) {
    s.GetLatestChanges(a[0].Text, a[1].Text);
    return None();
  });
  Add("DropDimension",
      {{"CubeName", &str}, {"DimensionIndex", &i32}, {"DimensionPosition", &itemAxis}}, nullptr,
      [](IPellandrixServices& s, Args& a) {
        s.DropDimension(a[0].Text, Int(a[1]), Enum<TCubeItemAxis>(a[2]), a[3].Text, a[4].Text);
        return None();
      });
  Add("DropMeasure", {{"CubeName", &str}, {"MeasureIndex", &i32}}, nullptr,
      [](IPellandrixServices& s, Args& a) {
        s.DropMeasure(a[0].Text, Int(a[1]), a[2].Text, a[3].Text);
        return None();
      });
  Add("DropCube", {{"CubeName", &str}}, nullptr, [](IPellandrixServices& s, Args& a) {
    s.DropCube(a[0].Text, a[1].Text, a[2].Text);
    return None();
  });
  Add("EditDimension",
      {{"CubeName", &str},
       {"DimIndex", &i32},
       {"NewDimension", &dimension},
       {"DimensionPosition", &itemAxis}},
      nullptr, [](IPellandrixServices& s, Args& a) {
        // Dimension() moves texts out of a[2] only, so the order in which the compiler evaluates
        // the arguments does not matter.
        s.EditDimension(a[0].Text, Int(a[1]), Dimension(a[2]), Enum<TCubeItemAxis>(a[3]), a[4].Text,
                        a[5].Text);
        return None();
      });
  Add("EditMeasure",
      {{"CubeName", &str},
       {"MeasureIndex", &i32},
       {"NewMeasure", &measure},
       {"MeasurePosition", &itemAxis}},
      nullptr, [](IPellandrixServices& s, Args& a) {
        s.EditMeasure(a[0].Text, Int(a[1]), Measure(a[2]), Enum<TCubeItemAxis>(a[3]), a[4].Text,
                      a[5].Text);
        return None();
      });
  Add("GetCubeDimensions", {{"CubeName", &str}, {"DimensionPosition", &itemAxis}}, &stringArray,
      [](IPellandrixServices& s, Args& a) {
        return Strings(
            s.GetCubeDimensions(a[0].Text, Enum<TCubeItemAxis>(a[1]), a[2].Text, a[3].Text));
      });
  Add("GetCubeMeasures", {{"CubeName", &str}}, &stringArray, [](IPellandrixServices& s, Args& a) {
    return Strings(s.GetCubeMeasures(a[0].Text, a[1].Text, a[2].Text));
  });
  // The spelling "Cubename" belongs to the contract here and in the icon and chart operations. The
  // lambdas read by position and do not depend on it.
  Add("GetCubeFields", {{"Cubename", &str}}, &stringArray, [](IPellandrixServices& s, Args& a) {
    return Strings(s.GetCubeFields(a[0].Text, a[1].Text, a[2].Text));
  });
  Add("GetCubeIcon", {{"Cubename", &str}}, &bytes, [](IPellandrixServices& s, Args& a) {
    return Bytes(s.GetCubeIcon(a[0].Text, a[1].Text, a[2].Text));
  });
  Add("GetCubeChart", {{"Cubename", &str}, {"ChartType", &chartType}}, &bytes,
      [](IPellandrixServices& s, Args& a) {
        return Bytes(s.GetCubeChart(a[0].Text, Enum<TCubeChartType>(a[1]), a[2].Text, a[3].Text));
      });
  Add("GetCubeList", {}, &stringArray,
      [](IPellandrixServices& s, Args& a) { return Strings(s.GetCubeList(a[0].Text, a[1].Text)); });
  Add("GetCubePreviewAsHtml", {{"CubeName", &str}}, &bytes, [](IPellandrixServices& s, Args& a) {
    return Bytes(s.GetCubePreviewAsHtml(a[0].Text, a[1].Text, a[2].Text));
  });
  Add("GetCubeReport", {{"ReportType", &reportType}, {"CubeName", &str}}, &bytes,
      [](IPellandrixServices& s, Args& a) {
        return Bytes(s.GetCubeReport(Enum<TCubeReportType>(a[0]), a[1].Text, a[2].Text, a[3].Text));
      });
  // The last argument replaces the default name of the user parameter, so the contract says
  // "UserName" here; its position is unaffected.
  Add(
      "GetCubeReportWithFilter",
      {{"ReportType", &reportType}, {"CubeFilter", &filterArray}, {"CubeName", &str}}, &bytes,
      [](IPellandrixServices& s, Args& a) {
        return Bytes(s.GetCubeReportWithFilter(Enum<TCubeReportType>(a[0]), Filters(a[1]),
                                               a[2].Text, a[3].Text, a[4].Text));
      },
      "UserName");
  Add(
      "GetCubeChartWithFilter",
      {{"ChartType", &chartType}, {"CubeFilter", &filterArray}, {"CubeName", &str}}, &bytes,
      [](IPellandrixServices& s, Args& a) {
        return Bytes(s.GetCubeChartWithFilter(Enum<TCubeChartType>(a[0]), Filters(a[1]), a[2].Text,
                                              a[3].Text, a[4].Text));
      },
      "UserName");
  Add("GetDataSources", {}, &dataSources, [](IPellandrixServices& s, Args& a) {
    return Sources(s.GetDataSources(a[0].Text, a[1].Text));
  });
}

const Binding& TheBinding() {
  // A local static is built once, on the first call, even when several threads arrive together. If
  // the constructor throws, the next call tries again.
  static const Binding binding;
  return binding;
}

}  // namespace

const Contract& PellandrixServicesContract() {
  return TheBinding().contract;
}

// Inside the body, Operation means the parameter, which hides the type of the same name.
TServicesCall PellandrixServicesCall(const Operation& Operation) {
  const Binding& b = TheBinding();
  // The range is tested first, so a negative or too large index never reaches the subscript. With
  // the 25 operations registered above, 0 to 24 pass and 25 is refused. Comparing addresses then
  // rejects an operation of another contract, or a copy, that merely has a valid index.
  if (Operation.Index < 0 || Operation.Index >= static_cast<int>(b.calls.size()) ||
      b.contract.Operations()[static_cast<std::size_t>(Operation.Index)].get() != &Operation) {
    throw plat::Error("The operation " + Operation.Name + " is not part of IPellandrixServices");
  }
  return b.calls[static_cast<std::size_t>(Operation.Index)];
}
