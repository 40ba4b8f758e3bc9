#pragma once
// The five repository tables of a local repository file, under their local
// names, as the container tests create them.

namespace plxtest {

inline const char* const kLocalTables[] = {
    "CREATE TABLE CubeInfos (AutoID INTEGER PRIMARY KEY AUTOINCREMENT, CubeIcon int, CubeID "
    "varchar(100), CubeDescription varchar(255), CubeObject BLOB, FactSourceID int, "
    "FilterExpression varchar(255))",
    "CREATE TABLE FactSources (FactSourceID INTEGER PRIMARY KEY AUTOINCREMENT, Name "
    "varchar(100), SqlQuery TEXT)",
    "CREATE TABLE UserGroups (ID INTEGER PRIMARY KEY AUTOINCREMENT, ViewCube int, DropCube int, "
    "CreateCube int, EditCube int, IsAdmin int, Name varchar(100), Status int)",
    "CREATE TABLE Users (ID INTEGER PRIMARY KEY AUTOINCREMENT, UserGroupsID int, Password "
    "varchar(100), Username varchar(100), Name varchar(50), Lastname varchar(50), Status int)",
    "CREATE TABLE UserGroupsCubes (ID INTEGER PRIMARY KEY AUTOINCREMENT, UserGroupsId int, "
    "CubeId int)",
};

}  // namespace plxtest
