#pragma once
// A GL context of the shell's kind (surfaceless, headless) current on the
// test's thread, which also owns the render-thread release lane, and the
// program's context table for frame flips.
#include "core/commit/context_table.h"
#include "core/resource/resource_registry.h"
#include "platform/gl_contexts.h"
#include "render/gl/gl_api.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class GLFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_contexts.CreateHeadless());
        ASSERT_TRUE(m_contexts.MakeCurrent(0));
        ContextTable::Create()->RegisterOwnerThread();
        ResourceRegistry::Instance().SetLaneOwner(1, Thread::GetCurrentId());
        ResourceRegistry::Instance().SetLaneOwner(0, Thread::GetCurrentId());
    }
    void TearDown() override {
        ResourceRegistry::Instance().UpdateLane(1);
        glFinish();
        m_contexts.ReleaseCurrent();
    }

    static std::vector<u8> ReadBundleFile(const char* rel) {
        std::ifstream in(std::string(ENGINE_BINARY_DIR) + "/bundle/" + rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string s = ss.str();
        return std::vector<u8>(s.begin(), s.end());
    }

    CGLContexts m_contexts;
};
