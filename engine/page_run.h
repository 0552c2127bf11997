// The page run loop: the clicked link decoded, the form input taken, the page loaded and
// walked, and the response completed.
#pragma once

#include <string>
#include <string_view>

#include "engine/display_buffer.h"
#include "engine/file_type.h"
#include "language/page_state.h"
#include "settings/current_directory.h"

struct Run;

// Every occurrence of `open` in `text` becomes "<<" and of `close` ">>", scanning from the
// start and testing `open` first; nothing when either is empty.
void ReplaceDelimiters(std::string& text, std::string_view open, std::string_view close);

// Runs one request's page once its session is established or created.
void common(Run& run);
