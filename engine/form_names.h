// The form-name registry: the distinct field names of one form or one request, with how often each
// was seen and whether it is a checkbox. Form decoding and form-field filling each keep one.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FormNameRegistry {
 public:
  static constexpr std::size_t kMaxNames = 1000;
  static constexpr std::size_t kTextBytes = 4000;

  // Messages for the two overflows, which differ between the users of a registry.
  FormNameRegistry(const char* too_many_names, const char* text_full);

  // Registers `vstr` and answers how often it has now been seen (1 for a new name).
  long repeated_variable_value(std::string_view vstr);
  void var_is_checkbox(std::string_view vstr);
  bool IsRegistered(std::string_view vstr) const;
  bool IsCheckbox(std::string_view vstr) const;
  std::size_t size() const { return names_.size(); }

 private:
  long Find(std::string_view vstr) const;
  const char* too_many_names_;
  const char* text_full_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::size_t> index_;  // where each name is in names_
  std::vector<long> repeat_;
  std::vector<char> is_checkbox_;
  std::size_t bytes_used_ = 0;
};
