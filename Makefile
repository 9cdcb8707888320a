# Entry points for people and CI. The build itself is CMake.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build test demo clean

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)

DEMO_DIR = $(BUILD_DIR)/demo

demo: build
	@mkdir -p $(DEMO_DIR)
	@$(BUILD_DIR)/host/orvelin-render -o $(DEMO_DIR)/orvelin-demo.wav \
		--plot $(DEMO_DIR)/orvelin-demo.png --meters $(DEMO_DIR)/orvelin-demo.jsonl
	@echo "Listen to $(DEMO_DIR)/orvelin-demo.wav; the pitch plot is $(DEMO_DIR)/orvelin-demo.png"

clean:
	@rm -rf $(BUILD_DIR)
