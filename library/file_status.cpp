#include "library/file_status.h"

void (*file_status_hook)(const char* value) = nullptr;

void SetFileStatus(bool ok) {
  if (file_status_hook) file_status_hook(ok ? "TRUE" : "FALSE");
}
