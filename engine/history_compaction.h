// A session's link-record file only grows, and a page view whose records start past the bound
// can never be found. When it has grown past it, the history is compacted: the records of the
// most recent page views move to the front of a new record file and the index gets their new
// offsets; the older page views' entries are emptied, so only their links restart.
#pragma once

struct Session;

// Ends a compaction that a run stopped part way: one stopped before its index was in place is
// thrown away, one stopped after gets its record file too. Called under the session's lock
// before the history files are read or written. False when the record file could not be put in
// place: the next run tries again.
bool FinishHistoryCompaction(const Session& session);
// Compacts the history files of `session`, whose page view `current` is being saved, under the
// history lock. False when it could not: the files are then as they were, or the compaction is
// left for FinishHistoryCompaction to end.
bool CompactHistory(const Session& session, long current);
