// CList: a linked list walked with opaque positions, as the program's
// code expects of it. Only the operations the program uses are here.
#pragma once

#include <cstddef>

struct ListPosition;
using POSITION = ListPosition*;

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList {
public:
    // The block size is accepted for compatibility; nodes are allocated one by one.
    explicit CList(std::ptrdiff_t /*nBlockSize*/ = 10) {}
    ~CList() { RemoveAll(); }
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;

    POSITION AddTail(ARG_TYPE value)
    {
        Node* node = new Node{value, nullptr};
        if (m_tail)
            m_tail->next = node;
        else
            m_head = node;
        m_tail = node;
        return ToPosition(node);
    }

    POSITION GetHeadPosition() const { return ToPosition(m_head); }

    // Returns the element at `position` and moves `position` to the next one
    // (null after the tail).
    TYPE& GetNext(POSITION& position)
    {
        Node* node = FromPosition(position);
        position = ToPosition(node->next);
        return node->value;
    }

    void RemoveAll()
    {
        while (m_head) {
            Node* next = m_head->next;
            delete m_head;
            m_head = next;
        }
        m_tail = nullptr;
    }

private:
    struct Node {
        TYPE value;
        Node* next;
    };

    static POSITION ToPosition(Node* node) { return reinterpret_cast<POSITION>(node); }
    static Node* FromPosition(POSITION position) { return reinterpret_cast<Node*>(position); }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
};
