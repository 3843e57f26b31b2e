#pragma once
// Multiplayer parts registered in a test's registry under their keys.
#include "core/service/service_registry.h"

#include <gtest/gtest.h>

// A part of that class registered under its key, as a service or a feature.
template <typename T>
T* AddPart(ServiceRegistry& registry, bool service = false) {
    T* object = new T();
    IRegistered* r = object;
    EXPECT_EQ(service ? registry.RegisterService(T::kKey, &r) : registry.RegisterFeature(T::kKey, &r), 1u)
        << T::kKey.m_szName;
    return object;
}
