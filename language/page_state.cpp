#include "language/page_state.h"

long lay = 0;
std::string file_exit;
int gotocounter = 0;
PageFlowHooks page_flow_hooks;
