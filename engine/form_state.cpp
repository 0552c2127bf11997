#include "engine/form_state.h"

#include <memory>

#include "engine/history.h"
#include "engine/session_link.h"

short fixhtml_inform = 0;
long formextnum = 0;
int exitaction = 0;

namespace {

std::vector<std::string> fixnamelist;        // newest first
std::vector<std::string> indexcheckboxlist;  // newest first
std::unique_ptr<FormStore> form_store;

constexpr std::string_view kIndexListField = R"(INPUT TYPE="HIDDEN" NAME="VELMORACVNINDEXLIST" VALUE=")";
constexpr std::string_view kNameListField = R"(INPUT TYPE="HIDDEN" NAME="VELMORACVNLIST" VALUE=")";
constexpr std::string_view kFieldEnd = "\"><";

}  // namespace

FormStore::FormStore()
    : registry_("Name buffer overflow in parser_query", "Name buffer overflow(2) in parser_query") {}

long FormStore::repeated_variable_value(std::string_view vstr) {
  long seen = registry_.repeated_variable_value(vstr);
  if (seen == 1) order_.emplace_back(vstr);
  return seen;
}

void FormStore::var_is_checkbox(std::string_view vstr) { registry_.var_is_checkbox(vstr); }

std::vector<std::string> FormStore::CheckboxNames() const {
  std::vector<std::string> names;
  for (const std::string& name : order_)
    if (registry_.IsCheckbox(name)) names.push_back(name);
  return names;
}

FormStore* CurrentFormStore() { return form_store.get(); }
void OpenFormStore() { form_store = std::make_unique<FormStore>(); }
void CloseFormStore() { form_store.reset(); }

void StartFormList() { formextnum = extnum; }

void AddToVnameList(std::string_view vstr) {
  std::string_view name = vstr.substr(0, vstr.find('['));
  for (const std::string& known : fixnamelist)
    if (known == name) return;
  fixnamelist.insert(fixnamelist.begin(), std::string(name));
}

void AddIndexCheckbox(std::string_view name) { indexcheckboxlist.insert(indexcheckboxlist.begin(), std::string(name)); }

std::string FormEndFields() {
  std::string fields;
  if (!indexcheckboxlist.empty()) {
    fields += kIndexListField;
    for (const std::string& name : indexcheckboxlist) fields += name + '|';
    fields += kFieldEnd;
    AddToVnameList("VELMORACVNINDEXLIST");
    indexcheckboxlist.clear();
  }
  std::vector<std::string> checkboxes = form_store ? form_store->CheckboxNames() : std::vector<std::string>();
  if (!checkboxes.empty()) {
    fields += kNameListField;
    for (std::size_t k = 0; k < checkboxes.size(); ++k) {
      if (k) fields += ',';
      fields += checkboxes[k];
    }
    fields += kFieldEnd;
    AddToVnameList("VELMORACVNLIST");
  }
  return fields;
}

void SaveFormList() {
  if (exitaction) return;
  std::string joined;
  for (std::size_t k = 0; k < fixnamelist.size(); ++k) {
    if (k) joined += '|';
    joined += fixnamelist[k];
  }
  formlist.push_back(FormListStruct{std::move(joined), formextnum});
  fixnamelist.clear();
}

void ResetFormState() {
  fixhtml_inform = 0;
  formextnum = 0;
  exitaction = 0;
  fixnamelist.clear();
  indexcheckboxlist.clear();
  form_store.reset();
}
