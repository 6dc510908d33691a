#pragma once
// One path component of a selection tree. A node either carries its own mark (explicit) or
// inherits its parent's; the tree is owned by CSelectionSet.
#include <stdio.h>
#include <string>

class CSelectionNode
{
public:
    CSelectionNode* parent = nullptr;
    CSelectionNode* firstChild = nullptr;
    CSelectionNode* previous = nullptr;
    CSelectionNode* next = nullptr;
    int descendantCount = 0;   // nodes below this one (the root starts at 1)
    unsigned char selected = 0;
    unsigned char isExplicit = 0;
    std::wstring name;         // compared without regard to case

    bool HasChildren() const { return firstChild != nullptr; }
    CSelectionNode* FindChild(const wchar_t* component, size_t length) const;

    // Writes this node and its subtree, two blanks per depth level.
    void Dump(std::string& out, int depth) const;
};
