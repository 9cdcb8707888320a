/*
 * Starts the owner prompt and carries its outcome back to the page. The completion callback may
 * run on any thread, so it only posts a task, and that task runs one of two fixed lines in the
 * page.
 */
#include "bridge/owner_confirmation.h"

#include <utility>

OwnerAuthenticator::~OwnerAuthenticator() = default;

void startOwnerConfirmation(OwnerAuthenticator &authenticator, std::shared_ptr<MainThreadPoster> mainThread,
                            std::shared_ptr<PageTarget> reply) {
    if (!authenticator.canConfirmOwner()) return;
    authenticator.confirmOwner(std::string(kOwnerConfirmationReason),
                               [mainThread = std::move(mainThread), reply = std::move(reply)](bool confirmed) {
                                   if (!mainThread) return;
                                   // The task takes its own copy of reply, since the callback
                                   // holding the first may be gone before the main loop runs it.
                                   mainThread->post([reply, confirmed] {
                                       if (!reply) return;
                                       reply->evaluateScript(std::string(confirmed ? kOwnerConfirmedLine
                                                                                   : kOwnerNotConfirmedLine));
                                   });
                               });
}
