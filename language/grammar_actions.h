// The actions of the grammar's statement, expression and condition rules.
#pragma once

#include "language/yystype.h"

struct Variables;
struct Data;
struct Run;

using BinaryOp = Data* (*)(const Data*, const Data*);

// Block structure.
void DisplayLeadingExpression(Data* value);
void ResetGrammarState();  // before each block

// Expressions, lists and conditions.
Data* BinaryOperator(BinaryOp op, Data* left, Data* right);
Data* NameValue(Run& run, const char* name);
Data* CellValue(Run& run, const char* name, Data* column, Data* row);
Data* LiteralValue(StrView text);
Data* ExprListAdd(Data* list, Data* item);
Data* IdxListStart(Data* item, const char* kind);
Data* IdxListAdd(Data* list, Data* item, const char* kind);
Data* ConditionOperator(BinaryOp op, Data* left, Data* right);
Data* Comparison(const char* op, Data* left, Data* right);
bool ConditionIsTrue(const Data* value);  // the truth test of IF, ELIF and WHILE

// Assignments and control statements.
void AssignName(Run& run, const char* name, Data* value);
void AssignCell(Run& run, const char* name, Data* column, Data* row, Data* value);
void IfHeader(Data* condition);
void ElifHeader(Data* condition);
void WhileHeader(Data* condition);
void SwitchHeader(Data* value);
void CaseHeader(Data* value);
void CaseMatched(bool notmatched);
void ForValue(Run& run, const char* name, Data* column, Data* row, Data* start, Data* end, Data* step);
void ForCount(Run& run, const char* table, bool columns, const char* name, Data* column, Data* row);
void ForName(Run& run, const char* table, bool columns, const char* name);

// User functions.
Data* NameListStart(const char* name);
Data* NameListAdd(Data* list, const char* name);
void FunctionHeader(const char* name, Data* params, Data* locals);
void FunctionEnd(Run& run);
void CallArgStart(Data* value);
void CallArgAdd(Data* value);
void CallHead(Run& run, const char* name, bool withargs);
Data* CallReturnValue();
void ReturnStatement(Data* value);

// Page flow.
void GotoStatement(Run& run, Data* value);
void ExitGotoStatement(Data* value);
void DollarName(Run& run, const char* name);
void DollarValue(Data* value);
void ExpandValue(Data* value);
void ExpandFile(Run& run, Data* name);
void DisplayStatement(Data* value);
void DisplayFile(Run& run, Data* name, Data* rows);
void ExitDisplayStatement(Data* value);
void OverlayStatement();

// COPY, APPEND and MAIL.
void MailStatement(Run& run, int kind, Data* message, Data* address, Data* subject);
void AppendValueToName(Run& run, Data* value, const char* name);
void AppendFileToName(Run& run, Data* file, Data* delimiter, const char* name);
void CopyValueToName(Run& run, Data* value, const char* name);
void CopyValueToFile(Run& run, Data* value, Data* file, Data* delimiter, int append);
void CopyFileToName(Run& run, Data* file, Data* rows, Data* delimiter, const char* name);
void CopyRowsToFile(Run& run, Data* file, Data* rows, Data* target);
void CopyFileToFile(Run& run, Data* file, Data* target, int append);
