// What the run asks of the engine above the language, for one run: the session's part in the
// exits (core's ExitServices) and the page view's output and links. The engine implements it
// (engine/session_services.h); the run links it into its output (language/run.h).
#pragma once

#include <string>

#include "core/output.h"

struct Data;

class EngineServices : public ExitServices {
 public:
  // DISPLAY and EXITDISPLAY: into the page's output.
  virtual void Display(Data* value) = 0;
  virtual void DisplayExit(Data* value) = 0;
  // Mints this page view's next link to `page` and answers its link number and code as the
  // session URL carries them.
  virtual std::string MintLink(const std::string& page) = 0;
  // GETLINK and FILEPUSHLINK, their arguments checked.
  virtual Data* GetLink(const char* page, const char* argname, const char* argvalue, const char* tag,
                        const char* server, const char* namelist) = 0;
  virtual Data* FilePushLink(const char* page, const char* argname, const char* argvalue, const char* extension) = 0;
  // The session's link prefix of this page view, which USERNUM reads.
  virtual std::string BaseLink() = 0;

 protected:
  ~EngineServices() = default;
};
