// system.filestatus: "TRUE" when a delimited-file operation starts, "FALSE" on its failures.
#pragma once

void SetFileStatus(bool ok);
