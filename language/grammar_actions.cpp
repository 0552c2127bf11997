#include "language/grammar_actions.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/variables.h"
#include "library/comparisons.h"
#include "library/operators.h"
#include "library/put_item_direct.h"
#include "library/table_cells.h"
#include "library/wordlist_compare.h"
#include "core/mystring.h"
#include "language/expression_holds.h"
#include "language/grow_in_place.h"
#include "language/name_pool.h"
#include "language/parse_frames.h"
#include "language/run.h"
#include "language/scanner.h"
#include "language/page_state.h"

namespace {

constexpr const char* kLabel = "YACC";

// Values the actions make for themselves; values that come from the grammar's rules go back
// through ExprRelease.
void Release(Data* data) { DataFreeIfNecessary(data, kLabel); }

Data* One() { return DataCreateString("1", "DataCreateString-yacc"); }

// A FOR loop that counts in a cell: the frame keeps the cell's place, and cell (column, row) of
// the variable `name` is set to `value`.
void PutCounterCell(Variables& vars, ParseStruct* frame, const char* name, Data* column, Data* row, const Data* value) {
  frame->columnindex = DataCopy(column);
  frame->rowindex = row ? DataCopy(row) : One();
  Data* old = GetData(vars, name, "YACC-for");
  Data* changed = PutItem(old, frame->columnindex, frame->rowindex, value);
  if (changed != old) Release(old);
  PutData(vars, name, changed);
  Release(changed);
}

bool IsTrueAndRelease(Data* result) {
  bool yes = result->first() == "TRUE";
  Release(result);
  return yes;
}

// Argument lists of the user-function calls being read, one after the other: an argument that
// holds a call of its own gathers its list above the outer one.
struct CallArguments {
  std::vector<Data*> values;
  std::vector<std::size_t> starts;  // where each open list begins in values
};
CallArguments call_arguments;

// Lets go of the arguments from `from` on.
void DropHolds(std::size_t from) {
  std::vector<Data*>& values = call_arguments.values;
  for (std::size_t k = from; k < values.size(); ++k) ExprRelease(values[k]);
  values.resize(from);
}

ParseStruct* NearestCallFrame() {
  for (ParseStruct* frame = parsestruct; frame; frame = frame->next)
    if (ReturnType(frame->type)) return frame;
  return nullptr;
}

void ReplaceHeld(Data*& slot, Data* value) {
  DataSetTempPointer(value, "YACC-counter");
  if (slot) DataUnsetTempPointer(slot, "YACC-counter");
  slot = value;
}

}  // namespace

void ResetGrammarState() {
  DropHolds(0);
  call_arguments.starts.clear();
  ExprDropAllHolds();
}

// ---------------------------------------------------------------- block structure

void DisplayLeadingExpression(Data* value) {
  if (lay != 2) {
    std::string message = er_DisplayNotFromInlay();
    yyerror(message.c_str());
  }
  page_flow_hooks.display(value);
  ExprRelease(value);
}

// ---------------------------------------------------------------- expressions

Data* BinaryOperator(BinaryOp op, Data* left, Data* right) { return ExprResult(op(left, right), {left, right}); }

Data* NameValue(Run& run, const char* name) { return ExprValue(GetDataSlot(run.vars, name, SlotOfName(name), "YACC-name")); }

Data* CellValue(Run& run, const char* name, Data* column, Data* row) {
  Data* one = row ? nullptr : One();
  Data* result = GetDataFromDataIndicies(run.vars, name, column, row ? row : one);
  if (one) Release(one);
  return ExprResult(result, {column, row});
}

Data* LiteralValue(StrView text) {
  return DataCreateString(std::string_view(text.ptr, static_cast<std::size_t>(text.len)), "DataCreateString-yacc");
}

// A list grows in place only when nothing but the expression has it.
Data* OwnList(Data* list) {
  if (!DataIsLocked(list)) return list;
  Data* copy = DataCopy(list);
  ExprRelease(list);
  return copy;
}

Data* ExprListAdd(Data* list, Data* item) {
  list = OwnList(list);
  DataPutIndex(list, list->cols, 0, item->first(), "YACC-list");
  ExprRelease(item);
  return list;
}

