#pragma once
// The std:: peers' allocator: the C library's malloc and free, as an
// ordinary program's containers get them. Every benchmark links the engine,
// whose global operator new goes through the engine's heaps; a peer using
// std::allocator would measure those heaps instead of the C library.
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

template <class T>
struct PeerAllocator {
    using value_type = T;
    PeerAllocator() = default;
    template <class U>
    PeerAllocator(const PeerAllocator<U>&) {}
    T* allocate(size_t n) {
        void* p = alignof(T) <= alignof(std::max_align_t) ? std::malloc(n * sizeof(T))
                                                          : std::aligned_alloc(alignof(T), n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { std::free(p); }
    template <class U>
    bool operator==(const PeerAllocator<U>&) const { return true; }
};

namespace peer {
template <class T>
using vector = std::vector<T, PeerAllocator<T>>;
using string = std::basic_string<char, std::char_traits<char>, PeerAllocator<char>>;
template <class K, class V, class H = std::hash<K>, class E = std::equal_to<K>>
using unordered_map = std::unordered_map<K, V, H, E, PeerAllocator<std::pair<const K, V>>>;
template <class K, class V, class C = std::less<K>>
using map = std::map<K, V, C, PeerAllocator<std::pair<const K, V>>>;
// A peer string hashes as std::string does.
struct StringHash {
    size_t operator()(const string& s) const { return std::hash<std::string_view>()(std::string_view(s)); }
};
template <class T, class... A>
std::shared_ptr<T> make_shared(A&&... args) {
    return std::allocate_shared<T>(PeerAllocator<T>(), std::forward<A>(args)...);
}
}  // namespace peer
