#include "core/containers/rb_tree.h"

RBTree::RBTree(INodeAllocator* allocator) : m_pNodeAllocator(allocator) {
    m_nil.m_pLeft = m_nil.m_pRight = Nil();
    m_nil.m_uParent = uptr(Nil());
    m_header.m_pLeft = m_header.m_pRight = Nil();
    m_header.m_uParent = uptr(Nil());
}

RBNode* RBTree::Leftmost(RBNode* n) const {
    while (n->m_pLeft != Nil()) n = n->m_pLeft;
    return n;
}

RBNode* RBTree::First() const { return IsEmpty() ? nullptr : Leftmost(Root()); }

RBNode* RBTree::Next(const RBNode* n) const {
    if (!n) return nullptr;
    if (n->m_pRight != Nil()) return Leftmost(n->m_pRight);
    RBNode* p = n->Parent();
    while (p != &m_header && n == p->m_pRight) {
        n = p;
        p = p->Parent();
    }
    return p == &m_header ? nullptr : p;
}

RBNode* RBTree::Find(u32 key) const {
    RBNode* found = nullptr;
    RBNode* n = Root();
    while (n != Nil()) {
        if (n->m_uKey > key) {
            n = n->m_pLeft;
        } else {
            if (n->m_uKey == key) found = n;
            n = n->m_pRight;
        }
    }
    return found;
}

void RBTree::RotateLeft(RBNode* x) {
    RBNode* y = x->m_pRight;
    x->m_pRight = y->m_pLeft;
    if (y->m_pLeft != Nil()) y->m_pLeft->SetParent(x);
    RBNode* p = x->Parent();
    y->SetParent(p);
    if (x == p->m_pLeft)
        p->m_pLeft = y;
    else
        p->m_pRight = y;
    y->m_pLeft = x;
    x->SetParent(y);
}

void RBTree::RotateRight(RBNode* x) {
    RBNode* y = x->m_pLeft;
    x->m_pLeft = y->m_pRight;
    if (y->m_pRight != Nil()) y->m_pRight->SetParent(x);
    RBNode* p = x->Parent();
    y->SetParent(p);
    if (x == p->m_pRight)
        p->m_pRight = y;
    else
        p->m_pLeft = y;
    y->m_pRight = x;
    x->SetParent(y);
}

void RBTree::Insert(RBNode* z) {
    RBNode* parent = &m_header;
    RBNode* n = Root();
    bool left = true;
    while (n != Nil()) {
        parent = n;
        left = z->m_uKey < n->m_uKey;
        n = left ? n->m_pLeft : n->m_pRight;
    }
    z->m_uParent = uptr(parent);
    z->m_pLeft = z->m_pRight = Nil();
    if (left)
        parent->m_pLeft = z;
    else
        parent->m_pRight = z;
    z->SetRed(true);
    InsertFixup(z);
}

void RBTree::InsertFixup(RBNode* z) {
    // The header is black, so the loop stops below the root.
    while (z->Parent()->IsRed()) {
        RBNode* p = z->Parent();
        RBNode* g = p->Parent();
        if (p == g->m_pLeft) {
            RBNode* u = g->m_pRight;
            if (u->IsRed()) {
                p->SetRed(false);
                u->SetRed(false);
                g->SetRed(true);
                z = g;
                continue;
            }
            if (z == p->m_pRight) {
                z = p;
                RotateLeft(z);
                p = z->Parent();
            }
            p->SetRed(false);
            g->SetRed(true);
            RotateRight(g);
        } else {
            RBNode* u = g->m_pLeft;
            if (u->IsRed()) {
                p->SetRed(false);
                u->SetRed(false);
                g->SetRed(true);
                z = g;
                continue;
            }
            if (z == p->m_pLeft) {
                z = p;
                RotateRight(z);
                p = z->Parent();
            }
            p->SetRed(false);
            g->SetRed(true);
            RotateLeft(g);
        }
    }
    Root()->SetRed(false);
}

