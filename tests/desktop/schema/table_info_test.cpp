/*
 * Checks how table descriptions are read from real SQLite and MariaDB databases and turned into
 * names and SQL text. A TTableInfos made from connection settings reads a table into a TTableInfo,
 * whose AllFields list drives the column checks, while the key, field and identity lists hold
 * separate copies. Foreign keys exist only on the MariaDB side here; they mark reference columns,
 * pull in further tables and set the sort order. The SchemaText tests need no database: they build
 * descriptions by hand or call the query builders directly and compare the text exactly.
 */
#include "desktop/schema/table_info.h"

#include <gtest/gtest.h>

#include "tests/desktop/fact_schemas.h"

namespace {

using plat::db::FieldType;
using enum plat::db::FieldType;
using plxtest::MariaDbFacts;
using plxtest::SqliteFacts;

// What one column should look like after reading. The rows are filled by position, so the order of
// these members must match the tables in the tests.
struct Column {
  const char* Name;
  const char* Type;
  const char* CSharpType;
  const char* CSharpName;
  FieldType DataType;
  // Checked against two members of the field, IsPrimaryKey and Validate, which are expected to
  // agree.
  bool Key;
  bool Identity;
  TControlType Control;
  bool Reference;
};

void ExpectColumns(const TTableInfo& t, std::initializer_list<Column> expected) {
  // The loop below indexes AllFields by position, so a wrong count has to stop here. A fatal check
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(t.AllFields().Count(), static_cast<int>(expected.size()));
  int i = 0;
  for (const Column& c : expected) {
    const TFieldInfo& f = *t.AllFields()[i++];
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(f.FieldName, c.Name);
    EXPECT_EQ(f.FieldType, c.Type);
    EXPECT_EQ(f.CSharpType, c.CSharpType);
    EXPECT_EQ(f.CSharpName, c.CSharpName);
    EXPECT_EQ(f.DataType, c.DataType);
    EXPECT_EQ(f.IsPrimaryKey, c.Key);
    EXPECT_EQ(f.Validate, c.Key);
    EXPECT_EQ(f.IsIdentity, c.Identity);
    EXPECT_EQ(f.ControlType, c.Control);
    EXPECT_EQ(f.IsReference, c.Reference);
    // Holds for key columns too, so AllowNull does not tell whether the column may be null in the
    // database.
    EXPECT_TRUE(f.AllowNull);
    EXPECT_EQ(f.Precision, 2);
  }
}

// The copies in PrimaryKeys, Fields and Identities are objects of their own;
// only the one in Identities says it is an identity.
void ExpectCopies(const TTableInfo& t, const std::string& identity) {
  // Keys and other columns split AllFields with no overlap: the six columns of Orders give one key
  // and five others, and the two lists must have just these sizes.
  int keys = 0, others = 0;
  for (const auto& f : t.AllFields()) (f->IsPrimaryKey ? keys : others)++;
  ASSERT_EQ(t.PrimaryKeys().Count(), keys);
  ASSERT_EQ(t.Fields().Count(), others);
  EXPECT_EQ(t.HasPrimaryKeys(), keys > 0);
  for (const TFieldInfos* list : {&t.PrimaryKeys(), &t.Fields()}) {
    for (const auto& copy : *list) {
      // The pointers must differ, so changing a copy leaves the field in AllFields as it was, and
      // the other way round.
      EXPECT_NE(copy.get(), t.FieldByName(copy->FieldName));
      EXPECT_FALSE(copy->IsIdentity) << copy->FieldName;
    }
  }
  // At most one identity is expected; an empty name means the table has none.
  ASSERT_EQ(t.Identities().Count(), identity.empty() ? 0 : 1);
  if (!identity.empty()) {
    EXPECT_EQ(t.Identities()[0]->FieldName, identity);
    EXPECT_TRUE(t.Identities()[0]->IsIdentity);
    EXPECT_NE(t.Identities()[0], t.FieldByName(identity));
  }
}

TEST(SchemaSqlite, OrdersColumnsKeysAndNames) {
  SqliteFacts facts;
  TTableInfos tables(facts.Info);
  const auto orders = tables.GetTableInfo("ignored", "Orders");
  // SQLite gets no schema: the name passed in is dropped, not stored.
  EXPECT_EQ(orders->Schema(), "");
  EXPECT_EQ(orders->TableCSharpName(), "Orders");
  // The time stamp is not described; foreign keys are not read on SQLite.
  ExpectColumns(
      *orders,
      {
          {"OrderID", "int", "int", "OrderID", ftAutoInc, true, true, ctNumeric, false},
          {"CustomerID", "int", "int", "CustomerID", ftInteger, false, false, ctNumeric, false},
          {"Freight", "float", "decimal", "Freight", ftFloat, false, false, ctNumeric, false},
          {"Unit Price", "float", "decimal", "UnitPrice", ftFloat, false, false, ctNumeric, false},
          {"ParentID", "int", "int", "ParentID", ftInteger, false, false, ctNumeric, false},
          {"EmployeeID", "int", "int", "EmployeeID", ftInteger, false, false, ctNumeric, false},
      });
  // With no foreign keys read, CustomerID and EmployeeID stay plain numeric columns here, while
  // the MariaDB test expects combo boxes for them.
  EXPECT_EQ(orders->ImportedKeys().Count(), 0);
  EXPECT_EQ(orders->AllFields()[0]->Length, 4);
  EXPECT_EQ(orders->FieldByName("Stamp"), nullptr);
  EXPECT_EQ(orders->FieldByName("orderid"), nullptr);  // exact names
  ExpectCopies(*orders, "OrderID");

  const auto order = tables.GetTableInfo("", "Order");
  // A column named like its table gets the suffix Field, so Order in table Order becomes
  // OrderField.
  ExpectColumns(
      *order, {
                  {"Order", "int", "int", "OrderField", ftInteger, false, false, ctNumeric, false},
                  {"Qty", "int", "int", "Qty", ftInteger, false, false, ctNumeric, false},
              });
  EXPECT_FALSE(order->HasPrimaryKeys());
  ExpectCopies(*order, "");

  // Every column of a two-column key, in key order.
  const auto lines = tables.GetTableInfo("", "OrdersLines");
  EXPECT_EQ(lines->PrimaryKeysAsDelText(), "OrderID,LineNo");
  ExpectCopies(*lines, "");
  const auto customers = tables.GetTableInfo("", "Customers");
  EXPECT_EQ(customers->FieldByName("CompanyName")->FieldType, "nvarchar");
  EXPECT_EQ(customers->FieldByName("CompanyName")->Length, 82);
  EXPECT_EQ(customers->FieldByName("CompanyName")->ControlType, ctTextBox);

  // A table that does not exist raises an error instead of giving an empty description.
  EXPECT_THROW(tables.GetTableInfo("", "Missing"), plat::db::EDatabaseError);
}

TEST(SchemaSqlite, ANameWithAQuoteIsProbedAsAName) {
  SqliteFacts facts;
  // The SQL doubles each quote inside the quoted names, so the table is really called it"s; -- and
  // the column a "b". The reader below is given the plain name and has to quote it itself.
  plat::db::SqliteConnection(facts.Path)
      .ExecSQL("CREATE TABLE \"it\"\"s; --\" (\"a \"\"b\"\"\" INTEGER)");
  TTableInfos tables(facts.Info);
  const auto t = tables.GetTableInfo("", "it\"s; --");
  ASSERT_EQ(t->AllFields().Count(), 1);
  EXPECT_EQ(t->AllFields()[0]->FieldName, "a \"b\"");
  EXPECT_EQ(t->AllFields()[0]->CSharpName, "ab");
  // Quotes, spaces, semicolons and dashes drop out of the identifier, which leaves its.
  EXPECT_EQ(t->TableCSharpName(), "its");
}

TEST(SchemaSqlite, ReservedWordsAndFieldIdentifiers) {
  SqliteFacts facts;
  TTableInfos tables(facts.Info);
  EXPECT_EQ(tables.GetIdentifierName("Unit Price-2"), "UnitPrice2");
  EXPECT_EQ(tables.GetFieldIdentifierName("Order", "Order"), "OrderField");
  // The comparison of table and column name is case-sensitive: order and Order differ, so no
  // suffix is added.
  EXPECT_EQ(tables.GetFieldIdentifierName("order", "Order"), "Order");
  tables.ReservedKeywords().Add("class");
  EXPECT_EQ(tables.GetIdentifierName("class"), "class_sf");
  // Unfit characters go first and the reserved word is looked up afterwards: cl ass becomes class,
  // which is reserved, and so class_sf. The other order would miss it.
  EXPECT_EQ(tables.GetFieldIdentifierName("T", "cl ass"), "class_sf");
}

TEST_F(MariaDbFacts, OrdersColumnsKeysAndSelectFields) {
  TTableInfos tables(Info);
  const auto orders = tables.GetTableInfo(Db->Name, "Orders");
  EXPECT_EQ(orders->Schema(), Db->Name);
  ExpectColumns(
      *orders,
      {
          {"OrderID", "int", "int", "OrderID", ftAutoInc, true, true, ctNumeric, false},
          {"CustomerID", "int", "int", "CustomerID", ftInteger, false, false, ctComboBox, true},
          {"Freight", "decimal", "decimal", "Freight", ftFMTBcd, false, false, ctNumeric, false},
          {"Unit Price", "float", "decimal", "UnitPrice", ftFloat, false, false, ctNumeric, false},
          // A key to its own table marks no reference.
          {"ParentID", "int", "int", "ParentID", ftInteger, false, false, ctNumeric, false},
          {"EmployeeID", "int", "int", "EmployeeID", ftInteger, false, false, ctComboBox, true},
      });
  ExpectCopies(*orders, "OrderID");
  const TImportedKeys& keys = orders->ImportedKeys();
  ASSERT_EQ(keys.Count(), 3);
  // The table name and the column joined without a separator; the create text uses the same string
  // as the constraint name.
  EXPECT_EQ(keys[0]->TableAndColumn(), "OrdersCustomerID");
  EXPECT_EQ(keys[0]->ForiegnSchema, Db->Name);
  EXPECT_EQ(keys[0]->ForiegnTableName, "Customers");
  EXPECT_EQ(keys[0]->ForiegnColumnName, "CustomerID");
  EXPECT_EQ(keys[0]->SelectFields.Text(), "CompanyName\r\n");
  EXPECT_EQ(keys[1]->ForiegnTableName, "Orders");
  EXPECT_EQ(keys[2]->SelectFields.Text(), "Name\r\n");
  // An index outside the list gives null here instead of an exception.
  EXPECT_EQ(keys[-1], nullptr);
  // ParentID is the key's own column and refers to Orders.OrderID, yet it is not found: GetIndex
  // does not search by the own column. EmployeeID below has the same name on both sides.
  EXPECT_EQ(keys.GetIndex("ParentID"), -1);
  EXPECT_TRUE(keys.ContainsTable("Orders"));
  EXPECT_EQ(keys.GetByName("EmployeeID"), keys[2]);
  EXPECT_EQ(keys.GetByField(*orders->FieldByName("CustomerID")), keys[0]);

  // A referenced table without a text column shows its key.
  const auto customers = tables.GetTableInfo(Db->Name, "Customers");
  ASSERT_EQ(customers->ImportedKeys().Count(), 1);
  EXPECT_EQ(customers->ImportedKeys()[0]->SelectFields.Text(), "RegionID\r\n");

  const auto lines = tables.GetTableInfo(Db->Name, "OrdersLines");
  EXPECT_EQ(lines->PrimaryKeysAsDelText(), "OrderID,LineNo");
  // A column can be part of the primary key and a reference at once.
  EXPECT_TRUE(lines->FieldByName("OrderID")->IsReference);
  const auto order = tables.GetTableInfo(Db->Name, "Order");
  EXPECT_EQ(order->FieldByName("Order")->CSharpName, "OrderField");
}

// Another database of the server with a table and a constraint of the same
// names adds no key.
TEST_F(MariaDbFacts, KeysOfAnotherDatabaseStayOut) {
  plxtest::MariaDbDatabase other;
  ASSERT_TRUE(other.Ready());
  plat::db::MysqlConnection c(other.Settings);
  // InnoDB names the first unnamed foreign key of a table Orders_ibfk_1, so catalog rows matched
  // by constraint name alone would mix both databases.
  c.ExecSQL(
      "CREATE TABLE Customers (CustomerID INT PRIMARY KEY, Extra INT);"
      "CREATE TABLE Orders (OrderID INT PRIMARY KEY, Other INT,"
      "  CONSTRAINT Orders_ibfk_1 FOREIGN KEY (Other) REFERENCES Customers(CustomerID))");
  TTableInfos tables(Info);
  const auto orders = tables.GetTableInfo(Db->Name, "Orders");
  ASSERT_EQ(orders->ImportedKeys().Count(), 3);
  for (const auto& k : orders->ImportedKeys()) EXPECT_NE(k->ColumnName, "Other");
  EXPECT_EQ(orders->ImportedKeys()[0]->ForiegnSchema, Db->Name);
  // The other database has the same key column in a table of the same name; matching without the
  // schema could list OrderID twice.
  EXPECT_EQ(orders->PrimaryKeysAsDelText(), "OrderID");
}

TEST_F(MariaDbFacts, LoadFromTablesReadsEachTableOnceDepthFirst) {
  plat::StringList log;
  TTableInfos tables({}, Info, &log);
  plat::StringList names;
  names.Add("Orders");
  tables.LoadFromTables(Db->Name, names);
  // Orders refers to Customers (which refers to Regions), to itself and to
  // Employees (which refers to Customers again).
  std::string order;
  for (int i = 0; i < tables.Count(); ++i) order += tables[i]->TableName() + " ";
  EXPECT_EQ(order, "Orders Customers Regions Employees ");
  // Only the requested table is logged; Customers, Regions and Employees are read without a line
  // of their own.
  ASSERT_EQ(log.Count(), 3);
  // Only the end is compared, as the start of a log line is not fixed by this test.
  EXPECT_TRUE(log[0].ends_with("          Extracting table informations...")) << log[0];
  EXPECT_TRUE(log[1].ends_with("          Extracting information [Orders]")) << log[1];
  EXPECT_TRUE(log[2].ends_with("          Done")) << log[2];
  EXPECT_EQ(tables.IndexOf("Employees"), 3);
  EXPECT_EQ(tables.TableByName("employees"), nullptr);

  // Referenced tables come first after sorting; the rest keep their order.
  tables.SortByHierarchy();
  order.clear();
  for (int i = 0; i < tables.Count(); ++i) order += tables[i]->TableName() + " ";
  // The reference of Orders to itself does not hold up the sort: it comes last, after Customers
  // and Employees.
  EXPECT_EQ(order, "Regions Customers Employees Orders ");

  // A failing read keeps what was read before it.
  names.Add("Missing");
  EXPECT_THROW(tables.LoadFromTables(Db->Name, names), plat::db::EDatabaseError);
  // The count goes from four to five although the call throws, so a caller that catches the error
  // is left with a changed list.
  EXPECT_EQ(tables.Count(), 5);
}

TEST_F(MariaDbFacts, CreateTextOfARealTable) {
  TTableInfos tables(Info);
  tables.Add(tables.GetTableInfo(Db->Name, "Orders"));
  // OrderID is written NOT NULL although its AllowNull is true. Names stay without brackets for
  // this server kind, and each foreign key follows as a statement of its own, including the one
  // from Orders to itself.
  EXPECT_EQ(
      tables.GetCreateSQL(0),
      "CREATE TABLE Orders (\r\n"
      "OrderID int  IDENTITY(1,1) NOT NULL,\r\n"
      "CustomerID int NULL,\r\n"
      "Freight decimal (34)NULL,\r\n"
      "Unit Price float (8)NULL,\r\n"
      "ParentID int NULL,\r\n"
      "EmployeeID int NULL\r\n"
      "CONSTRAINT Orders_PK PRIMARY KEY CLUSTERED \r\n"
      "(\r\n"
      "OrderID\r\n"
      ")\r\n"
      ")\r\n"
      "\r\n"
      "ALTER TABLE Orders WITH CHECK ADD CONSTRAINT OrdersCustomerID FOREIGN KEY (CustomerID) "
      "REFERENCES Customers (CustomerID)\r\n"
      "ALTER TABLE Orders WITH CHECK ADD CONSTRAINT OrdersParentID FOREIGN KEY (ParentID) "
      "REFERENCES Orders (OrderID)\r\n"
      "ALTER TABLE Orders WITH CHECK ADD CONSTRAINT OrdersEmployeeID FOREIGN KEY (EmployeeID) "
      "REFERENCES Employees (EmployeeID)\r\n");
  // Unlike the list of imported keys, an index past the end throws.
  EXPECT_THROW(tables.GetCreateSQL(1), plat::EListError);
}

// A SQL Server table T: identity key ID, last column Name nvarchar(100).
std::unique_ptr<TTableInfo> SqlServerT() {
  auto t = std::make_unique<TTableInfo>();
  t->SetTableName("T");
  t->SetSchema("dbo");
  auto id = std::make_unique<TFieldInfo>();
  id->FieldName = "ID";
  id->FieldType = "int";
  id->DataType = ftAutoInc;
  id->Length = 4;
  id->IsPrimaryKey = true;
  id->AllowNull = true;
  auto name = std::make_unique<TFieldInfo>();
  name->FieldName = "Name";
  name->FieldType = "nvarchar";
  name->DataType = ftWideString;
  name->Length = 100;
  name->AllowNull = true;
  // The copies must be made before the originals are moved into AllFields below, since a
  // moved-from pointer is null.
  t->PrimaryKeys().Add(std::make_unique<TFieldInfo>(*id));
  t->Fields().Add(std::make_unique<TFieldInfo>(*name));
  // Set after the key was copied, so the copy in PrimaryKeys says it is no identity, just as
  // ExpectCopies demands of tables read from a database.
  id->IsIdentity = true;
  t->AllFields().Add(std::move(id));
  t->AllFields().Add(std::move(name));
  return t;
}

TEST(SchemaText, SqlServerCreateTextByteForByte) {
  // Length appears for nvarchar but not for int, though ID has length 4. The IDENTITY clause does
  // not depend on the Identities list, which is empty here.
  EXPECT_EQ(SqlServerT()->GetCreateSQL(dtMsSql),
            "CREATE TABLE T (\r\n"
            "[ID] int  IDENTITY(1,1) NOT NULL,\r\n"
            "[Name] nvarchar (100)NULL\r\n"
            "CONSTRAINT [T_PK] PRIMARY KEY CLUSTERED \r\n"
            "(\r\n"
            "[ID]\r\n"
            ")\r\n"
            ")\r\n");
}

TEST(SchemaText, CompareListsTheColumnsTheOtherTableLacks) {
  const auto a = SqlServerT();
  // A table compared with itself gives the heading alone.
  EXPECT_EQ(a->Compare(*a, dtMsSql), "--Compare Source [T]  with Destination [T]\r\n");
  TTableInfo b;
  b.SetTableName("U");
  auto id = std::make_unique<TFieldInfo>();
  // Only the name is set. No difference is reported for ID although its type is missing, so
  // columns are matched by name.
  id->FieldName = "ID";
  b.AllFields().Add(std::move(id));
  EXPECT_EQ(a->Compare(b, dtMsSql),
            "--Compare Source [T]  with Destination [U]\r\n"
            "--FieldCount is different\r\n"
            "ALTER TABLE [U] ADD [Name] nvarchar\r\n");
  // The server kind changes the quoting in the statement only; the heading keeps its brackets.
  EXPECT_EQ(a->Compare(b, dtMySql),
            "--Compare Source [T]  with Destination [U]\r\n"
            "--FieldCount is different\r\n"
            "ALTER TABLE U ADD Name nvarchar\r\n");
}

TEST(SchemaText, ControlNamesByControlKind) {
  struct Case {
    TControlType Kind;
    const char* Web;
    const char* WebWithProp;
    const char* Win;
  };
  // The date picker is where web and window names part: txtX on the web, dtpX in a window. An
  // unknown kind gets a prefix on the web only.
  for (const Case& c :
       {Case{ctUnknown, "UnknownX", "UnknownX", "X"}, Case{ctTextBox, "txtX", "txtX.Text", "txtX"},
        Case{ctComboBox, "cmbX", "cmbX.SelectedValue", "cmbX"},
        Case{ctDateTimePicker, "txtX", "txtX.Text", "dtpX"},
        Case{ctCheckBox, "chkX", "chkX.Checked", "chkX"},
        Case{ctNumeric, "txtX", "txtX.Text", "txtX"}}) {
    TFieldInfo f;
    f.CSharpName = "X";
    f.ControlType = c.Kind;
    EXPECT_EQ(f.WebControlName(), c.Web) << c.Kind;
    EXPECT_EQ(f.WebControlNameWithProp(), c.WebWithProp) << c.Kind;
    EXPECT_EQ(f.WinControlName(), c.Win) << c.Kind;
  }
}

TEST(SchemaText, ProbesAndCatalogQueriesOfTheServerKinds) {
  using namespace schema_sql;
  // Inside brackets only the closing one is doubled: a]b becomes [a]]b].
  EXPECT_EQ(TableProbe(dtMsSql, "dbo", "a]b"), "select TOP 1 * FROM [dbo].[a]]b]");
  // A cast type wraps the column and the alias gives the result its old name back; with an empty
  // type, as below, the column is selected as it is.
  EXPECT_EQ(ColumnProbe(dtMsSql, "dbo", "T", "Name", "varchar(max)"),
            "SELECT TOP 1 CAST([Name] AS varchar(max)) AS [Name] FROM [dbo].[T]");
  EXPECT_EQ(ColumnProbe(dtMsSql, "dbo", "T", "ID", ""), "SELECT TOP 1 [ID] FROM [dbo].[T]");
  EXPECT_EQ(ReferencedTableProbe(dtMsSql, "dbo", "C"), "Select top 1 * from [dbo].[C]");
  EXPECT_EQ(TableProbe(dtOracle, "SCOTT", "EMP\"X"),
            "SELECT *  FROM \"SCOTT\".\"EMP\"\"X\" WHERE ROWNUM=1");
  EXPECT_EQ(ColumnProbe(dtOracle, "SCOTT", "EMP", "ENAME", ""),
            "SELECT \"ENAME\" FROM \"SCOTT\".\"EMP\" WHERE ROWNUM = 1");
  EXPECT_EQ(ReferencedTableProbe(dtOracle, "SCOTT", "DEPT"),
            "SELECT * FROM \"SCOTT\".\"DEPT\" WHERE ROWNUM=1");
  // The MySQL text leaves the schema out, so the table is looked up in the connection's current
  // database.
  EXPECT_EQ(TableProbe(dtMySql, "db", "a`b"), "SELECT *  FROM `a``b` LIMIT 1");
  // An empty query stands for a database kind whose foreign keys are not read.
  EXPECT_EQ(ImportedKeys(dtSQLite), "");
}

}  // namespace
