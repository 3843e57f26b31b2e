#pragma once
// ThreadSanitizer sees pthread mutexes but not the engine's own locks
// (atomics and futexes): these marks tell it where such a lock is taken and
// left, so it checks what the lock guards and the order locks are taken in.
// Outside ThreadSanitizer builds they are empty.
#if defined(__SANITIZE_THREAD__)
#define ENGINE_TSAN_LOCKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ENGINE_TSAN_LOCKS 1
#endif
#endif

#if defined(ENGINE_TSAN_LOCKS)
#include <sanitizer/tsan_interface.h>
#define TSAN_LOCK_CREATE(m, f) __tsan_mutex_create((m), (f))
#define TSAN_LOCK_DESTROY(m) __tsan_mutex_destroy((m), __tsan_mutex_not_static)
#define TSAN_LOCK_PRE_LOCK(m, f) __tsan_mutex_pre_lock((m), (f))
#define TSAN_LOCK_POST_LOCK(m, f) __tsan_mutex_post_lock((m), (f), 0)
#define TSAN_LOCK_PRE_UNLOCK(m, f) __tsan_mutex_pre_unlock((m), (f))
#define TSAN_LOCK_POST_UNLOCK(m, f) __tsan_mutex_post_unlock((m), (f))
#define TSAN_LOCK_FLAG(name) __tsan_mutex_##name
#else
#define TSAN_LOCK_CREATE(m, f) ((void)0)
#define TSAN_LOCK_DESTROY(m) ((void)0)
#define TSAN_LOCK_PRE_LOCK(m, f) ((void)0)
#define TSAN_LOCK_POST_LOCK(m, f) ((void)0)
#define TSAN_LOCK_PRE_UNLOCK(m, f) ((void)0)
#define TSAN_LOCK_POST_UNLOCK(m, f) ((void)0)
#define TSAN_LOCK_FLAG(name) 0u
#endif
