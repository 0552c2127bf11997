// The page run loop: runs the request's page once its session is established.
#pragma once

// Decodes the clicked link's record and the form input, loads and runs the page, saves the
// session and writes the response; returns at the end of a normal run.
void common();
