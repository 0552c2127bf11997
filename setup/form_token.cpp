// The token of the wizard's own forms. Each form the wizard sends carries a fresh one; a post is
// taken only with the token of the form the wizard sent last, so a page of another site, which
// cannot read the wizard's pages, cannot make one that installs. Only a digest of the token is
// kept, in the wizard's own tmp directory; a completed install retires it.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/os_random.h"
#include "platform/owner_only.h"
#include "platform/password_hash.h"
#include "setup/conf_file.h"
#include "setup/file_helpers.h"
#include "setup/setup_error.h"
#include "setup/wizard.h"

namespace norvane {

namespace {

std::string TokenFolder(const Wizard& w) { return w.own_directory + "/tmp"; }
std::string TokenFile(const Wizard& w) { return TokenFolder(w) + "/norvane.token"; }

}  // namespace

void IssueFormToken(Wizard& w) {
  static constexpr char kTokenChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string token;
  for (int i = 0; i < 32; ++i) token += kTokenChars[OsRandomBelow(sizeof kTokenChars - 1)];
  std::string folder = TokenFolder(w);
  if (!DirectoryPresent(folder)) mkdir(folder.c_str(), kOwnerOnlyFolder);
  std::string digest = TokenHash(token);
  if (digest.empty() || !WriteFileReplacing(TokenFile(w), digest, kOwnerOnlyFile))
    Fail(2, "Cannot keep the form's token in " + folder);
  w.form_token = token;
}

bool FormTokenMatches(const Wizard& w, std::string_view token) {
  std::string stored;
  if (token.empty() || !ReadWholeFile(TokenFile(w), stored)) return false;
  // Only a digest counts: an empty or clear-text file matches nothing.
  return PasswordMatchesHash(token, stored);
}

void RetireFormToken(const Wizard& w) { std::remove(TokenFile(w).c_str()); }

}  // namespace norvane
