# Entry points for people and CI. The build itself is CMake; the Debian
# packages come from scripts/install-deps.sh, in parts: make demo installs
# only what the plug-ins and orvelin-render build with, every other target
# what the tests need too.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# CMake's own make runs below this one: no "Entering directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: deps deps-demo configure build test unit sanitize fuzz cross-arm64 demo bench bench-editor compare \
	install install-user package clean

deps:
	@scripts/install-deps.sh test

deps-demo:
	@scripts/install-deps.sh demo

# make demo and the rest share one build folder, and each configure says
# whether the tests are built: whichever runs first, build/bin/orvelin-render
# and build/demo/ are where the README says, and make test after make demo
# reuses what the demo compiled.
configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS)

# Everything CI runs: the tests, the sanitizer runs, the fuzzers and the
# 64-bit ARM build.
test: sanitize fuzz unit cross-arm64

# The tests alone, for the edit-build-test loop.
unit: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)

sanitize: deps
	@scripts/sanitize.sh

fuzz: deps
	@scripts/fuzz.sh

# The plug-ins built for 64-bit ARM (build-arm64/) and their engine, shell,
# ABI and renderer tests under qemu-aarch64, each within CROSS_TEST_SECONDS;
# the demo rendered there is compared with this machine's render.
cross-arm64: configure
	@scripts/install-deps.sh cross
	@scripts/cross-arm64.sh $(BUILD_DIR)

DEMO_DIR = $(BUILD_DIR)/demo

# Only what the demo runs: orvelin-render, the Audio Unit bundle it loads
# and the LV2 bundle; no tests, no benchmarks, no editor.
demo: deps-demo
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF > /dev/null
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target orvelin-render OrvelinVarov lv2_bundle
	@mkdir -p $(DEMO_DIR)
	@$(BUILD_DIR)/bin/orvelin-render -o $(DEMO_DIR)/orvelin-demo.wav \
		--plot $(DEMO_DIR)/orvelin-demo.png --meters $(DEMO_DIR)/orvelin-demo.jsonl
	@echo "Listen to $(DEMO_DIR)/orvelin-demo.wav; the pitch plot is $(DEMO_DIR)/orvelin-demo.png"

# Speed of every module and rack, as real-time factors (see docs/performance.md).
bench: build
	@$(BUILD_DIR)/engine_bench --benchmark_counters_tabular=true
	@$(BUILD_DIR)/format_bench --benchmark_counters_tabular=true --benchmark_repetitions=4 \
		--benchmark_report_aggregates_only=true

# What the editor costs while it shows moving meters, in orvelin-host and in
# jalv under Xvfb: the CPU of its processes, how many meter frames a second
# the page draws and the screen shows, and its memory, against budgets (see
# docs/performance.md).
bench-editor: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS) --target orvelin-host OrvelinVarov OrvelinVarovEditor bundle_resources \
		lv2_bundle orvelin-varov-ui orvelin-editor orvelin-test-ui-host painted_pixels
	@bench/editor_load.sh $(BUILD_DIR)

# orvelin-render against sox and the x42 autotune plug-in on the same file.
compare: build
	@scripts/install-deps.sh compare
	@$(BUILD_DIR)/compare --render $(BUILD_DIR)/bin/orvelin-render --folder $(BUILD_DIR)/compare-files \
		--lv2-path $(BUILD_DIR)/lv2-bundles:/usr/lib/lv2

# The LV2 bundle where every Linux host looks: PREFIX/lib/lv2 (PREFIX is
# /usr/local unless given), or the user's own ~/.lv2.
PREFIX ?= /usr/local
install: build
	@for component in lv2 audio-unit programs; do \
		cmake --install $(BUILD_DIR) --prefix $(PREFIX) --component $$component; done

# A .deb of all three, for dpkg -i, with its debug symbols in a -dbgsym .ddeb
# beside it. MAINTAINER="Name <address>" names whoever builds it (kept for
# later packages of the same build folder).
package: build
	@if [ -n "$$MAINTAINER" ]; then \
		cmake -DORVELIN_PACKAGE_MAINTAINER="$$MAINTAINER" $(BUILD_DIR) > /dev/null; fi
	@cd $(BUILD_DIR) && cpack -G DEB

install-user: build
	@mkdir -p $(HOME)/.lv2
	@rm -rf $(HOME)/.lv2/orvelin-varov.lv2
	@cp -r $(BUILD_DIR)/lv2-bundles/orvelin-varov.lv2 $(HOME)/.lv2/
	@echo "Installed $(HOME)/.lv2/orvelin-varov.lv2"

clean:
	@rm -rf $(BUILD_DIR)
