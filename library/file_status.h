// system.filestatus: "TRUE" when a delimited-file operation starts, "FALSE" on its failures.
#pragma once

struct Variables;

void SetFileStatus(Variables& vars, bool ok);
