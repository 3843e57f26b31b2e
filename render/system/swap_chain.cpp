/*
 * Gives a screen view its colour and depth targets, keeps them matched to the view's screen and
 * size, and presents them. Initialise builds the targets and ties the chain to the context table,
 * the device's list and the hand-off callbacks; ReleaseGpuObjects undoes the last two. Update
 * polls the display host and reshapes the targets when something differs. Orientation and
 * brightness requests go into the writing half of a two-entry parameter pair, which Commit flips,
 * so Update and Present read committed values. One chain at a time sits in g_mainPresent, and
 * display link ticks and pausing reach only that one.
 */
#include "render/system/swap_chain.h"

#include "core/event/event_manager.h"
#include "core/time/ticks.h"
#include "platform/display_host.h"
#include "render/system/render_device.h"
#include "render/system/render_system.h"

ENGINE_REGISTER_TYPE(CRenderSwapChain, &IRenderResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CRenderOrientationPayload, nullptr, 1, &MakeNothing, &DeclareNoFields);

CRenderOrientationPayload::CRenderOrientationPayload() = default;
CRenderOrientationPayload::CRenderOrientationPayload(const CRenderOrientationPayload& other)
    : IObject(other), m_uOrientationClass(other.m_uOrientationClass), m_pSwapChain(other.m_pSwapChain) {}
CRenderOrientationPayload::~CRenderOrientationPayload() = default;

namespace {
std::atomic<CRenderSwapChain*> g_mainPresent{nullptr};

// The main screen goes to a primary chain that is not swapped or to a secondary one that is; the
// other two cases get the external screen.
i32 ChooseView(bool primary, bool swapped) {
    const bool main = primary != swapped;
    return main ? DisplayHost::GetMainScreenIndex() : DisplayHost::GetExternalScreenIndex();
}

// Queued deliveries copy the payload whole, its counted reference with it.
[[maybe_unused]] const bool g_payloadCopies = (CRenderOrientationPayload::s_TypeInfo.SetCopyFunction(
                                  &CopyInstance<CRenderOrientationPayload>),
                              true);
}  // namespace

// A value with no case here keeps the default of SDrawableFormat: an msaaCount of 0 to 2 turns
// multisampling off and 4 selects 4X, while 3 or 8 changes nothing.
SDrawableFormat DrawableFormatFor(u32 format, u32 depthFormat, u32 msaaCount) {
    using namespace DrawableFormat;
    SDrawableFormat f;
    if (format == 0x8058) f.iColour = kColourRGBA8888;
    if (depthFormat == 0x88F0) {
        f.iDepth = kDepth24;
        f.iStencil = kStencil8;
    } else if (depthFormat == 0x81A5) {
        f.iDepth = kDepth16;
        f.iStencil = kStencilNone;
    } else if (depthFormat == 0xFFFFFFFFu) {
        f.iDepth = kDepthNone;
        f.iStencil = kStencilNone;
    }
    if (msaaCount == 4) f.iMultisample = kMultisample4X;
    else if (msaaCount <= 2) f.iMultisample = kMultisampleNone;
    return f;
}

bool ConfigureDrawable(i32 view, u32 format, u32 depthFormat, u32 msaaCount) {
    return DisplayHost::ConfigureDrawable(view, DrawableFormatFor(format, depthFormat, msaaCount));
}

CRenderSwapChain::CRenderSwapChain() : m_presentSignal(false) {}

CRenderSwapChain::~CRenderSwapChain() {
    CRenderSwapChain::ReleaseGpuObjects();
    // Only a chain that found a context table in Initialise was queued for adding, so only such a
    // chain is queued for removal.
    if (m_bRegistered)
        if (ContextTable* t = ContextTable::Get())
            t->QueueRemove(this);
}

void CRenderSwapChain::Initialise(CRenderDevice* device, u32 flags, u32 width, u32 height, u32 format,
                                  u32 depthFormat, u32 vsync, u32 msaaCount, u32 msaaQuality, u32 pixelWidth,
                                  u32 pixelHeight) {
    m_pDevice = device ? device : CRenderDevice::Current();
    // These members must be set before CreateTargets, which reads the sample settings and the
    // vsync mode from them rather than from parameters.
    m_uVSync = vsync;
    m_fRenderFrameTime = 0;
    m_uMSAACount = msaaCount;
    m_uMSAAQuality = msaaQuality;
    CreateTargets(flags, width, height, format, depthFormat, pixelWidth, pixelHeight);
    if (!m_bRegistered)
        if (ContextTable* t = ContextTable::Get()) {
            t->QueueAdd(this);
            m_bRegistered = true;
        }
    if (CRenderSystem* system = CRenderSystem::Get()) {
        system->AddFrameCallback(Delegate<void()>(this, &CRenderSwapChain::OnFrame));
        m_bCallbackAdded = true;
    }
}

