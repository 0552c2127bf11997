/*
 * Carries out statements and expressions as the parser recognizes them. Expression actions combine
 * operand values and give back their holds; control headers write their outcome to the frame on
 * top of the parse stack, whose executeflag decides whether the body runs. A FOR header is met
 * again on each pass and tells the first by hasindex. For a user call, CallArgStart and CallArgAdd
 * gather the arguments, CallHead binds them in a new variable table and feeds in the body,
 * ReturnStatement leaves the result in the call's frame, and CallReturnValue takes it out.
 */
#include "language/grammar_actions.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/errors.h"
#include "core/mystring.h"
#include "core/variables.h"
#include "language/expression_holds.h"
#include "language/grow_in_place.h"
#include "language/name_pool.h"
#include "language/page_state.h"
#include "language/parse_frames.h"
#include "language/parse_state.h"
#include "language/run.h"
#include "language/scanner.h"
#include "library/comparisons.h"
#include "library/operators.h"
#include "library/put_item_direct.h"
#include "library/table_cells.h"
#include "library/wordlist_compare.h"

namespace {

// Values the actions make for themselves are freed with DataFreeIfNecessary; values that come
// from the grammar's rules go back through ExprRelease.

Data* One() { return DataCreateString("1"); }

// A FOR loop that counts in a cell: the frame keeps the cell's place, and cell (column, row) of
// the variable `name` is set to `value`.
void PutCounterCell(Variables& vars, ParseStruct* frame, const char* name, Data* column, Data* row, const Data* value) {
  // Copies, because the header releases its own column and row at the end of the pass while later
  // passes still step the cell through the frame.
  frame->columnindex = DataCopy(column);
  frame->rowindex = row ? DataCopy(row) : One();
  Data* old = GetData(vars, name);
  Data* changed = PutItem(old, frame->columnindex, frame->rowindex, value);
  // PutItem may return the old table itself. It is then still to be stored, and the free after
  // PutData covers it.
  if (changed != old) DataFreeIfNecessary(old);
  PutData(vars, name, changed);
  DataFreeIfNecessary(changed);
}

// The answer is read before the value is freed. A first cell other than exactly "TRUE" counts as
// no, so it ends a loop.
bool IsTrueAndRelease(Data* result) {
  bool yes = result->first() == "TRUE";
  DataFreeIfNecessary(result);
  return yes;
}

// Whether a FOR counter is still within its end, as the comparison <= (>= counting down) finds.
// A counter and its end are mostly plain whole numbers, which that comparison takes as numbers:
// those are compared here without making a "TRUE" or "FALSE" value on every pass.
bool CounterWithin(const Data* value, const Data* end, bool down) {
  double v = 0, e = 0;
  if (ReadWholeNumbers(value, end, &v, &e)) return down ? v >= e : v <= e;
  return IsTrueAndRelease(down ? GThEqual(value, end) : LThEqual(value, end));
}

// Lets go of the arguments from `from` on.
void DropHolds(Parse& parse, std::size_t from) {
  std::vector<Data*>& values = parse.call_arguments.values;
  // Arguments below `from` belong to outer calls still being read and stay. With four values and
  // `from` 2, the entries 2 and 3 go.
  for (std::size_t k = from; k < values.size(); ++k) ExprRelease(parse, values[k]);
  values.resize(from);
}

// Blocks opened inside a function body lie above its call frame, so the walk goes outwards through
// next and stops at the innermost call.
ParseStruct* NearestCallFrame(const Parse& parse) {
  for (ParseStruct* frame = parse.parsestruct; frame; frame = frame->next)
    if (ReturnType(frame->type)) return frame;
  return nullptr;
}

void ReplaceHeld(Data*& slot, Data* value) {
  // The new value is held before the old one is let go, so a slot given the value it already has
  // does not lose it in between.
  DataSetTempPointer(value);
  if (slot) DataUnsetTempPointer(slot);
  slot = value;
}

}  // namespace

void ResetGrammarState(Parse& parse) {
  // The arguments go first because ExprRelease looks for their entries among the holds. With the
  // holds dropped before, it would find none and try to free values that may already be gone.
  DropHolds(parse, 0);
  parse.call_arguments.starts.clear();
  ExprDropAllHolds(parse);
}

