// The form of the page that is open: the names its fields may post, its indexed checkboxes,
// its name store, and the form variable lists of the page's forms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/form_store.h"

struct EngineState;

// Null while no form is open.
FormStore* CurrentFormStore(EngineState& engine);
void OpenFormStore(EngineState& engine);
void CloseFormStore(EngineState& engine);

void StartFormList(EngineState& engine);
// Adds `vstr` up to its first '[' to the open form's names, unless it is there already.
void AddToVnameList(EngineState& engine, std::string_view vstr);
// Adds an indexed checkbox name (name[c,r]) for the form's index list.
void AddIndexCheckbox(EngineState& engine, std::string_view name);
// The hidden fields that end the open form, without the '<' before the first; each ends in
// "><". Adds their names to the form's names and empties the index list.
std::string FormEndFields(EngineState& engine);
// Stores the open form's variable list in `formlist` (unless it leaves the engine).
void SaveFormList(EngineState& engine);
