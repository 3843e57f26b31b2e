#pragma once
// A GL function table that records every call (name and integer arguments)
// instead of reaching the driver, for tests of the exact calls. Object
// generators hand out increasing names.
#include "render/gl/gl_api.h"

#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace GLRecorder {

struct SCall {
    std::string name;
    std::vector<long long> args;
};

inline std::vector<SCall>& Calls() {
    thread_local std::vector<SCall> calls;
    return calls;
}
inline GLuint& NextName() {
    thread_local GLuint next = 100;
    return next;
}

template <class T>
long long AsInt(T v) {
    if constexpr (std::is_pointer_v<T>)
        return (long long)(uintptr_t)v;
    else if constexpr (std::is_floating_point_v<T>)
        return (long long)(v * 1000.0);
    else
        return (long long)v;
}

template <class... A>
void Record(const char* name, A... a) {
    Calls().push_back(SCall{name, {AsInt(a)...}});
    if constexpr (sizeof...(A) == 2) {
        auto last = std::get<1>(std::tuple<A...>(a...));
        if constexpr (std::is_same_v<decltype(last), GLuint*>)
            if (std::string(name).rfind("Gen", 0) == 0)
                *last = NextName()++;
    }
}

template <class R>
R Answer(const std::string& name) {
    // GLenum and GLuint are one type: the frame buffer status query
    // answers "complete", the rest hand out names.
    if constexpr (std::is_same_v<R, GLuint>)
        return name == "CheckFramebufferStatus" ? GLuint(GL_FRAMEBUFFER_COMPLETE) : NextName()++;
    else if constexpr (std::is_same_v<R, GLboolean>)
        return GL_TRUE;
    else if constexpr (!std::is_void_v<R>)
        return R{};
}

#define ENGINE_GL_RECORD(name, ret, params, args)     \
    inline ret Rec##name params {                     \
        [&](auto... v) { Record(#name, v...); } args; \
        return Answer<ret>(#name);                    \
    }
ENGINE_GL_FUNCTIONS(ENGINE_GL_RECORD)
#undef ENGINE_GL_RECORD

inline const SGLApi& Table() {
    static const SGLApi table = {
#define ENGINE_GL_ENTRY(name, ret, params, args) &Rec##name,
        ENGINE_GL_FUNCTIONS(ENGINE_GL_ENTRY)
#undef ENGINE_GL_ENTRY
    };
    return table;
}

inline size_t Count(const char* name) {
    size_t n = 0;
    for (const SCall& c : Calls())
        n += c.name == name;
    return n;
}
inline const SCall* Last(const char* name) {
    for (auto it = Calls().rbegin(); it != Calls().rend(); ++it)
        if (it->name == name)
            return &*it;
    return nullptr;
}

}  // namespace GLRecorder
