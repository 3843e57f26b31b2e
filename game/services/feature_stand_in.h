#pragma once
// A feature or service whose subsystem is not built yet. It exists under its
// key so that look-ups succeed, and goes through the registry's life cycle;
// its subsystem replaces it with the real object under the same key.
#include "core/service/service_registry.h"
#include "game/services/game_features.h"
#include "storage/cloud/cloud_config.h"

#include <string>
#include <type_traits>
#include <vector>

class CFeatureStandIn : public IRegistered, public IUpdatable {
public:
    explicit CFeatureStandIn(const char* name) : m_szName(name) {}
    const char* GetName() const { return m_szName; }
    bool IsInitialised() const { return m_bInitialised; }
    IAllocPool* GetHeap() const { return m_pHeap; }
    u32 GetUpdateCount() const { return m_uUpdates; }

    void Initialise(IAllocPool* heap) override {
        m_pHeap = heap;
        m_bInitialised = true;
    }
    void Update(f32) override { ++m_uUpdates; }
    void Shutdown() override { m_bInitialised = false; }

private:
    const char* m_szName;
    IAllocPool* m_pHeap = nullptr;
    u32 m_uUpdates = 0;
    bool m_bInitialised = false;
};

// A stand-in that listens to a configuration section: it keeps the
// section's text (its name and attributes) from the last delivery.
class CSectionStandIn : public CFeatureStandIn, public ICloudConfigListener {
public:
    using CFeatureStandIn::CFeatureStandIn;
    void OnCloudConfigChanged(const XmlElement* element) override;
    u32 GetDeliveryCount() const { return m_uDeliveries; }
    const std::string& GetSectionName() const { return m_sSection; }
    // The attribute of the last section, or null.
    const char* GetAttribute(const char* name) const;
    // The value of the named child of the last section, or null.
    const char* GetChildValue(const char* name) const;

private:
    u32 m_uDeliveries = 0;
    std::string m_sSection;
    struct SPair {
        std::string name, value;
        bool attribute;
    };
    std::vector<SPair> m_aPairs;
};

// The factory of a stand-in (or any object of that shape) for SetFactory.
template <typename T>
SGameFeatureObject MakeGameFeature(IAllocPool*) {
    T* object = new T();
    SGameFeatureObject out;
    out.pInterface = object;
    if constexpr (std::is_base_of_v<IUpdatable, T>) out.pLifecycle = object;
    if constexpr (std::is_base_of_v<ICloudConfigListener, T>) out.pListener = object;
    return out;
}

#define GAME_FEATURE_STAND_IN(name)                                \
    class name final : public CFeatureStandIn {                    \
    public:                                                        \
        name() : CFeatureStandIn(#name) {}                         \
        static const RegistryTypeInfo kKey;                        \
    }
#define GAME_SECTION_STAND_IN(name)                                \
    class name final : public CSectionStandIn {                    \
    public:                                                        \
        name() : CSectionStandIn(#name) {}                         \
        static const RegistryTypeInfo kKey;                        \
    }
