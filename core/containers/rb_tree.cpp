/*
 * Keeps an intrusive red-black tree balanced using two nodes embedded in the tree object: a header
 * whose left link is the root, and one nil node that stands for every missing child. Insert hangs
 * a red node at a leaf position and InsertFixup repairs colours upwards. Erase splices a node out,
 * and EraseFixup restores the black count from the spot that lost a node. Both repairs go through
 * Rotate, which takes the two sides as member pointers so that one body serves both mirror cases.
 */
#include "core/containers/rb_tree.h"

RBTree::RBTree(INodeAllocator* allocator) : m_pNodeAllocator(allocator) {
    // Nil links to itself, and storing a bare pointer in the parent word leaves bit 0 clear, so
    // nil and header both start black.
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
    // Climbs while n is a right child; the first ancestor reached from its left is the successor.
    // With root 2 over 1 and 3, Next(3) climbs to the header and gives null.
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
            // Keeps going right after a match, so the last one recorded is the rightmost of equal
            // keys.
            if (n->m_uKey == key) found = n;
            n = n->m_pRight;
        }
    }
    return found;
}

// Lifts x's child on the far side into x's place; x goes down on the near
// side. Near = left is the left rotation.
void RBTree::Rotate(RBNode* x, Link nearSide, Link farSide) {
    RBNode* y = x->*farSide;
    x->*farSide = y->*nearSide;
    // Nil is shared, so its parent link is left alone here; Erase sets it for EraseFixup.
    if (y->*nearSide != Nil()) (y->*nearSide)->SetParent(x);
    RBNode* p = x->Parent();
    y->SetParent(p);
    if (x == p->m_pLeft)
        p->m_pLeft = y;
    else
        p->m_pRight = y;
    y->*nearSide = x;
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
    // Red leaves every black count unchanged, so a red parent is the only rule that can now be
    // broken.
    z->SetRed(true);
    InsertFixup(z);
}

void RBTree::InsertFixup(RBNode* z) {
    // The header is black, so the loop stops below the root.
    while (z->Parent()->IsRed()) {
        RBNode* p = z->Parent();
        // A red parent is never the root, which is black, so the grandparent is a real node.
        RBNode* g = p->Parent();
        const bool parentLeft = p == g->m_pLeft;
        const Link nearSide = parentLeft ? &RBNode::m_pLeft : &RBNode::m_pRight;
        const Link farSide = parentLeft ? &RBNode::m_pRight : &RBNode::m_pLeft;
        RBNode* u = g->*farSide;
        // Red uncle: recolouring suffices here, but g may now clash with its own parent, so the
        // loop resumes there.
        if (u->IsRed()) {
            p->SetRed(false);
            u->SetRed(false);
            g->SetRed(true);
            z = g;
            continue;
        }
        // An inner grandchild is first rotated to the outside, because the final rotation only
        // fixes a straight line.
        if (z == p->*farSide) {
            z = p;
            Rotate(z, nearSide, farSide);
            p = z->Parent();
        }
        // Inserting 1, 2, 3 gets here with p = 2 and g = 1: 2 turns black and rises to the root,
        // with 1 and 3 red below it.
        p->SetRed(false);
        g->SetRed(true);
        Rotate(g, farSide, nearSide);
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
        // With two children, the successor y takes z's place; y has no left child, so x, its right
        // child, can fill the gap.
        y = Leftmost(z->m_pRight);
        removedRed = y->IsRed();
        x = y->m_pRight;
        if (y->Parent() == z) {
            // Looks redundant, but x may be nil, and EraseFixup needs its parent.
            x->SetParent(y);
        } else {
            Transplant(y, y->m_pRight);
            y->m_pRight = z->m_pRight;
            y->m_pRight->SetParent(y);
        }
        Transplant(z, y);
        y->m_pLeft = z->m_pLeft;
        y->m_pLeft->SetParent(y);
        // By taking z's colour, y leaves a possible black shortage only at its old position.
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
        // x may be the nil node; its sibling is then a real node, so the test
        // below still tells x's side.
        const bool left = x == p->m_pLeft;
        const Link nearSide = left ? &RBNode::m_pLeft : &RBNode::m_pRight;
        const Link farSide = left ? &RBNode::m_pRight : &RBNode::m_pLeft;
        RBNode* w = p->*farSide;
        // A red sibling is rotated up, so that the cases below see a black one.
        if (w->IsRed()) {
            w->SetRed(false);
            p->SetRed(true);
            Rotate(p, nearSide, farSide);
            w = p->*farSide;
        }
        // Reddening w evens out both sides of p, and the shortage moves up to p.
        if (!(w->*nearSide)->IsRed() && !(w->*farSide)->IsRed()) {
            w->SetRed(true);
            x = p;
            continue;
        }
        // Only the near child is red: this rotation moves the red to the far side, as the last
        // step requires.
        if (!(w->*farSide)->IsRed()) {
            (w->*nearSide)->SetRed(false);
            w->SetRed(true);
            Rotate(w, farSide, nearSide);
            w = p->*farSide;
        }
        w->SetRed(p->IsRed());
        p->SetRed(false);
        (w->*farSide)->SetRed(false);
        Rotate(p, nearSide, farSide);
        // The shortage is settled, so this ends the loop.
        x = Root();
    }
    x->SetRed(false);
}

int RBTree::BlackHeight(const RBNode* n, bool& ok) const {
    if (n == Nil()) return 1;
    if (n->IsRed() && (n->m_pLeft->IsRed() || n->m_pRight->IsRed())) ok = false;
    // An equal key passes on either side, since rotations can move one to the left: inserting 5
    // three times does.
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
