// PASSWORDHASH and ISPASSWORD: a page stores a password as its salted hash and checks a typed
// one against it, so that no password lies in a file or a database as it was typed.
#pragma once

struct Data;

// The hash of the text (crypt(3)'s strongest method, a fresh salt); "ERROR" for a table or when
// no hash can be made.
Data* PasswordHashOf(const Data* password);
// "TRUE" when the text gives the stored hash again, compared in constant time; "FALSE" when it
// does not, when the stored text is no hash (a password kept as typed among them) or either is
// a table.
Data* IsPassword(const Data* password, const Data* stored);
