// The owner check through real PAM, against a test service: the program
// starts itself again with pam_wrapper preloaded, which reads our service's
// configuration from a folder of the test's own, where pam_matrix checks
// names and passwords against a small file. No account of the machine is
// involved.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "editor/owner_prompt.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *kFolderVariable = "ORVELIN_PAM_TEST_FOLDER";

// The service file for our service name and the password file it names:
// "owner" and "polish" may use our service, "guest" only another one.
void writeService(const fs::path &folder) {
    fs::create_directories(folder);
    const fs::path passwords = folder / "passdb";
    std::ofstream(passwords) << "owner:correct horse:" << kOwnerPamService << "\n"
                             << "polish:zażółć gęślą jaźń:" << kOwnerPamService << "\n"
                             << "guest:guest secret:another-service\n";
    const std::string module = std::string(ORVELIN_PAM_MATRIX) + " passdb=" + passwords.string();
    for (const std::string service : {std::string(kOwnerPamService), std::string("other")}) {
        // "other", which PAM looks at first, knows no one.
        const std::string line = service == "other" ? std::string(ORVELIN_PAM_MATRIX) + " passdb=/dev/null" : module;
        std::ofstream(folder / service) << "auth required " << line << "\n"
                                        << "account required " << line << "\n";
    }
}

struct Attempt {
    const char *what;
    const char *user;
    const char *password;
    bool confirmed;
};

void PrintTo(const Attempt &a, std::ostream *out) { *out << a.what; }

class PamOwnerCheckTest : public testing::TestWithParam<Attempt> {};

TEST_P(PamOwnerCheckTest, ConfirmsOnlyTheRightPasswordOfAnAllowedUser) {
    EXPECT_EQ(pamConfirmsOwner(GetParam().user, GetParam().password), GetParam().confirmed);
}

INSTANTIATE_TEST_SUITE_P(
    Attempts, PamOwnerCheckTest,
    testing::Values(Attempt{"rightPassword", "owner", "correct horse", true},
                    Attempt{"wrongPassword", "owner", "correct horse!", false},
                    Attempt{"passwordCutShort", "owner", "correct", false},
                    Attempt{"emptyPassword", "owner", "", false},
                    Attempt{"utf8Password", "polish", "zażółć gęślą jaźń", true},
                    Attempt{"utf8PasswordOtherForm", "polish", "zazolc gesla jazn", false},
                    Attempt{"unknownUser", "stranger", "correct horse", false},
                    // Authenticated, but the account step refuses this service.
                    Attempt{"userOfAnotherService", "guest", "guest secret", false},
                    Attempt{"noUser", "", "correct horse", false}),
    [](const testing::TestParamInfo<Attempt> &info) { return std::string(info.param.what); });

TEST(PamOwnerCheck, RunsUnderTheTestService) {
    // Without the wrapper the checks above would reach the machine's own PAM.
    EXPECT_STREQ(getenv("PAM_WRAPPER"), "1");
    EXPECT_TRUE(fs::exists(fs::path(getenv("PAM_WRAPPER_SERVICE_DIR")) / kOwnerPamService));
}

}  // namespace

int main(int argc, char **argv) {
    const char *folder = getenv(kFolderVariable);
    if (folder == nullptr) {
        // First start: write the service and start again with the wrapper.
        const fs::path made = fs::temp_directory_path() / ("orvelin-pam-" + std::to_string(getpid()));
        writeService(made);
        setenv(kFolderVariable, made.c_str(), 1);
        setenv("LD_PRELOAD", ORVELIN_PAM_WRAPPER, 1);
        setenv("PAM_WRAPPER", "1", 1);
        setenv("PAM_WRAPPER_SERVICE_DIR", made.c_str(), 1);
        execv("/proc/self/exe", argv);
        std::perror("could not start again under pam_wrapper");
        fs::remove_all(made);
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code error;
    fs::remove_all(folder, error);
    return result;
}
