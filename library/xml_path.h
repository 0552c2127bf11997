// XML path queries and edits on a text value, without a document tree: a tolerant scanner
// walks from tag to tag and a path such as <library><book year="2001" [2]> selects one element.
// Malformed XML never fails; a path that selects nothing leaves the text unchanged or gives
// the empty text. Any table argument gives "ERROR".
#pragma once

struct Data;

// 1 for exact comparison of names and values (the X forms), 2 for any letter case. The grammar
// sets it just before each call.
extern int xmlcasecompare;

Data* XMLGet(const Data* xml, const Data* path);
Data* XMLGetValue(const Data* xml, const Data* path);
Data* XMLGetAttributes(const Data* xml, const Data* path);
Data* XMLGetAttributeValue(const Data* xml, const Data* path, const Data* attr);
Data* XMLGetRec(const Data* xml, const Data* count);
Data* XMLGetRecAttribute(const Data* xml, const Data* count, const Data* attr);
Data* XMLEdit(const Data* xml, const Data* path, const Data* replacement);
Data* XMLEditValue(const Data* xml, const Data* path, const Data* value);
Data* XMLEditAttribute(const Data* xml, const Data* path, const Data* attr, const Data* value);
Data* XMLDelete(const Data* xml, const Data* path);
Data* XMLDeleteAttribute(const Data* xml, const Data* path, const Data* attr);
Data* XMLInsertBefore(const Data* xml, const Data* path, const Data* insert);
Data* XMLInsertAfter(const Data* xml, const Data* path, const Data* insert);
Data* XMLChopLeftBefore(const Data* xml, const Data* path);
Data* XMLChopLeftAfter(const Data* xml, const Data* path);
Data* XMLChopRightBefore(const Data* xml, const Data* path);
Data* XMLChopRightAfter(const Data* xml, const Data* path);
Data* XMLLocateBefore(const Data* xml, const Data* path);
Data* XMLLocateAfter(const Data* xml, const Data* path);
