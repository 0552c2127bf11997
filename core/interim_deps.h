// Interim stand-ins for services that other branches are building (variables and scopes, the
// number operators and comparators, table primitives, configuration and the file reader).
// Only the operations the language core calls are here, with the names those branches use; when
// a branch lands, its section goes and this header includes the real one instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/data.h"

// --- variables and scopes (until core/variables.h lands) ---
Data* GetData(std::string_view varname, const char* debug = "GetData");
void PutData(std::string_view varname, Data* newdata);
void PutDataLocal(std::string_view varname, Data* newdata);
Data* GetDataFromDataIndicies(std::string_view varname, Data* whichcolumn, Data* whichrow);
Data* VarTableIncVar(std::string_view varname, Data* step);
Data* VarTableIncVarIndex(std::string_view varname, Data* columnindex, Data* rowindex, Data* step);
int VarTableNameOK(std::string_view varname);
void PushVariableTable();
void PopVariableTable();
void FreeAllVariableTables();

struct Function {
  std::string name;
  std::vector<std::string> paramlist;
  std::vector<std::string> locallist;
  std::string code;
  int paramnum = 0;
  int localnum = 0;
};
Function* FunctionCreate(std::string_view name, Data* params, Data* locals, std::string_view code);
void PutFunction(Function* function);
Function* GetFunction(std::string_view name);

// --- operators, comparisons and table primitives (until the numbers branch lands) ---
Data* Plus(Data* a, Data* b);
Data* Minus(Data* a, Data* b);
Data* Mult(Data* a, Data* b);
Data* Div(Data* a, Data* b);
Data* Equal(Data* a, Data* b);
Data* NotEqual(Data* a, Data* b);
Data* GreatrTh(Data* a, Data* b);
Data* GThEqual(Data* a, Data* b);
Data* LessTh(Data* a, Data* b);
Data* LThEqual(Data* a, Data* b);
Data* CmpBegin(Data* a, Data* b);
Data* CmpAny(Data* a, Data* b);
Data* CmpAnyEqual(Data* a, Data* b);
Data* CmpAllEqual(Data* a, Data* b);
Data* CmpAnyBegin(Data* a, Data* b);
Data* CmpAllBegin(Data* a, Data* b);
Data* CmpAnySubstring(Data* a, Data* b);
Data* CmpAllSubstring(Data* a, Data* b);
Data* Or(Data* a, Data* b);
Data* And(Data* a, Data* b);
Data* IsInt(Data* a);
Data* IsNumber(Data* a);
Data* NumRows(Data* a);
Data* NumCols(Data* a);
Data* Row(Data* table, Data* whichrow);
Data* Column(Data* table, Data* whichcolumn);
Data* PutItem(Data* table, Data* whichcolumn, Data* whichrow, Data* value);
void PutItemDirect(std::string_view varname, Data* whichcolumn, Data* whichrow, Data* value);

// --- configuration and files (until the config and delimited-file branches land) ---
extern std::string pathhtml;            // root of the private tree
extern std::string physicalpathpublic;  // root of the public tree
extern std::string comconffile;
void read_perm_file();
std::string constructfilename(std::string_view name);
Data* GetFile(std::string_view filename, std::string_view delimiter);

// --- links, pushes and system values (until the session and files branches land) ---
Data* GetLink(const char* page, const char* argname, const char* argvalue, const char* tag, const char* server,
              const char* namelist);
Data* do_filepushlink(const char* page, const char* argname, const char* argvalue, const char* extension);
Data* do_filepush(const char* filename, const char* type);
Data* do_webpush(const char* variable, const char* type);
Data* GetEnv(Data* name);
Data* FSleep(Data* milliseconds);
Data* sys_ls(const char* dirname);
