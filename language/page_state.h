// Where the page run stands, read by the page-flow statements and set by the page run loop.
#pragma once

// The kind of block that runs: none yet, a block before the page's output (GOTO allowed), a
// block inside the page's output (DISPLAY allowed), an overlay.
enum class LayKind { kStart, kBeforeOutput, kInline, kOverlay };
