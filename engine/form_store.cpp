/*
 * Adds to the registry the order in which names first appeared, which the registry does not give
 * out.
 */
#include "engine/form_store.h"

FormStore::FormStore() : registry_("Name buffer overflow in parser_query", "Name buffer overflow(2) in parser_query") {}

long FormStore::repeated_variable_value(std::string_view vstr) {
  long seen = registry_.repeated_variable_value(vstr);
  // A count of 1 means a new name, so a repeated one enters order_ only once.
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
