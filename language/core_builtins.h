// The built-ins bound in the core grammar that check their arguments before they call their
// operation (GETLINK, FILEPUSHLINK), and SYSDUMP without arguments.
#pragma once

#include "core/data.h"
#include "language/interim_deps.h"

Data* GetLinkForm1(Data* page);
Data* GetLinkForm2(Data* page, Data* value);
Data* GetLinkForm3(Data* page, Data* name, Data* value);
Data* GetLinkForm5(Data* page, Data* name, Data* value, Data* tag, Data* server);
Data* GetLinkForm6(Data* page, Data* name, Data* value, Data* tag, Data* server, Data* namelist);
Data* FilePushLinkForm(Data* page, Data* name, Data* value, Data* extension);
Data* SysDumpBare();
// ROW(list): the comma list itself is the result.
Data* ListItself(Data* list);
