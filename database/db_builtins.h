// The database built-ins of the page language.
#pragma once

#include "database/db_context.h"

struct Data;

Data* DBCreate(const DbContext& cx, const Data* dbname);
Data* DBAdd(const DbContext& cx, const Data* dbname, const Data* fieldlist);
Data* DBEdit(const DbContext& cx, const Data* dbname, const Data* recordnumber, const Data* fieldlist);
Data* DBDelete(const DbContext& cx, const Data* dbname, const Data* recordnumber);
Data* DBPoke(const DbContext& cx, const Data* dbname, const Data* recordnumber, const Data* changefield,
             const Data* changeval, const Data* compareval, const Data* docompare);
// fromnet "Y": a member host's request, whose record goes into DBRESULTS.
Data* DBGetRec(const DbContext& cx, const Data* dbname, const Data* recordnumber, const Data* whichflag,
               const Data* fromnet);
Data* DBIndex(const DbContext& cx, const Data* dbname, const Data* maxrec);
// Hit `start` of the query's hits (sorted by sortfield when given) into the variables named like
// the fields; the status table counts the hits. The query is upper-cased in its own value.
Data* DBGetSort(const DbContext& cx, const Data* dbname, Data* searchstr, const Data* start, const Data* sortfield,
                const Data* descending, const Data* fromnet);
// Marks the query's hits deleted; the table counts them.
Data* DBSearchDelete(const DbContext& cx, const Data* dbname, Data* searchstr);
// Sets one field to a value in every live hit; the table counts them.
Data* DBFill(const DbContext& cx, const Data* dbname, Data* searchstr, const Data* setfield, const Data* setval);
// Hits start..end of the query (sorted by sortfield when given) as a table of all fields or of
// the listed ones, or into a file; DBRESULTS holds the status, the answer is "ERROR" on failure.
Data* DBSearch(const DbContext& cx, const Data* dbname, Data* searchstr, const Data* start, const Data* end,
               const Data* sortfield, const Data* descending, const Data* filename, const Data* fieldlist);
// DBSearch for the FIND forms with a file, whose last two arguments come field list first.
Data* DBFindFile(const DbContext& cx, const Data* dbname, Data* searchstr, const Data* start, const Data* end,
                 const Data* sortfield, const Data* descending, const Data* fieldlist, const Data* filename);
// The distinct values of a field among the hits, one column; DBRESULTS holds the status.
Data* DBUnique(const DbContext& cx, const Data* dbname, Data* searchstr, Data* fieldname);
// Deletes every file of the database; "TRUE" over "OK", or "FALSE" over the message.
Data* DBKill(const DbContext& cx, const Data* dbname);
// Removes the records marked deleted; "TRUE" and the count removed over "OK".
Data* DBPurge(const DbContext& cx, const Data* dbname);
// The database's counters, sizes and fields as a table (see do_status_db).
Data* DBStatus(const DbContext& cx, const Data* dbname);
// Copies (DBCOPY) or renames (DBMOVE) every file of the database under a new name.
Data* DBCopyFiles(const DbContext& cx, const Data* olddbname, const Data* newdbname);
Data* DBMove(const DbContext& cx, const Data* olddbname, const Data* newdbname);
// DBSORT: the query's hits (an empty query: every record) of a fully indexed database written
// as the output database in the order of sortfield; "TRUE" over "OK", or "FALSE" over the
// message. The query is upper-cased in its own value.
Data* DBCopy(const DbContext& cx, const Data* indbname, const Data* outdbname, Data* searchstr, const Data* sortfield,
             const Data* descending);
