/*
 * Collects the field names of the open form in engine.forms and turns them into the hidden fields
 * that end the form and a '|'-joined record in engine.links.formlist. FormEndFields must run
 * before SaveFormList, which empties the name list, and before CloseFormStore, since it reads the
 * checkboxes from the store.
 */
#include "engine/form_state.h"

#include <memory>

#include "engine/engine_state.h"
#include "engine/page_links.h"

namespace {

constexpr std::string_view kIndexListField = R"(INPUT TYPE="HIDDEN" NAME="VELMORACVNINDEXLIST" VALUE=")";
constexpr std::string_view kNameListField = R"(INPUT TYPE="HIDDEN" NAME="VELMORACVNLIST" VALUE=")";
constexpr std::string_view kFieldEnd = "\"><";

}  // namespace

FormStore* CurrentFormStore(EngineState& engine) { return engine.forms.form_store.get(); }
void OpenFormStore(EngineState& engine) { engine.forms.form_store = std::make_unique<FormStore>(); }
void CloseFormStore(EngineState& engine) { engine.forms.form_store.reset(); }

// Copied now, so that the record SaveFormList writes keeps this number even if extnum changes
// while the form is open.
void StartFormList(EngineState& engine) { engine.forms.formextnum = engine.links.extnum; }

void AddToVnameList(EngineState& engine, std::string_view vstr) {
  // Cells share one entry: a[1,1] and a[2,1] both give a, and fixnames lets only the first into
  // the list.
  std::string name(vstr.substr(0, vstr.find('[')));
  if (engine.forms.fixnames.insert(name).second) engine.forms.fixnamelist.push_back(std::move(name));
}

void AddIndexCheckbox(EngineState& engine, std::string_view name) { engine.forms.indexcheckboxlist.emplace_back(name); }

std::string FormEndFields(EngineState& engine) {
  std::vector<std::string>& indexcheckboxlist = engine.forms.indexcheckboxlist;
  const std::unique_ptr<FormStore>& form_store = engine.forms.form_store;
  std::string fields;
  if (!indexcheckboxlist.empty()) {
    // With a[1,1] added before b[2,1] the value is b[2,1]|a[1,1]| with a closing bar; a comma
    // could not separate names that contain one.
    fields += kIndexListField;
    // Newest first, as the list has always been written.
    for (auto name = indexcheckboxlist.rbegin(); name != indexcheckboxlist.rend(); ++name) fields += *name + '|';
    fields += kFieldEnd;
    AddToVnameList(engine, "VELMORACVNINDEXLIST");
    indexcheckboxlist.clear();
  }
  // Without an open store there are no checkbox names and the second field is left out.
  std::vector<std::string> checkboxes = form_store ? form_store->CheckboxNames() : std::vector<std::string>();
  if (!checkboxes.empty()) {
    fields += kNameListField;
    for (std::size_t k = 0; k < checkboxes.size(); ++k) {
      if (k) fields += ',';
      fields += checkboxes[k];
    }
    fields += kFieldEnd;
    AddToVnameList(engine, "VELMORACVNLIST");
  }
  return fields;
}

void SaveFormList(EngineState& engine) {
  std::vector<std::string>& fixnamelist = engine.forms.fixnamelist;
  if (engine.forms.exitaction) return;
  // Newest first, as the record has always held it.
  std::string joined;
  for (auto name = fixnamelist.rbegin(); name != fixnamelist.rend(); ++name) {
    if (name != fixnamelist.rbegin()) joined += '|';
    joined += *name;
  }
  engine.links.formlist.push_back(FormListStruct{std::move(joined), engine.forms.formextnum});
  fixnamelist.clear();
  engine.forms.fixnames.clear();
}
