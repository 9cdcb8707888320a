// Owner confirmation on Linux: the account password of the user running the
// host, checked by PAM, asked for in a GTK prompt that shows the reason.
// PAM modules configured for the service (a fingerprint reader, say) take
// part as PAM sets them up.
#pragma once

#include <memory>
#include <string>

#include "bridge/owner_confirmation.h"

// The PAM service name; without /etc/pam.d/orvelin-varov, PAM uses "other".
inline constexpr const char *kOwnerPamService = "orvelin-varov";

class PamOwnerAuthenticator final : public OwnerAuthenticator {
public:
    bool canConfirmOwner() override;
    void confirmOwner(const std::string &reason, std::function<void(bool confirmed)> done) override;
};

// Checks `password` for `user` through PAM, on the calling thread; blocks as
// long as the modules take.
bool pamConfirmsOwner(const std::string &user, const std::string &password);