void CRenderSwapChain::CreateTargets(u32 flags, u32 width, u32 height, u32 format, u32 depthFormat, u32 pixelWidth,
                                     u32 pixelHeight) {
    const u32 msaaCount = m_uMSAACount, msaaQuality = m_uMSAAQuality;
    m_bPrimary = (flags & 0x20) ? 1 : 0;
    m_bSwapWithPrimary = (flags & 0x80) ? 1 : 0;
    m_iView = ChooseView(m_bPrimary, m_bSwapped);
    // No view without its screen (an external one not attached): nothing to shape.
    if (m_iView >= 0) ConfigureDrawable(m_iView, format, depthFormat, msaaCount);
    m_pColour = RenderResource::Create<CRenderTexture>();
    m_pColour->SetView(m_iView);
    m_pColour->Initialise(m_pDevice.Get(), format, 1, width, height, 1, RESOURCE_TV | RESOURCE_RENDER_TARGET, 1, 1,
                          msaaCount, msaaQuality, nullptr, pixelWidth, pixelHeight, 1.0f);
    if (depthFormat != 0xFFFFFFFFu) {
        m_pDepth = RenderResource::Create<CDepthTexture>();
        m_pDepth->SetView(m_iView);
        // Depth takes the size the colour target ended up with, not the requested one, so the two
        // always start out equal.
        m_pDepth->Initialise(m_pDevice.Get(), depthFormat, 1, m_pColour->GetWidth(), m_pColour->GetHeight(), 1,
                             RESOURCE_TV | RESOURCE_DEPTH_TARGET, 1, 1, msaaCount, msaaQuality, nullptr, pixelWidth,
                             pixelHeight, 1.0f);
    }
    m_uWidth = m_pColour->GetWidth();
    m_uHeight = m_pColour->GetHeight();
    // One less than the current serial makes the first Update that finds a main view apply the
    // orientation, even if none was requested. Unsigned wrap keeps this true for serial 0.
    m_uSerialSeen = RenderSide().uOrientationSerial - 1;
    Update();
    m_bPaced = 0;
    m_bPaused = 0;
    CRenderSwapChain* none = nullptr;
    // The first chain to get here claims the slot, and later ones fail the exchange and stay
    // unpaced. Pacing also needs vsync mode 2.
    if (g_mainPresent.compare_exchange_strong(none, this))
        m_bPaced = m_uVSync == 2 ? 1 : 0;
    m_bTickToggle = 1;
    if (m_pDevice) {
        CScopedLock guard(m_pDevice->m_lock);
        // The list holds a counted reference, so the chain stays alive until ReleaseGpuObjects
        // takes it out.
        m_pDevice->m_aSwapChains.emplace_back(this);
    }
}

void CRenderSwapChain::Update() {
    if (!DisplayHost::HasMainView())
        return;
    const SSwapChainParams& p = RenderSide();
    if (p.uOrientationSerial != m_uSerialSeen) {
        DisplayHost::SetOrientation(i32(p.uOrientationA), i32(p.uOrientationB));
        m_uSerialSeen = p.uOrientationSerial;
    }
    bool viewChanged = false;
    const bool external = DisplayHost::IsExternalDisplayActive();
    if (m_bExternal != u8(external)) {
        PickViews();
        viewChanged = true;
    }
    u32 w = 0, h = 0;
    DisplayHost::GetFrameBufferDimensions(m_iView, w, h);
    // The new size is stored before the event and OnResized, which sizes the targets from these
    // members. A change of screen at equal size still needs OnResized, because the targets must be
    // given the new view.
    if (w != m_uWidth || h != m_uHeight) {
        m_uWidth = w;
        m_uHeight = h;
        const i32 o = DisplayHost::GetStatusBarOrientation();
        CRenderOrientationPayload payload;
        payload.m_uOrientationClass = (o == Orientation::kLandscapeLeft || o == Orientation::kLandscapeRight) ? 1 : 2;
        payload.m_pSwapChain = this;
        if (EventManager::Instance().IsInitialised())
            EventManager::Instance().Post(CEventName("EVENT_RENDER_ORIENTATION_CHANGED"),
                                          SEventArg::Payload(&payload));
        OnResized();
    } else if (viewChanged) {
        OnResized();
    }
}

void CRenderSwapChain::PickViews() {
    const bool external = DisplayHost::IsExternalDisplayActive();
    if (m_bSwapWithPrimary) {
        // This chain and every primary one trade screens while an external
        // screen is in use.
        std::vector<Pointer<CRenderSwapChain>> chains;
        if (m_pDevice) {
            CScopedLock guard(m_pDevice->m_lock);
            // Copying the list keeps the chains referenced while the loop runs without the device
            // lock.
            chains = m_pDevice->m_aSwapChains;
        }
        // With an external screen in use, a secondary chain carrying the swap flag moves to the
        // main screen and the primary ones to the external screen. When it goes away, both return.
        m_bSwapped = external ? 1 : 0;
        m_iView = ChooseView(m_bPrimary, m_bSwapped);
        for (const Pointer<CRenderSwapChain>& c : chains)
            if (c && c.Get() != this && c->m_bPrimary) {
                c->m_bSwapped = external ? 1 : 0;
                c->m_iView = ChooseView(c->m_bPrimary, c->m_bSwapped);
            }
    }
    // Recorded even for a chain that never swaps; otherwise Update would see a difference and
    // resize on every call.
    m_bExternal = external ? 1 : 0;
}

