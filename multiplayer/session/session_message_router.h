#pragma once
// The game's own messages between the peers of a session reach game code
// through one router per local user. A router keeps, per message id, the
// decoder that turns what arrived into a message object and the handlers
// that want the message. The registry keeps the routers by local user
// index; everything comes from the heap it is given.
#include "core/base/delegate.h"
#include "core/containers/fixed_block_pool.h"
#include "core/containers/hash_map.h"
#include "core/containers/pod_array.h"
#include "core/ref/ref_counted.h"

#include <new>
#include <type_traits>
#include <utility>

class CSessionMessageReader;
class IAllocPool;

// A message a decoder built from a peer's bytes. Counted, so that a handler
// may keep it past the dispatch; the last release gives it back to the heap
// it was made from.
class CSessionRoutedMessage : public CRefCounted {
public:
    ~CSessionRoutedMessage() override = default;
    void Destroy() override;
    IAllocPool* GetHeap() const { return m_pHeap; }

    // A new T from the heap (the current allocator when null), with no
    // reference yet; null when the heap has no room.
    template <class T, class... Args>
    static T* Make(IAllocPool* heap, Args&&... args);

protected:
    CSessionRoutedMessage() = default;

private:
    static void* Allocate(size_t size, IAllocPool* heap);
    static void Free(void* block, IAllocPool* heap);
    IAllocPool* m_pHeap = nullptr;
};

template <class T, class... Args>
T* CSessionRoutedMessage::Make(IAllocPool* heap, Args&&... args) {
    static_assert(std::is_base_of_v<CSessionRoutedMessage, T>, "a routed message derives from CSessionRoutedMessage");
    void* block = Allocate(sizeof(T), heap);
    if (!block) return nullptr;
    T* message;
    try {
        message = new (block) T(std::forward<Args>(args)...);
    } catch (...) {
        Free(block, heap);
        throw;
    }
    static_cast<CSessionRoutedMessage*>(message)->m_pHeap = heap;
    return message;
}

class CSessionMessageRouter {
public:
    // Reads the message's payload from where the envelope left the reader
    // and builds the message from the heap; null when it cannot.
    using Decoder = Delegate<CSessionRoutedMessage*(CSessionMessageReader& reader, IAllocPool* heap)>;
    // Takes the message with the three words the dispatcher was given;
    // non-zero when it accepted it.
    using Handler = Delegate<u32(uptr first, uptr second, uptr third, CSessionRoutedMessage* message)>;
    using HandlerList = PodArray<Handler>;
    using DecoderMap = HashMap<Decoder>;

    // False from IsReady when the heap had no room for the maps.
    CSessionMessageRouter(IAllocPool* heap, u32 buckets, u32 context);
    ~CSessionMessageRouter();
    CSessionMessageRouter(const CSessionMessageRouter&) = delete;
    CSessionMessageRouter& operator=(const CSessionMessageRouter&) = delete;

    bool IsReady() const { return m_handlers.BucketCount() != 0 && m_decoders.BucketCount() != 0; }
    IAllocPool* GetHeap() const { return m_pHeap; }
    u32 GetContext() const { return m_uContext; }

    // Callers insert their decoders into the map themselves.
    DecoderMap& GetDecoders() { return m_decoders; }
    const DecoderMap& GetDecoders() const { return m_decoders; }

    // True when the handler is listed for the id afterwards: an equal one
    // already listed is not added again. False only when there is no room.
    bool AddHandler(u32 messageId, const Handler& handler);
    // Takes out the first equal handler, the later ones moving down; true
    // whether or not one was listed.
    bool RemoveHandler(u32 messageId, const Handler& handler);
    // The id's handlers, or null when it has none.
    const HandlerList* GetHandlers(u32 messageId) const;

    // Decodes the message with the id's decoder and hands it to each of the
    // id's handlers in order, with the three words. The number of handlers
    // that accepted it; 0 without a handler list or a decoder for the id,
    // or when the decoder built nothing. Handlers may add or remove
    // handlers meanwhile: the ones listed at the start are called.
    u32 Dispatch(uptr first, uptr second, u32 messageId, uptr third, CSessionMessageReader& reader);

    // Empties every handler list, then drops every id from the handler map;
    // the decoders stay.
    void Clear();

private:
    void DestroyHandlerLists();

    IAllocPool* m_pHeap;
    u32 m_uContext;
    CHeapNodeAllocator m_handlerNodes;
    CHeapNodeAllocator m_decoderNodes;
    HashMap<HandlerList*> m_handlers;
    DecoderMap m_decoders;
};

// What attaches itself to a user's router (registers its decoders and
// handlers) and detaches itself again.
class ISessionMessageClient {
public:
    virtual ~ISessionMessageClient() = default;
    virtual u32 Attach(CSessionMessageRouter& router) = 0;
    virtual u32 Detach(CSessionMessageRouter& router) = 0;
};

class CSessionMessageRouterRegistry {
public:
    // The registry's bucket count, the bucket count of each router's maps
    // and the word each router is given.
    CSessionMessageRouterRegistry(IAllocPool* heap, u32 buckets, u32 routerBuckets, u32 routerContext);
    virtual ~CSessionMessageRouterRegistry();
    CSessionMessageRouterRegistry(const CSessionMessageRouterRegistry&) = delete;
    CSessionMessageRouterRegistry& operator=(const CSessionMessageRouterRegistry&) = delete;

    // False when the user has a router already (that one stays) or the heap
    // has no room.
    bool CreateRouter(u32 userIndex);
    // False when the user has none.
    bool RemoveRouter(u32 userIndex);
    CSessionMessageRouter* GetRouter(u32 userIndex) const;
    u32 GetRouterCount() const { return m_routers.Count(); }

    // The client's attach (or detach) with the user's router; 0 when the
    // user has none.
    u32 AttachClient(u32 userIndex, ISessionMessageClient& client);
    u32 DetachClient(u32 userIndex, ISessionMessageClient& client);

    void RemoveAll();
    IAllocPool* GetHeap() const { return m_pHeap; }

private:
    void DestroyRouter(CSessionMessageRouter* router);

    IAllocPool* m_pHeap;
    u32 m_uRouterBuckets;
    u32 m_uRouterContext;
    CHeapNodeAllocator m_nodes;
    HashMap<CSessionMessageRouter*> m_routers;
};

// A running sum of 64-bit values with their count.
struct SSessionValueAccumulator {
    f64 m_dSum = 0.0;
    u32 m_uCount = 0;
    void Reset() {
        m_dSum = 0.0;
        m_uCount = 0;
    }
};

// Three words kept together.
struct SSessionWordTriple {
    u32 m_uFirst = 0;
    u32 m_uSecond = 0;
    u32 m_uThird = 0;
    static SSessionWordTriple Make(u32 first, u32 second, u32 third) { return {first, second, third}; }
};
