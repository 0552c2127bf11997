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
