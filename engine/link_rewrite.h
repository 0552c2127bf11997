// The rewriting of links, frames, forms, image sources and BASE: every link of the page leads
// back into the engine with the session, and image sources become URLs of the public tree.
#pragma once

#include <string>
#include <string_view>

struct EngineState;
struct Run;
struct TagContext;

// 1 when `word` starts with '#' or holds a ':' before its first white space.
int http_check(std::string_view word);
// 1 when the last '.' before the first white space or '#' is followed by "htm", an optional
// 'l' and then '#', a blank or the end (any case).
int HTMLFilename(std::string_view file);
// The anchor of a link target, which is cut at its '#' (its link argument kept); empty when
// there is none.
std::string FindNameTag(std::string& valuestring);

int RewriteLinkTag(Run& run, const TagContext& tag, long* cout);  // A, AREA
int RewriteFrameTag(Run& run, const TagContext& tag, long* cout);
int RewriteFormTag(Run& run, const TagContext& tag, long* cout);
int RewriteFormEnd(Run& run, const TagContext& tag, long* cout);  // /FORM
int RewriteImageTag(Run& run, const TagContext& tag, long* cout);
int RewriteBodyTag(Run& run, const TagContext& tag, long* cout);
int RewriteBaseTag(Run& run, const TagContext& tag, long* cout);
// An INPUT of TYPE submit without NAME and with KUD: a sub-application button.
int MintKudButton(Run& run, const TagContext& tag, long* cout);
// The SRC of an INPUT of TYPE image.
int RewriteInputImageSource(Run& run, const TagContext& tag, long* cout);

// Ends the open form's name collection: its hidden fields (without the '<' before the first,
// each ending in "><"), its variable list stored.
std::string EndFormFields(EngineState& engine);
// A form still open when the page ends is ended here: its hidden fields are written.
void EndFormAtPageEnd(Run& run);
