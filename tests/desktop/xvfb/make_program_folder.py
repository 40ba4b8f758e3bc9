#!/usr/bin/python3
"""A program folder for the desktop program's Xvfb suite: the program settings
file, a local repository (SQLite) with the group "ADMIN", the user "admin"
whose password is stored as the programs' salted hash, one data source and
two cubes, and server settings that name the repository file. With FACTS,
the server settings name a fact database of that name in the folder instead,
made here with Customers and Orders (Orders.CustomerID refers to Customers).

    make_program_folder.py FOLDER PASSWORD [FACTS]
"""
import os
import sqlite3
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "scripts"))
from demo_service import password_hash  # noqa: E402

folder, password = sys.argv[1], sys.argv[2]
stored = password_hash(password)

with open(os.path.join(folder, "Pellandrix.ini"), "w") as ini:
    ini.write("[Params]\nMode=0\n")

db = sqlite3.connect(os.path.join(folder, "Pellandrix.spn"))
db.executescript("""
CREATE TABLE CubeInfos (AutoID INTEGER PRIMARY KEY AUTOINCREMENT, CubeIcon int,
  CubeID varchar(100), CubeDescription varchar(255), CubeObject BLOB, FactSourceID int,
  FilterExpression varchar(255));
CREATE TABLE FactSources (FactSourceID INTEGER PRIMARY KEY AUTOINCREMENT, Name varchar(100),
  SqlQuery TEXT);
CREATE TABLE UserGroups (ID INTEGER PRIMARY KEY AUTOINCREMENT, ViewCube int, DropCube int,
  CreateCube int, EditCube int, IsAdmin int, Name varchar(100), Status int);
CREATE TABLE Users (ID INTEGER PRIMARY KEY AUTOINCREMENT, UserGroupsID int, Password varchar(100),
  Username varchar(100), Name varchar(50), Lastname varchar(50), Status int);
CREATE TABLE UserGroupsCubes (ID INTEGER PRIMARY KEY AUTOINCREMENT, UserGroupsId int, CubeId int);
INSERT INTO UserGroups VALUES (3, 1, 1, 1, 1, 1, 'ADMIN', 0);
INSERT INTO FactSources VALUES (1, 'Orders', 'SELECT 1');
INSERT INTO CubeInfos (CubeID, CubeDescription, FactSourceID) VALUES
  ('Sales', 'Sales by month', 1), ('Stock', 'Stock levels', 1);
""")
db.execute("INSERT INTO Users VALUES (2, 3, ?, 'admin', 'admin', 'admin', 0)", (stored,))
db.commit()
db.close()

database = os.path.join(folder, "Pellandrix.spn")
if len(sys.argv) > 3:
    database = os.path.join(folder, sys.argv[3])
    facts = sqlite3.connect(database)
    facts.executescript("""
CREATE TABLE Customers (CustomerID INTEGER PRIMARY KEY, CompanyName VARCHAR(40));
CREATE TABLE Orders (OrderID INTEGER PRIMARY KEY AUTOINCREMENT,
  CustomerID INTEGER REFERENCES Customers(CustomerID), Freight DECIMAL(10,2));
INSERT INTO Customers VALUES (1, 'Alfa'), (2, 'Bravo');
INSERT INTO Orders (CustomerID, Freight) VALUES (1, 12.5), (2, 7), (1, 3);
""")
    facts.commit()
    facts.close()

with open(os.path.join(folder, "Pellandrix.xpn"), "w") as xpn:
    xpn.write('<?xml version="1.0" encoding="UTF-8"?>\n<Config><Storvelin>'
              "<Server></Server><Database>%s</Database><Username Text=\"\"/>"
              "<Password Text=\"\"/><Port>0</Port><DbType>SQLite</DbType>"
              "</Storvelin></Config>\n" % database)
