#pragma once
// A movie added to the Flash layer with a target object for binders, a
// line evaluator and a log of what its callbacks were given.
#include "core/event/event_manager.h"
#include "kit_fixture.h"
#include "ui/flash/data_binders.h"

#include <memory>
#include <string>

namespace flashtest {

inline const char* const kBinderScript =
    "root.target = {};\n"
    "root.log = [];\n"
    "root.run = function (src) { return eval(src); };\n"
    "root.describe = function (o) {\n"
    "  if (o === undefined) return 'undefined';\n"
    "  var parts = [];\n"
    "  for (var k in o) parts.push(k + ':' + typeof o[k] + '=' + String(o[k]));\n"
    "  parts.sort();\n"
    "  return parts.join(',');\n"
    "};\n"
    "root.take = function (o) { root.log.push(root.describe(o)); };\n"
    "root.takeOther = function (o) { root.log.push('other ' + root.describe(o)); };\n"
    "root.drain = function () { var s = root.log.join('|'); root.log = []; return s; };\n";

class BinderMovieFixture : public KitFixture {
protected:
    void SetUp() override {
        KitFixture::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        baseline = CScaleformFunctionHandler::LiveCount();
        movie = Load(std::string(kBinderScript) + ExtraScript());
        ASSERT_TRUE(movie);
        id = CScaleformManager::AddMovie(movie);
        ASSERT_TRUE(movie->GetVariable(&target, "root.target"));
    }
    void TearDown() override {
        Unload();
        KitFixture::TearDown();
    }
    virtual std::string ExtraScript() { return ""; }

    // Binds the named binder on root.target.
    void Bind(const char* className) {
        auto made = DataBinders::CreateByName({className});
        ASSERT_EQ(made.size(), 1u) << className;
        std::unique_ptr<CScaleformDataBinder> binder(made[0]);
        binder->Bind(&id, target);
    }
    // Lets the movie go, and with it every handler it holds.
    void Unload() {
        if (!movie) return;
        target = FlashKit::Value();
        CScaleformManager::RemoveMovie(id);
        m_movies.clear();
        movie = nullptr;
    }
    FlashKit::Value Run(const std::string& line) {
        FlashKit::Value src(line.c_str()), out;
        EXPECT_TRUE(CScaleformManager::InvokeWithResult(&id, "root.run", &out, &src, 1)) << line;
        return out;
    }
    std::string RunText(const std::string& line) {
        const FlashKit::Value v = Run(line);
        return v.GetString() ? v.GetString() : "";
    }
    std::string Drain() { return CScaleformManager::InvokeWithResult(&id, "root.drain"); }

    i32 baseline = 0;
    FlashKit::Movie* movie = nullptr;
    u32 id = 0;
    FlashKit::Value target;
};

}  // namespace flashtest
