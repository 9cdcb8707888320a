// Proves the render never takes a lock: every lock and wait function of the
// threads library is counted while render runs on this thread, with every
// module in the rack, at several rates and block sizes. (The bridge's only
// lock, in the HTTP proxy, belongs to its worker and the main thread; this
// shows the render cannot meet it, or any other.)
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cmath>

#include "tests/unit/formats/au/shell_fixture.h"

namespace {

thread_local bool tCounting = false;
std::atomic<int> gLockCalls{0};

template <typename Function>
Function nextDefinition(const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void noteLock() {
    if (tCounting) gLockCalls.fetch_add(1);
}

}  // namespace

extern "C" {

int pthread_mutex_lock(pthread_mutex_t *mutex) {
    static const auto real = nextDefinition<int (*)(pthread_mutex_t *)>("pthread_mutex_lock");
    noteLock();
    return real(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t *mutex) {
    static const auto real = nextDefinition<int (*)(pthread_mutex_t *)>("pthread_mutex_trylock");
    noteLock();
    return real(mutex);
}

int pthread_rwlock_rdlock(pthread_rwlock_t *lock) {
    static const auto real = nextDefinition<int (*)(pthread_rwlock_t *)>("pthread_rwlock_rdlock");
    noteLock();
    return real(lock);
}

int pthread_rwlock_wrlock(pthread_rwlock_t *lock) {
    static const auto real = nextDefinition<int (*)(pthread_rwlock_t *)>("pthread_rwlock_wrlock");
    noteLock();
    return real(lock);
}

int pthread_cond_wait(pthread_cond_t *condition, pthread_mutex_t *mutex) {
    static const auto real =
        nextDefinition<int (*)(pthread_cond_t *, pthread_mutex_t *)>("pthread_cond_wait");
    noteLock();
    return real(condition, mutex);
}

int sem_wait(sem_t *semaphore) {
    static const auto real = nextDefinition<int (*)(sem_t *)>("sem_wait");
    noteLock();
    return real(semaphore);
}

}  // extern "C"

TEST_F(ShellTest, RenderTakesNoLock) {
    // The counter must see a lock taken through the standard library at all.
    {
        pthread_mutex_t probe = PTHREAD_MUTEX_INITIALIZER;
        tCounting = true;
        pthread_mutex_lock(&probe);
        tCounting = false;
        pthread_mutex_unlock(&probe);
        ASSERT_EQ(gLockCalls.exchange(0), 1);
    }
    restoreRack({RackKind::Tune, RackKind::Comp, RackKind::Saturacja, RackKind::Reverb,
                 RackKind::Halftime, RackKind::Mix, RackKind::Meter, RackKind::Tune});
    gDsp.meterSimMode = 4;
    for (double rate : {22050.0, 44100.0, 96000.0}) {
        AudioStreamBasicDescription format = defaultStreamFormat();
        format.mSampleRate = rate;
        au().outputFormat = format;
        ASSERT_EQ(auInit(self), 0);
        StereoBuffers buffers(4096);
        for (size_t i = 0; i < 4096; ++i) {
            buffers.storage[0][i] = 0.7f * std::sin(0.04f * static_cast<float>(i));
            buffers.storage[1][i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
        }
        for (uint32_t frames : {4096u, 333u, 64u, 1u}) {
            tCounting = true;
            const OSStatus status = render(frames, buffers.list());
            tCounting = false;
            ASSERT_EQ(status, 0);
            EXPECT_EQ(gLockCalls.exchange(0), 0) << rate << " Hz, " << frames << " frames";
        }
    }
    gDsp.meterSimMode = 0;
}