// ---------------------------------------------------------------- block structure

void DisplayLeadingExpression(Run& run, Data* value) {
  if (run.parse.lay != LayKind::kInline) {
    std::string message = er_DisplayNotFromInlay();
    yyerror(message.c_str());
  }
  run.engine_services.Display(value);
  ExprRelease(run.parse, value);
}

// ---------------------------------------------------------------- expressions

Data* BinaryOperator(Parse& parse, BinaryOp op, Data* left, Data* right) {
  // The operator runs while both operands are still held. If it returns one of them, that
  // operand's hold passes to the result and only the other is released.
  return ExprResult(parse, op(left, right), {left, right});
}

Data* NameValue(Run& run, const char* name) {
  NameSlotEntry& entry = SlotOfName(run.parse, name);
  return ExprValue(run.parse, GetDataSlot(run.vars, entry.text, entry.slot));
}

Data* CellValue(Run& run, const char* name, Data* column, Data* row) {
  // A cell named without a row means row 1. The "1" made here never had a hold, so it is freed
  // directly and not through ExprRelease.
  Data* one = row ? nullptr : One();
  NameSlotEntry& entry = SlotOfName(run.parse, name);
  Data* result = GetDataFromDataIndicies(run.vars, entry.text, column, row ? row : one, &entry.slot);
  if (one) DataFreeIfNecessary(one);
  return ExprResult(run.parse, result, {column, row});
}

Data* LiteralValue(StrView text) {
  return DataCreateString(std::string_view(text.ptr, static_cast<std::size_t>(text.len)));
}

// A list grows in place only when nothing but the expression has it.
Data* OwnList(Parse& parse, Data* list) {
  // A list that a variable owns or something holds is copied before it is changed, so callers must
  // go on with the pointer returned and not the one passed in.
  if (!DataIsLocked(list)) return list;
  Data* copy = DataCopy(list);
  ExprRelease(parse, list);
  return copy;
}

Data* ExprListAdd(Parse& parse, Data* list, Data* item) {
  list = OwnList(parse, list);
  // Columns count from 0, so index cols is the first free one: a list of two columns gets the item
  // in column 2. Only the item's first cell is taken.
  DataPutIndex(list, list->cols, 0, item->first());
  ExprRelease(parse, item);
  return list;
}

Data* IdxListStart(Parse& parse, Data* item, const char* kind) {
  Data* list = OwnList(parse, item);
  // An index list has two rows: the index itself in row 0 and its kind below it in row 1.
  DataPutIndex(list, 0, 1, kind);
  return list;
}

Data* IdxListAdd(Parse& parse, Data* list, Data* item, const char* kind) {
  list = OwnList(parse, list);
  // Read once, since storing the item widens the list. With two columns both cells go to column 2;
  // reading cols again would put the kind in column 3.
  int column = list->cols;
  DataPutIndex(list, column, 0, item->first());
  DataPutIndex(list, column, 1, kind);
  ExprRelease(parse, item);
  return list;
}

Data* ConditionOperator(Parse& parse, BinaryOp op, Data* left, Data* right) {
  return BinaryOperator(parse, op, left, right);
}

namespace {

// Up to four characters of an operator text in one number, for a switch; a longer text gives
// a code no comparator has.
constexpr std::uint32_t OperatorCode(const char* text) {
  std::uint32_t code = 0;
  // For ">=" the code is 62, then 62 * 256 + 61 = 15933. The cast keeps a byte above 127 from
  // being sign-extended over the characters before it.
  for (int i = 0; i < 4 && text[i]; ++i) code = code << 8 | static_cast<unsigned char>(text[i]);
  return code;
}

// The comparator an operator text names, or null. A switch, not a search: the condition of
// every loop pass comes here.
BinaryOp ComparatorOf(const char* op) {
  switch (OperatorCode(op)) {
    case OperatorCode("="): return Equal;
    case OperatorCode("!="): return NotEqual;
    case OperatorCode("<>"): return NotEqual;
    case OperatorCode(">"): return GreatrTh;
    case OperatorCode(">="): return GThEqual;
    case OperatorCode("<"): return LessTh;
    case OperatorCode("<="): return LThEqual;
    case OperatorCode("~"): return CmpBegin;
    case OperatorCode("~~"): return CmpAny;
    case OperatorCode("=|"): return CmpAnyEqual;
    case OperatorCode("=&"): return CmpAllEqual;
    case OperatorCode("~|"): return CmpAnyBegin;
    case OperatorCode("~&"): return CmpAllBegin;
    case OperatorCode("~~|"): return CmpAnySubstring;
    case OperatorCode("~~&"): return CmpAllSubstring;
    default: return nullptr;
  }
}

}  // namespace

