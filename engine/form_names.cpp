/*
 * Counts sightings of each distinct field name and marks checkboxes. The position Find returns
 * serves names_, repeat_ and is_checkbox_ alike, so the three must grow together.
 */
#include "engine/form_names.h"

#include "core/errors.h"

FormNameRegistry::FormNameRegistry(const char* too_many_names, const char* text_full)
    : too_many_names_(too_many_names), text_full_(text_full) {}

long FormNameRegistry::Find(std::string_view vstr) const {
  if (names_.empty()) return -1;
  auto found = index_.find(std::string(vstr));
  return found == index_.end() ? -1 : static_cast<long>(found->second);
}

long FormNameRegistry::repeated_variable_value(std::string_view vstr) {
  long at = Find(vstr);
  if (at >= 0) return ++repeat_[static_cast<std::size_t>(at)];
  if (names_.size() >= kMaxNames) exit_message(too_many_names_);
  // A name costs its length plus one: with 3990 used, 8 characters make 3999 and fit, while 9 make
  // 4000 and are refused.
  if (bytes_used_ + vstr.size() + 1 >= kTextBytes) exit_message(text_full_);
  index_.emplace(vstr, names_.size());
  names_.emplace_back(vstr);
  repeat_.push_back(1);
  is_checkbox_.push_back('n');
  bytes_used_ += vstr.size() + 1;
  return 1;
}

// A name not yet registered is ignored, so registration must come first.
void FormNameRegistry::var_is_checkbox(std::string_view vstr) {
  long at = Find(vstr);
  if (at >= 0) is_checkbox_[static_cast<std::size_t>(at)] = 'y';
}

bool FormNameRegistry::IsRegistered(std::string_view vstr) const { return Find(vstr) >= 0; }

bool FormNameRegistry::IsCheckbox(std::string_view vstr) const {
  long at = Find(vstr);
  return at >= 0 && is_checkbox_[static_cast<std::size_t>(at)] == 'y';
}
