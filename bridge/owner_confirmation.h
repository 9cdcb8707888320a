// Confirming that the person at the computer is its owner ("touchId"),
// before a page unlocks its cloud features. The prompt belongs to the
// platform side; the page hears the outcome through window.__onNativeTouchId.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/main_thread.h"
#include "bridge/page_target.h"

inline constexpr std::string_view kOwnerConfirmationReason = "Odblokuj ORVELIN Cloud w Ableton Live";
inline constexpr std::string_view kOwnerConfirmedLine =
    "window.__onNativeTouchId && window.__onNativeTouchId(true,'OK')";
inline constexpr std::string_view kOwnerNotConfirmedLine =
    "window.__onNativeTouchId && window.__onNativeTouchId(false,'Anulowano')";

class OwnerAuthenticator {
public:
    virtual ~OwnerAuthenticator();
    // Whether this machine can confirm its owner at all (biometrics, or the
    // account password where the platform offers it).
    virtual bool canConfirmOwner() = 0;
    // Shows a fresh prompt with `reason` and returns at once. `done` is
    // called exactly once, from any thread, with whether the owner was
    // confirmed; every kind of failure is false.
    virtual void confirmOwner(const std::string &reason, std::function<void(bool confirmed)> done) = 0;
};

// Handles a "touchId" message on the main thread: without confirmation on
// this machine nothing happens and the page hears nothing; otherwise the
// prompt starts and its outcome is evaluated in `reply` on the main thread.
// `reply` is held until then, even if its window closes meanwhile.
void startOwnerConfirmation(OwnerAuthenticator &authenticator, std::shared_ptr<MainThreadPoster> mainThread,
                            std::shared_ptr<PageTarget> reply);
