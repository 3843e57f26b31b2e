#pragma once
// The data-driven online facade: responders written as gamehaviour files
// watch events, the records routed to the facade's sink and time, and send
// generic reward events. The requirement and command classes are made by
// name from the responder files; their fields come from the same files.
#include "core/containers/pod_array.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "game/component/gamehaviour.h"

// The records the facade collected this frame (not owned: the telemetry
// directory releases them when the facade acknowledges its sink).
class CCorventFacadeInputData : public IObject {
    ENGINE_TYPE(CCorventFacadeInputData)
public:
    PodArray<IObject*> m_records;
};

// Met once per delivery of the named event while its state is active.
class CCorventFacadeTransitionRequirementEventActivation : public IGamehaviour_Requirement {
    ENGINE_TYPE(CCorventFacadeTransitionRequirementEventActivation)
public:
    ~CCorventFacadeTransitionRequirementEventActivation() override;
    u32 Enter() override;
    bool IsMet(f32) override;
    u32 Exit() override;

    CFixedString<64> m_szEventName;
    bool m_bFired = false;

private:
    void OnEvent(u32 context, u32 kind, u32 reserved, uptr value);
    bool m_bSubscribed = false;
};

// Met on the first frame that brings a record whose named property has the
// given text; re-armed by a frame without such a record.
class CCorventFacadeTransitionRequirementRewardProcessActivation : public IGamehaviour_Requirement {
    ENGINE_TYPE(CCorventFacadeTransitionRequirementRewardProcessActivation)
public:
    // The owner is taken only when it is the facade's input data.
    u32 Bind(void* owner, u32) override;
    bool IsMet(f32) override;

    CFixedString<64> m_szPropertyName;
    CFixedString<64> m_szPropertyValue;
    bool m_bMatched = false;
    CCorventFacadeInputData* m_pInputData = nullptr;
};

// Met once the frame time summed since its state was entered exceeds "Time".
class CCorventFacadeTransitionRequirementTimer : public IGamehaviour_Requirement {
    ENGINE_TYPE(CCorventFacadeTransitionRequirementTimer)
public:
    u32 Enter() override {
        m_fElapsed = 0.0f;
        return 0;
    }
    bool IsMet(f32 timeStep) override {
        m_fElapsed += timeStep;
        return m_fElapsed > m_fTime;
    }

    f32 m_fTime = 0.0f;
    f32 m_fElapsed = 0.0f;
};

// Posts the named event with a generic reward payload for the active
// online user: 0 when posted, 1 when there is no event name or no user.
class CCorventTransitionCommandSendGenericRewardEvent : public IGamehaviour_Command {
    ENGINE_TYPE(CCorventTransitionCommandSendGenericRewardEvent)
public:
    u32 Execute() override;

    CFixedString<64> m_szEventName;
    CFixedString<16> m_szContext;
    CFixedString<2048> m_szJSONMessage;
};

// No parent, no fields, not creatable by name.
class IStateTransition : public IObject {
    ENGINE_TYPE(IStateTransition)
};

class CorventFacadeFramework final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    static constexpr const char* kRespondersPath = "CorventFacadeXML/Responders.xml";

    CorventFacadeFramework() = default;
    ~CorventFacadeFramework() override { Shutdown(); }
    CorventFacadeFramework(const CorventFacadeFramework&) = delete;
    CorventFacadeFramework& operator=(const CorventFacadeFramework&) = delete;
    static CorventFacadeFramework* Find();

    void SetOwner(void* owner) { m_pOwner = owner; }
    // Reads the responders file when an owner is set.
    void LoadResponders();
    // The responders of a responders document's text (copied first): each
    // enabled "Responder" with a "File", in document order.
    void ReadResponders(const char* text, size_t size);
    // False when the file does not load or is no gamehaviour.
    bool AddResponder(const char* path);

    void Initialise(IAllocPool*) override {}
    // Collects the facade's records, runs every responder, lets them go.
    void Update(f32 timeStep) override;
    void Shutdown() override;

    bool IsLoaded() const { return m_bLoaded; }
    u32 GetResponderCount() const { return m_responders.Count(); }
    CGamehaviour* GetResponder(u32 i) const { return i < m_responders.Count() ? m_responders[i] : nullptr; }
    CCorventFacadeInputData& GetInputData() { return m_inputData; }

private:
    PodArray<CGamehaviour*> m_responders;
    CCorventFacadeInputData m_inputData;
    void* m_pOwner = nullptr;
    bool m_bLoaded = false;
};
