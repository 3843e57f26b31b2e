#pragma once
// The SDK's doubly linked list {head, tail, count}: one node per element in
// SDK memory; append at the tail, take from the head.
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>
#include <new>
#include <utility>

template <class T>
class lkLinkedList {
public:
    struct Node {
        T value;
        Node* next;
        Node* previous;
    };

    class Iterator {
    public:
        explicit Iterator(Node* node) : m_node(node) {}
        T& operator*() const { return m_node->value; }
        T* operator->() const { return &m_node->value; }
        Iterator& operator++() {
            m_node = m_node->next;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_node == other.m_node; }
        bool operator!=(const Iterator& other) const { return m_node != other.m_node; }

    private:
        Node* m_node;
    };

    lkLinkedList() = default;
    lkLinkedList(const lkLinkedList&) = delete;
    lkLinkedList& operator=(const lkLinkedList&) = delete;
    lkLinkedList(lkLinkedList&& other) noexcept
        : m_head(std::exchange(other.m_head, nullptr)),
          m_tail(std::exchange(other.m_tail, nullptr)),
          m_count(std::exchange(other.m_count, 0u)) {}
    ~lkLinkedList() { clear(); }

    void append(const T& value) {
        void* block = lkAllocate(sizeof(Node));
        Node* node = new (block) Node{value, nullptr, m_tail};
        if (m_tail) m_tail->next = node;
        else m_head = node;
        m_tail = node;
        ++m_count;
    }

    // Unlinks the head into out; false, out unchanged, when empty.
    bool takeFront(T& out) {
        Node* node = m_head;
        if (!node) return false;
        out = std::move(node->value);
        m_head = node->next;
        if (m_head) m_head->previous = nullptr;
        else m_tail = nullptr;
        --m_count;
        destroy(node);
        return true;
    }

    // Null when empty.
    T* getFront() { return m_head ? &m_head->value : nullptr; }
    Node* getHead() const { return m_head; }
    Node* getTail() const { return m_tail; }
    uint32_t getCount() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }

    Iterator begin() const { return Iterator(m_head); }
    Iterator end() const { return Iterator(nullptr); }

    // Unlinks and frees one node of this list; the node after it, or null.
    Node* remove(Node* node) {
        Node* next = node->next;
        if (node->previous) node->previous->next = next;
        else m_head = next;
        if (next) next->previous = node->previous;
        else m_tail = node->previous;
        --m_count;
        destroy(node);
        return next;
    }

    // Destroys every element, front to back, and frees the nodes.
    void clear() {
        Node* node = m_head;
        m_head = m_tail = nullptr;
        m_count = 0;
        while (node) {
            Node* next = node->next;
            destroy(node);
            node = next;
        }
    }

private:
    static void destroy(Node* node) {
        node->~Node();
        lkDeallocate(node);
    }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    uint32_t m_count = 0;
};
