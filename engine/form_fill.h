// Form fields filled from the variables they name: text fields, checkboxes, radio buttons,
// text areas and selections.
#pragma once

#include <string>
#include <string_view>

struct Data;
struct EngineState;
struct Run;
struct TagContext;

// Fatal "Bad Variable name in form: %s" unless the name's part before '[' is a legal name.
void CheckFormVariableName(std::string_view valuestring);
// 0 without an index part; 1 with column and row (1-based, row 1 when only a column is given).
int ParseNameString(std::string_view valuestring, long* col, long* row);
// 1 when some cell of `value` equals `searchval`, ignoring case.
int valexists(std::string_view searchval, const Data* value);

// The INPUT tag by its TYPE, and the other field tags.
int FillInputTag(Run& run, const TagContext& tag, long* cout);
int FillTextareaTag(Run& run, const TagContext& tag, long* cout);
int EndTextareaTag(Run& run, const TagContext& tag, long* cout);
int FillSelectTag(Run& run, const TagContext& tag, long* cout);
int FillOptionTag(Run& run, const TagContext& tag, long* cout);
int EndSelectTag(Run& run, const TagContext& tag, long* cout);

// Releases what the filling still holds (the open selection's value).
void ReleaseFormFillValues(EngineState& engine);
