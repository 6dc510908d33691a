#pragma once
// Reading of legacy XML job files (root element "dataset"), the job files of the product's earlier
// generation. CJobScript::ImportDataset maps such a file onto a job script; these routines are the
// file and element access it is built on.
//
// A legacy job file is UTF-16 little-endian text behind the byte-order mark FF FE. Elements are
// named by dotted paths from the document: "dataset.bkpscript" is the element bkpscript under the
// top-level element dataset; each name picks the first child element of that name (exact case).
#include <afx.h>
#include <tinyxml.h>

// Largest legacy job file read (bytes, the mark included) and deepest element nesting parsed.
// Larger or deeper files are treated as not being XML.
const DWORD kXmlJobMaxFileSize = 8 * 1024 * 1024;
const int kXmlJobMaxDepth = 256;

// Reads the file into the document. False when the file cannot be opened or read, is larger than
// kXmlJobMaxFileSize, has an odd size, or does not begin with the mark FF FE. Otherwise true, and
// the document holds the parsed text, or nothing when the text is not well-formed XML (or nests
// deeper than kXmlJobMaxDepth).
bool LoadXmlFile(const wchar_t* path, TiXmlDocument& document);

// The element at the dotted path, or null when a name of the path is not found.
const TiXmlElement* FindXmlElement(const char* path, const TiXmlDocument& document);

// An attribute of the element at path. Each empties (or zeroes, or clears) its output first and
// answers whether the element and the attribute exist.
bool GetXmlAttribute(CString& value, const TiXmlDocument& document, const char* path, const char* name);
// The value as a decimal integer (_wtoi).
bool GetXmlAttributeInt(int& value, const TiXmlDocument& document, const char* path, const char* name);
// Set for "Y" or "y", cleared for anything else.
bool GetXmlAttributeFlag(bool& value, const TiXmlDocument& document, const char* path, const char* name);

// The text content of an element (its first child, when that is text), without leading and
// trailing white space; empty for a null element or one without text.
CString GetXmlElementText(const TiXmlElement* element);