Data* Comparison(Parse& parse, Errors& errors, const char* op, Data* left, Data* right) {
  // The operator text is checked only here, when the comparison is evaluated; one that
  // ComparatorOf does not know ends in the error message below.
  if (BinaryOp comparator = ComparatorOf(op)) return BinaryOperator(parse, comparator, left, right);
  ErrmsgPrintf(errors, "Unknown Comparison %s", op);
  exit_message(errors.errmsg);
}

bool ConditionIsTrue(const Data* value) {
  // As views the lengths are compared first: a loop's condition is read on every pass.
  std::string_view first = value->first();
  // The match is exact and looks at the first cell only, so "false", "00" and an empty text all
  // count as true.
  return !(first == "FALSE" || first == "0" || first == "ERROR");
}

// ---------------------------------------------------------------- assignments and headers

void AssignName(Run& run, const char* name, Data* value) {
  // The target is cleared before the store, which ends the time in which the right-hand side may
  // grow the variable's value in place.
  AssignDone(run.parse);
  NameSlotEntry& entry = SlotOfName(run.parse, name);
  PutDataSlot(run.vars, entry.text, entry.slot, value);
  // Released only after the store: in an assignment of a variable to itself, the hold keeps the
  // value alive while the variable is written.
  ExprRelease(run.parse, value);
}

void AssignCell(Run& run, const char* name, Data* column, Data* row, Data* value) {
  Data* one = row ? nullptr : One();
  NameSlotEntry& entry = SlotOfName(run.parse, name);
  PutItemDirect(run.vars, entry.text, column, row ? row : one, value, &entry.slot);
  if (one) DataFreeIfNecessary(one);
  // The indices and the value may be variables' own values, perhaps of the very table being
  // written, so their holds last until the cell is stored. A missing row is null, which
  // ExprRelease ignores.
  ExprRelease(run.parse, value);
  ExprRelease(run.parse, column);
  ExprRelease(run.parse, row);
}

void IfHeader(Parse& parse, Data* condition) {
  ParseStruct* frame = parse.parsestruct;
  bool yes = frame->parentexecuteflag && ConditionIsTrue(condition);
  frame->executeflag = yes;
  // continueflag records that a branch of this IF has been taken; ElifHeader reads it.
  frame->continueflag = yes;
  ExprRelease(parse, condition);
}

void ElifHeader(Parse& parse, Data* condition) {
  ParseStruct* frame = parse.parsestruct;
  // With IF false, ELIF true, ELIF true, the second branch runs and sets continueflag, so the
  // third is turned off although its condition holds. The condition has been evaluated by then in
  // any case; only its outcome is ignored.
  if (frame->parentexecuteflag && !frame->continueflag && ConditionIsTrue(condition)) {
    frame->executeflag = true;
    frame->continueflag = true;
  } else {
    frame->executeflag = false;
  }
  ExprRelease(parse, condition);
}

void WhileHeader(Parse& parse, Data* condition) {
  ParseStruct* frame = parse.parsestruct;
  frame->executeflag = frame->parentexecuteflag && ConditionIsTrue(condition);
  ExprRelease(parse, condition);
}

void SwitchHeader(Parse& parse, Data* value) {
  if (value->rows > 1 || value->cols > 1) exit_message("Tables are not allowed in SWITCH statements");
  ParseStruct* frame = parse.parsestruct;
  if (frame->equalbuffer) DataFreeIfNecessary(frame->equalbuffer);
  // The frame needs a copy of its own, as the CASE headers compare with it long after this
  // expression has been released.
  frame->equalbuffer = DataCopy(value);
  ExprRelease(parse, value);
}