Data* IdxListStart(Data* item, const char* kind) {
  Data* list = OwnList(item);
  DataPutIndex(list, 0, 1, kind, "YACC-idx");
  return list;
}

Data* IdxListAdd(Data* list, Data* item, const char* kind) {
  list = OwnList(list);
  int column = list->cols;
  DataPutIndex(list, column, 0, item->first(), "YACC-idx");
  DataPutIndex(list, column, 1, kind, "YACC-idx");
  ExprRelease(item);
  return list;
}

Data* ConditionOperator(BinaryOp op, Data* left, Data* right) { return BinaryOperator(op, left, right); }

Data* Comparison(const char* op, Data* left, Data* right) {
  static const struct {
    const char* text;
    BinaryOp comparator;
  } kComparators[] = {
      {"=", Equal},           {"!=", NotEqual},          {"<>", NotEqual},         {">", GreatrTh},
      {">=", GThEqual},       {"<", LessTh},             {"<=", LThEqual},         {"~", CmpBegin},
      {"~~", CmpAny},         {"=|", CmpAnyEqual},       {"=&", CmpAllEqual},      {"~|", CmpAnyBegin},
      {"~&", CmpAllBegin},    {"~~|", CmpAnySubstring},  {"~~&", CmpAllSubstring},
  };
  for (const auto& entry : kComparators) {
    if (std::strcmp(entry.text, op) == 0) return BinaryOperator(entry.comparator, left, right);
  }
  ErrmsgPrintf("Unknown Comparison %s", op);
  exit_message(errmsg);
}

bool ConditionIsTrue(const Data* value) {
  const std::string& first = value->first();
  return !(first == "FALSE" || first == "0" || first == "ERROR");
}

// ---------------------------------------------------------------- assignments and headers

void AssignName(Run& run, const char* name, Data* value) {
  AssignDone();
  PutDataSlot(run.vars, name, SlotOfName(name), value);
  ExprRelease(value);
}

void AssignCell(Run& run, const char* name, Data* column, Data* row, Data* value) {
  Data* one = row ? nullptr : One();
  PutItemDirect(run.vars, name, column, row ? row : one, value);
  if (one) Release(one);
  ExprRelease(value);
  ExprRelease(column);
  ExprRelease(row);
}

void IfHeader(Data* condition) {
  ParseStruct* frame = parsestruct;
  int yes = frame->parentexecuteflag && ConditionIsTrue(condition) ? 1 : 0;
  frame->executeflag = yes;
  frame->continueflag = yes;
  ExprRelease(condition);
}

void ElifHeader(Data* condition) {
  ParseStruct* frame = parsestruct;
  if (frame->parentexecuteflag && !frame->continueflag && ConditionIsTrue(condition)) {
    frame->executeflag = 1;
    frame->continueflag = 1;
  } else {
    frame->executeflag = 0;
  }
  ExprRelease(condition);
}

void WhileHeader(Data* condition) {
  ParseStruct* frame = parsestruct;
  frame->executeflag = frame->parentexecuteflag && ConditionIsTrue(condition) ? 1 : 0;
  ExprRelease(condition);
}

void SwitchHeader(Data* value) {
  if (value->rows > 1 || value->cols > 1) exit_message("Tables are not allowed in SWITCH statements");
  ParseStruct* frame = parsestruct;
  if (frame->equalbuffer) Release(frame->equalbuffer);
  frame->equalbuffer = DataCopy(value);
  ExprRelease(value);
}

void CaseHeader(Data* value) {
  ParseStruct* frame = parsestruct;
  ParseStruct* sw = frame->next;
  const std::string& switched = sw && sw->equalbuffer ? sw->equalbuffer->first() : Data::empty_cell();
  if (EqualsIgnoreCase(value->first(), switched)) {
    frame->executeflag = 1;
    if (sw) sw->continueflag = 1;
  } else {
    frame->executeflag = 0;
  }
  ExprRelease(value);
}

