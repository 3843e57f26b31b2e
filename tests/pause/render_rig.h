#pragma once
// The render system of the render tests, brought up inside a song session
// (the session's fixture is the test's own).
#include "tests/render2/render_fixture.h"

class CRenderRig final : public RenderFixture {
public:
    void Up() { SetUp(); }
    void Down() { TearDown(); }
    void TestBody() override {}
    using RenderFixture::CaptureFrame;
    using RenderFixture::Frame;
    using RenderFixture::Layers;
    using RenderFixture::Target;
};
