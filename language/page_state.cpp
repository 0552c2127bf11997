/*
 * Holds the one program-wide definition of the hooks object page_flow_hooks.
 */
#include "language/page_state.h"

PageFlowHooks page_flow_hooks;