void CaseMatched(bool notmatched) {
  ParseStruct* frame = parsestruct;
  int matched = frame->next ? frame->next->continueflag : 0;
  frame->executeflag = notmatched ? !matched : (matched ? 1 : 0);
}

void ForValue(Run& run, const char* name, Data* column, Data* row, Data* start, Data* end, Data* step) {
  ParseStruct* frame = parsestruct;
  Data* value = nullptr;
  if (frame->parentexecuteflag) {
    if (!frame->hasindex) {
      if (column) CheckIndex(column);
      if (row) CheckIndex(row);
      Data* stepvalue = step ? step : One();
      CheckForNumbers(start, end, stepvalue);
      frame->equalbuffer = DataCopy(end);
      frame->indexbuffer = name;
      frame->hasindex = true;
      frame->step = step ? DataCopy(step) : stepvalue;
      frame->stepdown = 0;
      if (step) {
        Data* zero = DataCreateString("0", kLabel);
        frame->stepdown = IsTrueAndRelease(LThEqual(step, zero)) ? 1 : 0;
        Release(zero);
      }
      if (column) {
        PutCounterCell(run.vars, frame, name, column, row, start);
        value = GetDataFromDataIndicies(run.vars, name, frame->columnindex, frame->rowindex);
      } else {
        PutData(run.vars, name, start);
        value = GetData(run.vars, name, "YACC-for");
      }
    } else if (frame->columnindex) {
      value = VarTableIncVarIndex(run.vars, frame->indexbuffer, frame->columnindex, frame->rowindex, frame->step);
    } else {
      value = VarTableIncVar(run.vars, frame->indexbuffer, frame->step);
    }
    Data* test = frame->stepdown ? GThEqual(value, frame->equalbuffer) : LThEqual(value, frame->equalbuffer);
    frame->executeflag = IsTrueAndRelease(test) ? 1 : 0;
    Release(value);
  }
  ExprRelease(start);
  ExprRelease(end);
  ExprRelease(step);
  ExprRelease(column);
  ExprRelease(row);
}

void ForCount(Run& run, const char* table, bool columns, const char* name, Data* column, Data* row) {
  ParseStruct* frame = parsestruct;
  if (frame->parentexecuteflag) {
    if (!frame->hasindex) {
      if (column) CheckIndex(column);
      if (row) CheckIndex(row);
      Data* counted = GetData(run.vars, table, "YACC-for");
      frame->equalbuffer = columns ? NumCols(counted) : NumRows(counted);
      Release(counted);
      frame->indexbuffer = name;
      frame->hasindex = true;
      Data* zero = DataCreateString("0", kLabel);
      if (column) {
        PutCounterCell(run.vars, frame, name, column, row, zero);
      } else {
        PutData(run.vars, name, zero);
      }
      Release(zero);
    }
    Data* one = One();
    Data* value = frame->columnindex ? VarTableIncVarIndex(run.vars, frame->indexbuffer, frame->columnindex, frame->rowindex, one)
                                     : VarTableIncVar(run.vars, frame->indexbuffer, one);
    Release(one);
    frame->executeflag = IsTrueAndRelease(LThEqual(value, frame->equalbuffer)) ? 1 : 0;
    Release(value);
  }
  ExprRelease(column);
  ExprRelease(row);
}

void ForName(Run& run, const char* table, bool columns, const char* name) {
  ParseStruct* frame = parsestruct;
  if (!frame->parentexecuteflag) return;
  if (!frame->hasindex) {
    Data* counted = GetData(run.vars, table, "YACC-for");
    frame->equalbuffer = columns ? NumCols(counted) : NumRows(counted);
    Release(counted);
    frame->indexbuffer = name;
    frame->hasindex = true;
    ReplaceHeld(frame->counter, DataCreateString("0", kLabel));
  }
  Data* one = One();
  Data* next = Plus(frame->counter, one, "YACC-for");
  Release(one);
  bool more = IsTrueAndRelease(LThEqual(next, frame->equalbuffer));
  if (more) {
    ReplaceHeld(frame->counter, next);
    Data* source = GetData(run.vars, table, "YACC-for");
    Data* part = columns ? Column(source, frame->counter) : Row(source, frame->counter);
    Release(source);
    PutData(run.vars, frame->indexbuffer, part);
    Release(part);
  } else {
    Release(next);
  }
  frame->executeflag = more ? 1 : 0;
}

