// XML path queries and edits on a text value, without a document tree: a tolerant scanner
// walks from tag to tag and a path such as <library><book year="2001" [2]> selects one element.
// Malformed XML never fails; a path that selects nothing leaves the text unchanged or gives
// the empty text. Any table argument gives "ERROR".
#pragma once

struct Data;
struct Errors;

// How names and values compare: exactly (the X forms) or in any letter case.
enum class XmlCase { kExact, kAny };

Data* XMLGet(XmlCase letter_case, const Data* xml, const Data* path);
Data* XMLGetValue(XmlCase letter_case, const Data* xml, const Data* path);
Data* XMLGetAttributes(XmlCase letter_case, const Data* xml, const Data* path);
Data* XMLGetAttributeValue(XmlCase letter_case, const Data* xml, const Data* path, const Data* attr);
Data* XMLGetRec(XmlCase letter_case, const Data* xml, const Data* count);
Data* XMLGetRecAttribute(XmlCase letter_case, const Data* xml, const Data* count, const Data* attr);
Data* XMLEdit(XmlCase letter_case, const Data* xml, const Data* path, const Data* replacement);
Data* XMLEditValue(XmlCase letter_case, const Data* xml, const Data* path, const Data* value);
// "ERROR" (the reason in errors) for a value with a double quote inside, past the one at either
// end a value may bring: XMLGETATTRVALUE would end the value there.
Data* XMLEditAttribute(Errors& errors, XmlCase letter_case, const Data* xml, const Data* path, const Data* attr,
                       const Data* value);
Data* XMLDelete(XmlCase letter_case, const Data* xml, const Data* path);
Data* XMLDeleteAttribute(XmlCase letter_case, const Data* xml, const Data* path, const Data* attr);
Data* XMLInsertBefore(XmlCase letter_case, const Data* xml, const Data* path, const Data* insert);
Data* XMLInsertAfter(XmlCase letter_case, const Data* xml, const Data* path, const Data* insert);
Data* XMLChopLeftBefore(XmlCase letter_case, const Data* xml, const Data* path);
Data* XMLChopLeftAfter(XmlCase letter_case, const Data* xml, const Data* path);
Data* XMLChopRightBefore(XmlCase letter_case, const Data* xml, const Data* path);
Data* XMLChopRightAfter(XmlCase letter_case, const Data* xml, const Data* path);
Data* XMLLocateBefore(XmlCase letter_case, const Data* xml, const Data* path);
Data* XMLLocateAfter(XmlCase letter_case, const Data* xml, const Data* path);
