// The built-ins bound in the core grammar that check their arguments before they call their
// operation (GETLINK, FILEPUSHLINK), and SYSDUMP without arguments.
#pragma once

#include <string>

#include "core/data.h"
#include "core/variables.h"

struct Run;

// The engine's link minting, which GETLINK and FILEPUSHLINK call; the engine installs it at
// start-up. Unset, both answer "ERROR".
struct LinkMintHooks {
  Data* (*get_link)(Run& run, const char* page, const char* argname, const char* argvalue, const char* tag,
                    const char* server, const char* namelist) = nullptr;
  Data* (*file_push_link)(Run& run, const char* page, const char* argname, const char* argvalue,
                          const char* extension) = nullptr;
  // The session's link prefix of this page view, which USERNUM reads; unset, it is empty.
  std::string (*base_link)(Run& run) = nullptr;
};
extern LinkMintHooks link_mint_hooks;

Data* GetLinkForm1(Run& run, Data* page);
Data* GetLinkForm2(Run& run, Data* page, Data* value);
Data* GetLinkForm3(Run& run, Data* page, Data* name, Data* value);
Data* GetLinkForm5(Run& run, Data* page, Data* name, Data* value, Data* tag, Data* server);
Data* GetLinkForm6(Run& run, Data* page, Data* name, Data* value, Data* tag, Data* server, Data* namelist);
Data* FilePushLinkForm(Run& run, Data* page, Data* name, Data* value, Data* extension);
Data* UserNumberForm(Run& run);
Data* SysDumpBare();
// ROW(list): the comma list itself is the result.
Data* ListItself(Data* list);
