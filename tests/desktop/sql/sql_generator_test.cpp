/*
 * Checks the SQL statements and stored procedures generated from table descriptions. The text
 * tests build a table by hand with Orders() and compare the output byte for byte or with golden
 * files, so blanks, commas and \r\n endings count. The database tests read their tables from a
 * MariaDB or SQLite fixture, run the generated SQL and compare its rows, through Rows(), with
 * those of a hand-written query. The procedure tests share one log and one database between their
 * steps, so a step relies on the rows and procedures left by the steps before it.
 */
#include "desktop/sql/sql_generator.h"

#include <gtest/gtest.h>

#include "platform/db/connection.h"
#include "tests/desktop/fact_schemas.h"

namespace {

using enum plat::db::FieldType;
using plxtest::ExpectGolden;
using plxtest::MariaDbFacts;
using plxtest::SqliteFacts;

// Builds a nullable column with precision 2 whose C# name equals its column name. Key, identity
// and reference flags are not set here; a caller sets them before it copies the field into a
// collection, because copies do not follow later changes.
std::unique_ptr<TFieldInfo> Field(const std::string& name, const std::string& type,
                                  plat::db::FieldType dataType, int length) {
  auto f = std::make_unique<TFieldInfo>();
  f->FieldName = name;
  f->CSharpName = name;
  f->FieldType = type;
  f->DataType = dataType;
  f->Length = length;
  f->Precision = 2;
  f->AllowNull = true;
  return f;
}

// Orders of schema dbo: OrderID (identity, key), CustomerID (a reference to
// dbo.Customers showing CompanyName), Total; as the schema reader fills it.
std::unique_ptr<TTableInfo> Orders() {
  auto t = std::make_unique<TTableInfo>();
  t->SetTableName("Orders");
  t->SetSchema("dbo");
  auto id = Field("OrderID", "int", ftAutoInc, 4);
  id->IsPrimaryKey = true;
  auto customer = Field("CustomerID", "int", ftInteger, 4);
  customer->IsReference = true;
  auto total = Field("Total", "money", ftBCD, 34);
  // The collections own separate copies, so one column can stand in several of them. OrderID goes
  // to PrimaryKeys but not to Fields, which holds the other two columns.
  t->PrimaryKeys().Add(std::make_unique<TFieldInfo>(*id));
  t->Fields().Add(std::make_unique<TFieldInfo>(*customer));
  t->Fields().Add(std::make_unique<TFieldInfo>(*total));
  // Set after the copy for PrimaryKeys was taken, so that copy does not get the flag, while those
  // in Identities and AllFields do.
  id->IsIdentity = true;
  t->Identities().Add(std::make_unique<TFieldInfo>(*id));
  // The originals are moved last: after the move id, customer and total are null and could no
  // longer be copied from.
  t->AllFields().Add(std::move(id));
  t->AllFields().Add(std::move(customer));
  t->AllFields().Add(std::move(total));
  // Joins Orders.CustomerID to Customers.CustomerID. A name in SelectFields becomes a column of
  // the joined table, written right after CustomerID in the SELECT list.
  auto key = std::make_unique<TImportedKey>();
  key->TableName = "Orders";
  key->ColumnName = "CustomerID";
  key->ForiegnSchema = "dbo";
  key->ForiegnTableName = "Customers";
  key->ForiegnColumnName = "CustomerID";
  key->SelectFields.Add("CompanyName");
  t->ImportedKeys().Add(std::move(key));
  return t;
}

// Returns the text by value, so it outlives the list that SqlText builds for this one call. An
// ident of 0 means no leading tabs.
std::string Text(TDatabaseType kind, const TTableInfo& t, TQueryType type, int ident = 0) {
  return SqlText(kind, ident, t, type)->Text();
}

TEST(SqlText, SqlServerSelectOfOrdersByteForByte) {
  // The joined table gets the alias t1, used for its columns and in the ON clause. Columns of the
  // table itself carry the bare table name in the list, but schema and table name in ON.
  EXPECT_EQ(Text(dtMsSql, *Orders(), qtSelect),
            "SELECT \r\n"
            "    [Orders].[OrderID],\r\n"
            "    [Orders].[CustomerID],\r\n"
            "    [t1].[CompanyName],\r\n"
            "    [Orders].[Total]\r\n"
            "\r\n"
            "FROM [dbo].[Orders]\r\n"
            " INNER JOIN  [dbo].[Customers] t1 ON [dbo].[Orders].[CustomerID] = t1.[CustomerID]\r\n"
            "\r\n");
}

// Every kind and statement of the same table, in one golden file per kind.
TEST(SqlText, EveryStatementOfEveryKind) {
  const auto t = Orders();
  for (const auto& [kind, name] : {std::pair{dtMsSql, "mssql"}, std::pair{dtOracle, "ora"},
                                   std::pair{dtMySql, "mysql"}, std::pair{dtSQLite, "sqlite"}}) {
    std::string all;
    // The heading before a statement is the numeric value of its TQueryType, so renumbering that
    // enum changes the golden files even when the SQL stays the same.
    for (const TQueryType q : {qtSelect, qtSelectItem, qtInsert, qtUpdate, qtDelete})
      all += "-- " + std::to_string(q) + "\r\n" + Text(kind, *t, q);
    ExpectGolden(std::string("sql/statements_") + name + ".sql", all);
  }
  // Oracle parameters are " @" with a blank; MySQL and SQLite quote their way.
  EXPECT_NE(Text(dtOracle, *t, qtUpdate).find("\"CustomerID\"= @CustomerID"), std::string::npos);
  // MySQL keeps the schema in front of the table, in backticks.
  EXPECT_NE(Text(dtMySql, *t, qtSelect).find("FROM `dbo`.`Orders`"), std::string::npos);
  // SQLite drops the schema: the same key with schema dbo gives plain "Customers" here and plain
  // "Orders" in the ON clause.
  EXPECT_NE(Text(dtSQLite, *t, qtSelect).find(" INNER JOIN  \"Customers\" t1 ON \"Orders\"."),
            std::string::npos);
}

TEST(SqlText, AJoinedColumnOfANameTakenGetsAnAliasOfItsTable) {
  auto t = Orders();
  // Own columns CompanyName and Customers_CompanyName; t1 also shows the
  // key column in other letter case, and City, a name nobody has.
  t->AllFields().Add(Field("CompanyName", "varchar", ftString, 40));
  // Added to AllFields alone and still expected in the SELECT, which shows that the column list is
  // taken from AllFields and not from Fields.
  t->AllFields().Add(Field("Customers_CompanyName", "varchar", ftString, 40));
  t->ImportedKeys()[0]->SelectFields.Add("customerid");
  t->ImportedKeys()[0]->SelectFields.Add("City");
  // CompanyName is taken, so the alias would be Customers_CompanyName; that is taken as well, so a
  // 2 is appended. customerid clashes with CustomerID because names are compared without regard to
  // case. City is free and gets no alias.
  EXPECT_EQ(Text(dtMsSql, *t, qtSelect),
            "SELECT \r\n    [Orders].[OrderID],\r\n    [Orders].[CustomerID],\r\n"
            "    [t1].[CompanyName] AS [Customers_CompanyName2],\r\n"
            "    [t1].[customerid] AS [Customers_customerid],\r\n    [t1].[City],\r\n"
            "    [Orders].[Total],\r\n    [Orders].[CompanyName],\r\n"
            "    [Orders].[Customers_CompanyName]\r\n\r\n"
            "FROM [dbo].[Orders]\r\n"
            " INNER JOIN  [dbo].[Customers] t1 ON [dbo].[Orders].[CustomerID] = t1.[CustomerID]\r\n"
            "\r\n");
  EXPECT_NE(Text(dtMySql, *t, qtSelect).find("`t1`.`customerid` AS `Customers_customerid`"),
            std::string::npos);
}

TEST(SqlText, IndentPutsTabsBeforeEveryLine) {
  const std::string text = Text(dtMsSql, *Orders(), qtSelectItem, 2);
  plat::StringList lines;
  lines.SetText(text);
  int written = 0;
  for (const std::string& line : lines) {
    // Empty lines separate the blocks of a statement and are not checked for tabs.
    if (line.empty()) continue;
    ++written;
    // Two tabs and not a third: the inner indentation of the column lines is made of blanks.
    // Reading line[2] is fine even for a line of just two tabs, as it then gives the terminating
    // zero.
    EXPECT_TRUE(line.starts_with("\t\t") && line[2] != '\t') << line;
  }
  // SELECT, four columns, FROM, INNER JOIN and WHERE make 8. The count also keeps the loop from
  // passing on an empty text.
  EXPECT_EQ(written, 8);
}

TEST(SqlText, CommasKeysAndKeylessTables) {
  auto t = Orders();
  // An identity column last and three select fields.
  t->ImportedKeys()[0]->SelectFields.Add("City");
  t->ImportedKeys()[0]->SelectFields.Add("Phone");
  auto late = Field("Seq", "int", ftAutoInc, 4);
  late->IsIdentity = true;
  t->AllFields().Add(std::move(late));
  EXPECT_EQ(Text(dtMsSql, *t, qtSelect),
            "SELECT \r\n    [Orders].[OrderID],\r\n    [Orders].[CustomerID],\r\n"
            "    [t1].[CompanyName],\r\n    [t1].[City],\r\n    [t1].[Phone],\r\n"
            "    [Orders].[Total],\r\n    [Orders].[Seq]\r\n\r\n"
            "FROM [dbo].[Orders]\r\n"
            " INNER JOIN  [dbo].[Customers] t1 ON [dbo].[Orders].[CustomerID] = t1.[CustomerID]\r\n"
            "\r\n");
  // The identity columns OrderID and Seq are left out, since the server fills them. No comma may
  // follow Total, although Seq comes after it in AllFields.
  EXPECT_EQ(Text(dtMsSql, *t, qtInsert),
            "INSERT INTO [dbo].[Orders]\r\n(\r\n    [CustomerID],\r\n    [Total]\r\n\r\n)\r\n"
            "VALUES \r\n(\r\n    @CustomerID,\r\n    @Total\r\n\r\n)\r\n");
  // A second key column: WHERE, then AND, in key order; only the key
  // columns left, they are assigned themselves.
  t->PrimaryKeys().Add(Field("CustomerID", "int", ftInteger, 4));
  // CustomerID was added to PrimaryKeys without setting IsPrimaryKey, so the conditions follow
  // that collection and not the flag.
  EXPECT_EQ(Text(dtMsSql, *t, qtDelete),
            "DELETE FROM [dbo].[Orders]\r\n"
            "WHERE [Orders].[OrderID]=@OrderID\r\n"
            " AND [Orders].[CustomerID]=@CustomerID\r\n");
  // No schema is set, so the table is written as [K] alone. Its one column is a key and Fields
  // stays empty, yet UPDATE needs something after SET.
  TTableInfo keyOnly;
  keyOnly.SetTableName("K");
  auto a = Field("A", "int", ftInteger, 4);
  a->IsPrimaryKey = true;
  keyOnly.PrimaryKeys().Add(std::make_unique<TFieldInfo>(*a));
  keyOnly.AllFields().Add(std::move(a));
  EXPECT_EQ(Text(dtMsSql, keyOnly, qtUpdate),
            "UPDATE [K]\r\nSET \r\n    [A]=@A\r\n\r\nWHERE [K].[A]=@A\r\n");

  // Without key columns: SELECT and INSERT, an empty join block still
  // leaves its empty line; the others refuse.
  TTableInfo keyless;
  keyless.SetTableName("L");
  keyless.AllFields().Add(Field("X", "int", ftInteger, 4));
  EXPECT_EQ(Text(dtMsSql, keyless, qtSelect), "SELECT \r\n    [L].[X]\r\n\r\nFROM [L]\r\n\r\n");
  EXPECT_NO_THROW(Text(dtMsSql, keyless, qtInsert));
  for (const TQueryType q : {qtSelectItem, qtUpdate, qtDelete}) {
    try {
      Text(dtMsSql, keyless, q);
      // Reached when no exception came; without it a statement built without a WHERE clause would
      // pass unnoticed.
      ADD_FAILURE() << q;
    } catch (const plat::Error& e) {
      EXPECT_STREQ(e.what(), "No primary keys found!");
    }
  }
}

// Reads a result into one string per row, with a bar after each value, such as "1|2|60|". Column
// order therefore counts in a comparison, while the sorting makes row order irrelevant; duplicate
// rows are kept. The sorting is by text, so "10|" comes before "2|".
std::vector<std::string> Rows(plat::db::Connection& c, const std::string& sql) {
  plat::db::Query q(&c, sql);
  std::vector<std::string> rows;
  for (q.Open(); !q.Eof(); q.Next()) {
    std::string row;
    for (int i = 0; i < q.FieldCount(); ++i) row += q.FieldAt(i).AsString() + "|";
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST_F(MariaDbFacts, GeneratedSelectEqualsAHandWrittenJoin) {
  TTableInfos tables(Info);
  const auto orders = tables.GetTableInfo(Db->Name, "Orders");
  TSqlGenerator generator(Info, {});
  const std::string sql = generator.GetSql(0, *orders, qtSelect)->Text();
  // The self-reference joins too: only orders with a parent would remain.
  ASSERT_EQ(orders->ImportedKeys()[1]->ForiegnTableName, "Orders");
  // An imported key with an empty foreign table name gets no join. ParentID itself stays in the
  // list as an ordinary column.
  orders->ImportedKeys()[1]->ForiegnTableName.clear();
  const std::string joined = generator.GetSql(0, *orders, qtSelect)->Text();
  // The joins are inner joins, so an order without a matching parent drops out, and in these facts
  // that leaves no row.
  EXPECT_EQ(Rows(*Conn, sql), std::vector<std::string>{});
  EXPECT_EQ(Rows(*Conn, joined),
            Rows(*Conn,
                 "SELECT o.OrderID, o.CustomerID, c.CompanyName, o.Freight, o.`Unit Price`, "
                 "o.ParentID, o.EmployeeID, e.Name FROM Orders o JOIN Customers c ON "
                 "o.CustomerID = c.CustomerID JOIN Employees e ON o.EmployeeID = e.EmployeeID"));
  // Two empty results would also be equal, so the number of rows is checked too.
  EXPECT_EQ(Rows(*Conn, joined).size(), 2u);

  // The lines show their order's key (Orders has no text column to show)
  // beside their own OrderID: the result has no two columns of one name, so
  // the cube gets no two fields of one name.
  const auto lines = tables.GetTableInfo(Db->Name, "OrdersLines");
  // Both checks are assertions that stop the test, because the next lines index the key and rely
  // on OrderID being its one select field.
  ASSERT_EQ(lines->ImportedKeys().Count(), 1);
  ASSERT_EQ(lines->ImportedKeys()[0]->SelectFields.Text(), "OrderID\r\n");
  lines->ImportedKeys()[0]->SelectFields.Add("CustomerID");
  // The columns of the key are expected right after this one, before LineNo and Qty. The joined
  // OrderID clashes with it and becomes Orders_OrderID; CustomerID is no column of OrdersLines and
  // keeps its name.
  lines->FieldByName("OrderID")->IsReference = true;
  Conn->ExecSQL("INSERT INTO OrdersLines VALUES (2, 1, 5)");
  plat::db::Query q(Conn.get(), generator.GetSql(0, *lines, qtSelect)->Text());
  q.Open();
  EXPECT_EQ(q.GetFieldNames(),
            (std::vector<std::string>{"OrderID", "Orders_OrderID", "CustomerID", "LineNo", "Qty"}));
  EXPECT_EQ(q.FieldByName("Orders_OrderID").AsString(), "2");
  EXPECT_EQ(q.FieldByName("CustomerID").AsString(), "2");
  q.Close();

  // The keyword table and its keyword column.
  const auto order = tables.GetTableInfo(Db->Name, "Order");
  // ORDER is a reserved word, so the name needs backticks here and the generator must quote it
  // too. The generated text is indented by one tab, which must not disturb its execution.
  Conn->ExecSQL("INSERT INTO `Order` VALUES (5, 6)");
  EXPECT_EQ(Rows(*Conn, generator.GetSql(1, *order, qtSelect)->Text()),
            std::vector<std::string>{"5|6|"});
}

TEST(SqlGeneratorSqlite, GeneratedSelectWithADrawnRelationEqualsAHandWrittenJoin) {
  SqliteFacts facts;
  TTableInfos tables(facts.Info);
  const auto orders = tables.GetTableInfo("", "Orders");
  // A relation as the designer draws it, with the file's base name as schema.
  auto key = std::make_unique<TImportedKey>();
  key->TableName = "Orders";
  key->ColumnName = "CustomerID";
  // In SQLite a schema prefix names an attached database, and the opened file itself is called
  // main. The query can run only if the generator leaves this schema out.
  key->ForiegnSchema = "facts";
  key->ForiegnTableName = "Customers";
  key->ForiegnColumnName = "CustomerID";
  key->SelectFields.Add("CompanyName");
  orders->ImportedKeys().Add(std::move(key));
  orders->FieldByName("CustomerID")->IsReference = true;
  TSqlGenerator generator(facts.Info, {});
  plat::db::SqliteConnection c(facts.Path);
  EXPECT_EQ(Rows(c, generator.GetSql(0, *orders, qtSelect)->Text()),
            Rows(c,
                 "SELECT o.OrderID, o.CustomerID, c.CompanyName, o.Freight, o.\"Unit Price\", "
                 "o.ParentID, o.EmployeeID FROM Orders o JOIN Customers c "
                 "ON o.CustomerID = c.CustomerID"));

  // SQLite has no procedures: the run says so and makes nothing.
  plat::StringList log;
  // The generator gets a pointer to the log, so the log is declared first and outlives it.
  TSqlGenerator procedures(facts.Info, {"Sel", "One", "Ins", "Upd", "Del", "", false}, &log);
  procedures.Generate(*orders, {qtSelect, qtInsert}, "sp");
  EXPECT_EQ(log.Text(),
            "===============STORED PROCEDURE GENERATION BEGIN===============\r\n"
            "Stored procedures are not supported on SQLite\r\n"
            "===========STORED PROCEDURE GENERATION END===========\r\n");
  // Generate puts the refusal in the log and returns, while GenerateTextOnly throws, so a caller
  // has to handle the two differently.
  EXPECT_THROW(procedures.GenerateTextOnly(*orders, qtSelect, "sp"), plat::Error);
  EXPECT_EQ(c.GetTableNames().size(), 6u);
}

// The first five texts are the name endings for select, select item, insert, update and delete. A
// name is prefix, table and ending: "sp", Orders and "Del" give spOrdersDel.
const TProcedureNames kNames{"Sel", "One", "Ins", "Upd", "Del", "", false};

TEST(ProcedureText, SqlServerAndOracleGoldens) {
  const auto t = Orders();
  for (const auto& [kind, name] :
       {std::pair{dtMsSql, "mssql"}, std::pair{dtOracle, "ora"}, std::pair{dtMySql, "mysql"}}) {
    std::string all;
    for (const TQueryType q : {qtSelect, qtSelectItem, qtInsert, qtUpdate, qtDelete})
      all += ProcedureText(kind, kNames, "sp", *t, q, "CREATE ")->Text();
    ExpectGolden(std::string("sql/procedures_") + name + ".sql", all);
  }
  // An Oracle procedure cannot simply return the rows of a SELECT, so it opens them in an OUT
  // cursor parameter. The prefix "sp" comes out as "SP" here, while SQL Server keeps it as given.
  const std::string select = ProcedureText(dtOracle, kNames, "sp", *t, qtSelect, "CREATE ")->Text();
  EXPECT_TRUE(select.starts_with(
      "CREATE PROCEDURE \"dbo\".\"SPOrdersSel\" ( RESULT OUT SYS_REFCURSOR )\r\n AS  BEGIN\r\n"
      "OPEN RESULT FOR\r\n"))
      << select;
  // The slash on its own line makes Oracle's script tools run the block that ends before it.
  EXPECT_TRUE(select.ends_with("END;\r\n/\r\n")) << select;
  // DELETE takes just the key columns as parameters, so CustomerID and Total do not appear.
  EXPECT_TRUE(ProcedureText(dtMsSql, kNames, "sp", *t, qtDelete, "CREATE ")
                  ->Text()
                  .starts_with("CREATE PROCEDURE [dbo].[spOrdersDel]\r\n(\r\n\t\t@OrderID int\r\n"
                               "\r\n)  AS  BEGIN\r\n"));
}

// Runs a statement that must succeed. A failure is reported with the SQL text, and the test goes
// on with its next call.
void Call(plat::db::Connection& c, const std::string& sql) {
  SCOPED_TRACE(sql);
  EXPECT_NO_THROW(c.ExecDirect(sql));
}

TEST_F(MariaDbFacts, ProceduresAreInstalledCalledAndReplaced) {
  TTableInfos tables(Info);
  const auto lines = tables.GetTableInfo(Db->Name, "OrdersLines");
  const TQueryTypes all{qtSelect, qtSelectItem, qtInsert, qtUpdate, qtDelete};
  plat::StringList log;
  TSqlGenerator first(Info, kNames, &log);
  first.Generate(*lines, all, "sp");
  EXPECT_EQ(log.Text(),
            "===============STORED PROCEDURE GENERATION BEGIN===============\r\n"
            "*************Processing [OrdersLines]*************\r\n"
            "===========STORED PROCEDURE GENERATION END===========\r\n");
  const std::string db = plat::db::MysqlQuoteName(Db->Name);
  // The arguments follow the table's columns: order, line number, quantity. The key is passed as
  // well, as it is no identity column here.
  Call(*Conn, "CALL " + db + ".SPOrdersLinesIns(1, 1, 5)");
  Call(*Conn, "CALL " + db + ".SPOrdersLinesIns(1, 2, 6)");
  Call(*Conn, "CALL " + db + ".SPOrdersLinesIns(2, 1, 7)");
  Call(*Conn, "CALL " + db + ".SPOrdersLinesSel()");
  Call(*Conn, "CALL " + db + ".SPOrdersLinesOne(1, 2)");
  // The key 1, 2 picks the row and 60 is the new quantity, so "1|2|6|" becomes "1|2|60|" and the
  // other two rows stay.
  Call(*Conn, "CALL " + db + ".SPOrdersLinesUpd(1, 2, 60)");
  EXPECT_EQ(Rows(*Conn, "SELECT * FROM OrdersLines"),
            (std::vector<std::string>{"1|1|5|", "1|2|60|", "2|1|7|"}));
  Call(*Conn, "CALL " + db + ".SPOrdersLinesDel(1, 1)");
  EXPECT_EQ(Rows(*Conn, "SELECT * FROM OrdersLines"),
            (std::vector<std::string>{"1|2|60|", "2|1|7|"}));

  // The same generator knew none of them when it was made: it drops none,
  // and each creation fails and is logged.
  first.Generate(*lines, all, "sp");
  // The log is emptied at the start of a run: this one alone gives the three frame lines seen
  // above plus five errors. With the earlier lines kept it would be 11. The loop below indexes the
  // log, so a wrong count ends the test here.
  ASSERT_EQ(log.Count(), 8) << log.Text();
  const char* const kinds[] = {"Select", "SelectItem", "Insert", "Update", "Delete"};
  // The errors start at index 2, after the BEGIN and Processing lines, and come in the order of
  // kinds.
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(log[2 + i].starts_with(std::string(kinds[i]) + " for [OrdersLines] : "))
        << log[2 + i];
    EXPECT_NE(log[2 + i].find("already exists"), std::string::npos) << log[2 + i];
  }

  // A new generator finds them, drops and creates them again.
  TSqlGenerator again(Info, kNames, &log);
  again.Generate(*lines, all, "sp");
  // Cleanup drops Del before Upd, whereas the creation errors above came with Update before
  // Delete. The lack of error lines shows that the five procedures were created again.
  EXPECT_EQ(log.Text(),
            "===============STORED PROCEDURE GENERATION BEGIN===============\r\n"
            "*************Processing [OrdersLines]*************\r\n"
            "Existing storedProc [SPOrdersLinesSel], executing cleanup...\r\n"
            "Existing storedProc found [SPOrdersLinesOne], executing cleanup...\r\n"
            "Existing storedProc found [SPOrdersLinesIns], executing cleanup...\r\n"
            "Existing storedProc found [SPOrdersLinesDel], executing cleanup...\r\n"
            "Existing storedProc found [SPOrdersLinesUpd], executing cleanup...\r\n"
            "===========STORED PROCEDURE GENERATION END===========\r\n");
  // Calling a procedure after the replacement proves that it exists and works: it removes
  // "2|1|7|".
  Call(*Conn, "CALL " + db + ".SPOrdersLinesDel(2, 1)");
  EXPECT_EQ(Rows(*Conn, "SELECT * FROM OrdersLines"), std::vector<std::string>{"1|2|60|"});
}

TEST_F(MariaDbFacts, ListsTheProceduresOfATable) {
  TTableInfos tables(Info);
  plat::StringList names;
  names.Add("Orders");
  names.Add("OrdersLines");
  names.Add("Order");
  tables.LoadFromTables(Db->Name, names);
  plat::StringList log;
  TSqlGenerator generator(Info, kNames, &log);
  // The list form keeps the prefix as given; a key-less table gets only the
  // procedures that need no key.
  generator.Generate(tables, {qtSelect, qtDelete}, "sp");
  // The closing line of the list form has longer rules than that of the single-table form, so the
  // two texts cannot be swapped.
  EXPECT_EQ(log[log.Count() - 1], "===============STORED PROCEDURE GENERATION END===============");
  plat::StringList found;
  // This entry must be gone afterwards: GetProcedures empties the list it is given before filling
  // it.
  found.Add("stale");
  generator.GetProcedures("Orders", found);
  // The table name is matched as a part of the procedure name, so asking for Orders also finds
  // those of OrdersLines. The names come sorted.
  EXPECT_EQ(found.Text(), "spOrdersDel\r\nspOrdersLinesDel\r\nspOrdersLinesSel\r\nspOrdersSel\r\n");
  generator.GetProcedures("Order", found);
  // The four above also match Order, and spOrderSel is the fifth. Order has no key, so it has no
  // delete procedure.
  EXPECT_EQ(found.Count(), 5);
  Call(*Conn, "CALL " + plat::db::MysqlQuoteName(Db->Name) + ".spOrdersSel()");
  int failures = 0;
  for (const std::string& line : log) {
    if (line.find("Delete for [Order] : No primary keys found!") != std::string::npos) ++failures;
  }
  // The missing key of one table is logged once and does not stop the run for the other tables.
  EXPECT_EQ(failures, 1) << log.Text();
}

}  // namespace
