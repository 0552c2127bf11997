// The database built-ins of the page language.
#pragma once

struct Data;

Data* DBCreate(const Data* dbname);
Data* DBAdd(const Data* dbname, const Data* fieldlist);
Data* DBEdit(const Data* dbname, const Data* recordnumber, const Data* fieldlist);
Data* DBDelete(const Data* dbname, const Data* recordnumber);
Data* DBPoke(const Data* dbname, const Data* recordnumber, const Data* changefield, const Data* changeval, const Data* compareval,
             const Data* docompare);
// fromnet "Y": a member host's request, whose record goes into DBRESULTS.
Data* DBGetRec(const Data* dbname, const Data* recordnumber, const Data* whichflag, const Data* fromnet);
Data* DBIndex(const Data* dbname, const Data* maxrec);
// Hit `start` of the query's hits (sorted by sortfield when given) into the variables named like
// the fields; the status table counts the hits. The query is upper-cased in its own value.
Data* DBGetSort(const Data* dbname, Data* searchstr, const Data* start, const Data* sortfield, const Data* descending,
                const Data* fromnet);
// Marks the query's hits deleted; the table counts them.
Data* DBSearchDelete(const Data* dbname, Data* searchstr);
// Sets one field to a value in every live hit; the table counts them.
Data* DBFill(const Data* dbname, Data* searchstr, const Data* setfield, const Data* setval);