void CaseHeader(Parse& parse, Data* value) {
  ParseStruct* frame = parse.parsestruct;
  // A CASE has its own frame directly above that of its SWITCH, so the switched value and the
  // record of a match are found in next.
  ParseStruct* sw = frame->next;
  const std::string& switched = sw && sw->equalbuffer ? sw->equalbuffer->first() : Data::empty_cell();
  // Letter case does not matter, and only first cells are compared. Earlier matches are not
  // consulted, so two CASEs with the same value both match.
  if (EqualsIgnoreCase(value->first(), switched)) {
    frame->executeflag = true;
    if (sw) sw->continueflag = true;
  } else {
    frame->executeflag = false;
  }
  ExprRelease(parse, value);
}

void CaseMatched(Parse& parse, bool notmatched) {
  ParseStruct* frame = parse.parsestruct;
  // The flag is read as it stands now, so only the CASEs met before this point count. With
  // `notmatched` the body runs when none of them matched, otherwise when one did.
  bool matched = frame->next && frame->next->continueflag;
  frame->executeflag = notmatched ? !matched : matched;
}

void ForValue(Run& run, const char* name, Data* column, Data* row, Data* start, Data* end, Data* step) {
  Parse& parse = run.parse;
  ParseStruct* frame = parse.parsestruct;
  Data* value = nullptr;
  if (frame->parentexecuteflag) {
    // The first pass checks the numbers, fixes end and step in the frame and stores the start;
    // later passes only step the counter. From 1 to 3 by 1 the body sees 1, 2 and 3, and 4 turns
    // executeflag off.
    if (!frame->hasindex) {
      if (column) CheckIndex(column);
      if (row) CheckIndex(row);
      Data* stepvalue = step ? step : One();
      CheckForNumbers(start, end, stepvalue);
      // The end is copied once, so changing the variable it came from inside the loop does not
      // move it.
      frame->equalbuffer = DataCopy(end);
      frame->indexbuffer = name;
      frame->hasindex = true;
      // A given step belongs to the expression and is released below, so the frame takes a copy.
      // The "1" made for a missing step is handed over as it is.
      frame->step = step ? DataCopy(step) : stepvalue;
      frame->stepdown = false;
      if (step) {
        Data* zero = DataCreateString("0");
        // A step of zero or less counts down: from 5 to 1 by -2 gives 5, 3 and 1, and -1 ends the
        // loop.
        frame->stepdown = IsTrueAndRelease(LThEqual(step, zero));
        DataFreeIfNecessary(zero);
      }
      if (column) {
        PutCounterCell(run.vars, frame, name, column, row, start);
        value = GetDataFromDataIndicies(run.vars, name, frame->columnindex, frame->rowindex);
      } else {
        PutData(run.vars, name, start);
        value = GetData(run.vars, name);
      }
    } else if (frame->columnindex) {
      value = VarTableIncVarIndex(run.vars, frame->indexbuffer, frame->columnindex, frame->rowindex, frame->step);
    } else {
      // The header is scanned anew each pass: `name` is the pooled text of the loop variable.
      value = VarTableIncVar(run.vars, frame->indexbuffer, frame->step, &SlotOfName(parse, name).slot);
    }
    frame->executeflag = CounterWithin(value, frame->equalbuffer, frame->stepdown);
    DataFreeIfNecessary(value);
  }
  // The header's expressions are evaluated again on every pass, also when the frame already has
  // its end and step or the loop is skipped, so their values are released on every path.
  ExprRelease(parse, start);
  ExprRelease(parse, end);
  ExprRelease(parse, step);
  ExprRelease(parse, column);
  ExprRelease(parse, row);
}

