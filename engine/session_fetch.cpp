#include "engine/session_fetch.h"

#include "engine/history.h"

bool fetched_session = false;
bool moved_session = false;

// Until member hosts talk to each other, every fetch fails as for a host that does not answer.
void FetchSessionFromHolder(const std::string& holder) { exit_to_firsthtml("Cluster netweb (1) returned no data"); }

void FetchMovedSession(const std::string& newhost) { exit_to_firsthtml("Cluster netweb (3) returned no data"); }
