// The actions of the grammar's statement, expression and condition rules. An action that reads
// or writes more than the language's own state takes the run; one that works on the parse only
// takes that.
#pragma once

#include <cstddef>
#include <vector>

#include "language/yystype.h"

struct Variables;
struct Data;
struct Errors;
struct Parse;
struct Run;

using BinaryOp = Data* (*)(const Data*, const Data*);

// Argument lists of the user-function calls being read, one after the other: an argument that
// holds a call of its own gathers its list above the outer one.
struct CallArguments {
  std::vector<Data*> values;
  std::vector<std::size_t> starts;  // where each open list begins in values
};

// Block structure.
void DisplayLeadingExpression(Run& run, Data* value);
void ResetGrammarState(Parse& parse);  // before each block

// Expressions, lists and conditions.
Data* BinaryOperator(Parse& parse, BinaryOp op, Data* left, Data* right);
Data* NameValue(Run& run, const char* name);
Data* CellValue(Run& run, const char* name, Data* column, Data* row);
Data* LiteralValue(StrView text);
Data* ExprListAdd(Parse& parse, Data* list, Data* item);
Data* IdxListStart(Parse& parse, Data* item, const char* kind);
Data* IdxListAdd(Parse& parse, Data* list, Data* item, const char* kind);
Data* ConditionOperator(Parse& parse, BinaryOp op, Data* left, Data* right);
Data* Comparison(Parse& parse, Errors& errors, const char* op, Data* left, Data* right);
bool ConditionIsTrue(const Data* value);  // the truth test of IF, ELIF and WHILE

// Assignments and control statements.
void AssignName(Run& run, const char* name, Data* value);
void AssignCell(Run& run, const char* name, Data* column, Data* row, Data* value);
void IfHeader(Parse& parse, Data* condition);
void ElifHeader(Parse& parse, Data* condition);
void WhileHeader(Parse& parse, Data* condition);
void SwitchHeader(Parse& parse, Data* value);
void CaseHeader(Parse& parse, Data* value);
void CaseMatched(Parse& parse, bool notmatched);
void ForValue(Run& run, const char* name, Data* column, Data* row, Data* start, Data* end, Data* step);
void ForCount(Run& run, const char* table, bool columns, const char* name, Data* column, Data* row);
void ForName(Run& run, const char* table, bool columns, const char* name);

// User functions.
Data* NameListStart(const char* name);
Data* NameListAdd(Data* list, const char* name);
void FunctionHeader(Parse& parse, const char* name, Data* params, Data* locals);
void FunctionEnd(Run& run);
void CallArgStart(Parse& parse, Data* value);
void CallArgAdd(Parse& parse, Data* value);
void CallHead(Run& run, const char* name, bool withargs);
Data* CallReturnValue(Parse& parse);
void ReturnStatement(Parse& parse, Data* value);

// Page flow.
void GotoStatement(Run& run, Data* value);
void ExitGotoStatement(Parse& parse, Data* value);
void DollarName(Run& run, const char* name);
void DollarValue(Parse& parse, Data* value);
void ExpandValue(Parse& parse, Data* value);
void ExpandFile(Run& run, Data* name);
void DisplayStatement(Run& run, Data* value);
void DisplayFile(Run& run, Data* name, Data* rows);
void ExitDisplayStatement(Run& run, Data* value);
void OverlayStatement(const Parse& parse);

// COPY, APPEND and MAIL.
void MailStatement(Run& run, int kind, Data* message, Data* address, Data* subject);
void AppendValueToName(Run& run, Data* value, const char* name);
void AppendFileToName(Run& run, Data* file, Data* delimiter, const char* name);
void CopyValueToName(Run& run, Data* value, const char* name);
void CopyValueToFile(Run& run, Data* value, Data* file, Data* delimiter, int append);
void CopyFileToName(Run& run, Data* file, Data* rows, Data* delimiter, const char* name);
void CopyRowsToFile(Run& run, Data* file, Data* rows, Data* target);
void CopyFileToFile(Run& run, Data* file, Data* target, int append);
