// Stored passwords: salted slow hashes made by crypt(3), never the password itself.
#pragma once

#include <string>
#include <string_view>

// The hash of a password under the strongest method crypt(3) offers on this machine, with a
// fresh salt from the random source; empty when crypt(3) fails or the password holds a 0 byte.
std::string PasswordHash(std::string_view password);

// The same for a random token of many characters, whose guessing a slow hash would not slow
// further: a quick method (salted SHA-512 crypt), since each page that hands one out makes one.
std::string TokenHash(std::string_view token);

// The password (or token) gives `stored` again, a hash PasswordHash or TokenHash made (its method and salt
// read from it);
// the two hashes are compared in constant time. False for a text that is no such hash.
bool PasswordMatchesHash(std::string_view password, std::string_view stored);
