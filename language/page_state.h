// Where the page run stands, read by the page-flow statements and set by the page run loop.
#pragma once

#include <string>

struct Data;
struct Run;

// The kind of block that runs: none yet, a block before the page's output (GOTO allowed), a
// block inside the page's output (DISPLAY allowed), an overlay.
enum class LayKind { kStart, kBeforeOutput, kInline, kOverlay };

// What the page-flow statements need of the page run; the engine installs them at start-up.
struct PageFlowHooks {
  void (*display)(Run& run, Data* value) = nullptr;       // DISPLAY: into the page's output
  void (*display_exit)(Run& run, Data* value) = nullptr;  // EXITDISPLAY
  // Mints this page view's next link to `page` and answers its link number and code as the
  // session URL carries them.
  std::string (*mint_link)(Run& run, const std::string& page) = nullptr;
};
extern PageFlowHooks page_flow_hooks;