void ForCount(Run& run, const char* table, bool columns, const char* name, Data* column, Data* row) {
  ParseStruct* frame = run.parse.parsestruct;
  if (frame->parentexecuteflag) {
    if (!frame->hasindex) {
      if (column) CheckIndex(column);
      if (row) CheckIndex(row);
      Data* counted = GetData(run.vars, table);
      frame->equalbuffer = columns ? NumCols(counted) : NumRows(counted);
      DataFreeIfNecessary(counted);
      frame->indexbuffer = name;
      frame->hasindex = true;
      frame->step = One();
      // The counter starts at 0 because the step below is taken on the first pass too. A table of
      // two rows gives 1 and 2 and stops at 3; a count of 0 stops at once, as 1 is past it.
      Data* zero = DataCreateString("0");
      if (column) {
        PutCounterCell(run.vars, frame, name, column, row, zero);
      } else {
        PutData(run.vars, name, zero);
      }
      DataFreeIfNecessary(zero);
    }
    Data* value =
        frame->columnindex
            ? VarTableIncVarIndex(run.vars, frame->indexbuffer, frame->columnindex, frame->rowindex, frame->step)
            : VarTableIncVar(run.vars, frame->indexbuffer, frame->step, &SlotOfName(run.parse, name).slot);
    frame->executeflag = CounterWithin(value, frame->equalbuffer, false);
    DataFreeIfNecessary(value);
  }
  ExprRelease(run.parse, column);
  ExprRelease(run.parse, row);
}

void ForName(Run& run, const char* table, bool columns, const char* name) {
  ParseStruct* frame = run.parse.parsestruct;
  // Nothing has to be released on this way out: the header brings names only, no values.
  if (!frame->parentexecuteflag) return;
  if (!frame->hasindex) {
    Data* counted = GetData(run.vars, table);
    frame->equalbuffer = columns ? NumCols(counted) : NumRows(counted);
    DataFreeIfNecessary(counted);
    frame->indexbuffer = name;
    frame->hasindex = true;
    // The counter lives in the frame and not in a variable, since the loop variable receives the
    // column or row itself. The hold stands in for an owner.
    ReplaceHeld(frame->counter, DataCreateString("0"));
  }
  Data* one = One();
  Data* next = Plus(frame->counter, one);
  DataFreeIfNecessary(one);
  bool more = IsTrueAndRelease(LThEqual(next, frame->equalbuffer));
  // The counter moves on only while it is within the count taken on the first pass. At the end the
  // loop variable keeps the last part it was given.
  if (more) {
    ReplaceHeld(frame->counter, next);
    // The table is fetched anew on each pass, so the body's changes to it show in later parts,
    // though the number of passes stays fixed.
    Data* source = GetData(run.vars, table);
    Data* part = columns ? Column(source, frame->counter) : Row(source, frame->counter);
    DataFreeIfNecessary(source);
    PutData(run.vars, frame->indexbuffer, part);
    DataFreeIfNecessary(part);
  } else {
    DataFreeIfNecessary(next);
  }
  frame->executeflag = more;
}

// ---------------------------------------------------------------- user functions

Data* NameListStart(const char* name) { return DataCreateString(name); }

Data* NameListAdd(Data* list, const char* name) {
  // Names are stacked in column 0, one to a row; index rows is the first free row.
  DataPutIndex(list, 0, list->rows, name);
  return list;
}

void FunctionHeader(Parse& parse, const char* name, Data* params, Data* locals) {
  ParseStruct* frame = parse.parsestruct;
  if (!frame->executeflag) {
    ExprRelease(parse, params);
    ExprRelease(parse, locals);
    return;
  }
  frame->functiondefineflag = true;
  frame->functionname = name;
  // The frame takes the lists over and holds them until FunctionEnd has built the function from
  // them. A missing list becomes an empty text, so both pointers are set.
  frame->paramlist = params ? params : DataCreateText();
  frame->arglist = locals ? locals : DataCreateText();
  DataSetTempPointer(frame->paramlist);
  DataSetTempPointer(frame->arglist);
}

void FunctionEnd(Run& run) {
  ParseStruct* frame = run.parse.parsestruct;
  if (frame->type != FRAME_FUNCTION) ParseEndError(frame, FRAME_FUNCTION);
  if (!frame->doflag) ParseErrorString("No DO or THEN for Function Definition");
  // The function is built before the pop, because its name, its lists and the body text in
  // readbuffer all belong to the frame.
  PutFunction(run.vars, FunctionCreate(frame->functionname, frame->paramlist, frame->arglist, frame->readbuffer));
  PopParseStruct(run.parse);
}

