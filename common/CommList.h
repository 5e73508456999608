// The system's list template: a doubly linked list whose nodes are allocated by the library
// that fills the list and freed only by that library's release calls.
//
// C++ only: C callers of the disk reader hold its lists as opaque records (TrevaskSearch.h),
// so in C this header declares nothing.
#pragma once
#ifdef __cplusplus
#include <cstdint>
#include <new>

template <typename T>
struct CCommListNode {
  T item;
  CCommListNode* next;
  CCommListNode* prev;
};

template <typename T>
class CCommList {
 public:
  using Node = CCommListNode<T>;

  CCommList() = default;
  CCommList(const CCommList&) = delete;
  CCommList& operator=(const CCommList&) = delete;
  virtual ~CCommList() { RemoveAll(); }

  // Appends a copy of the item; false only when memory runs out.
  bool AddTail(const T& item) {
    Node* node = new (std::nothrow) Node;
    if (!node) return false;
    node->item = item;
    node->next = nullptr;
    node->prev = tail;
    if (tail) {
      tail->next = node;
    } else {
      head = node;
    }
    tail = node;
    ++count;
    return true;
  }

  void RemoveAll() {
    Node* node = head;
    while (node) {
      Node* next = node->next;
      delete node;
      node = next;
    }
    head = nullptr;
    tail = nullptr;
    count = 0;
  }

  Node* head = nullptr;
  Node* tail = nullptr;
  int32_t count = 0;
};
#endif  // __cplusplus
