// system.filestatus: "TRUE" when a delimited-file operation starts, "FALSE" on its failures.
#pragma once

void SetFileStatus(bool ok);

// Where the status goes until the variables module stores it as a variable.
extern void (*file_status_hook)(const char* value);
