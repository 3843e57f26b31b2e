#include "multiplayer/session/session_message_router.h"

#include "core/memory/mem.h"

// ------------------------------------------------------------ messages

void* CSessionRoutedMessage::Allocate(size_t size, IAllocPool* heap) { return Mem::AllocFromHeap(size, heap); }

void CSessionRoutedMessage::Free(void* block, IAllocPool* heap) { Mem::FreeFromHeap(block, heap); }

void CSessionRoutedMessage::Destroy() {
    IAllocPool* heap = m_pHeap;
    // The block starts at the most derived object, wherever this base sits.
    void* block = dynamic_cast<void*>(this);
    this->~CSessionRoutedMessage();
    Free(block, heap);
}

// -------------------------------------------------------------- router

CSessionMessageRouter::CSessionMessageRouter(IAllocPool* heap, u32 buckets, u32 context)
    : m_pHeap(heap),
      m_uContext(context),
      m_handlerNodes(HashMap<HandlerList*>::kNodeSize, heap),
      m_decoderNodes(DecoderMap::kNodeSize, heap) {
    if (!m_handlers.Init(&m_handlerNodes, buckets, heap) || !m_decoders.Init(&m_decoderNodes, buckets, heap)) {
        m_handlers.Destroy();
        m_decoders.Destroy();
    }
}

CSessionMessageRouter::~CSessionMessageRouter() {
    DestroyHandlerLists();
    m_handlers.Destroy();
    m_decoders.Destroy();
}

void CSessionMessageRouter::DestroyHandlerLists() {
    m_handlers.ForEach([this](u32, HandlerList* list) {
        list->~HandlerList();
        Mem::FreeFromHeap(list, m_pHeap);
    });
    m_handlers.Clear();
}

bool CSessionMessageRouter::AddHandler(u32 messageId, const Handler& handler) {
    HandlerList** found = m_handlers.FindValue(messageId);
    HandlerList* list = found ? *found : nullptr;
    if (!list) {
        void* block = Mem::AllocFromHeap(sizeof(HandlerList), m_pHeap);
        if (!block) return false;
        list = new (block) HandlerList(m_pHeap);
        if (!m_handlers.Insert(messageId, list)) {
            list->~HandlerList();
            Mem::FreeFromHeap(block, m_pHeap);
            return false;
        }
    }
    for (const Handler& listed : *list)
        if (listed == handler) return true;
    return list->PushBack(handler);
}

bool CSessionMessageRouter::RemoveHandler(u32 messageId, const Handler& handler) {
    if (HandlerList** found = m_handlers.FindValue(messageId)) {
        HandlerList& list = **found;
        for (u32 i = 0; i < list.Count(); ++i) {
            if (list[i] == handler) {
                list.EraseAt(i);
                break;
            }
        }
    }
    return true;
}

const CSessionMessageRouter::HandlerList* CSessionMessageRouter::GetHandlers(u32 messageId) const {
    HandlerList* const* found = m_handlers.FindValue(messageId);
    return found ? *found : nullptr;
}

u32 CSessionMessageRouter::Dispatch(uptr first, uptr second, u32 messageId, uptr third,
                                    CSessionMessageReader& reader) {
    HandlerList* const* handlers = m_handlers.FindValue(messageId);
    const Decoder* decoder = m_decoders.FindValue(messageId);
    if (!handlers || !decoder) return 0;
    // The handlers of this moment: a handler may change the list, or even
    // remove this router, while the others are still to be called.
    HandlerList called(m_pHeap);
    if (!called.Reserve((*handlers)->Count() ? (*handlers)->Count() : 1)) return 0;
    for (const Handler& h : **handlers) called.PushBack(h);
    const Pointer<CSessionRoutedMessage> message((*decoder)(reader, m_pHeap));
    if (!message) return 0;
    u32 accepted = 0;
    for (const Handler& h : called)
        if (h(first, second, third, message.Get()) != 0) ++accepted;
    return accepted;
}

void CSessionMessageRouter::Clear() {
    m_handlers.ForEach([](u32, HandlerList* list) { list->Clear(); });
    DestroyHandlerLists();
}

// ------------------------------------------------------------ registry

CSessionMessageRouterRegistry::CSessionMessageRouterRegistry(IAllocPool* heap, u32 buckets, u32 routerBuckets,
                                                             u32 routerContext)
    : m_pHeap(heap),
      m_uRouterBuckets(routerBuckets),
      m_uRouterContext(routerContext),
      m_nodes(HashMap<CSessionMessageRouter*>::kNodeSize, heap) {
    m_routers.Init(&m_nodes, buckets, heap);
}

CSessionMessageRouterRegistry::~CSessionMessageRouterRegistry() {
    RemoveAll();
    m_routers.Destroy();
}

void CSessionMessageRouterRegistry::DestroyRouter(CSessionMessageRouter* router) {
    if (!router) return;
    router->~CSessionMessageRouter();
    Mem::FreeFromHeap(router, m_pHeap);
}

bool CSessionMessageRouterRegistry::CreateRouter(u32 userIndex) {
    if (!m_routers.BucketCount()) return false;
    void* block = Mem::AllocFromHeap(sizeof(CSessionMessageRouter), m_pHeap);
    if (!block) return false;
    auto* router = new (block) CSessionMessageRouter(m_pHeap, m_uRouterBuckets, m_uRouterContext);
    if (!router->IsReady() || !m_routers.Insert(userIndex, router)) {
        DestroyRouter(router);
        return false;
    }
    return true;
}

bool CSessionMessageRouterRegistry::RemoveRouter(u32 userIndex) {
    CSessionMessageRouter* const* found = m_routers.FindValue(userIndex);
    if (!found) return false;
    CSessionMessageRouter* router = *found;
    m_routers.Erase(userIndex);
    DestroyRouter(router);
    return true;
}

CSessionMessageRouter* CSessionMessageRouterRegistry::GetRouter(u32 userIndex) const {
    CSessionMessageRouter* const* found = m_routers.FindValue(userIndex);
    return found ? *found : nullptr;
}

u32 CSessionMessageRouterRegistry::AttachClient(u32 userIndex, ISessionMessageClient& client) {
    CSessionMessageRouter* router = GetRouter(userIndex);
    return router ? client.Attach(*router) : 0;
}

u32 CSessionMessageRouterRegistry::DetachClient(u32 userIndex, ISessionMessageClient& client) {
    CSessionMessageRouter* router = GetRouter(userIndex);
    return router ? client.Detach(*router) : 0;
}

void CSessionMessageRouterRegistry::RemoveAll() {
    m_routers.ForEach([this](u32, CSessionMessageRouter* router) { DestroyRouter(router); });
    m_routers.Clear();
}
