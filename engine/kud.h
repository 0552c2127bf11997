// KUD sub-applications: a descriptor link starts one in a session of its own, sandboxed to the
// directories the descriptor allows; "kudreturn.kud" ends it and resumes the calling session.
#pragma once

struct LinkFields;
struct Run;

// In the parent's run: saves the parent's session and asks for the sub-application's (a
// NewSessionRequest); never returns.
[[noreturn]] void KudStart(Run& run, const LinkFields& link);
// In startmain, after the session number is taken: the descriptor's first page into `ifileln`,
// the sandbox, and the values passed in.
void KudEnterSession(Run& run);
// In the sub-application's run: resumes the parent session; `link` becomes its return page.
void KudReturn(Run& run, LinkFields* link);
// A descriptor link is started, a return link resumes the parent; any other link is left alone.
void FollowKudLink(Run& run, LinkFields* link);
// The record of the sub-application button a form posted, looked up in the page view that the
// form's URL named; fatal when it is not there.
LinkFields KudButtonLink(Run& run);