void CRenderSwapChain::OnResized() {
    EventManager& events = EventManager::Instance();
    // Listeners get the released event before the targets change and the resized event after. Both
    // are posted outside the texture creation lock.
    if (events.IsInitialised())
        events.Post(CEventName("EVENT_RENDER_SWAPCHAIN_RELEASED"), EventArgNone);
    {
        // A display change may be recreating these targets on the main thread.
        CScopedLock guard(TextureCreation::Lock());
        if (m_pColour) {
            m_pColour->SetView(m_iView);
            m_pColour->SetSize(m_uWidth, m_uHeight);
        }
        if (m_pDepth) {
            m_pDepth->SetView(m_iView);
            m_pDepth->SetSize(m_uWidth, m_uHeight);
        }
    }
    if (events.IsInitialised())
        events.Post(CEventName("EVENT_RENDER_SWAPCHAIN_RESIZED"), EventArgNone);
}

void CRenderSwapChain::Present() {
    const SSwapChainParams& p = RenderSide();
    if (p.fBrightness != m_fPresentedBrightness)
        m_fPresentedBrightness = p.fBrightness;
    const u64 now = Time::GetTicks();
    if (m_uLastPresentTicks != 0)
        m_fRenderFrameTime = f32(f64(now - m_uLastPresentTicks) * 1000.0 / f64(Time::GetTicksPerSecond()));
    m_uLastPresentTicks = now;
    if (m_bPaced && !m_bPaused && m_uPendingGrants.load() != 0) {
        m_presentSignal.Wait();
        m_uPendingGrants.fetch_sub(1);
    }
    DisplayHost::Display(m_iView);
    m_uPresents.fetch_add(1);
}

void CRenderSwapChain::DisplayLinkTick() {
    CRenderSwapChain* c = g_mainPresent.load();
    if (!c || !c->m_bPaced)
        return;
    // At most two grants can be outstanding. A tick that arrives at this limit is dropped and
    // leaves the toggle as it was.
    if (c->m_uPendingGrants.load() >= 2)
        return;
    // Every second accepted tick gives a grant: from toggle 1 the ticks run grant, skip, grant, so
    // a 60 Hz link yields up to 30 grants a second.
    if (c->m_bTickToggle == 0) {
        c->m_bTickToggle = 1;
        return;
    }
    c->m_uPendingGrants.fetch_add(1);
    c->m_presentSignal.Signal();
    c->m_bTickToggle = 0;
}

void CRenderSwapChain::SetPresentPaused(bool paused) {
    if (CRenderSwapChain* c = g_mainPresent.load()) {
        c->m_bPaused = paused ? 1 : 0;
        // The signal follows the flag so that a Present already waiting wakes up instead of
        // staying blocked once ticks stop.
        c->m_presentSignal.Signal();
    }
}

void CRenderSwapChain::MarkChanged() { m_bChanged.store(1); }

void CRenderSwapChain::RequestOrientation(u32 a, u32 b) {
    SSwapChainParams& g = m_aParams[m_uRenderSide ^ 1];
    // Update compares serials, not orientations, so asking for the same orientation again still
    // counts as a new request.
    g.uOrientationSerial += 1;
    g.uOrientationA = a;
    g.uOrientationB = b;
    MarkChanged();
}

void CRenderSwapChain::SetBrightness(f32 brightness) {
    m_aParams[m_uRenderSide ^ 1].fBrightness = brightness;
    MarkChanged();
}

void CRenderSwapChain::Commit(ContextTable&) {
    if (m_bChanged.exchange(0) == 0)
        return;
    m_uRenderSide ^= 1;
    // The new writing half starts as a copy of what was just published. Without it, a later
    // brightness change would bring back the older orientation and serial at the next flip.
    m_aParams[m_uRenderSide ^ 1] = m_aParams[m_uRenderSide];
}

u32 CRenderSwapChain::ReleaseGpuObjects() {
    if (m_bCallbackAdded) {
        if (CRenderSystem* system = CRenderSystem::Get())
            system->RemoveFrameCallback(Delegate<void()>(this, &CRenderSwapChain::OnFrame));
        m_bCallbackAdded = false;
    }
    CRenderSwapChain* self = this;
    // Clears the slot only if this chain holds it. A failed exchange overwrites just the local
    // pointer.
    g_mainPresent.compare_exchange_strong(self, nullptr);
    // The local reference keeps the device and its lock alive until the guard is gone. On a second
    // call, such as the destructor's, m_pDevice is null and the block is skipped.
    if (Pointer<CRenderDevice> dev = m_pDevice) {
        CScopedLock guard(dev->m_lock);
        if (!dev->m_bShuttingDown) {
            auto& list = dev->m_aSwapChains;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].Get() == this) {
                    list.erase(list.begin() + i);
                    break;
                }
        }
    }
    m_pDevice.Reset();
    return 0;
}