void RBTree::Transplant(RBNode* u, RBNode* v) {
    RBNode* p = u->Parent();
    if (u == p->m_pLeft)
        p->m_pLeft = v;
    else
        p->m_pRight = v;
    v->SetParent(p);  // also for the nil node: the fix-up starts there
}

void RBTree::Erase(RBNode* z) {
    RBNode* y = z;
    bool removedRed = y->IsRed();
    RBNode* x;
    if (z->m_pLeft == Nil()) {
        x = z->m_pRight;
        Transplant(z, z->m_pRight);
    } else if (z->m_pRight == Nil()) {
        x = z->m_pLeft;
        Transplant(z, z->m_pLeft);
    } else {
        y = Leftmost(z->m_pRight);
        removedRed = y->IsRed();
        x = y->m_pRight;
        if (y->Parent() == z) {
            x->SetParent(y);
        } else {
            Transplant(y, y->m_pRight);
            y->m_pRight = z->m_pRight;
            y->m_pRight->SetParent(y);
        }
        Transplant(z, y);
        y->m_pLeft = z->m_pLeft;
        y->m_pLeft->SetParent(y);
        y->SetRed(z->IsRed());
    }
    if (!removedRed) EraseFixup(x);
    // Back to the empty-state links for the sentinel.
    m_nil.m_pLeft = m_nil.m_pRight = Nil();
    m_nil.m_uParent = uptr(Nil());
    z->m_pLeft = z->m_pRight = nullptr;
    z->m_uParent = 0;
}

void RBTree::EraseFixup(RBNode* x) {
    while (x != Root() && !x->IsRed()) {
        RBNode* p = x->Parent();
        if (x == p->m_pLeft) {
            RBNode* w = p->m_pRight;
            if (w->IsRed()) {
                w->SetRed(false);
                p->SetRed(true);
                RotateLeft(p);
                w = p->m_pRight;
            }
            if (!w->m_pLeft->IsRed() && !w->m_pRight->IsRed()) {
                w->SetRed(true);
                x = p;
            } else {
                if (!w->m_pRight->IsRed()) {
                    w->m_pLeft->SetRed(false);
                    w->SetRed(true);
                    RotateRight(w);
                    w = p->m_pRight;
                }
                w->SetRed(p->IsRed());
                p->SetRed(false);
                w->m_pRight->SetRed(false);
                RotateLeft(p);
                x = Root();
            }
        } else {
            RBNode* w = p->m_pLeft;
            if (w->IsRed()) {
                w->SetRed(false);
                p->SetRed(true);
                RotateRight(p);
                w = p->m_pLeft;
            }
            if (!w->m_pRight->IsRed() && !w->m_pLeft->IsRed()) {
                w->SetRed(true);
                x = p;
            } else {
                if (!w->m_pLeft->IsRed()) {
                    w->m_pRight->SetRed(false);
                    w->SetRed(true);
                    RotateLeft(w);
                    w = p->m_pLeft;
                }
                w->SetRed(p->IsRed());
                p->SetRed(false);
                w->m_pLeft->SetRed(false);
                RotateRight(p);
                x = Root();
            }
        }
    }
    x->SetRed(false);
}

int RBTree::BlackHeight(const RBNode* n, bool& ok) const {
    if (n == Nil()) return 1;
    if (n->IsRed() && (n->m_pLeft->IsRed() || n->m_pRight->IsRed())) ok = false;
    if (n->m_pLeft != Nil() && (n->m_pLeft->Parent() != n || n->m_pLeft->m_uKey > n->m_uKey)) ok = false;
    if (n->m_pRight != Nil() && (n->m_pRight->Parent() != n || n->m_pRight->m_uKey < n->m_uKey)) ok = false;
    int l = BlackHeight(n->m_pLeft, ok), r = BlackHeight(n->m_pRight, ok);
    if (l != r) ok = false;
    return l + (n->IsRed() ? 0 : 1);
}

bool RBTree::Validate() const {
    bool ok = !Root()->IsRed() && !m_nil.IsRed();
    if (Root() != Nil() && Root()->Parent() != &m_header) ok = false;
    BlackHeight(Root(), ok);
    return ok;
}
