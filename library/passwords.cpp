/*
 * Hands the first cell of a single value to the platform's password hashing and wraps the answer;
 * a table never reaches the hashing.
 */
#include "library/passwords.h"

#include <string>

#include "core/data.h"
#include "library/table_text.h"
#include "platform/password_hash.h"

Data* PasswordHashOf(const Data* password) {
  if (DataIsTable(password)) return DataCreateError();
  std::string hash = PasswordHash(password->first());
  // An empty hash text means that none was made and becomes an error value.
  return hash.empty() ? DataCreateError() : DataCreateString(hash);
}

Data* IsPassword(const Data* password, const Data* stored) {
  if (DataIsTable(password) || DataIsTable(stored)) return DataCreateFalse();
  return DataCreateBool(PasswordMatchesHash(password->first(), stored->first()));
}
