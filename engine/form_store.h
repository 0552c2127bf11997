// The name store of the open form: its field names and which of them are checkboxes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/form_names.h"

// The per-form name store: how often each field name was seen in the form, and which are
// checkbox and select fields, in the order the names first appeared.
class FormStore {
 public:
  FormStore();
  long repeated_variable_value(std::string_view vstr);
  void var_is_checkbox(std::string_view vstr);
  // The names marked as checkbox or select fields, in the order of their first appearance.
  std::vector<std::string> CheckboxNames() const;

 private:
  FormNameRegistry registry_;
  std::vector<std::string> order_;
};