void CallArgStart(Parse& parse, Data* value) {
  ExprKeep(parse, value);
  // The start is noted before the push, so it is the index of this first argument. In F(A, G(B)),
  // A starts a list at 0 and B one at 1; G takes its list from 1 on, and its result then becomes
  // F's second argument.
  parse.call_arguments.starts.push_back(parse.call_arguments.values.size());
  parse.call_arguments.values.push_back(value);
}

void CallArgAdd(Parse& parse, Data* value) {
  ExprKeep(parse, value);
  parse.call_arguments.values.push_back(value);
}

void CallHead(Run& run, const char* name, bool withargs) {
  Parse& parse = run.parse;
  CallArguments& call_arguments = parse.call_arguments;
  std::size_t from = call_arguments.values.size();
  if (withargs && !call_arguments.starts.empty()) {
    // The list is closed even when the call is not executed; left open, its start would be taken
    // for that of the next call to finish.
    from = call_arguments.starts.back();
    call_arguments.starts.pop_back();
  }
  if (!parse.parsestruct->executeflag) {
    DropHolds(parse, from);
    return;
  }
  std::string_view functionname(name);
  Function* function = GetFunction(run.vars, functionname);
  if (!function) {
    ErrmsgPrintf(run.errors, "Call to undefined function %s", name);
    exit_message(run.errors.errmsg, FailedDefinitionNote(run.errors, name));
  }
  PushParseStruct(parse, FRAME_FUNCTIONCALL);
  // The caller's flag is saved in the new frame before it is overwritten for the body.
  parse.parsestruct->eqassignflag = parse.eqassignflag;
  parse.eqassignflag = true;
  parse.parsestruct->whichfunctionname = functionname;
  PushLexBufferStruct(parse);
  SetLexBufferStruct(parse);
  PushVariableTable(run.vars);
  // Locals exist from the start with an error value. Parameters are stored after them, so a name
  // in both lists ends up with the argument.
  for (const auto& local : function->locallist) PutDataLocal(run.vars, local, DataCreateError());
  if (withargs) {
    std::size_t count = call_arguments.values.size() - from;
    if (function->paramnum() != static_cast<int>(count)) {
      ErrmsgPrintf(run.errors, "Mismatched number of args to %s", name);
      exit_message(run.errors.errmsg);
    }
    for (std::size_t k = 0; k < count; ++k)
      PutDataLocal(run.vars, function->paramlist[k], call_arguments.values[from + k]);
  }
  // The arguments are let go only once the parameters are stored; a new value held by nothing else
  // would be freed before it was bound.
  DropHolds(parse, from);
  // The record stays in the global scope while the body is set up; nothing here defines one.
  yy_inject_function_bytes(parse, *function);
}

Data* CallReturnValue(Parse& parse) {
  ParseStruct* frame = NearestCallFrame(parse);
  Data* value = frame ? frame->functionreturnstruct : nullptr;
  // The pointer is cleared as the value passes to the caller, so the frame no longer refers to it.
  // A call that returned nothing gives an empty text.
  if (frame) frame->functionreturnstruct = nullptr;
  return value ? value : DataCreateText();
}

void ReturnStatement(Parse& parse, Data* value) {
  if (parse.parsestruct->executeflag) {
    ParseStruct* call = NearestCallFrame(parse);
    if (!call) ParseReturnError("RETURN");
    // Every frame from the innermost block out to the call is switched off. Clearing
    // parentexecuteflag as well keeps a later ELIF or a loop header in those blocks from switching
    // execution on again.
    for (ParseStruct* frame = parse.parsestruct;; frame = frame->next) {
      frame->executeflag = false;
      frame->parentexecuteflag = false;
      if (frame == call) break;
    }
    SkipAppendedReturn(parse, *call);
    if (call->functionreturnstruct) DataFreeIfNecessary(call->functionreturnstruct);
    // A new value that nothing owns or holds is the one the copy would be: it passes as it is.
    if (value && !DataIsLocked(value)) {
      call->functionreturnstruct = value;
      return;
    }
    // A value that is owned or held, such as a local variable's, is copied so that the result does
    // not depend on that owner; the expression's hold is then released below.
    call->functionreturnstruct = DataCopy(value);
  }
  ExprRelease(parse, value);
}
