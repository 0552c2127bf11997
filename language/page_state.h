// Where the page run stands, read by the page-flow statements and set by the page run loop.
#pragma once

#include <string>

extern long lay;               // 0 at the start, 1 before the page's output, 2 inside it, 3 in an overlay
extern std::string file_exit;  // the page a GOTO named
extern int gotocounter;

struct Data;

// What the page-flow statements need of the page run; the engine installs them at start-up.
struct PageFlowHooks {
  void (*display)(Data* value) = nullptr;       // DISPLAY: into the page's output
  void (*display_exit)(Data* value) = nullptr;  // EXITDISPLAY
  // Mints this page view's next link to `page` and answers its link number and code as the
  // session URL carries them.
  std::string (*mint_link)(const std::string& page) = nullptr;
};
extern PageFlowHooks page_flow_hooks;