// ---------------------------------------------------------------- user functions

Data* NameListStart(const char* name) { return DataCreateString(name, "YACC-names"); }

Data* NameListAdd(Data* list, const char* name) {
  DataPutIndex(list, 0, list->rows, name, "YACC-names");
  return list;
}

void FunctionHeader(const char* name, Data* params, Data* locals) {
  ParseStruct* frame = parsestruct;
  if (!frame->executeflag) {
    ExprRelease(params);
    ExprRelease(locals);
    return;
  }
  frame->functiondefineflag = 1;
  frame->functionname = name;
  frame->paramlist = params ? params : DataCreateText();
  frame->arglist = locals ? locals : DataCreateText();
  DataSetTempPointer(frame->paramlist, "YACC-function");
  DataSetTempPointer(frame->arglist, "YACC-function");
}

void FunctionEnd(Run& run) {
  ParseStruct* frame = parsestruct;
  if (frame->type != FRAME_FUNCTION) ParseEndError(frame, FRAME_FUNCTION);
  if (!frame->doflag) ParseErrorString("No DO or THEN for Function Definition");
  PutFunction(run.vars, FunctionCreate(frame->functionname, frame->paramlist, frame->arglist, frame->readbuffer));
  PopParseStruct();
}

void CallArgStart(Data* value) {
  ExprKeep(value);
  call_arguments.starts.push_back(call_arguments.values.size());
  call_arguments.values.push_back(value);
}

void CallArgAdd(Data* value) {
  ExprKeep(value);
  call_arguments.values.push_back(value);
}

void CallHead(Run& run, const char* name, bool withargs) {
  std::size_t from = call_arguments.values.size();
  if (withargs && !call_arguments.starts.empty()) {
    from = call_arguments.starts.back();
    call_arguments.starts.pop_back();
  }
  if (!parsestruct->executeflag) {
    DropHolds(from);
    return;
  }
  Function* function = GetFunction(run.vars, name);
  if (!function) {
    ErrmsgPrintf("Call to undefined function %s", name);
    exit_message(errmsg);
  }
  PushParseStruct(FRAME_FUNCTIONCALL);
  parsestruct->eqassignflag = eqassignflag;
  eqassignflag = 1;
  parsestruct->whichfunctionname = name;
  PushLexBufferStruct();
  SetLexBufferStruct();
  PushVariableTable(run.vars);
  for (const auto& local : function->locallist) PutDataLocal(run.vars, local, DataCreateError("YACC-locals"));
  if (withargs) {
    std::size_t count = call_arguments.values.size() - from;
    if (function->paramnum() != static_cast<int>(count)) {
      ErrmsgPrintf("Mismatched number of args to %s", name);
      exit_message(errmsg);
    }
    for (std::size_t k = 0; k < count; ++k) PutDataLocal(run.vars, function->paramlist[k], call_arguments.values[from + k]);
  }
  DropHolds(from);
  // The record stays in the global scope while the body is set up; nothing here defines one.
  yy_inject_function_bytes(function->code);
}

Data* CallReturnValue() {
  ParseStruct* frame = NearestCallFrame();
  Data* value = frame ? frame->functionreturnstruct : nullptr;
  if (frame) frame->functionreturnstruct = nullptr;
  return value ? value : DataCreateText();
}

void ReturnStatement(Data* value) {
  if (parsestruct->executeflag) {
    ParseStruct* call = NearestCallFrame();
    if (!call) ParseReturnError("RETURN");
    for (ParseStruct* frame = parsestruct;; frame = frame->next) {
      frame->executeflag = 0;
      frame->parentexecuteflag = 0;
      if (frame == call) break;
    }
    if (call->functionreturnstruct) Release(call->functionreturnstruct);
    call->functionreturnstruct = DataCopy(value);
  }
  ExprRelease(value);
}
