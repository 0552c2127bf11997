// The built-ins bound in the core grammar that check their arguments before they call their
// operation (GETLINK, FILEPUSHLINK), and SYSDUMP without arguments.
#pragma once

#include "core/data.h"
#include "core/variables.h"

struct Run;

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
