// main() for the tests that need a display: they run under xvfb-run.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The file chooser keeps its settings; without a session bus the default
    // store can only complain.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "These tests need a display: run them under xvfb-run -a\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
