// The run's file-creation mask: 022 while the run lasts, the old one back at its end.
#pragma once

struct EngineStart;

// Sets the file-creation mask to 022; the end of the run restores the old one.
void SetRunUmask(EngineStart& start);
void RestoreRunUmask(const EngineStart& start);
